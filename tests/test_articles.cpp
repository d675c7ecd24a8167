#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/embedded_data.h"
#include "device/embedded.h"
#include "device/failure.h"

using namespace korval;

namespace {

constexpr char BULLET = '\xFA';
constexpr std::size_t PAGE_LINES = 26;

struct Article {
    const char* name;
    const char* source; // under tools/articles/
    std::size_t first; // index of its first record
    std::size_t lines;
    std::size_t longest;
    std::size_t empty;
    std::size_t bullets;
    std::size_t boxWidth;
};

// The S&L text comes first in the data, as start-up reads it.
constexpr Article ARTICLES[] = {
    {"S&L", "sl.txt", 0, 100, 39, 27, 3, 40},
    {"Pork", "pork.txt", 100, 140, 45, 33, 10, 45},
};

// All 240 lines read in one pass, the way start-up fills the two texts.
const std::vector<std::string>& articleLines() {
    static const std::vector<std::string> lines = [] {
        EmbeddedReader r{std::span<const std::string_view>(data::ARTICLE_RECORDS)};
        std::vector<std::string> out;
        for (std::size_t i = 0; i < data::ARTICLE_RECORDS.size(); ++i) out.push_back(r.readText());
        return out;
    }();
    return lines;
}

std::vector<std::string> linesOf(const Article& a) {
    const auto& all = articleLines();
    return {all.begin() + static_cast<std::ptrdiff_t>(a.first),
            all.begin() + static_cast<std::ptrdiff_t>(a.first + a.lines)};
}

} // namespace

TEST(Articles, EachTextHasItsLineCountsAndLongestLine) {
    for (const Article& a : ARTICLES) {
        SCOPED_TRACE(a.name);
        const auto lines = linesOf(a);
        std::size_t longest = 0, empty = 0, bullets = 0;
        for (const auto& line : lines) {
            longest = std::max(longest, line.size());
            empty += line.empty();
            bullets += line.find(BULLET) != std::string::npos;
        }
        EXPECT_EQ(lines.size(), a.lines);
        EXPECT_EQ(longest, a.longest);
        EXPECT_EQ(empty, a.empty);
        EXPECT_EQ(bullets, a.bullets);
    }
}

TEST(Articles, EveryLineCanBeShownInItsBox) {
    for (const Article& a : ARTICLES) {
        const auto lines = linesOf(a);
        ASSERT_FALSE(lines.front().empty()) << a.name << ": the first line is the title";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            SCOPED_TRACE(std::string(a.name) + " line " + std::to_string(i + 1) + ": " + line);
            EXPECT_LE(line.size(), a.boxWidth);
            if (!line.empty()) {
                EXPECT_NE(line.front(), ' ');
                EXPECT_NE(line.back(), ' ');
            }
            for (std::size_t k = 0; k < line.size(); ++k) {
                const char c = line[k];
                if (c == BULLET) {
                    // A bullet leads its line and stands apart from the words.
                    EXPECT_EQ(k, 0u);
                    EXPECT_EQ(line.substr(1, 1), " ");
                } else {
                    EXPECT_TRUE(c >= ' ' && c <= '~') << "code " << int(static_cast<unsigned char>(c));
                }
            }
            // A page that opened on an empty row would look like a gap in the box.
            if (i % PAGE_LINES == 0) {
                EXPECT_FALSE(line.empty());
            }
        }
    }
}

// Each record holds exactly one item, so no line is cut short at a comma and the
// lines after it do not slide into the wrong place.
TEST(Articles, CommaLinesAreQuotedAndKeepTheirCommas) {
    const auto& lines = articleLines();
    std::size_t commaLines = 0;
    for (std::size_t i = 0; i < data::ARTICLE_RECORDS.size(); ++i) {
        const std::string_view record = data::ARTICLE_RECORDS[i];
        SCOPED_TRACE("record " + std::to_string(i) + ": " + std::string(record));
        EmbeddedReader alone{std::span<const std::string_view>(&data::ARTICLE_RECORDS[i], 1)};
        EXPECT_EQ(alone.readText(), lines[i]);
        EXPECT_THROW(alone.readText(), RunTimeFailure);
        if (lines[i].find(',') != std::string::npos) {
            ++commaLines;
            EXPECT_EQ(record, "\"" + lines[i] + "\"");
        }
    }
    EXPECT_EQ(commaLines, 43u);

    EmbeddedReader all{std::span<const std::string_view>(data::ARTICLE_RECORDS)};
    for (std::size_t i = 0; i < data::ARTICLE_RECORDS.size(); ++i) all.readText();
    EXPECT_THROW(all.readText(), RunTimeFailure);
}

// The committed data is generated from the sources under tools/articles/; a stale
// or mis-escaped generation shows up as a line that differs from its source.
TEST(Articles, ReadBackAsTheirSourceLines) {
    for (const Article& a : ARTICLES) {
        SCOPED_TRACE(a.name);
        std::ifstream in(std::string(KORVAL_SOURCE_DIR) + "/tools/articles/" + a.source, std::ios::binary);
        ASSERT_TRUE(in) << a.source;
        std::vector<std::string> source;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.front() == '*') line.front() = BULLET;
            source.push_back(line);
        }
        EXPECT_EQ(linesOf(a), source);
    }
}
