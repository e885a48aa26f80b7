/*
 * Checks the arithmetic behind the eyes picture with plain numbers; no panel or image is drawn. A
 * width level first goes through eyesShape, whose result then places the eye rectangles and shapes
 * the bells and wave lines. Expected values come from tables, from symmetry, or from computing the
 * same wave both by the fast field and point by point. The line colours, banner and red switch are
 * tested on their own, without a shape.
 */
#include <gtest/gtest.h>

#include "editor/EyesMath.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace ibdisp;

namespace
{
// NaN compares false with everything, so its row below pins that such a width ends up as the
// closed shape of width 0.
const float nanF = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST (EyesMath, ShapePerWidth)
{
    struct Row
    {
        float width;
        float lo, hi, d, spread, amp;
        int leftX, rightX;
    };
    // Up to width 1 only lo grows, above it only hi, which stops at 2. Each unit of hi moves an
    // eye 55 out: at 1.5, hi is 0.5, so d = 143.5 + 27.5 = 171. The amplitude fits 18 + 34 lo + 30
    // hi, here 18 + 34 + 15 = 67.
    const Row rows[] = {
        { 1.0f, 1.0f, 0.0f, 143.5f, 0.4f, 52.0f, 160, 816 },
        { 0.0f, 0.0f, 0.0f, 143.5f, 0.4f, 18.0f, 160, 816 },
        { 0.5f, 0.5f, 0.0f, 143.5f, 0.4f, 35.0f, 160, 816 },
        { 1.5f, 1.0f, 0.5f, 171.0f, 0.9f, 67.0f, 133, 844 }, // 132.5 and 843.5 round away from zero
        { 3.0f, 1.0f, 2.0f, 253.5f, 2.4f, 112.0f, 50, 926 },
        { 7.0f, 1.0f, 2.0f, 253.5f, 2.4f, 112.0f, 50, 926 },
        { -1.0f, 0.0f, 0.0f, 143.5f, 0.4f, 18.0f, 160, 816 },
        { nanF, 0.0f, 0.0f, 143.5f, 0.4f, 18.0f, 160, 816 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.width);
        const auto s = eyesShape (r.width);
        EXPECT_FLOAT_EQ (s.lo, r.lo);
        EXPECT_FLOAT_EQ (s.hi, r.hi);
        EXPECT_FLOAT_EQ (s.d, r.d);
        EXPECT_FLOAT_EQ (s.xL, 816.0f - r.d);
        EXPECT_FLOAT_EQ (s.xR, 816.0f + r.d);
        EXPECT_FLOAT_EQ (s.spread, r.spread);
        EXPECT_FLOAT_EQ (s.amp, r.amp);
        EXPECT_EQ (leftEyeDest (s), juce::Rectangle<int> (r.leftX, 4, 656, 471));
        EXPECT_EQ (rightEyeDest (s), juce::Rectangle<int> (r.rightX, 4, 656, 471));
        // A fully closed shape has lo 0, so the open layer is left out for widths 0, -1 and NaN.
        EXPECT_EQ (openLayerShown (s), r.lo > 0.001f);
    }
}

TEST (EyesMath, BellsPeakAtTheEyes)
{
    const auto s = eyesShape (1.0f);
    // At its own eye a bell is 1, and the other eye, 2 x 143.5 = 287 units away, adds its tail:
    // about 0.34 at spread 0.4.
    EXPECT_NEAR (eyesBell (s.xL, s), 1.0 + std::exp (-14.0 * std::pow (287.0 / 1632.0, 2) / 0.4), 1e-7);
    EXPECT_GT (eyesBell (s.xL, s), eyesBell (0.0, s));
    EXPECT_NEAR (eyesBell (s.xL, s), eyesBell (s.xR, s), 1e-9);
    // Wider images give wider bells.
    EXPECT_GT (eyesBell (0.0, eyesShape (3.0f)), eyesBell (0.0, s));
}

TEST (EyesMath, FastFieldMatchesTheFormula)
{
    struct Row
    {
        double clock, red;
        float width;
    };
    const Row rows[] = { { 0.0, 0.0, 1.0f }, { 1.7, 0.5, 0.0f }, { 123.4, 1.0, 3.0f }, { 40000.0, 0.3, 1.4f }, { 0.033333335, 0.25, 0.5f } };
    // One buffer serves every row, so a sample that waveField left unwritten would keep an old
    // value and show up as an error. Samples lie line after line, 8 canvas units apart.
    std::vector<float> field ((size_t) (waveLines * wavePoints));
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.clock);
        const auto s = eyesShape (r.width);
        waveField (r.clock, r.red, s, field.data());
        double worst = 0.0;
        for (int line = 0; line < waveLines; ++line)
            for (int k = 0; k < wavePoints; ++k)
                worst = std::max (worst, std::abs ((double) field[(size_t) (line * wavePoints + k)]
                                                   - waveY (line, 8.0 * k, r.clock, r.red, s)));
        EXPECT_LT (worst, 1e-3);
    }
}

TEST (EyesMath, AlertTurnsTheRightHalfOver)
{
    const auto s = eyesShape (2.0f);
    const double clock = 0.9;
    for (int line : { 3, 12, 20, 30 })
    {
        SCOPED_TRACE (line);
        const double t = line / 33.0 - 0.5;
        const double y0 = 230.0 + 460.0 * 0.9 * t;
        // The 8 x wave part is the same in both states; waveY at red 0.5 on the
        // far right has flip ~ 0, which leaves it alone.
        for (double x : { 1400.0, 1632.0 })
        {
            const double plain = waveY (line, x, clock, 0.5, s) - y0;
            // On the far right the height is y0 + plain + flip x rest, with flip near 1 at red 0
            // and near -1 at red 1. Subtracting y0 and plain leaves only the part that changes
            // sign.
            const double rest = waveY (line, x, clock, 0.0, s) - y0 - plain;
            const double alert = waveY (line, x, clock, 1.0, s) - y0 - plain;
            // The tolerance grows with the displacement: a rest of 50 allows 0.051.
            EXPECT_NEAR (alert, -rest, 1e-3 * (1.0 + std::abs (rest)));
        }
        // Left of the centre the alert changes nothing.
        for (double x : { 0.0, 200.0 })
            EXPECT_NEAR (waveY (line, x, clock, 1.0, s), waveY (line, x, clock, 0.0, s), 0.01);
    }
    // At rest the lines lie on their rest heights wherever the bells vanish.
    EXPECT_NEAR (waveY (0, 0.0, 0.0, 0.0, eyesShape (0.0f)), 230.0 - 207.0, 1.0);
}

TEST (EyesMath, LineColours)
{
    struct Row
    {
        int line;
        float red;
        juce::uint8 r, g, b, a;
    };
    // Red moves each channel linearly and leaves alpha alone: at 0.2, red is 90 + 0.2 x 165 = 123.
    // At 2.0 green would be 180 - 260 = -80, so it stops at 0.
    const Row rows[] = {
        { 16, 0.0f, 90, 180, 255, 127 },
        { 16, 1.0f, 255, 50, 50, 127 },
        { 0, 0.0f, 90, 180, 255, 31 }, // edges: e = 0.05
        { 33, 0.2f, 123, 154, 214, 31 },
        { 16, 2.0f, 255, 0, 0, 127 }, // over the top: channels clamp
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.line) + " red " + juce::String (r.red));
        const auto c = waveColour (r.line, r.red);
        EXPECT_EQ (c.getRed(), r.r);
        EXPECT_EQ (c.getGreen(), r.g);
        EXPECT_EQ (c.getBlue(), r.b);
        EXPECT_EQ (c.getAlpha(), r.a);
    }
}

TEST (EyesMath, BannerBlinkAndStrip)
{
    for (int tick = 0; tick < 30; ++tick)
    {
        SCOPED_TRACE (tick);
        // Shown for ticks 0 to 17, 18 of the 30 in a cycle, and only while the alert is on.
        EXPECT_EQ (bannerShown (true, tick), tick <= 17);
        EXPECT_FALSE (bannerShown (false, tick));
    }
    EXPECT_EQ (bannerRect (840, 230), juce::Rectangle<float> (0, 200, 840, 30));
    // A panel lower than the 30 px strip gets a strip of its own height starting at 0, not at a
    // negative y.
    EXPECT_EQ (bannerRect (840, 20), juce::Rectangle<float> (0, 0, 840, 20));

    // The switch is strict: exactly one half still counts as blue.
    EXPECT_FALSE (eyesRed (0.5f));
    EXPECT_TRUE (eyesRed (0.5001f));
}

//==============================================================================
