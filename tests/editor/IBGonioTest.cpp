/*
 * Renders IBGonio to an image and checks where its dots land and in which ink. The test signals
 * come from one waveform scaled separately for mid and side, passed in through GonioState;
 * classify then splits the dot pixels into those on the shape the signal should draw and those off
 * it. Offsets are taken from the centre that ibdisp::gonioFrame reports, so the checks hold only
 * while painting uses that same frame.
 */
#include <gtest/gtest.h>

#include "editor/GonioMath.h"
#include "editor/IBGonio.h"
#include "editor/Palette.h"
#include "editor/EditorRender.h"

#include <cmath>
#include <functional>

namespace
{
struct Cloud
{
    int inside = 0;  // dots satisfying the shape's rule
    int outside = 0; // dots anywhere else
};

// Pixels that carry a dot: bright ice or red, far from the dark disc and grid.
bool isDot (juce::Colour c, juce::Colour ink)
{
    // The distance picks the ink and the last test drops dim pixels: ibcol::ice passes on its blue
    // (0xff), ibcol::red on its red (0xff).
    return qztest::channelDistance (c, ink) <= 60 && c.getAlpha() > 0 && (c.getRed() > 120 || c.getBlue() > 120);
}

// Adding 0.5 measures from the middle of each pixel, so both sides of the centre count alike. An
// empty rule throws at the first dot found, so pass a real one wherever dots may appear.
Cloud classify (const juce::Image& image, juce::Colour ink, const std::function<bool (float dx, float dy)>& rule)
{
    const auto f = ibdisp::gonioFrame ((float) image.getWidth(), (float) image.getHeight());
    Cloud cloud;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isDot (image.getPixelAt (x, y), ink))
                (rule ((float) x + 0.5f - f.cx, (float) y + 0.5f - f.cy) ? cloud.inside : cloud.outside)++;
    return cloud;
}

// Both coordinates share s, so the points lie on a line through the origin in the direction
// (midGain, sideGain) and level sets only its length. The envelope stays between 0.3 and 1, so s
// never exceeds level in size, and level 0 makes all 1024 points zero.
std::vector<ScopePoint> makePoints (float midGain, float sideGain, float level)
{
    std::vector<ScopePoint> pts;
    for (int i = 0; i < 1024; ++i)
    {
        const float s = level * std::sin ((float) i * 0.0613f) * (0.3f + 0.7f * std::abs (std::sin ((float) i * 0.011f)));
        pts.push_back ({ midGain * s, sideGain * s });
    }
    return pts;
}
} // namespace

TEST (IBGonioPaint, CasesByPointSet)
{
    struct Row
    {
        const char* name;
        float midGain, sideGain, level;
        bool alert;
        bool drawn;
        std::function<bool (float, float)> rule;
    };
    const auto vertical = [] (float dx, float) { return std::abs (dx) <= 2.5f; };
    const auto horizontal = [] (float, float dy) { return std::abs (dy) <= 2.5f; };
    // Positive mid goes up and positive side goes left, so equal gains give dx = dy and opposite
    // gains dx = -dy. A limit of 3 on that difference is about 2.1 px across the line. The alert
    // row's slope of 0.3 is its mid gain over its side gain.
    const Row rows[] = {
        { "mono", 1.0f, 0.0f, 0.5f, false, true, vertical },
        { "mono quiet", 1.0f, 0.0f, 0.001f, false, true, vertical }, // scaled to the same size
        { "inverted", 0.0f, 1.0f, 0.5f, false, true, horizontal },
        { "left only", 1.0f, 1.0f, 0.3f, false, true, [] (float dx, float dy) { return std::abs (dx - dy) <= 3.0f; } },
        { "right only", 1.0f, -1.0f, 0.3f, false, true, [] (float dx, float dy) { return std::abs (dx + dy) <= 3.0f; } },
        { "alert", 0.3f, 1.0f, 0.5f, true, true, [] (float dx, float dy) { return std::abs (dy) <= std::abs (dx) * 0.3f + 3.0f; } },
        { "silent", 1.0f, 1.0f, 0.0f, false, false, nullptr },
        { "below the floor", 1.0f, 0.0f, 0.000005f, false, false, nullptr },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        IBGonio gonio;
        gonio.setSize (158, 160);
        GonioState state;
        state.points = makePoints (r.midGain, r.sideGain, r.level);
        state.alert = r.alert;
        gonio.setState (state);
        const auto image = qztest::render (gonio);
        qztest::savePng (image, juce::String ("gonio_") + juce::String (r.name).replaceCharacter (' ', '_'));

        const auto ink = r.alert ? ibcol::red : ibcol::ice;
        const auto other = r.alert ? ibcol::ice : ibcol::red;
        const auto any = [] (float, float) { return true; };
        EXPECT_EQ (classify (image, other, any).inside, 0);

        if (! r.drawn)
        {
            // These rows have a null rule, so the dots are counted through any.
            EXPECT_EQ (classify (image, ink, any).inside, 0);
            continue;
        }
        const auto cloud = classify (image, ink, r.rule);
        EXPECT_GT (cloud.inside, 60);
        EXPECT_EQ (cloud.outside, 0);
    }
}

TEST (IBGonioPaint, EmptyScopeShowsDiscGridAndLabels)
{
    IBGonio gonio;
    gonio.setSize (158, 160);
    const auto image = qztest::render (gonio);
    const auto f = ibdisp::gonioFrame (158.0f, 160.0f);

    EXPECT_EQ (image.getPixelAt (0, 0), ibcol::panel); // outside the disc: the box's colour (the scope is opaque)
    EXPECT_LE (qztest::channelDistance (image.getPixelAt ((int) (f.cx + 20), (int) (f.cy + 40)), juce::Colour (0xff0b0c0fu)), 1);
    // The 1 px vertical axis, centred on cx, shares two pixel columns.
    EXPECT_EQ (qztest::countWhere (image, { (int) f.cx - 1, (int) f.oy + 30, 2, 20 },
                                   [] (juce::Colour c) { return c.getRed() > 0x14 && c.getRed() <= 0x23; }),
               40);
    EXPECT_GT (qztest::countNear (image, { (int) f.cx + 3, (int) f.oy + 4, 14, 10 }, ibcol::dim, 60), 3); // "M"
    EXPECT_EQ (classify (image, ibcol::ice, [] (float, float) { return true; }).inside, 0);
}

TEST (IBGonioPaint, BurstsPileUpOnTheSquareEdge)
{
    IBGonio gonio;
    gonio.setSize (158, 160);
    GonioState state;
    state.points = makePoints (1.0f, 0.7f, 0.01f);
    // Both coordinates are thousands of times the cloud's level of 0.01, so both hit the limit and
    // the dot lands in a corner, not along one side.
    state.points[500] = { -50.0f, 80.0f }; // far above the cloud's level
    gonio.setState (state);
    const auto f = ibdisp::gonioFrame (158.0f, 160.0f);
    const auto image = qztest::render (gonio);

    // The burst lands on the square's corner (mid down, side positive: to the left).
    const auto corner = image.getPixelAt ((int) (f.cx - f.r), (int) (f.cy + f.r));
    EXPECT_TRUE (isDot (corner, ibcol::ice));
}
