// Line input: the prompt, an editable entry drawn in place, and the conversion of the
// accepted text for its target, asking again for an entry it cannot take.
#include <algorithm>
#include <cstdint>
#include <string>

#include "device/device.h"
#include "device/numbers.h"
#include "device/text.h"

namespace korval {

namespace {

constexpr std::size_t MAX_ENTRY = 255;
constexpr unsigned char CTRL_C = 3, BACKSPACE = 8, TAB = 9, ENTER = 13, ESC = 27;

enum class Verdict : std::uint8_t { Accepted, Refused, Overflow };

bool onlyBlanksFrom(const std::string& s, std::size_t i) {
    return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(std::min(i, s.size())), s.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
}

template <class T>
Verdict convertNumber(const std::string& entry, Precision precision, T* target) {
    const ParsedNumber n = parseNumber(entry, precision);
    if (!onlyBlanksFrom(entry, n.end)) return Verdict::Refused;
    if (n.overflow) return Verdict::Overflow;
    *target = static_cast<T>(n.value);
    return Verdict::Accepted;
}

Verdict convertString(const std::string& entry, std::string* target) {
    std::size_t i = 0;
    while (i < entry.size() && (entry[i] == ' ' || entry[i] == '\t' || entry[i] == '\n')) ++i;
    if (i < entry.size() && entry[i] == '"') {
        const std::size_t close = entry.find('"', i + 1);
        if (close == std::string::npos) {
            *target = entry.substr(i + 1);
            return Verdict::Accepted;
        }
        if (!onlyBlanksFrom(entry, close + 1)) return Verdict::Refused;
        *target = entry.substr(i + 1, close - i - 1);
        return Verdict::Accepted;
    }
    const std::size_t comma = entry.find(',', i);
    if (comma != std::string::npos) return Verdict::Refused;
    std::string value = entry.substr(i);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    *target = value;
    return Verdict::Accepted;
}

Verdict convert(const std::string& entry, LineTarget target) {
    if (auto* p = std::get_if<std::int16_t*>(&target)) return convertNumber(entry, Precision::Int16, *p);
    if (auto* p = std::get_if<float*>(&target)) return convertNumber(entry, Precision::Single, *p);
    if (auto* p = std::get_if<double*>(&target)) return convertNumber(entry, Precision::Double, *p);
    return convertString(entry, std::get<std::string*>(target));
}

// Where the entry's characters stand on the screen: the entry continues on the next row
// after column 80, scrolling rows 1..29 when it runs past row 29.
class EntryView {
public:
    EntryView(Screen& s) : s_(s), row0_(s.cursorRow), col0_(s.cursorCol) {
        // A prompt that ended in column 80 leaves the entry to start on the next row.
        if (col0_ > TEXT_COLS) {
            endLine(s_);
            row0_ = s_.cursorRow;
            col0_ = 1;
        }
    }

    // The cell of entry index i, scrolling first when it would fall below the last
    // scrolling row.
    void cellOf(std::size_t i, int& row, int& col) {
        const std::size_t lin = static_cast<std::size_t>(col0_ - 1) + i;
        row = row0_ + static_cast<int>(lin / TEXT_COLS);
        col = static_cast<int>(lin % TEXT_COLS) + 1;
        while (row > SCROLL_ROWS && row0_ > 1 && row0_ <= SCROLL_ROWS) {
            s_.cursorRow = SCROLL_ROWS;
            s_.cursorCol = 1;
            endLine(s_);
            --row0_;
            --row;
        }
    }
    // Cells an entry may use without leaving the screen (an entry on the last row
    // cannot wrap).
    std::size_t capacity() const {
        if (row0_ >= TEXT_ROWS) return static_cast<std::size_t>(TEXT_COLS + 1) - static_cast<std::size_t>(col0_);
        return MAX_ENTRY;
    }

    void draw(const std::string& entry, std::size_t from, std::size_t oldLength, int color) {
        const std::size_t end = std::max(entry.size(), oldLength);
        for (std::size_t i = from; i < end; ++i) {
            int row = 0, col = 0;
            cellOf(i, row, col);
            const unsigned char ch = i < entry.size() ? static_cast<unsigned char>(entry[i]) : ' ';
            drawCharAt(s_, row, col, ch, color);
        }
    }

    void toggleMark(std::size_t i, bool insert, int color) {
        int row = 0, col = 0;
        cellOf(i, row, col);
        if (col > TEXT_COLS || row > TEXT_ROWS) return;
        // The insert mark is the cell's lower half, the overwrite mark all of it.
        const int x0 = (col - 1) * CELL_WIDTH;
        const int y0 = (row - 1) * CELL_HEIGHT + (insert ? CELL_HEIGHT / 2 : 0);
        for (int y = y0; y < row * CELL_HEIGHT; ++y)
            for (int x = x0; x < x0 + CELL_WIDTH; ++x)
                s_.fb.set(x, y, static_cast<std::uint8_t>((s_.fb.at(x, y) ^ color) & 15));
    }

    // Leaves the cursor just after the entry's last character, as printing would.
    void placeCursorAfter(std::size_t length) {
        if (length == 0) {
            s_.cursorRow = row0_;
            s_.cursorCol = col0_;
            return;
        }
        int row = 0, col = 0;
        cellOf(length - 1, row, col);
        s_.cursorRow = row;
        s_.cursorCol = col + 1;
    }

private:
    Screen& s_;
    int row0_;
    int col0_;
};

bool isWordChar(char c) { return c != ' '; }

// The entry being edited: its text, the cursor and the insert mode, and the first index
// whose cell must be drawn again after a key.
class Entry {
public:
    explicit Entry(const EntryView& view) : view_(view) {}

    std::string text;
    std::size_t cur = 0;
    bool insert = false;

    void beginKey() { redrawFrom_ = text.size(); }
    std::size_t redrawFrom() const { return redrawFrom_; }

    // One key with a character: editing keys and the printable characters.
    void character(unsigned char ch) {
        if (ch == BACKSPACE) {
            if (cur > 0) --cur;
            erase(cur, 1);
        } else if (ch == ESC) {
            erase(0, text.size());
            cur = 0;
        } else if (ch == TAB) {
            do type(' ');
            while (cur % 8 != 0 && cur < MAX_ENTRY && text.size() < view_.capacity());
        } else if (ch >= 32) {
            type(static_cast<char>(ch));
        }
        cur = std::min(cur, text.size());
    }

    // One extended key: the cursor and word moves, insert, and the deletions.
    void extended(unsigned char scanCode) {
        switch (scanCode) {
        case scan::Left:
            if (cur > 0) --cur;
            break;
        case scan::Right:
            if (cur < text.size())
                ++cur;
            else
                type(' ');
            break;
        case scan::Home: cur = 0; break;
        case scan::End: cur = text.size(); break;
        case scan::Del: erase(cur, 1); break;
        case scan::Ins: insert = !insert; break;
        case scan::CtrlEnd: erase(cur, text.size() - cur); break;
        case scan::CtrlLeft:
            while (cur > 0 && !isWordChar(text[cur - 1])) --cur;
            while (cur > 0 && isWordChar(text[cur - 1])) --cur;
            break;
        case scan::CtrlRight:
            while (cur < text.size() && isWordChar(text[cur])) ++cur;
            while (cur < text.size() && !isWordChar(text[cur])) ++cur;
            break;
        default: break; // Up, Down and the rest only sound the bell
        }
        cur = std::min(cur, text.size());
    }

private:
    void type(char c) {
        if (cur < text.size() && !insert) {
            text[cur] = c;
        } else {
            if (text.size() >= std::min(MAX_ENTRY, view_.capacity())) return; // the bell
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(cur), c);
        }
        redrawFrom_ = std::min(redrawFrom_, cur);
        ++cur;
    }
    void erase(std::size_t at, std::size_t count) {
        if (at >= text.size()) return;
        text.erase(at, count);
        redrawFrom_ = std::min(redrawFrom_, at);
    }

    const EntryView& view_;
    std::size_t redrawFrom_ = 0;
};

} // namespace

std::string Device::editEntry() {
    Screen& s = screen;
    EntryView view(s);
    Entry entry(view);
    for (;;) {
        const int color = s.currentColor;
        view.toggleMark(entry.cur, entry.insert, color);
        std::string key;
        while ((key = pollKey()).empty()) {}
        view.toggleMark(entry.cur, entry.insert, color);

        const std::size_t oldLength = entry.text.size();
        entry.beginKey();
        const auto ch = static_cast<unsigned char>(key[0]);
        if (key.size() == 1 && ch == ENTER) {
            view.placeCursorAfter(entry.text.size());
            return entry.text;
        }
        if (key.size() == 1 && ch == CTRL_C) {
            // The break is reported where the cursor stands after the entry, as Enter leaves it.
            view.placeCursorAfter(entry.text.size());
            breakProgram();
        }
        if (key.size() == 1)
            entry.character(ch);
        else
            entry.extended(static_cast<unsigned char>(key[1]));
        view.draw(entry.text, entry.redrawFrom(), oldLength, color);
    }
}

void Device::readLine(std::string_view prompt, LineTarget target) {
    Screen& s = screen;
    for (;;) {
        for (char c : prompt) putChar(s, static_cast<unsigned char>(c));
        putChar(s, '?');
        putChar(s, ' ');
        const std::string entry = editEntry();
        endLine(s);

        const Verdict v = convert(entry, target);
        if (v == Verdict::Accepted) return;
        endLine(s);
        if (v == Verdict::Overflow) {
            printText(s, "Overflow", EndLine::Yes);
        }
        printText(s, "Redo from start", EndLine::Yes);
    }
}

} // namespace korval
