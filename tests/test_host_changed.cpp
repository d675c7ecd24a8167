// Where a new picture differs from the one shown: the bands a host sends. A missed
// pixel is a stale picture on screen, so the edges of rows and of the word-wise
// comparison matter most.
#include <gtest/gtest.h>

#include <vector>

#include "common/changed_rows.h"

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

} // namespace
