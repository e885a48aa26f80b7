/*
 * Checks by worked numbers how points become goniometer dots: a frame is fitted, a level measured,
 * a gain derived from both, then points are placed.
 */
#include <gtest/gtest.h>

#include "editor/GonioMath.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace ibdisp;

namespace
{
} // namespace

TEST (GonioMath, FrameLevelAndDots)
{
    // The square takes the shorter side, 158, so the spare 2 pixels of height leave 1 above it and
    // the centre lands at 1 + 79 = 80.
    const auto f = gonioFrame (158, 160);
    EXPECT_FLOAT_EQ (f.s, 158.0f);
    EXPECT_FLOAT_EQ (f.ox, 0.0f);
    EXPECT_FLOAT_EQ (f.oy, 1.0f);
    EXPECT_FLOAT_EQ (f.cx, 79.0f);
    EXPECT_FLOAT_EQ (f.cy, 80.0f);
    EXPECT_FLOAT_EQ (f.d, 0.7071f * 79.0f);

    EXPECT_EQ (scopeRms (nullptr, 0), 0.0);
    const std::vector<ScopePoint> zeros (1024);
    EXPECT_EQ (scopeRms (zeros.data(), zeros.size()), 0.0);
    // Both points have mid² + side² = 0.25, so the root of the mean is 0.5.
    const std::vector<ScopePoint> pts { { 0.3f, 0.4f }, { -0.3f, -0.4f } };
    EXPECT_NEAR (scopeRms (pts.data(), pts.size()), 0.5, 1e-7);

    const float k = gonioGain (f.r, 0.5);
    EXPECT_NEAR (k, 0.33f * 79.0f / 0.5f, 1e-4);

    struct Row
    {
        ScopePoint p;
        float dx, dy;
    };
    // The burst would land 521 pixels out, so it stops at 79.
    const Row rows[] = {
        { { 0.5f, 0.0f }, 0.0f, -0.33f * 79.0f }, // mono: straight up
        { { 0.0f, 0.5f }, -0.33f * 79.0f, 0.0f }, // side > 0 (left louder): to the left
        { { -0.5f, -0.5f }, 0.33f * 79.0f, 0.33f * 79.0f },
        { { 10.0f, -10.0f }, 79.0f, -79.0f }, // burst: piles on the square's edge
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.p.mid) + "/" + juce::String (r.p.side));
        const auto dot = gonioDot (r.p, k, f);
        EXPECT_NEAR (dot.x - f.cx, r.dx, 1e-3);
        EXPECT_NEAR (dot.y - f.cy, r.dy, 1e-3);
    }
}

//==============================================================================
