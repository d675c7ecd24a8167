#pragma once
// The article pager: 26 lines a page in a framed box, forward, back, again from the start, or leave. text[1..] are the
// lines.
#include <string>
#include <vector>

#include "program.h"

namespace korval {

void runArticlePager(Program& p, const std::vector<std::string>& text, int outerRight);

// Shows the prompt on row 30, waits for a key into pagerKey and starts a new page on
// the black inner box whose right edge is innerRight.
void waitPagerKey(Program& p, int innerRight);

} // namespace korval
