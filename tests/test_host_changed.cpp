// Where a new picture differs from the one shown: the bands a host sends. A missed
// pixel is a stale picture on screen, so the edges of rows and of the word-wise
// comparison matter most.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "common/changed_rows.h"
#include "common/shown_picture.h"

using namespace korval;
using korval::host::Band;

namespace {

struct Pixel {
    int x, y;
};

struct BandCase {
    const char* name;
    std::vector<Pixel> changed;
    std::vector<Band> expected;
};

bool operator==(const Band& a, const Band& b) {
    return a.firstRow == b.firstRow && a.lastRow == b.lastRow && a.firstColumn == b.firstColumn &&
           a.lastColumn == b.lastColumn;
}

TEST(ChangedBands, FindEveryChangedPixelAndMergeNearbyRows) {
    const BandCase cases[] = {
        {"nothing", {}, {}},
        {"firstPixel", {{0, 0}}, {{0, 0, 0, 0}}},
        {"lastPixel", {{639, 479}}, {{479, 479, 639, 639}}},
        // Inside the eighth word and on the byte before and after a word's edge.
        {"unalignedInTheMiddle", {{63, 10}, {64, 10}, {71, 10}}, {{10, 10, 63, 71}}},
        {"lastBytesOfARow", {{632, 5}, {639, 5}}, {{5, 5, 632, 639}}},
        // Rows two apart share a band; three apart do not.
        {"rowsTwoApart", {{10, 100}, {20, 102}}, {{100, 102, 10, 20}}},
        {"rowsThreeApart", {{10, 100}, {20, 103}}, {{100, 100, 10, 10}, {103, 103, 20, 20}}},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Framebuffer shown, now;
        for (const Pixel& p : c.changed) now.set(p.x, p.y, 7);
        std::vector<Band> bands;
        host::changedBands(now, shown, bands);
        ASSERT_EQ(bands.size(), c.expected.size());
        for (std::size_t i = 0; i < bands.size(); ++i) EXPECT_TRUE(bands[i] == c.expected[i]) << "band " << i;
    }
}

// The shown picture every host keeps: what it hands out is exactly what must be sent,
// and afterwards its copy is the new picture.
TEST(ShownPicture, GivesTheChangesOnceAndKeepsTheCopy) {
    const Band whole{0, 479, 0, 639};
    Framebuffer fb;
    host::ShownPicture shown;
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<Band> expected;
    };
    Framebuffer other;
    const Framebuffer* source = &fb;
    const Step steps[] = {
        {"the first picture is sent whole", [] {}, {whole}},
        {"the same generation again: nothing", [] {}, {}},
        {"one pixel", [&] { fb.set(5, 7, 3); }, {{7, 7, 5, 5}}},
        {"a pixel rewritten with its own colour: nothing", [&] { fb.set(5, 7, 3); }, {}},
        {"another framebuffer",
         [&] {
             other = fb;
             other.plot(600, 400, 9);
             source = &other;
         },
         {{400, 400, 600, 600}}},
        {"forgotten: whole again", [&] { shown.forget(); }, {whole}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const std::vector<Band> bands = shown.update(*source);
        ASSERT_EQ(bands.size(), step.expected.size());
        for (std::size_t i = 0; i < bands.size(); ++i) EXPECT_TRUE(bands[i] == step.expected[i]) << "band " << i;
        EXPECT_EQ(
            std::memcmp(shown.picture().data(), source->data(), static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT),
            0);
    }
    // Two framebuffers that happen to stand at the same generation are still compared.
    Framebuffer a, b;
    a.set(1, 1, 4);
    b.set(2, 2, 4);
    ASSERT_EQ(a.generation(), b.generation());
    host::ShownPicture two;
    (void)two.update(a);
    const std::vector<Band> bands = two.update(b);
    ASSERT_EQ(bands.size(), 1U);
    EXPECT_TRUE(bands[0] == (Band{1, 2, 1, 2}));
}

} // namespace
