#include <gtest/gtest.h>

#include "render/ImageReduce.h"
#include "editor/EditorTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace ibdisp;

namespace
{
juce::Image filled (int w, int h, const std::function<juce::Colour (int, int)>& colourAt,
                    juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image img (format, w, h, true, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelAt (x, y, colourAt (x, y));
    return img;
}
} // namespace

//==============================================================================
TEST (ImageReduce, HalvedSizes)
{
    struct Row
    {
        int w, h, outW, outH;
    };
    const Row rows[] = {
        { 963, 232, 482, 116 }, // the logo
        { 4, 4, 2, 2 },
        { 5, 3, 3, 2 },
        { 2, 7, 1, 4 },
        { 1, 1, 1, 1 },
        { 1, 6, 1, 3 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.w) + " x " + juce::String (r.h));
        const auto out = halveImage (filled (r.w, r.h, [] (int, int) { return juce::Colours::orange; }));
        ASSERT_TRUE (out.isValid());
        EXPECT_EQ (out.getWidth(), r.outW);
        EXPECT_EQ (out.getHeight(), r.outH);
        EXPECT_EQ (out.getFormat(), juce::Image::ARGB);
        // A uniform picture stays that colour everywhere, odd edges included.
        for (int y = 0; y < r.outH; ++y)
            for (int x = 0; x < r.outW; ++x)
                EXPECT_COLOUR_NEAR (out.getPixelAt (x, y), juce::Colours::orange, 0);
    }
    EXPECT_FALSE (halveImage (juce::Image()).isValid());
}

TEST (ImageReduce, AveragesPixels)
{
    struct Row
    {
        const char* name;
        int w, h;
        std::function<juce::Colour (int, int)> source;
        int x, y;              // probed output pixel
        juce::Colour expected; // unpremultiplied
        int tolerance;
    };
    const auto black = juce::Colours::black, white = juce::Colours::white;
    const auto clear = juce::Colours::transparentBlack;
    const auto checker = [=] (int x, int y) { return ((x + y) & 1) != 0 ? white : black; };
    const Row rows[] = {
        { "checkerboard turns grey", 8, 6, checker, 1, 1, juce::Colour (0xff808080), 1 },
        { "checkerboard, right edge", 8, 6, checker, 3, 2, juce::Colour (0xff808080), 1 },
        { "transparent stays transparent", 6, 4, [=] (int, int) { return clear; }, 1, 1, clear, 0 },
        // One opaque red pixel among three clear ones: a quarter as opaque,
        // still fully red, not a dark red a straight average would give.
        { "edge of a shape keeps its colour", 4, 4,
          [=] (int x, int y) { return x == 0 && y == 0 ? juce::Colours::red : clear; }, 0, 0,
          juce::Colours::red.withAlpha ((juce::uint8) 64), 3 },
        { "half-transparent white next to clear", 2, 2,
          [=] (int x, int) { return x == 0 ? white.withAlpha ((juce::uint8) 200) : clear; }, 0, 0,
          white.withAlpha ((juce::uint8) 100), 3 },
        // The odd last column is averaged over its own pixels only: a blue
        // column beside red stays pure blue, neither darkened nor mixed.
        { "odd column keeps its colour", 3, 2,
          [] (int x, int) { return x == 2 ? juce::Colours::blue : juce::Colours::red; }, 1, 0, juce::Colours::blue, 0 },
        { "odd row averages its own pixels", 2, 3,
          [=] (int x, int y) { return y == 2 ? (x == 0 ? white : black) : juce::Colours::red; }, 0, 1,
          juce::Colour (0xff808080), 1 },
        { "lone corner pixel", 5, 5, checker, 2, 2, black, 0 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto out = halveImage (filled (r.w, r.h, r.source));
        ASSERT_TRUE (out.isValid());
        EXPECT_COLOUR_NEAR (out.getPixelAt (r.x, r.y), r.expected, r.tolerance);
    }
}

TEST (ImageReduce, OpaqueSourceWithoutAlpha)
{
    const auto rgb = filled (
        4, 2, [] (int x, int) { return x < 2 ? juce::Colours::white : juce::Colours::black; },
        juce::Image::RGB);
    const auto out = halveImage (rgb);
    ASSERT_TRUE (out.isValid());
    EXPECT_EQ (out.getWidth(), 2);
    EXPECT_COLOUR_NEAR (out.getPixelAt (0, 0), juce::Colours::white, 0);
    EXPECT_COLOUR_NEAR (out.getPixelAt (1, 0), juce::Colours::black, 0);
}

TEST (ImageReduce, StepsKeepTheImageAtLeastItsDestination)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* name;
        int w, h;
        float dw, dh;
        int steps;
    };
    const Row rows[] = {
        { "logo at 100 %", 963, 232, 174.3f, 42.0f, 2 }, // 232 -> 116 -> 58
        { "logo at 60 %", 963, 232, 104.6f, 25.2f, 3 },  // -> 29
        { "logo at 200 %", 963, 232, 348.6f, 84.0f, 1 }, // -> 116
        { "logo at 150 %", 963, 232, 261.5f, 63.0f, 1 },
        { "exactly half", 8, 8, 4.0f, 4.0f, 1 },
        { "just over half", 8, 8, 4.01f, 4.0f, 0 }, // the narrower axis decides
        { "enlarged", 10, 10, 30.0f, 30.0f, 0 },
        { "tiny destination stops at one pixel", 16, 4, 0.01f, 0.01f, 2 },
        { "single pixel", 1, 1, 0.1f, 0.1f, 0 },
        { "empty destination", 64, 64, 0.0f, 10.0f, 0 },
        { "negative destination", 64, 64, -4.0f, -4.0f, 0 },
        { "not a number", 64, 64, nan, 4.0f, 0 },
        { "infinite", 64, 64, std::numeric_limits<float>::infinity(), 4.0f, 0 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        EXPECT_EQ (halvingSteps (r.w, r.h, r.dw, r.dh), r.steps);
    }

    const auto src = filled (963, 232, [] (int, int) { return juce::Colours::white; });
    const auto reduced = reducedFor (src, 174.3f, 42.0f);
    EXPECT_EQ (reduced.getWidth(), 241);
    EXPECT_EQ (reduced.getHeight(), 58);
    EXPECT_TRUE (reducedFor (src, 963.0f, 232.0f) == src); // nothing to do: the same image, no copy
    EXPECT_FALSE (reducedFor (juce::Image(), 10.0f, 10.0f).isValid());
}

// Thin lines shrunk eight times: drawn straight, the renderer picks single
// source pixels and the lines come out as a pattern of full hits and misses;
// through the reduction every pixel shows the lines' share of the area.
TEST (ImageReduce, ThinLinesShrinkToEvenGrey)
{
    const int size = 256, dest = 32;
    const auto lines = filled (size, size, [] (int x, int) { return x % 3 == 0 ? juce::Colours::white : juce::Colours::black; });

    juce::Image canvas (juce::Image::ARGB, dest, dest, true);
    {
        juce::Graphics g (canvas);
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        g.drawImage (reducedFor (lines, (float) dest * scale, (float) dest * scale),
                     juce::Rectangle<float> (0.0f, 0.0f, (float) dest, (float) dest), juce::RectanglePlacement::stretchToFit);
    }
    EXPECT_TRUE (edtest::writePng (canvas, edtest::outputDir ("render").getChildFile ("reduced_lines.png")));

    // A third of each pixel is line: about 85 everywhere, where the straight
    // drawing gives 0 to 128 (the outer pixels meet the image edge and are
    // left out).
    int lo = 255, hi = 0;
    for (int y = 1; y < dest - 1; ++y)
        for (int x = 1; x < dest - 1; ++x)
        {
            const int v = canvas.getPixelAt (x, y).getGreen();
            lo = std::min (lo, v);
            hi = std::max (hi, v);
        }
    EXPECT_GE (lo, 85 - 25) << "hi " << hi;
    EXPECT_LE (hi, 85 + 25) << "lo " << lo;
}
