#include "editor/SpanRaster.h"

#include "processor/Simd.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ibui
{
namespace
{
inline float clamp01 (float t) noexcept { return t <= 0.0f ? 0.0f : (t >= 1.0f ? 1.0f : t); }

// Antiderivative of clamp01, without a branch: 0 below 0, t^2 / 2 up to 1,
// t - 1/2 beyond.
inline float rampIntegral (float t) noexcept
{
    const float c = std::min (std::max (t, 0.0f), 1.0f);
    return 0.5f * c * c + std::max (t - 1.0f, 0.0f);
}

// floor and ceiling of a finite value well inside the range of int, without
// a call or a branch.
inline int floorOf (float v) noexcept
{
    const int i = (int) v;
    return i - (v < (float) i ? 1 : 0);
}

inline int ceilOf (float v) noexcept
{
    const int i = (int) v;
    return i + (v > (float) i ? 1 : 0);
}

inline int levelOf (float coverage) noexcept
{
    return (int) (coverage * 255.0f + 0.5f);
}

// Height of the curve at device x, flat beyond its ends.
struct Sampler
{
    const Curve& c;
    float inverseStep;

    float at (float x) const noexcept
    {
        const float k = (x - c.x0) * inverseStep;
        if (! (k > 0.0f))
            return c.y[0];
        const int last = c.count - 1;
        if (k >= (float) last)
            return c.y[last];
        const int i = (int) k;
        const float f = k - (float) i;
        return c.y[i] + f * (c.y[i + 1] - c.y[i]);
    }
};

// The columns the curve reaches within the clip, [first, end).
inline void columnsOf (const Target& t, const Curve& c, int& first, int& end) noexcept
{
    const float xEnd = c.x0 + c.step * (float) (c.count - 1);
    first = std::max (t.clip.getX(), floorOf (std::max (c.x0, (float) t.clip.getX() - 1.0f)));
    end = std::min (t.clip.getRight(), ceilOf (std::min (xEnd, (float) t.clip.getRight() + 1.0f)));
}

// The band of one device column: its centre runs straight from c0 to
// c0 + d across the column, its half height is h. below (Y) is the band's
// length above the line y = Y, averaged over the column; a row's coverage is
// the difference at its two edges, so a column of n rows takes n + 1 of
// them, each two clamps and a product, with no branch per pixel.
struct Column
{
    float c0, d, h, scale;

    // A column all but flat counts as rising by a thousandth of a pixel:
    // the same coverage to far below a level, and no branch per pixel.
    static float riseOf (float d) noexcept
    {
        constexpr float least = 1.0e-3f;
        return std::abs (d) >= least ? d : (d < 0.0f ? -least : least);
    }
    static float scaleFor (float d) noexcept { return -0.5f / riseOf (d); }

    Column (float left, float right, float halfHeight) noexcept
        : Column (left, right - left, halfHeight, scaleFor (right - left)) {}

    // With the division done already, for a run of columns of one slope.
    Column (float left, float rise, float halfHeight, float scaleOfRise) noexcept
        : c0 (left), d (riseOf (rise)), h (halfHeight), scale (scaleOfRise) {}

    // Mean over the column of max (s - d x, 0), x in [0, 1].
    float positivePart (float s) const noexcept
    {
        const float a = std::max (s, 0.0f), b = std::max (s - d, 0.0f);
        return (b * b - a * a) * scale;
    }

    float below (float y) const noexcept
    {
        const float u = y - c0;
        return positivePart (u + h) - positivePart (u - h);
    }

    // below (y), ... below (y + 3) at once, each lane the same operations
    // in the same order as below (): the same values.
    ib::simd::f32x4 below4 (float y) const noexcept
    {
        using namespace ib::simd;
        const auto u = (splat (y) + set (0.0f, 1.0f, 2.0f, 3.0f)) - splat (c0);
        const auto hh = splat (h), dd = splat (d), sc = splat (scale);
        const auto part = [&] (f32x4 v)
        {
            const auto a = positive (v), b = positive (v - dd);
            return (b * b - a * a) * sc;
        };
        return part (u + hh) - part (u - hh);
    }
};

// A column's coverage row by row: the band's length above each row edge,
// four edges at a time, then the differences.
template <typename Shade>
inline void shadeRows (const Column& band, int x, int r0, int r1, Shade& shade) noexcept
{
    constexpr int block = 16;
    alignas (16) float edges[block + 4];
    for (int y0 = r0; y0 < r1; y0 += block)
    {
        const int n = std::min (block, r1 - y0);
        for (int k = 0; k <= n; k += 4)
            ib::simd::store (edges + k, band.below4 ((float) (y0 + k)));
        for (int k = 0; k < n; ++k)
            shade (x, y0 + k, edges[k + 1] - edges[k]);
    }
}

// Walks the columns; for each covered pixel calls shade (x, y, coverage),
// with a row's coverage in 0 ... 1 and the rows already clipped, unless
// hidden (x, firstRow, endRow) says nothing of the column would show.
template <typename Shade, typename Hidden>
void walk (Target t, const Curve& c, Pen pen, Shade&& shade, Hidden&& hidden) noexcept
{
    // Far beyond any image, or not numbers: nothing to draw.
    constexpr float far = 1.0e7f;
    if (c.y == nullptr || c.count < 2 || ! (c.step > 0.0f && c.step < far) || ! (std::abs (c.x0) < far)
        || t.clip.isEmpty())
        return;

    int first = 0, end = 0;
    columnsOf (t, c, first, end);
    const Sampler s { c, 1.0f / c.step };
    const int top = t.clip.getY(), bottom = t.clip.getBottom();

    // Segment by segment: within one the slope, and so the half height and
    // the band's division, are the same for every column; only a column
    // across a point needs its own.
    const float slopeScale = pen.aspect;
    float left = s.at ((float) first);
    int x = first;
    while (x < end)
    {
        // The segment under column x's right edge, and the columns wholly inside it.
        const int k = std::clamp (floorOf (((float) x + 1.0f - c.x0) * s.inverseStep), 0, c.count - 2);
        const float segStart = c.x0 + c.step * (float) k, segEnd = segStart + c.step;
        const int runEnd = std::max (x + 1, std::min (end, floorOf (segEnd)));
        const float slope = (c.y[k + 1] - c.y[k]) * s.inverseStep;
        const float inner = pen.halfY * std::sqrt (1.0f + (slope * slopeScale) * (slope * slopeScale));
        const float innerScale = Column::scaleFor (slope);

        for (; x < runEnd; ++x)
        {
            const bool within = (float) x >= segStart && (float) (x + 1) <= segEnd;
            const float right = within ? left + slope : s.at ((float) (x + 1));
            float h = inner;
            if (! within)
            {
                const float m = (right - left) * slopeScale;
                h = pen.halfY * std::sqrt (1.0f + m * m);
            }
            const float lo = std::min (left, right) - h, hi = std::max (left, right) + h;
            // Heights far outside the image, or not numbers, are left out
            // before they reach an int.
            if (std::abs (left) < far && std::abs (right) < far && h < far && hi > (float) top && lo < (float) bottom)
            {
                const int r0 = std::max (top, floorOf (lo));
                const int r1 = std::min (bottom, ceilOf (hi));
                if (hidden (x, r0, r1))
                {
                    left = right;
                    continue;
                }
                const Column band = within ? Column (left, slope, h, innerScale) : Column (left, right, h);
                shadeRows (band, x, r0, r1, shade);
            }
            left = right;
        }
    }
}

// A premultiplied colour at a coverage level (0 ... 255) over one pixel.
template <typename Pixel>
inline void blendAt (juce::uint8* p, juce::PixelARGB colour, int level) noexcept
{
    if (level < 255)
        colour.multiplyAlpha (level);
    reinterpret_cast<Pixel*> (p)->blend (colour);
}

template <typename Pixel>
void strokeInto (Target target, const Curve& curve, Pen pen, juce::PixelARGB pixel) noexcept
{
    auto& bitmap = target.bitmap;
    walk (target, curve, pen, [&] (int x, int y, float coverage)
    {
        if (const int level = levelOf (coverage); level > 0)
            blendAt<Pixel> (bitmap.getPixelPointer (x, y), pixel, std::min (level, 255));
    }, [] (int, int, int) { return false; });
}
} // namespace

float rampArea (float a, float b) noexcept
{
    if (a >= 1.0f && b >= 1.0f)
        return 1.0f;
    if (a <= 0.0f && b <= 0.0f)
        return 0.0f;
    if (a >= 0.0f && a <= 1.0f && b >= 0.0f && b <= 1.0f)
        return 0.5f * (a + b);
    const float d = b - a;
    if (std::abs (d) < 1.0e-4f)
        return clamp01 (0.5f * (a + b));
    return (rampIntegral (b) - rampIntegral (a)) / d;
}

float bandCoverage (float c0, float c1, float h, int row) noexcept
{
    const float r = (float) row;
    return std::max (0.0f, rampArea (c0 + h - r, c1 + h - r) - rampArea (c0 - h - r, c1 - h - r));
}

float intervalCoverage (float a, float b, int p) noexcept
{
    const float lo = std::max (a, (float) p), hi = std::min (b, (float) p + 1.0f);
    return hi > lo ? hi - lo : 0.0f;
}

void blendPixel (juce::Image::BitmapData& bitmap, int x, int y, juce::PixelARGB colour, int level) noexcept
{
    if (level < 255)
        colour.multiplyAlpha (level);
    auto* p = bitmap.getPixelPointer (x, y);
    if (bitmap.pixelFormat == juce::Image::ARGB)
        reinterpret_cast<juce::PixelARGB*> (p)->blend (colour);
    else if (bitmap.pixelFormat == juce::Image::RGB)
        reinterpret_cast<juce::PixelRGB*> (p)->blend (colour);
}

void strokeCurve (Target target, const Curve& curve, Pen pen, juce::Colour colour) noexcept
{
    const auto pixel = colour.getPixelARGB();
    if (target.bitmap.pixelFormat == juce::Image::RGB)
        strokeInto<juce::PixelRGB> (target, curve, pen, pixel);
    else if (target.bitmap.pixelFormat == juce::Image::ARGB)
        strokeInto<juce::PixelARGB> (target, curve, pen, pixel);
}

void strokeCurveUnder (Target target, const Curve& curve, Pen pen, juce::Colour colour, const Cover& cover) noexcept
{
    auto& bitmap = target.bitmap;
    const auto& over = cover.picture;
    const auto& overAlpha = cover.alpha;
    if (over.pixelFormat != juce::Image::ARGB || overAlpha.pixelFormat != juce::Image::SingleChannel
        || overAlpha.width != over.width || overAlpha.height != over.height
        || (bitmap.pixelFormat != juce::Image::RGB && bitmap.pixelFormat != juce::Image::ARGB))
        return strokeCurve (target, curve, pen, colour);

    // The line's alpha in 1/256 steps per unit of coverage, and its colour.
    const float alpha = 256.0f * colour.getFloatAlpha();
    const int r = colour.getRed(), g = colour.getGreen(), b = colour.getBlue();
    target.clip = target.clip.getIntersection ({ 0, 0, over.width, over.height });

    // Byte offsets of the channels in the target's pixels.
    const bool argb = bitmap.pixelFormat == juce::Image::ARGB;
    const int ir = argb ? (int) juce::PixelARGB::indexR : (int) juce::PixelRGB::indexR;
    const int ig = argb ? (int) juce::PixelARGB::indexG : (int) juce::PixelRGB::indexG;
    const int ib = argb ? (int) juce::PixelARGB::indexB : (int) juce::PixelRGB::indexB;
    constexpr int jr = juce::PixelARGB::indexR, jg = juce::PixelARGB::indexG, jb = juce::PixelARGB::indexB;

    walk (target, curve, pen, [&] (int x, int y, float coverage)
    {
        const int topAlpha = *overAlpha.getPixelPointer (x, y);
        if (topAlpha == 255)
            return; // the picture over it hides the line here

        const int a = (int) (alpha * coverage);
        if (a <= 0)
            return;

        // Blend towards what the picture over a pixel of the line's colour
        // shows: its own premultiplied colour plus the line through its
        // transparency. A clear pixel has no colour of its own.
        int seenR = r, seenG = g, seenB = b;
        if (topAlpha != 0)
        {
            const juce::uint8* top = over.getPixelPointer (x, y);
            const int clear = 256 - topAlpha;
            seenR = top[jr] + ((clear * r) >> 8);
            seenG = top[jg] + ((clear * g) >> 8);
            seenB = top[jb] + ((clear * b) >> 8);
        }
        juce::uint8* p = bitmap.getPixelPointer (x, y);
        p[ir] = (juce::uint8) (p[ir] + (((seenR - p[ir]) * a) >> 8));
        p[ig] = (juce::uint8) (p[ig] + (((seenG - p[ig]) * a) >> 8));
        p[ib] = (juce::uint8) (p[ib] + (((seenB - p[ib]) * a) >> 8));
    }, [&cover] (int x, int r0, int r1)
    {
        return cover.hiddenTop != nullptr && r0 >= cover.hiddenTop[x] && r1 <= cover.hiddenEnd[x];
    });
}

void opaqueRuns (const juce::Image::BitmapData& alpha, int* top, int* end) noexcept
{
    // Row by row, as the plane lies in memory, with each column's current
    // run start (or -1) alongside.
    const int w = alpha.width;
    for (int x = 0; x < w; ++x)
    {
        top[x] = 0;
        end[x] = 0;
    }
    std::vector<int> runTop ((size_t) w, -1);
    const auto close = [&] (int x, int y)
    {
        if (runTop[(size_t) x] >= 0 && y - runTop[(size_t) x] > end[x] - top[x])
        {
            top[x] = runTop[(size_t) x];
            end[x] = y;
        }
        runTop[(size_t) x] = -1;
    };
    for (int y = 0; y < alpha.height; ++y)
    {
        const juce::uint8* p = alpha.getLinePointer (y);
        for (int x = 0; x < w; ++x)
        {
            if (p[x * alpha.pixelStride] == 255)
            {
                if (runTop[(size_t) x] < 0)
                    runTop[(size_t) x] = y;
            }
            else
            {
                close (x, y);
            }
        }
    }
    for (int x = 0; x < w; ++x)
        close (x, alpha.height);
}

void fillSquare (Target target, float x, float y, float size, juce::PixelARGB colour) noexcept
{
    // Not a number, no size or far beyond any image: nothing to fill.
    if (! (size > 0.0f && size < 1.0e7f) || ! (std::abs (x) < 1.0e7f) || ! (std::abs (y) < 1.0e7f))
        return;
    const int x0 = std::max (target.clip.getX(), (int) std::floor (x));
    const int x1 = std::min (target.clip.getRight(), (int) std::ceil (x + size));
    const int y0 = std::max (target.clip.getY(), (int) std::floor (y));
    const int y1 = std::min (target.clip.getBottom(), (int) std::ceil (y + size));
    for (int py = y0; py < y1; ++py)
    {
        const float cy = intervalCoverage (y, y + size, py);
        for (int px = x0; px < x1; ++px)
            if (const int level = levelOf (cy * intervalCoverage (x, x + size, px)); level > 0)
                blendPixel (target.bitmap, px, py, colour, std::min (level, 255));
    }
}
} // namespace ibui
