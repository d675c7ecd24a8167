#pragma once
// Reads the program's embedded data items front to back: numbers written in text
// (hexadecimal &H literals among them) and text lines, quoted or unquoted.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korval {

class EmbeddedReader {
public:
    explicit EmbeddedReader(std::span<const std::string_view> records) : records_(records) {}
    std::int16_t readInt16();
    std::string readText();

private:
    std::string_view nextItem(bool& quoted);
    std::span<const std::string_view> records_;
    std::size_t record_ = 0;
    std::size_t pos_ = 0;
};

} // namespace korval
