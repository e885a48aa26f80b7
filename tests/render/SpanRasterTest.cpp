#include <gtest/gtest.h>

#include "render/SpanRaster.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

using namespace ibui;

namespace
{
// The same integrals by brute force: a fine grid over the pixel.
float numericBand (float c0, float c1, float h, int row)
{
    constexpr int n = 400;
    double covered = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = (i + 0.5) / n;
        const double c = c0 + (c1 - c0) * x;
        const double lo = std::max ((double) row, c - h), hi = std::min ((double) row + 1.0, c + h);
        covered += std::max (0.0, hi - lo);
    }
    return (float) (covered / n);
}

juce::Image blackImage (int w, int h, juce::Image::PixelFormat format = juce::Image::RGB)
{
    juce::Image image (format, w, h, false);
    image.clear (image.getBounds(), juce::Colours::black);
    return image;
}
} // namespace

TEST (SpanRaster, CoverageIntegrals)
{
    struct Row
    {
        float a, b, area;
    };
    const Row ramps[] = {
        { 1.0f, 3.0f, 1.0f }, // above the pixel's top all the way
        { -2.0f, 0.0f, 0.0f },
        { 0.2f, 0.6f, 0.4f }, // inside: the trapezoid
        { 0.5f, 0.5f, 0.5f },
        { -1.0f, 1.0f, 0.25f }, // a triangle, then nothing
        { 0.0f, 2.0f, 0.75f },
        { 2.0f, 0.0f, 0.75f }, // the same edge the other way
    };
    for (const auto& r : ramps)
    {
        SCOPED_TRACE (juce::String (r.a) + " .. " + juce::String (r.b));
        EXPECT_NEAR (rampArea (r.a, r.b), r.area, 1e-6);
    }

    struct Band
    {
        float c0, c1, h;
    };
    const Band bands[] = { { 5.5f, 5.5f, 1.0f }, { 5.2f, 7.9f, 0.5f }, { 3.0f, -1.0f, 1.3f }, { 10.0f, 10.001f, 0.45f }, { 0.0f, 12.0f, 2.0f } };
    for (const auto& b : bands)
    {
        SCOPED_TRACE (juce::String (b.c0) + " .. " + juce::String (b.c1) + " h " + juce::String (b.h));
        float total = 0.0f;
        for (int row = -6; row < 20; ++row)
        {
            const float c = bandCoverage (b.c0, b.c1, b.h, row);
            EXPECT_NEAR (c, numericBand (b.c0, b.c1, b.h, row), 2e-3) << "row " << row;
            EXPECT_GE (c, 0.0f);
            EXPECT_LE (c, 1.0f);
            total += c;
        }
        EXPECT_NEAR (total, 2.0f * b.h, 1e-4); // all of the band, somewhere in the column
    }

    EXPECT_EQ (intervalCoverage (2.25f, 4.5f, 2), 0.75f);
    EXPECT_EQ (intervalCoverage (2.25f, 4.5f, 3), 1.0f);
    EXPECT_EQ (intervalCoverage (2.25f, 4.5f, 4), 0.5f);
    EXPECT_EQ (intervalCoverage (2.25f, 4.5f, 5), 0.0f);
    EXPECT_EQ (intervalCoverage (4.5f, 2.25f, 3), 0.0f);
}

TEST (SpanRaster, StrokeShadesEachColumnByItsCoverage)
{
    // White at full alpha over black: each pixel's level is the band's share
    // of it, whatever the curve does between its points.
    struct Row
    {
        const char* name;
        std::vector<float> y;
        float x0, step, halfY, aspect;
    };
    const Row rows[] = {
        { "flat", { 10.5f, 10.5f, 10.5f }, 0.0f, 20.0f, 1.0f, 1.0f },
        { "slope", { 4.0f, 30.0f }, 2.0f, 36.0f, 0.9f, 1.0f },
        { "zigzag", { 8.0f, 20.0f, 9.0f, 25.0f, 12.0f }, 0.0f, 9.5f, 1.2f, 0.7f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        auto image = blackImage (48, 40);
        {
            juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
            const Curve curve { r.y.data(), (int) r.y.size(), r.x0, r.step };
            strokeCurve ({ bitmap, image.getBounds() }, curve, { r.halfY, r.aspect }, juce::Colours::white);
        }
        const float xEnd = r.x0 + r.step * (float) (r.y.size() - 1);
        const auto heightAt = [&] (float x) {
            const float k = std::clamp ((x - r.x0) / r.step, 0.0f, (float) (r.y.size() - 1));
            const int i = std::min ((int) k, (int) r.y.size() - 2);
            return r.y[(size_t) i] + (k - (float) i) * (r.y[(size_t) i + 1] - r.y[(size_t) i]);
        };
        for (int x = (int) r.x0; x < (int) std::ceil (xEnd); ++x)
        {
            const float left = heightAt ((float) x), right = heightAt ((float) x + 1.0f);
            const float m = (right - left) * r.aspect;
            const float h = r.halfY * std::sqrt (1.0f + m * m);
            for (int y = 0; y < 40; ++y)
            {
                const int want = juce::roundToInt (255.0f * bandCoverage (left, right, h, y));
                ASSERT_NEAR ((int) image.getPixelAt (x, y).getRed(), want, 2) << x << ", " << y;
            }
        }
        // Nothing left of the first point or right of the last.
        for (int y = 0; y < 40; ++y)
        {
            if (r.x0 >= 1.0f)
            {
                EXPECT_EQ (image.getPixelAt ((int) r.x0 - 1, y).getRed(), 0);
            }
            EXPECT_EQ (image.getPixelAt (47, y).getRed(), 0);
        }
    }
}

TEST (SpanRaster, StrokeUnderAPictureShowsThroughItsClearParts)
{
    // Over the line lies a picture: opaque grey on the left, half-clear red
    // in the middle, clear on the right. Stroking under it and then drawing
    // it gives the same pixels as stroking and drawing the picture over.
    const int w = 60, h = 20;
    juce::Image over (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (over);
        g.setColour (juce::Colours::grey);
        g.fillRect (0, 0, 20, h);
        g.setColour (juce::Colours::red.withAlpha (0.5f));
        g.fillRect (20, 0, 20, h);
    }
    juce::Image overAlpha (juce::Image::SingleChannel, w, h, true);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
            overAlpha.setPixelAt (px, py, juce::Colours::white.withAlpha (over.getPixelAt (px, py).getAlpha()));
    const std::vector<float> y { 9.3f, 10.7f, 8.8f };
    const Curve curve { y.data(), (int) y.size(), 0.0f, 30.0f };
    const Pen pen { 1.1f, 1.0f };
    const auto ink = juce::Colour (0x995ab4ffu);

    auto reference = blackImage (w, h);
    {
        {
            juce::Image::BitmapData bitmap (reference, juce::Image::BitmapData::readWrite);
            strokeCurve ({ bitmap, reference.getBounds() }, curve, pen, ink);
        }
        juce::Graphics g (reference);
        g.drawImageAt (over, 0, 0);
    }
    // The black background under the picture: what strokeCurveUnder starts
    // from is the picture over black, as the eyes' cache holds it.
    auto startFromPicture = blackImage (w, h);
    {
        juce::Graphics g (startFromPicture);
        g.drawImageAt (over, 0, 0);
    }
    // The same with the opaque and the clear rows of each column given: the
    // columns the line crosses only where it is hidden are passed over,
    // those where it is clear blend without the picture, and nothing changes.
    auto withRuns = startFromPicture.createCopy();
    {
        juce::Image::BitmapData bitmap (startFromPicture, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData top (over, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData topAlpha (overAlpha, juce::Image::BitmapData::readOnly);
        strokeCurveUnder ({ bitmap, startFromPicture.getBounds() }, curve, pen, ink, Cover { top, topAlpha });

        std::vector<int> hiddenTop ((size_t) w), hiddenEnd ((size_t) w), inkTop ((size_t) w), inkEnd ((size_t) w);
        opaqueRuns (topAlpha, hiddenTop.data(), hiddenEnd.data());
        inkRows (topAlpha, inkTop.data(), inkEnd.data());
        juce::Image::BitmapData other (withRuns, juce::Image::BitmapData::readWrite);
        strokeCurveUnder ({ other, withRuns.getBounds() }, curve, pen, ink,
                          Cover { top, topAlpha, hiddenTop.data(), hiddenEnd.data(), inkTop.data(), inkEnd.data() });
    }
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
            ASSERT_EQ (withRuns.getPixelAt (px, py), startFromPicture.getPixelAt (px, py)) << px << ", " << py;
    int worst = 0;
    bool lineShows = false;
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
        {
            const auto a = startFromPicture.getPixelAt (px, py), b = reference.getPixelAt (px, py);
            worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                std::abs (a.getBlue() - b.getBlue()) });
            lineShows = lineShows || (px >= 40 && b.getBlue() > 100);
            if (px < 20) // the opaque part hides the line
            {
                EXPECT_EQ (a, juce::Colours::grey.withAlpha (1.0f)) << px << ", " << py;
            }
        }
    EXPECT_TRUE (lineShows);
    EXPECT_LE (worst, 2);
}

TEST (SpanRaster, SquaresCoverTheirArea)
{
    struct Row
    {
        float x, y, size;
        int fullPixels;
        float total;
    };
    const Row rows[] = {
        { 2.0f, 3.0f, 2.0f, 4, 4.0f }, // on the grid: four whole pixels
        { 2.5f, 3.5f, 1.0f, 0, 1.0f }, // across four pixels, a quarter each
        { 0.3f, 0.3f, 3.2f, 4, 3.2f * 3.2f },
        { -1.0f, -1.0f, 2.0f, 1, 1.0f }, // half off the image: clipped
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.x) + ", " + juce::String (r.y) + " size " + juce::String (r.size));
        auto image = blackImage (10, 10);
        {
            juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
            fillSquare ({ bitmap, image.getBounds() }, r.x, r.y, r.size, juce::Colours::white.getPixelARGB());
        }
        int full = 0;
        float total = 0.0f;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
            {
                const int level = image.getPixelAt (x, y).getRed();
                full += level == 255 ? 1 : 0;
                total += (float) level / 255.0f;
            }
        EXPECT_EQ (full, r.fullPixels);
        EXPECT_NEAR (total, r.total, 0.03f);
    }

    // Not a number, no size: nothing drawn, nothing touched outside the image.
    auto image = blackImage (4, 4);
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    fillSquare ({ bitmap, image.getBounds() }, std::nanf (""), 1.0f, 2.0f, juce::Colours::white.getPixelARGB());
    fillSquare ({ bitmap, image.getBounds() }, 1.0f, 1.0f, 0.0f, juce::Colours::white.getPixelARGB());
    fillSquare ({ bitmap, image.getBounds() }, 100.0f, -50.0f, 3.0f, juce::Colours::white.getPixelARGB());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ (image.getPixelAt (x, y), juce::Colours::black);
}

TEST (SpanRaster, CurvesBeyondReasonDrawNothingOutsideTheImage)
{
    // Heights that are not numbers, infinite or far off the image, and
    // curves placed far away: nothing is drawn outside the clip, and what is
    // drawn comes from the sound points only.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* name;
        std::vector<float> y;
        float x0, step;
    };
    const Row rows[] = {
        { "not a number", { 5.0f, nan, 6.0f, 5.0f }, 0.0f, 6.0f },
        { "infinite", { 5.0f, inf, -inf, 5.0f }, 0.0f, 6.0f },
        { "far", { 5.0f, 3.0e9f, -3.0e9f, 5.0f }, 0.0f, 6.0f },
        { "placed far left", { 5.0f, 6.0f }, -1.0e12f, 1.0f },
        { "step not a number", { 5.0f, 6.0f }, 0.0f, nan },
        { "one point", { 5.0f }, 0.0f, 6.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        auto image = blackImage (40, 12);
        {
            juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
            const Curve curve { r.y.data(), (int) r.y.size(), r.x0, r.step };
            // Only the middle of the image may be touched.
            strokeCurve ({ bitmap, { 0, 2, 40, 8 } }, curve, { 0.6f, 1.0f }, juce::Colours::white);
        }
        for (int x = 0; x < 40; ++x)
            for (const int y : { 0, 1, 10, 11 })
                ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::black) << x << ", " << y;
    }
}

TEST (SpanRaster, OpaqueRunsAreTheLongestPerColumn)
{
    // Columns: none opaque; one run; two runs (the longer wins); opaque to
    // the bottom edge; alpha 254 is not opaque.
    struct Row
    {
        std::vector<int> alphas;
        int top, end;
    };
    const Row rows[] = {
        { { 0, 0, 0, 0, 0, 0 }, 0, 0 },
        { { 0, 255, 255, 255, 0, 0 }, 1, 4 },
        { { 255, 0, 255, 255, 255, 0 }, 2, 5 },
        { { 0, 0, 0, 255, 255, 255 }, 3, 6 },
        { { 255, 254, 255, 255, 254, 0 }, 2, 4 },
    };
    juce::Image plane (juce::Image::SingleChannel, (int) std::size (rows), 6, true);
    {
        juce::Image::BitmapData data (plane, juce::Image::BitmapData::writeOnly);
        for (int x = 0; x < (int) std::size (rows); ++x)
            for (int y = 0; y < 6; ++y)
                *data.getPixelPointer (x, y) = (juce::uint8) rows[x].alphas[(size_t) y];
    }
    std::vector<int> top (std::size (rows), -1), end (std::size (rows), -1);
    const juce::Image::BitmapData data (plane, juce::Image::BitmapData::readOnly);
    opaqueRuns (data, top.data(), end.data());
    for (int x = 0; x < (int) std::size (rows); ++x)
    {
        SCOPED_TRACE (x);
        EXPECT_EQ (top[(size_t) x], rows[x].top);
        EXPECT_EQ (end[(size_t) x], rows[x].end);
    }

    // A wide plane, whose columns are read eight at a time: runs that start
    // and end together across many columns, and columns that differ from
    // their neighbours, against the longest run counted column by column.
    const int w = 45, h = 30;
    juce::Image wide (juce::Image::SingleChannel, w, h, true);
    {
        juce::Image::BitmapData d (wide, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const bool block = y >= 4 && y < 20 && x >= 3 && x < 40;      // shared by most columns
                const bool notch = x % 7 == 2 && (y == 9 || y == 10 + x % 5); // breaks some of them
                const bool tail = x % 3 == 0 && y >= 24;                      // a second run below
                *d.getPixelPointer (x, y) = (juce::uint8) ((block && ! notch) || tail ? 255 : (x + y) % 200);
            }
    }
    const juce::Image::BitmapData d (wide, juce::Image::BitmapData::readOnly);
    std::vector<int> wideTop ((size_t) w), wideEnd ((size_t) w);
    opaqueRuns (d, wideTop.data(), wideEnd.data());
    for (int x = 0; x < w; ++x)
    {
        int bestTop = 0, bestEnd = 0;
        for (int y = 0; y < h;)
        {
            int e = y;
            while (e < h && *d.getPixelPointer (x, e) == 255)
                ++e;
            if (e - y > bestEnd - bestTop)
            {
                bestTop = y;
                bestEnd = e;
            }
            y = e + 1;
        }
        SCOPED_TRACE ("wide, column " + juce::String (x));
        EXPECT_EQ (wideTop[(size_t) x], bestTop);
        EXPECT_EQ (wideEnd[(size_t) x], bestEnd);
    }
}

TEST (SpanRaster, InkRowsSpanTheFirstToTheLastRowNotClear)
{
    // Columns: clear throughout; one pixel; clear gaps inside the ink count
    // as ink; ink to both edges; alpha 1 is not clear. Repeated across a
    // plane wider than eight columns, shifted, so that columns read eight at
    // a time meet every case beside every other.
    struct Row
    {
        std::vector<int> alphas;
        int top, end;
    };
    const Row rows[] = {
        { { 0, 0, 0, 0, 0, 0 }, 0, 0 },
        { { 0, 0, 7, 0, 0, 0 }, 2, 3 },
        { { 0, 9, 0, 0, 255, 0 }, 1, 5 },
        { { 3, 0, 0, 0, 0, 8 }, 0, 6 },
        { { 0, 0, 0, 0, 1, 0 }, 4, 5 },
    };
    const int n = (int) std::size (rows), w = 3 * n + 11, h = 6;
    juce::Image plane (juce::Image::SingleChannel, w, h, true);
    {
        juce::Image::BitmapData data (plane, juce::Image::BitmapData::writeOnly);
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                *data.getPixelPointer (x, y) = (juce::uint8) rows[(x * 2 + x / 9) % n].alphas[(size_t) y];
    }
    std::vector<int> top ((size_t) w, -1), end ((size_t) w, -1);
    const juce::Image::BitmapData data (plane, juce::Image::BitmapData::readOnly);
    inkRows (data, top.data(), end.data());
    for (int x = 0; x < w; ++x)
    {
        const auto& r = rows[(x * 2 + x / 9) % n];
        SCOPED_TRACE (x);
        EXPECT_EQ (top[(size_t) x], r.top);
        EXPECT_EQ (end[(size_t) x], r.end);
    }
}

namespace
{
// A picture of every pixel different, so that a pixel moved or missed shows.
juce::Image patterned (juce::Image::PixelFormat format, int w, int h)
{
    juce::Image image (format, w, h, false, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 37 + y * 11), (juce::uint8) (x * 5 + y * 91), (juce::uint8) (x * 13 + y * 7), (juce::uint8) (format == juce::Image::ARGB ? 64 + (x * y) % 192 : 255)));
    return image;
}

// Over the lines: opaque at the left, clear at the right, partly clear in
// between, and its alpha plane.
struct Picture
{
    juce::Image argb, rgb, alpha;

    Picture (int w, int h)
        : argb (juce::Image::ARGB, w, h, true, juce::SoftwareImageType()),
          rgb (juce::Image::RGB, w, h, true, juce::SoftwareImageType()),
          alpha (juce::Image::SingleChannel, w, h, true, juce::SoftwareImageType())
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const int a = x < w / 4 ? 255 : (x >= 3 * w / 4 ? 0 : (x * 29 + y * 3) % 256);
                const auto c = juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 13), (juce::uint8) (x + y), (juce::uint8) a);
                argb.setPixelAt (x, y, c);
                alpha.setPixelAt (x, y, juce::Colours::white.withAlpha ((juce::uint8) a));
            }
        juce::Graphics g (rgb);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (argb, 0, 0);
    }
};

void expectSamePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ASSERT_EQ (a.getPixelAt (x, y).getARGB(), b.getPixelAt (x, y).getARGB()) << x << ", " << y;
}
} // namespace

TEST (SpanRaster, ClipsLeaveTheRestAsItWas)
{
    // Clips of every width up to a few columns and at every offset, so that
    // columns are drawn in runs that do not fill the rasteriser's groups of
    // four: inside the clip the pixels are those of the unclipped stroke,
    // outside they are untouched, over black and under a picture, on both
    // pixel formats.
    const int w = 40, h = 24;
    const std::vector<float> y { 3.0f, 19.5f, 8.2f, 14.0f, 2.5f, 21.0f };
    const Curve curve { y.data(), (int) y.size(), -2.0f, 8.7f };
    const Pen pen { 1.3f, 0.8f };
    const auto ink = juce::Colour (0xc0e07030u);
    const Picture picture (w, h);
    const juce::Image::BitmapData top (picture.argb, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData topAlpha (picture.alpha, juce::Image::BitmapData::readOnly);
    std::vector<int> hiddenTop ((size_t) w), hiddenEnd ((size_t) w), inkTop ((size_t) w), inkEnd ((size_t) w);
    opaqueRuns (topAlpha, hiddenTop.data(), hiddenEnd.data());
    inkRows (topAlpha, inkTop.data(), inkEnd.data());
    const Cover cover { top, topAlpha, hiddenTop.data(), hiddenEnd.data(), inkTop.data(), inkEnd.data() };

    for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
        for (const bool under : { false, true })
        {
            const auto draw = [&] (juce::Image& image, juce::Rectangle<int> clip) {
                juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
                if (under)
                    strokeCurveUnder ({ bitmap, clip }, curve, pen, ink, cover);
                else
                    strokeCurve ({ bitmap, clip }, curve, pen, ink);
            };
            auto whole = patterned (format, w, h);
            draw (whole, whole.getBounds());
            for (int width = 1; width <= 9; ++width)
                for (int x = 0; x < 6; ++x)
                {
                    SCOPED_TRACE ((format == juce::Image::RGB ? "RGB" : "ARGB") + juce::String (under ? " under" : "")
                                  + " clip x " + juce::String (x) + " width " + juce::String (width));
                    const juce::Rectangle<int> clip (x + 11, 3, width, 15);
                    const auto untouched = patterned (format, w, h);
                    auto clipped = untouched.createCopy();
                    draw (clipped, clip);
                    expectSamePixels (clipped, whole, clip);
                    juce::RectangleList<int> outside (clipped.getBounds());
                    outside.subtract (clip);
                    for (const auto& r : outside)
                        expectSamePixels (clipped, untouched, r);
                }
        }
}

TEST (SpanRaster, StrokeUnderReadsEitherPictureLayoutAndKeepsTheTargetsAlpha)
{
    // The picture as ARGB or as its colour over black (RGB) gives the same
    // pixels; an ARGB target whose colour channels start as the RGB
    // target's ends with the RGB target's colour and its own alpha.
    const int w = 37, h = 20; // not a multiple of four columns
    const std::vector<float> y { 4.0f, 15.0f, 6.5f, 12.0f };
    const Curve curve { y.data(), (int) y.size(), 0.5f, 12.0f };
    const Pen pen { 1.1f, 1.0f };
    const auto ink = juce::Colour (0x995ab4ffu);
    const Picture picture (w, h);
    const juce::Image::BitmapData topAlpha (picture.alpha, juce::Image::BitmapData::readOnly);

    const auto startRgb = patterned (juce::Image::RGB, w, h);
    juce::Image startArgb (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
        {
            const auto c = startRgb.getPixelAt (px, py);
            const auto a = std::max ({ c.getRed(), c.getGreen(), c.getBlue(), (juce::uint8) ((px * 53 + py) % 256) });
            juce::Image::BitmapData d (startArgb, px, py, 1, 1, juce::Image::BitmapData::writeOnly);
            reinterpret_cast<juce::PixelARGB*> (d.getPixelPointer (0, 0))->setARGB (a, c.getRed(), c.getGreen(), c.getBlue());
        }

    const auto stroke = [&] (const juce::Image& start, const juce::Image& over) {
        auto image = start.createCopy();
        const juce::Image::BitmapData top (over, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
        strokeCurveUnder ({ bitmap, image.getBounds() }, curve, pen, ink, Cover { top, topAlpha });
        return image;
    };
    const auto rgb = stroke (startRgb, picture.argb);
    expectSamePixels (stroke (startRgb, picture.rgb), rgb, rgb.getBounds());

    int changed = 0;
    for (const auto* over : { &picture.argb, &picture.rgb })
    {
        const auto argb = stroke (startArgb, *over);
        const juce::Image::BitmapData after (argb, juce::Image::BitmapData::readOnly), before (startArgb, juce::Image::BitmapData::readOnly);
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px)
            {
                const auto* p = reinterpret_cast<const juce::PixelARGB*> (after.getPixelPointer (px, py));
                const auto* q = reinterpret_cast<const juce::PixelARGB*> (before.getPixelPointer (px, py));
                const auto c = rgb.getPixelAt (px, py);
                ASSERT_EQ (p->getAlpha(), q->getAlpha()) << px << ", " << py;
                ASSERT_EQ (p->getRed(), c.getRed()) << px << ", " << py;
                ASSERT_EQ (p->getGreen(), c.getGreen()) << px << ", " << py;
                ASSERT_EQ (p->getBlue(), c.getBlue()) << px << ", " << py;
                changed += p->getRed() != q->getRed() ? 1 : 0;
            }
    }
    EXPECT_GT (changed, 20); // the line shows
}
