#include "device/embedded.h"

#include "device/arith.h"
#include "device/failure.h"
#include "device/numbers.h"

namespace korval {

namespace {
constexpr int OUT_OF_DATA = 4; // has no message of its own; the program never reads past its data

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}
} // namespace

// Items of a record are separated by commas; a quoted item runs to its closing quote
// and may hold commas, an unquoted one ends at the next comma and loses its blanks.
std::string_view EmbeddedReader::nextItem(bool& quoted) {
    while (record_ < records_.size() && pos_ > records_[record_].size()) {
        ++record_;
        pos_ = 0;
    }
    if (record_ >= records_.size()) fail(OUT_OF_DATA);
    const std::string_view rec = records_[record_];
    std::size_t i = pos_;
    while (i < rec.size() && rec[i] == ' ') ++i;
    std::string_view item;
    quoted = i < rec.size() && rec[i] == '"';
    if (quoted) {
        const std::size_t close = rec.find('"', i + 1);
        const std::size_t stop = close == std::string_view::npos ? rec.size() : close;
        item = rec.substr(i + 1, stop - i - 1);
        i = stop == rec.size() ? stop : stop + 1;
        const std::size_t comma = rec.find(',', i);
        i = comma == std::string_view::npos ? rec.size() : comma;
    } else {
        const std::size_t comma = rec.find(',', i);
        const std::size_t stop = comma == std::string_view::npos ? rec.size() : comma;
        item = trimBlanks(rec.substr(i, stop - i));
        i = stop;
    }
    // Past the separating comma; one past the end marks the record as used up.
    pos_ = i + 1;
    return item;
}

std::int16_t EmbeddedReader::readInt16() {
    bool quoted = false;
    const std::string_view item = nextItem(quoted);
    const ParsedNumber n = parseNumber(item, Precision::Int16);
    if (n.overflow) fail(failure::OVERFLOW);
    return storeInt16(n.value);
}

std::string EmbeddedReader::readText() {
    bool quoted = false;
    return std::string(nextItem(quoted));
}

} // namespace korval
