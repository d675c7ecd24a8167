// Drawing on the screen: single pixels, and image blocks captured and put back.
#include <gtest/gtest.h>

#include "draw_fixture.h"

// --- pixels ----------------------------------------------------------------------

TEST_F(Draw, SetPixelOffScreenIsNoFailure) {
    // A full copy is compared afterwards, so a write that lands anywhere shows. The four points
    // sit just past or well past an edge: x = 640 is one beyond the last column, and with plain
    // linear indexing it would become the first pixel of row 1.
    const Screen before = s;
    for (Point p : {Point{700, 10}, Point{-1, 0}, Point{0, 480}, Point{640, 0}})
        EXPECT_EQ(failureCode([&] { setPixel(s, p, 3); }), 0);
    EXPECT_TRUE(sameScreen(s.fb, before.fb));
    // The far corner must still be drawn, which catches a bounds test that is one pixel too
    // strict.
    setPixel(s, {639, 479}, 3);
    EXPECT_EQ(s.fb.at(639, 479), 3);
}

TEST(RoundCoordinate, NearestWithHalvesToEven) {
    // Ties go to the even neighbour: 2.5 gives 2, but 3.5 gives 4. 319.50001f has no float of its
    // own and is stored as 319.5, so it is a tie too and goes to 320.
    const std::vector<std::pair<float, int>> cases = {
        {2.5f, 2},   {3.5f, 4}, {-2.5f, -2},       {-0.5f, 0},  {0.5f, 0},         {1.4999f, 1},
        {-1.5f, -2}, {1.5f, 2}, {319.50001f, 320}, {-7.6f, -8}, {32767.4f, 32767},
    };
    for (auto [v, expected] : cases) EXPECT_EQ(roundCoordinate(v), expected) << v;
    // The range is checked after rounding: 32767.4 above rounds to 32767 and fits, while 32767.5
    // is a tie that goes to 32768 and overflows. NaN has no integer value and fails the same way.
    for (float bad : {32767.5f, -32768.6f, 1e10f, NAN})
        EXPECT_EQ(failureCode([&] { roundCoordinate(bad); }), failure::OVERFLOW) << bad;
}

// --- image blocks ----------------------------------------------------------------

TEST_F(Draw, CapturedBlockSizes) {
    struct Case {
        Point a, b;
        int width, height;
        std::size_t words;
    };
    // Both corners belong to the block, so x from 8 to 16 is 9 wide. A plane row is padded to
    // whole bytes: 9 pixels take 2 bytes, four planes make 8 bytes a row, and 17 rows plus the 4
    // header bytes are 140 bytes, or 70 words. The third case repeats the second with its corners
    // swapped and must give the same block.
    const std::vector<Case> cases = {
        {{8, 0}, {16, 16}, 9, 17, 70},   {{0, 3}, {72, 25}, 73, 23, 462},
        {{72, 25}, {0, 3}, 73, 23, 462}, {{100, 100}, {199, 199}, 100, 100, 2602},
        {{0, 0}, {24, 16}, 25, 17, 138},
    };
    for (const auto& c : cases) {
        BlockStore store(3000, 0);
        captureBlock(s, c.a, c.b, store);
        EXPECT_EQ(blockWidth(store), c.width);
        EXPECT_EQ(blockHeight(store), c.height);
        EXPECT_EQ(blockWords(c.width, c.height), c.words);
    }
}

TEST_F(Draw, BlockWordLayout) {
    // Row 0: colours 1, 2, 15; row 1: 8, 0, 4. One byte per plane row.
    const int colours[2][3] = {{1, 2, 15}, {8, 0, 4}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) setPixel(s, {10 + x, 10 + y}, colours[y][x]);
    // The filler makes a word that was skipped, or padding bits left unwritten, show up in the
    // comparison.
    BlockStore store(6, 0x7777);
    captureBlock(s, {10, 10}, {12, 11}, store);
    // Width and height come first, then the plane bytes, lowest plane first, with the leftmost
    // pixel in the top bit. Row 0 has plane 0 bits 1,0,1 (A0) and plane 1 bits 0,1,1 (60). The
    // first byte is the low half of its word, which gives 60A0.
    const std::vector<std::uint16_t> expected = {3, 2, 0x60A0, 0x2020, 0x0000, 0x8020};
    EXPECT_EQ(words(store, 6), expected);
}

TEST_F(Draw, BlockLayoutWithOddPlaneRowLength) {
    // 100 wide: 13 bytes a plane row, so plane 1 of row 0 starts in the high byte of
    // word 8, and row 1 starts at byte 56 (word 28).
    setPixel(s, {0, 0}, 3); // plane 0 byte 4, plane 1 byte 17
    setPixel(s, {8, 0}, 1); // plane 0 byte 5
    setPixel(s, {99, 0}, 8); // plane 3 byte 4 + 39 + 12 = 55, bit 4
    setPixel(s, {0, 1}, 4); // row 1 plane 2: byte 56 + 26 = 82
    // Two rows of 4 * 13 bytes plus the 4 header bytes are 108 bytes, or 54 words.
    BlockStore store(blockWords(100, 2), 0x5555);
    ASSERT_EQ(store.size(), 54u);
    captureBlock(s, {0, 0}, {99, 1}, store);
    std::vector<std::uint16_t> expected(54, 0);
    expected[0] = 100;
    expected[1] = 2;
    // Bytes 4 and 5 share this word, each with its leftmost pixel set.
    expected[2] = 0x8080;
    expected[8] = 0x8000;
    // Byte 55 is the high half of word 27, and x = 99 is the fourth pixel of its byte, mask 10.
    expected[27] = 0x1000;
    expected[41] = 0x0080;
    EXPECT_EQ(words(store, 54), expected);
    EXPECT_EQ(blockPixel(store, 0, 0), 3);
    EXPECT_EQ(blockPixel(store, 99, 0), 8);
    EXPECT_EQ(blockPixel(store, 0, 1), 4);
    EXPECT_EQ(blockPixel(store, 1, 0), 0);
}

TEST_F(Draw, CaptureIntoTooSmallStoreFailsAndLeavesIt) {
    // One word short of the 70 needed. The store must come back untouched, header included, so the
    // size has to be checked before anything is written.
    BlockStore store(blockWords(9, 17) - 1, 0x1234);
    const BlockStore before = store;
    EXPECT_EQ(failureCode([&] { captureBlock(s, {8, 0}, {16, 16}, store); }), failure::ILLEGAL_FUNCTION_CALL);
    EXPECT_EQ(store, before);
    // A larger store is fine and keeps its tail.
    BlockStore big(100, 0x1234);
    captureBlock(s, {8, 0}, {16, 16}, big);
    // Index 70 is the first word past the block.
    EXPECT_EQ(big[70], 0x1234);
}

TEST_F(Draw, CaptureOffScreenPixelsAsZero) {
    setPixel(s, {0, 0}, 5);
    setPixel(s, {1, 0}, 5);
    BlockStore store(10);
    // Columns -2 and -1 are off the screen but still count towards the width, so screen column 0
    // becomes block column 2.
    captureBlock(s, {-2, 0}, {1, 0}, store);
    EXPECT_EQ(blockWidth(store), 4);
    for (auto [x, c] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 5}, {3, 5}})
        EXPECT_EQ(blockPixel(store, x, 0), c);
}

TEST_F(Draw, CaptureAndCopyRoundTrip) {
    // The source starts at x = 50, inside a byte, and the target at x = 200, on a byte boundary,
    // so the bits have to be shifted on the way.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x) setPixel(s, {50 + x, 60 + y}, (x * 7 + y * 3) % 16);
    BlockStore store(blockWords(13, 5));
    captureBlock(s, {50, 60}, {62, 64}, store);
    clearScreen(s);
    // The backdrop is one pixel larger than the target on each side. Copy must replace it even
    // where the block is black, and must not draw the three padding bits beyond column 12.
    fillBox(s, {199, 99}, {213, 105}, 6);
    putBlock(s, {200, 100}, store, BlockMode::Copy);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x) {
            EXPECT_EQ(s.fb.at(200 + x, 100 + y), (x * 7 + y * 3) % 16) << x << "," << y;
            EXPECT_EQ(blockPixel(store, x, y), (x * 7 + y * 3) % 16);
        }
    EXPECT_EQ(s.fb.at(213, 100), 6);
    EXPECT_EQ(s.fb.at(200, 105), 6);
}

TEST_F(Draw, PutBlockCombineModes) {
    setPixel(s, {0, 0}, 10); // block: colour 10 then colour 0
    BlockStore store(10);
    captureBlock(s, {0, 0}, {1, 0}, store);
    struct Case {
        BlockMode mode;
        int onTen, onZero; // results over screen colour 12
    };
    // In bits, 10 is 1010 and 12 is 1100: Or gives 1110, Xor 0110, And 1000. The two copy modes
    // ignore the screen, so inverted 10 is 5 and inverted 0 is 15.
    const std::vector<Case> cases = {
        {BlockMode::Or, 14, 12},  {BlockMode::Xor, 6, 12},          {BlockMode::And, 8, 0},
        {BlockMode::Copy, 10, 0}, {BlockMode::InvertedCopy, 5, 15},
    };
    for (const auto& c : cases) {
        // Each mode changes the screen, so the backdrop is laid down again.
        fillBox(s, {100, 100}, {101, 100}, 12);
        putBlock(s, {100, 100}, store, c.mode);
        EXPECT_EQ(s.fb.at(100, 100), c.onTen) << static_cast<int>(c.mode);
        EXPECT_EQ(s.fb.at(101, 100), c.onZero) << static_cast<int>(c.mode);
    }
}

TEST_F(Draw, XorTwiceRestoresAndOrOntoBlackShowsTheSprite) {
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if ((x + y) % 2) setPixel(s, {x, y}, 3);
    BlockStore store(blockWords(4, 4));
    captureBlock(s, {0, 0}, {3, 3}, store);

    fillBox(s, {300, 300}, {303, 303}, 8);
    putBlock(s, {300, 300}, store, BlockMode::Xor);
    // 8 xor 3 is 11 on the odd squares; the block's black squares leave 8 alone.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s.fb.at(300 + x, 300 + y), (x + y) % 2 ? 11 : 8);
    putBlock(s, {300, 300}, store, BlockMode::Xor);
    EXPECT_EQ(pixelsOf(s.fb, 8).size(), 16u);

    // A drawn sprite captured on black stamps exactly its pixels with OR.
    clearScreen(s);
    drawCircle(s, {40, 20}, 15, 14, {.aspect = 0.26f});
    fillBox(s, {30, 18}, {50, 22}, 4);
    const PixelSet sprite = pixelsOf(s.fb);
    BlockStore car(blockWords(73, 23));
    // The rectangle has to enclose the whole sprite. It is put back at the same corner, so the two
    // pixel sets can be compared directly.
    captureBlock(s, {4, 9}, {76, 31}, car);
    clearScreen(s);
    putBlock(s, {4, 9}, car, BlockMode::Or);
    EXPECT_EQ(pixelsOf(s.fb), sprite);
}

TEST_F(Draw, PutBlockOffScreenFailsAndDrawsNothing) {
    fillBox(s, {0, 0}, {9, 9}, 7);
    BlockStore store(blockWords(10, 10));
    captureBlock(s, {0, 0}, {9, 9}, store);
    clearScreen(s);
    struct Case {
        Point at;
        int code;
    };
    // The whole 10 by 10 block must fit: from x = 631 it would reach column 640, while from (630,
    // 470) it ends exactly on the last pixel.
    const std::vector<Case> cases = {
        {{631, 0}, failure::ILLEGAL_FUNCTION_CALL},
        {{0, 471}, failure::ILLEGAL_FUNCTION_CALL},
        {{-1, 0}, failure::ILLEGAL_FUNCTION_CALL},
        {{0, -5}, failure::ILLEGAL_FUNCTION_CALL},
        {{630, 470}, 0},
    };
    for (const auto& c : cases) {
        clearScreen(s);
        EXPECT_EQ(failureCode([&] { putBlock(s, c.at, store, BlockMode::Or); }), c.code) << c.at.x << "," << c.at.y;
        // A refused block leaves no partial drawing behind.
        EXPECT_EQ(pixelsOf(s.fb).size(), c.code ? 0u : 100u);
    }
    // The header still says 10 by 10, so the store's length has to be checked against it.
    BlockStore truncated(store.begin(), store.end() - 1);
    EXPECT_EQ(failureCode([&] { putBlock(s, {0, 0}, truncated, BlockMode::Or); }), failure::ILLEGAL_FUNCTION_CALL);
}
