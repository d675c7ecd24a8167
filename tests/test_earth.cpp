// The embedded Earth picture: its record layout and the picture those words hold.
// The records are decoded here by hand, not through the embedded-data reader or the
// block drawing, so that a fault in the data is told apart from a fault in those.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/embedded_data.h"

namespace {

constexpr int kSize = 100;
constexpr int kPlaneBytes = 13;
constexpr int kRowBytes = 4 * kPlaneBytes;

std::vector<std::string_view> splitItems(std::string_view record) {
    std::vector<std::string_view> items;
    for (;;) {
        const auto comma = record.find(',');
        items.push_back(record.substr(0, comma));
        if (comma == std::string_view::npos) return items;
        record.remove_prefix(comma + 1);
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One "&Hxxxx" item as its 16-bit pattern, or -1 when it is not of that form.
long parseItem(std::string_view item) {
    if (item.size() != 6 || item.substr(0, 2) != "&H") return -1;
    long value = 0;
    for (char c : item.substr(2)) {
        const int d = hexDigit(c);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

std::vector<std::uint16_t> earthWords() {
    std::vector<std::uint16_t> words;
    for (std::string_view record : korval::data::EARTH_RECORDS)
        for (std::string_view item : splitItems(record)) {
            const long v = parseItem(item);
            words.push_back(v < 0 ? 0 : static_cast<std::uint16_t>(v));
        }
    return words;
}

// The byte stream the words spell, low byte of each word first.
std::vector<std::uint8_t> earthBytes() {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t w : earthWords()) {
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return bytes;
}

using Picture = std::array<std::array<int, kSize>, kSize>; // [y][x]

Picture earthPicture() {
    const auto bytes = earthBytes();
    Picture pic{};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            int colour = 0;
            for (int plane = 0; plane < 4; ++plane) {
                const auto byte = bytes.at(4 + y * kRowBytes + plane * kPlaneBytes + x / 8);
                if (byte & (0x80 >> (x % 8))) colour |= 1 << plane;
            }
            pic[y][x] = colour;
        }
    return pic;
}

TEST(EarthRecords, EightHexWordsARecordAndTwoInTheLast) {
    const auto& records = korval::data::EARTH_RECORDS;
    ASSERT_EQ(records.size(), 326u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto items = splitItems(records[i]);
        EXPECT_EQ(items.size(), i + 1 == records.size() ? 2u : 8u) << "record " << i;
        for (std::string_view item : items) EXPECT_GE(parseItem(item), 0) << "record " << i << " item '" << item << "'";
    }
    EXPECT_EQ(earthWords().size(), 2602u);
}

TEST(EarthRecords, HeaderAndSignedReadBack) {
    const auto words = earthWords();
    ASSERT_EQ(words.size(), 2602u);
    EXPECT_EQ(words[0], 100);
    EXPECT_EQ(words[1], 100);
    // Read into 16-bit integers, words from 8000 up come back negative; the picture
    // has hundreds of them, so a reader that saturates or fails on them shows at once.
    int negative = 0;
    for (std::uint16_t w : words)
        if (static_cast<std::int16_t>(w) < 0) ++negative;
    EXPECT_GT(negative, 200);
    EXPECT_LT(negative, 1500);
}

TEST(EarthPicture, PaddingBitsBeyondTheWidthAreZero) {
    const auto bytes = earthBytes();
    ASSERT_EQ(bytes.size(), 4u + kSize * kRowBytes);
    for (int y = 0; y < kSize; ++y)
        for (int plane = 0; plane < 4; ++plane)
            EXPECT_EQ(bytes[4 + y * kRowBytes + plane * kPlaneBytes + 12] & 0x0F, 0)
                << "row " << y << " plane " << plane;
}

TEST(EarthPicture, DiscOnBlackInItsPlace) {
    const Picture pic = earthPicture();
    int minX = kSize, maxX = -1, minY = kSize, maxY = -1, black = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int c = pic[y][x];
            if (c == 0) {
                ++black;
                continue;
            }
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            // Nothing but space outside the disc of 91 pixels centred in the block.
            EXPECT_LE(std::hypot(x + 0.5 - 49.5, y + 0.5 - 50.5), 46.5) << x << "," << y;
        }
    EXPECT_GE(minX, 4);
    EXPECT_LE(minX, 6);
    EXPECT_LE(maxX, 94);
    EXPECT_GE(maxX, 92);
    EXPECT_GE(minY, 5);
    EXPECT_LE(minY, 7);
    EXPECT_LE(maxY, 95);
    EXPECT_GE(maxY, 93);
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}}) EXPECT_EQ(pic[y][x], 0);
    // Black is mostly the space around the disc (about 3,500 pixels) and a little limb.
    EXPECT_GT(black, 3400);
    EXPECT_LT(black, 4300);
}

TEST(EarthPicture, AllSixteenColoursWithOceanLandAndCloudLeading) {
    const Picture pic = earthPicture();
    std::array<int, 16> count{};
    for (const auto& row : pic)
        for (int c : row) ++count[c];
    for (int c = 0; c < 16; ++c) EXPECT_GT(count[c], 0) << "colour " << c;
    // The six colours the picture is made of, with the pixel counts it is known by;
    // a retuned generator may drift a little from them, not by a sixth.
    struct Main {
        int colour;
        int count;
    };
    const Main mains[] = {
        {0, 3854}, // space, and the unlit limb
        {1, 2385}, // ocean
        {6, 1090}, // desert and dry savanna
        {2, 840}, // green land
        {15, 623}, // cloud and the polar cap
        {5, 321}, // shaded land and the sea at dusk
    };
    int leastMain = kSize * kSize;
    for (const Main& m : mains) {
        EXPECT_GT(count[m.colour], m.count * 85 / 100) << "colour " << m.colour;
        EXPECT_LT(count[m.colour], m.count * 115 / 100) << "colour " << m.colour;
        leastMain = std::min(leastMain, count[m.colour]);
    }
    for (int c : {3, 4, 7, 8, 9, 10, 11, 12, 13, 14})
        EXPECT_LT(count[c], leastMain) << "colour " << c << " outnumbers a main colour";
}

// Flipped or turned pictures, or a tool that got the bit order of a plane row wrong,
// would still pass the counts; where things lie on the globe catches them.
TEST(EarthPicture, AfricaRightSaharaNorthIceCapAtTheBottom) {
    const Picture pic = earthPicture();
    int brownRight = 0, brownLeft = 0, brownNorth = 0, brownSouth = 0;
    int whiteBottom = 0, bottomDisc = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int c = pic[y][x];
            if (c == 6) {
                (x >= 50 ? brownRight : brownLeft)++;
                (y < 50 ? brownNorth : brownSouth)++;
            }
            if (y >= 89 && c != 0) {
                ++bottomDisc;
                if (c == 15) ++whiteBottom;
            }
        }
    EXPECT_GT(brownRight, 2 * brownLeft);
    EXPECT_GT(brownLeft, 50); // the dry bulge of Brazil
    EXPECT_GT(brownNorth, brownSouth);
    EXPECT_GT(whiteBottom * 3, bottomDisc); // the polar cap fills the bottom rows
}

} // namespace
