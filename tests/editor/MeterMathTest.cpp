/*
 * Checks the arithmetic behind a segmented meter and its history graph, without painting anything.
 * One layout, for a 402 by 158 box, serves both the geometry checks and the placing of history
 * points. Lighting takes two steps: a value becomes a segment index, then each segment is tested
 * against that index. Colour depends on the segment's position alone.
 */
#include <gtest/gtest.h>

#include "editor/BandName.h"
#include "editor/MeterMath.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace ibdisp;

namespace
{
const float nanF = std::numeric_limits<float>::quiet_NaN();

using edtest::bandName;
} // namespace

TEST (MeterMath, LayoutOfTheMeterInItsBox)
{
    const auto m = meterLayout (402, 158);
    EXPECT_FLOAT_EQ (m.barH, 22.0f);
    // The 117 is 39 gaps of 3 between 40 segments, which leaves 285 / 40 = 7.125 for each.
    EXPECT_FLOAT_EQ (m.sw, (402.0f - 117.0f) / 40.0f);
    EXPECT_FLOAT_EQ (m.gy, 44.0f);
    EXPECT_FLOAT_EQ (m.gh, 110.0f);
    EXPECT_FLOAT_EQ (m.midY, 99.0f);
    // The last segment ends at the right edge.
    EXPECT_NEAR (m.segment (39).getRight(), 402.0f, 1e-3);
    EXPECT_FLOAT_EQ (m.segment (1).getX(), m.sw + 3.0f);

    // A flat meter: the bar takes what there is, the graph nothing.
    const auto flat = meterLayout (402, 10);
    EXPECT_FLOAT_EQ (flat.barH, 10.0f);
    EXPECT_FLOAT_EQ (flat.gh, 0.0f);
}

TEST (MeterMath, LitSegmentsAndGlowPerValue)
{
    struct Row
    {
        float value;
        int current;
        int firstLit, lastLit;
    };
    const Row rows[] = {
        { 1.0f, 39, 20, 39 },
        { -1.0f, 0, 0, 19 },
        { 0.0f, 20, 20, 20 }, // 19.5 goes to the even neighbour
        { 0.3f, 25, 20, 25 },
        { -0.3f, 14, 14, 19 },
        { 5.0f, 117, 20, 39 }, // out of range: lights to the edge, no segment glows
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.value);
        // The expected indices fit (value + 1) / 2 * 39, rounded: 0.3 gives 25.35, so 25, and 5.0
        // gives 117, since nothing clamps it.
        const int c = currentSegment (r.value);
        EXPECT_EQ (c, r.current);
        for (int i = 0; i < meterSegments; ++i)
            EXPECT_EQ (segmentLit (i, c), i >= r.firstLit && i <= r.lastLit) << "segment " << i;
    }

    // A NaN reading must leave the whole meter dark, whatever index it turns into.
    const int none = currentSegment (nanF);
    for (int i = 0; i < meterSegments; ++i)
        EXPECT_FALSE (segmentLit (i, none));
}

TEST (MeterMath, SegmentColoursGoByPosition)
{
    for (int i = 0; i < meterSegments; ++i)
    {
        SCOPED_TRACE (i);
        const Band want = i <= 19 ? Band::red : (i <= 25 ? Band::yellow : Band::ice);
        EXPECT_STREQ (bandName (segmentBand (i)), bandName (want));
    }
}

TEST (MeterMath, HistoryPointsAndLength)
{
    const auto m = meterLayout (402, 158);
    EXPECT_EQ (m.historyPoint (0, 0.0f), juce::Point<float> (0.0f, 99.0f));
    EXPECT_FLOAT_EQ (m.historyPoint (399, 1.0f).x, 402.0f);
    // Full scale moves the point 0.45 of the graph's height from the middle: 110 * 0.45 = 49.5.
    EXPECT_FLOAT_EQ (m.historyPoint (399, 1.0f).y, 99.0f - 49.5f);
    EXPECT_FLOAT_EQ (m.historyPoint (10, -1.0f).y, 99.0f + 49.5f);
    EXPECT_FLOAT_EQ (m.historyPoint (10, -2.0f).y, 99.0f + 99.0f); // not clamped

    std::vector<float> h;
    // Pushes 0 to 400, one more than the history holds.
    for (int k = 0; k < 401; ++k)
        pushHistory (h, (float) k);
    ASSERT_EQ (h.size(), (size_t) 400);
    EXPECT_EQ (h.front(), 1.0f); // the 401st reading drops the first
    EXPECT_EQ (h.back(), 400.0f);
    pushHistory (h, -1.0f);
    EXPECT_EQ (h.size(), (size_t) 400);
    EXPECT_EQ (h.front(), 2.0f);
}

//==============================================================================
