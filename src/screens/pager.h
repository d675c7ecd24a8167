#pragma once
// The article pager: 26 lines a page in a framed box, forward, back, again from the start, or leave. text[1..] are the lines.
#include <string>
#include <vector>

#include "program.h"

namespace korval {

void runArticlePager(Program& p, const std::vector<std::string>& text, int outerRight);

} // namespace korval
