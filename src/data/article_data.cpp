#include "data/embedded_data.h"
// FIXME: placeholder until the article texts are written.
namespace korval::data { const std::array<std::string_view, 240> ARTICLE_RECORDS{}; }
