#include "editor/SpanRaster.h"

#include <algorithm>
#include <cmath>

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
    first = std::max (t.clip.getX(), (int) std::floor (c.x0));
    end = std::min (t.clip.getRight(), (int) std::ceil (xEnd));
}

// The band of one device column: its centre runs from c0 to c0 + d across
// the column, its half height is h. Gives the coverage of any row without a
// division.
struct Column
{
    float c0, d, h, inverseD;
    bool flat;

    Column (float left, float right, float halfHeight) noexcept
        : c0 (left), d (right - left), h (halfHeight), inverseD (0.0f), flat (std::abs (right - left) < 1.0e-4f)
    {
        if (! flat)
            inverseD = 1.0f / d;
    }

    // The band's share of the pixel in `row`: the two edges' ramp areas,
    // with the division done once per column and no branch per pixel.
    float coverage (int row) const noexcept
    {
        const float up = c0 + h - (float) row, down = c0 - h - (float) row;
        if (flat)
            return std::max (0.0f, clamp01 (up + 0.5f * d) - clamp01 (down + 0.5f * d));
        const float area = (rampIntegral (up + d) - rampIntegral (up)) - (rampIntegral (down + d) - rampIntegral (down));
        return std::max (0.0f, area * inverseD);
    }
};

// Walks the columns; for each calls column (x, firstRow, endRow, band),
// the rows already clipped.
template <typename PerColumn>
void walk (Target t, const Curve& c, Pen pen, PerColumn&& perColumn) noexcept
{
    if (c.y == nullptr || c.count < 2 || ! (c.step > 0.0f) || t.clip.isEmpty())
        return;

    int first = 0, end = 0;
    columnsOf (t, c, first, end);
    const Sampler s { c, 1.0f / c.step };
    const int top = t.clip.getY(), bottom = t.clip.getBottom();

    float left = s.at ((float) first);
    for (int x = first; x < end; ++x)
    {
        const float right = s.at ((float) (x + 1));
        const float m = (right - left) * pen.aspect;
        const float h = pen.halfY * std::sqrt (1.0f + m * m);
        const float lo = std::min (left, right) - h, hi = std::max (left, right) + h;
        if (std::isfinite (lo) && std::isfinite (hi))
        {
            const int r0 = std::max (top, (int) std::floor (lo));
            const int r1 = std::min (bottom, (int) std::ceil (hi));
            if (r0 < r1)
                perColumn (x, r0, r1, Column (left, right, h), s);
        }
        left = right;
    }
}

// walk, pixel by pixel: shade (x, y, level, sampler) for every covered pixel.
template <typename Shade>
void walkPixels (Target t, const Curve& c, Pen pen, Shade&& shade) noexcept
{
    walk (t, c, pen, [&] (int x, int r0, int r1, const Column& band, const Sampler& s)
    {
        for (int y = r0; y < r1; ++y)
            if (const int level = levelOf (band.coverage (y)); level > 0)
                shade (x, y, std::min (level, 255), s);
    });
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
    walkPixels (target, curve, pen, [&] (int x, int y, int level, const auto&)
                { blendPixel (target.bitmap, x, y, pixel, level); });
}

void strokeCurveUnder (Target target, const Curve& curve, Pen pen, juce::Colour colour,
                       const juce::Image::BitmapData& over) noexcept
{
    auto& bitmap = target.bitmap;
    if (over.pixelFormat != juce::Image::ARGB || (bitmap.pixelFormat != juce::Image::RGB && bitmap.pixelFormat != juce::Image::ARGB))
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
    constexpr int ia = juce::PixelARGB::indexA, jr = juce::PixelARGB::indexR, jg = juce::PixelARGB::indexG,
                  jb = juce::PixelARGB::indexB;

    walk (target, curve, pen, [&] (int x, int r0, int r1, const Column& band, const auto&)
    {
        const juce::uint8* top = over.getPixelPointer (x, r0);
        juce::uint8* p = bitmap.getPixelPointer (x, r0);
        for (int y = r0; y < r1; ++y, top += over.lineStride, p += bitmap.lineStride)
        {
            const int topAlpha = top[ia];
            if (topAlpha == 255)
                continue; // the picture over it hides the line here

            const int a = (int) (alpha * band.coverage (y));
            if (a <= 0)
                continue;

            // Blend towards what the picture over a pixel of the line's colour
            // shows: its own premultiplied colour plus the line through its
            // transparency.
            const int clear = 256 - topAlpha;
            const int seenR = top[jr] + ((clear * r) >> 8);
            const int seenG = top[jg] + ((clear * g) >> 8);
            const int seenB = top[jb] + ((clear * b) >> 8);
            p[ir] = (juce::uint8) (p[ir] + (((seenR - p[ir]) * a) >> 8));
            p[ig] = (juce::uint8) (p[ig] + (((seenG - p[ig]) * a) >> 8));
            p[ib] = (juce::uint8) (p[ib] + (((seenB - p[ib]) * a) >> 8));
        }
    });
}

void fillSquare (Target target, float x, float y, float size, juce::PixelARGB colour) noexcept
{
    if (! (size > 0.0f) || ! std::isfinite (x) || ! std::isfinite (y))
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
