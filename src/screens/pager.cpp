#include "screens/pager.h"

#include <string_view>

#include "device/arith.h"
#include "device/text.h"

namespace korval {

namespace {

constexpr int PAGE_LINES = 26;
constexpr int FRAME = 6;
constexpr Point OUTER_TOP_LEFT{140, 0};
constexpr int OUTER_BOTTOM = 440;
constexpr Point INNER_TOP_LEFT{146, 6};
constexpr int INNER_BOTTOM = 434;
constexpr std::string_view PROMPT = "Press [F]orward, [B]ack, [Esc]ape                          ";

bool isBack(const std::string& key) { return key == "b" || key == "B"; }
// Only upper-case R leaves in the middle of the text: lower-case r turns the page.
bool leavesMidText(const std::string& key) { return key == "\x1b" || key == "R"; }
bool isAgain(const std::string& key) { return key == "S" || key == "s"; }

// lastLine comes from the text itself, so this only guards a state that a skipped
// action left behind: a line that is not there prints as an empty one.
std::string_view lineAt(const std::vector<std::string>& text, std::int16_t index) {
    if (index < 1 || static_cast<std::size_t>(index) >= text.size()) return {};
    return text[static_cast<std::size_t>(index)];
}

} // namespace

void waitPagerKey(Program& p, int innerRight) {
    Device& d = p.dev;
    Screen& s = d.screen;
    d.attempt([&] { locate(s, 30, 1); });
    d.attempt([&] { printText(s, PROMPT, EndLine::No); });
    d.attempt([&] { p.pagerKey.clear(); });
    while (p.pagerKey.empty()) d.attempt([&] { p.pagerKey = d.pollKey(); });
    d.attempt([&] { p.pageRow = 0; });
    d.attempt([&] { p.textColumn = 20; });
    d.attempt([&] { fillBox(s, INNER_TOP_LEFT, {innerRight, INNER_BOTTOM}, BLACK); });
}

void runArticlePager(Program& p, const std::vector<std::string>& text, int outerRight) {
    Device& d = p.dev;
    Screen& s = d.screen;
    const int innerRight = outerRight - FRAME;
    // text[0] is not a line; an empty vector has no lines either.
    const Ext lineCount = text.empty() ? 0 : static_cast<Ext>(text.size() - 1);

    d.attempt([&] { fillBox(s, OUTER_TOP_LEFT, {outerRight, OUTER_BOTTOM}, LIGHT_BLUE); });
    d.attempt([&] { fillBox(s, INNER_TOP_LEFT, {innerRight, INNER_BOTTOM}, BLACK); });

    bool fromTheStart = true;
    while (fromTheStart) {
        fromTheStart = false;
        d.attempt([&] { p.pageRow = 0; });
        d.attempt([&] { p.textColumn = 20; });
        d.attempt([&] { p.lastLine = storeInt16(lineCount); });
        d.attempt([&] { p.lineIndex = 1; });

        for (;;) {
            bool leave = false;
            while (p.lineIndex <= p.lastLine) {
                d.attempt([&] { p.pagerKey.clear(); });
                d.attempt([&] { locate(s, storeInt16(static_cast<Ext>(p.pageRow) + 2), p.textColumn); });
                d.attempt([&] { printText(s, lineAt(text, p.lineIndex), EndLine::Yes); });
                d.attempt([&] { p.pageRow = storeSingle(static_cast<Ext>(p.pageRow) + 1); });
                if (p.lineIndex % PAGE_LINES == 0) waitPagerKey(p, innerRight);
                if (isBack(p.pagerKey)) {
                    d.attempt([&] {
                        p.lineIndex = storeInt16(static_cast<Ext>(p.lineIndex) - 2 * PAGE_LINES);
                        if (p.lineIndex < 0) p.lineIndex = 0;
                    });
                }
                if (leavesMidText(p.pagerKey)) {
                    leave = true;
                    break;
                }
                d.attempt([&] { p.lineIndex = storeInt16(static_cast<Ext>(p.lineIndex) + 1); });
            }
            if (leave) break;

            waitPagerKey(p, innerRight);
            if (isBack(p.pagerKey)) {
                // Back to the start of the page before the last one, printed from
                // its first line on.
                d.attempt([&] {
                    const Ext back = static_cast<Ext>(p.lineIndex) - p.lineIndex % PAGE_LINES - (PAGE_LINES - 1);
                    p.lineIndex = back < 1 ? std::int16_t{1} : storeInt16(back);
                });
                continue;
            }
            if (isAgain(p.pagerKey)) fromTheStart = true;
            break;
        }
    }

    d.attempt([&] { fillBox(s, OUTER_TOP_LEFT, {outerRight, OUTER_BOTTOM}, BLACK); });
}

} // namespace korval
