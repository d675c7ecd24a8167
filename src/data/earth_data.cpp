#include "data/embedded_data.h"
// FIXME: placeholder until the Earth tool has generated the picture.
namespace korval::data { const std::array<std::string_view, 326> EARTH_RECORDS{}; }
