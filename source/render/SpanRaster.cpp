#include "render/SpanRaster.h"

#include "simd/PixelLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

// The columns' bands, four neighbouring columns at a time, one in each
// lane. A band's centre runs straight from c0 to c0 + d across its column
// and its half height is h; below (Y) is the band's length above the line
// y = Y, averaged over the column, so a row's coverage is the difference at
// its two edges: two clamps and a product per edge, no branch per pixel.
// A column all but flat counts as rising by a thousandth of a pixel: the
// same coverage to far below a level.
struct Bands
{
    lanes::f32x4 c0, d, h, scale;

    // Mean over a column of max (s - d x, 0), x in [0, 1].
    lanes::f32x4 positivePart (lanes::f32x4 s) const noexcept
    {
        using namespace ib::simd;
        const auto a = positive (s), b = positive (s - d);
        return (b * b - a * a) * scale;
    }

    // y holds the row edge in every lane.
    lanes::f32x4 below (lanes::f32x4 y) const noexcept
    {
        using namespace ib::simd;
        const auto u = y - c0;
        return positivePart (u + h) - positivePart (u - h);
    }
};

inline lanes::f32x4 floorOf (lanes::f32x4 v) noexcept
{
    using namespace ib::simd;
    const auto t = lanes::truncated (v);
    return lanes::select (lanes::less (v, t), t - splat (1.0f), t);
}

inline lanes::f32x4 ceilOf (lanes::f32x4 v) noexcept
{
    using namespace ib::simd;
    const auto t = lanes::truncated (v);
    return lanes::select (lanes::less (t, v), t + splat (1.0f), t);
}

// Where a stroke's pixels go: the rows each column reaches within the clip,
// and per column the rows a picture over the line hides wholly (or none).
struct Reach
{
    int top = 0, bottom = 0;
    const int* hiddenTop = nullptr;
    const int* hiddenEnd = nullptr;
    const int* inkTop = nullptr;
    const int* inkEnd = nullptr;
};

// Four columns' runs from per-column arrays (count of them; the rest 0).
inline void runsAt (const int* tops, const int* ends, int x, int count, lanes::f32x4& top, lanes::f32x4& end) noexcept
{
    alignas (16) std::int32_t t[4] = {}, e[4] = {};
    if (count == 4)
    {
        std::memcpy (t, tops + x, sizeof (t));
        std::memcpy (e, ends + x, sizeof (e));
    }
    else
    {
        for (int k = 0; k < count; ++k)
        {
            t[k] = tops[x + k];
            e[k] = ends[x + k];
        }
    }
    top = lanes::fromInts (t);
    end = lanes::fromInts (e);
}

// Up to four neighbouring columns from their heights at their left and
// right edges and their rise (the segment's slope where a column lies
// within one segment; lanes beyond count hold NaN). The rows they cover go
// to paint (x, count, firstRow, endRow, clear, coverage), where coverage()
// gives row after row the four columns' coverage in lanes, 0 ... 1, and 0
// in the lanes of columns that do not reach the row, and clear says the
// rows lie above or below the ink of a picture over the line in each column.
template <typename Paint>
inline void shadeColumns (int x, int count, const float* lefts, const float* rights, const float* rises, Pen pen,
                          const Reach& reach, const Paint& paint) noexcept
{
    using namespace ib::simd;
    using namespace lanes;
    constexpr float far = 1.0e7f, least = 1.0e-3f;

    const auto left = load (lefts), right = load (rights), rise = load (rises);
    const auto m = rise * splat (pen.aspect);
    const auto h = splat (pen.halfY) * lanes::sqrt (splat (1.0f) + m * m);
    const auto lo = ib::simd::minOf (left, right) - h, hi = maxOf (left, right) + h;
    const auto topEdge = splat ((float) reach.top), bottomEdge = splat ((float) reach.bottom);
    // Heights far outside the image, or not numbers, are left out before
    // they reach an int.
    auto shown = less (magnitude (left), splat (far)) && less (magnitude (right), splat (far))
              && less (h, splat (far)) && less (topEdge, hi) && less (lo, bottomEdge);
    auto firstRow = floorOf (maxOf (topEdge, lo)), endRow = ceilOf (ib::simd::minOf (bottomEdge, hi));
    if (reach.hiddenTop != nullptr)
    {
        f32x4 hiddenTop, hiddenEnd;
        runsAt (reach.hiddenTop, reach.hiddenEnd, x, count, hiddenTop, hiddenEnd);
        shown = butNot (shown, lessOrEqual (hiddenTop, firstRow) && lessOrEqual (endRow, hiddenEnd));
    }
    if (bits (shown) == 0)
        return;
    // Every column's rows above or below the ink of the picture over the line.
    bool clear = false;
    if (reach.inkTop != nullptr)
    {
        f32x4 inkTop, inkEnd;
        runsAt (reach.inkTop, reach.inkEnd, x, count, inkTop, inkEnd);
        const auto clearRows = lessOrEqual (endRow, inkTop) || lessOrEqual (inkEnd, firstRow);
        clear = bits (butNot (shown, clearRows)) == 0;
    }

    // Columns left out reach no row.
    firstRow = select (shown, firstRow, bottomEdge);
    endRow = select (shown, endRow, topEdge);
    const int rowFirst = (int) lowest (firstRow), rowEnd = (int) highest (endRow);

    const auto steep = lessOrEqual (splat (least), magnitude (rise));
    const auto d = select (steep, rise, select (less (rise, splat (0.0f)), splat (-least), splat (least)));
    const Bands band { left, d, h, divide (splat (-0.5f), d) };

    auto row = splat ((float) rowFirst);
    auto edge = band.below (row);
    paint (x, count, rowFirst, rowEnd, clear, [&]
    {
        const auto nextRow = row + splat (1.0f);
        const auto next = band.below (nextRow);
        const auto coverage = keep (lessOrEqual (firstRow, row) && less (row, endRow), next - edge);
        edge = next;
        row = nextRow;
        return coverage;
    });
}

// n columns from x on, four at a time; the arrays hold n + 4 (see shadeColumns).
template <typename Paint>
void shadeChunk (int x, int n, float* lefts, float* rights, float* rises, Pen pen, const Reach& reach,
                 const Paint& paint) noexcept
{
    for (int k = n; k < n + 4; ++k)
        lefts[k] = rights[k] = rises[k] = std::numeric_limits<float>::quiet_NaN();
    for (int k = 0; k < n; k += 4)
        shadeColumns (x + k, std::min (4, n - k), lefts + k, rights + k, rises + k, pen, reach, paint);
}

// Walks the curve's columns within the clip, passing them on to
// shadeColumns four at a time.
template <typename Paint>
void walk (Target t, const Curve& c, Pen pen, const Paint& paint, const Cover* cover = nullptr) noexcept
{
    // Far beyond any image, or not numbers: nothing to draw.
    constexpr float far = 1.0e7f;
    if (c.y == nullptr || c.count < 2 || ! (c.step > 0.0f && c.step < far) || ! (std::abs (c.x0) < far)
        || t.clip.isEmpty())
        return;

    int first = 0, end = 0;
    columnsOf (t, c, first, end);
    const Sampler s { c, 1.0f / c.step };
    Reach reach { t.clip.getY(), t.clip.getBottom() };
    if (cover != nullptr && cover->hiddenTop != nullptr && cover->hiddenEnd != nullptr)
    {
        reach.hiddenTop = cover->hiddenTop;
        reach.hiddenEnd = cover->hiddenEnd;
    }
    if (cover != nullptr && cover->inkTop != nullptr && cover->inkEnd != nullptr)
    {
        reach.inkTop = cover->inkTop;
        reach.inkEnd = cover->inkEnd;
    }

    // Each column's heights at its edges and its rise, a few hundred
    // columns at a time.
    constexpr int chunk = 256;
    alignas (16) float lefts[chunk + 4], rights[chunk + 4], rises[chunk + 4];
    int chunkStart = first, n = 0;
    const auto flush = [&]
    {
        shadeChunk (chunkStart, n, lefts, rights, rises, pen, reach, paint);
        chunkStart += n;
        n = 0;
    };

    // The segment under column x's right edge, and the column where the
    // columns wholly inside segment k end.
    const auto segmentAt = [&] (int x) { return std::clamp (floorOf (((float) x + 1.0f - c.x0) * s.inverseStep), 0, c.count - 2); };
    const auto runEndOf = [&] (int k)
    {
        const float segStart = c.x0 + c.step * (float) k;
        return floorOf (segStart + c.step);
    };
    // Both for a few hundred segments ahead, and the segment that follows
    // where a run ends: looked up, the next run does not wait for them.
    constexpr int segments = 256;
    int ends[segments], nexts[segments];
    int tableBase = c.count;

    // Segment by segment: within one the slope is the same for every
    // column, and a column's right edge is its left edge plus the slope;
    // only a column across a point needs the curve's height at its edge.
    // (A column is within segment k when x >= start and x + 1 <= end,
    // start = x0 + step k and end = start + step, as floats.)
    float left = s.at ((float) first);
    int x = first;
    int k = segmentAt (x);
    while (x < end)
    {
        if (k < tableBase || k >= tableBase + segments)
        {
            tableBase = k;
            for (int j = 0; j < std::min (segments, c.count - 1 - k); ++j)
            {
                ends[j] = runEndOf (k + j);
                nexts[j] = segmentAt (ends[j]);
            }
        }
        const int segmentEnd = ends[k - tableBase];
        const int runEnd = std::max (x + 1, std::min (end, segmentEnd));
        const float slope = (c.y[k + 1] - c.y[k]) * s.inverseStep;
        // The columns wholly within the segment, [ceil (start), floor (end)).
        const int withinFirst = std::clamp (ceilOf (c.x0 + c.step * (float) k), x, runEnd);
        const int withinEnd = std::clamp (segmentEnd, withinFirst, runEnd);

        const auto across = [&] (int columnEnd)
        {
            for (; x < columnEnd; ++x)
            {
                const float right = s.at ((float) (x + 1));
                lefts[n] = left;
                rights[n] = right;
                rises[n] = right - left;
                left = right;
                if (++n == chunk)
                    flush();
            }
        };
        across (withinFirst);
        for (; x < withinEnd; ++x)
        {
            lefts[n] = left;
            left = left + slope;
            rights[n] = left;
            rises[n] = slope;
            if (++n == chunk)
                flush();
        }
        across (runEnd);
        k = runEnd == segmentEnd ? nexts[k - tableBase] : segmentAt (x);
    }
    if (n > 0)
        flush();
}

// Four neighbouring pixels of a row, their channels in 16-bit lanes as
// they lie in memory: an RGB row's 12 bytes in lo and the first half of
// hi, an ARGB row's 16 in lo and hi. Fewer than four (whole false), or
// pixels spaced otherwise, go through a copy.
template <int bytes>
struct Quad
{
    lanes::u16x8 lo, hi;

    template <bool whole>
    static Quad load (const juce::uint8* p, int count, int stride) noexcept
    {
        if constexpr (whole)
            return at (p);
        juce::uint8 copy[16] = {};
        for (int k = 0; k < count; ++k)
            std::memcpy (copy + k * bytes, p + k * stride, (size_t) bytes);
        return at (copy);
    }

    template <bool whole>
    void store (juce::uint8* p, int count, int stride) const noexcept
    {
        if constexpr (whole)
            return put (p);
        juce::uint8 copy[16];
        put (copy);
        for (int k = 0; k < count; ++k)
            std::memcpy (p + k * stride, copy + k * bytes, (size_t) bytes);
    }

    // A value per pixel in lanes 0 ... 3, over each of its channels.
    static Quad spread (lanes::u16x8 perPixel) noexcept
    {
        Quad q;
        if constexpr (bytes == 3)
            lanes::spread3 (perPixel, q.lo, q.hi);
        else
            lanes::spread4 (perPixel, q.lo, q.hi);
        return q;
    }

    // The lanes of four pixels whose byte at offset i holds value (i).
    template <typename ByteValue>
    static Quad ofBytes (ByteValue value) noexcept
    {
        std::uint16_t v[16] = {};
        for (int i = 0; i < 4 * bytes; ++i)
            v[i] = (std::uint16_t) value (i % bytes);
        return { lanes::loadLanes (v), lanes::loadLanes (v + 8) };
    }

private:
    static Quad at (const juce::uint8* p) noexcept
    {
        if constexpr (bytes == 3)
            return { lanes::widen8 (p), lanes::widen4 (p + 8) };
        else
            return { lanes::widen8 (p), lanes::widen8 (p + 8) };
    }

    void put (juce::uint8* p) const noexcept
    {
        lanes::narrow8 (p, lo);
        if constexpr (bytes == 3)
            lanes::narrow4 (p + 8, hi);
        else
            lanes::narrow8 (p + 8, hi);
    }
};

// The byte offsets of a format's channels.
template <int bytes>
struct Channels
{
    static constexpr int r = bytes == 4 ? (int) juce::PixelARGB::indexR : (int) juce::PixelRGB::indexR;
    static constexpr int g = bytes == 4 ? (int) juce::PixelARGB::indexG : (int) juce::PixelRGB::indexG;
    static constexpr int b = bytes == 4 ? (int) juce::PixelARGB::indexB : (int) juce::PixelRGB::indexB;
    static constexpr int a = bytes == 4 ? (int) juce::PixelARGB::indexA : 3;
};
static_assert (juce::PixelARGB::indexA == 3, "the rasteriser keeps alpha in each pixel's last byte");

// Row after row of four columns from (x, firstRow): blend (pointer, whole,
// coverage) for each, whole when the four pixels lie side by side.
template <typename Blend, typename Coverage>
inline void eachRow (const juce::Image::BitmapData& bitmap, int bytes, int x, int count, int firstRow, int endRow,
                     Coverage& coverage, Blend&& blend) noexcept
{
    auto* p = bitmap.getPixelPointer (x, firstRow);
    const auto line = (size_t) bitmap.lineStride;
    if (count == 4 && bitmap.pixelStride == bytes)
    {
        for (int y = firstRow; y < endRow; ++y, p += line)
            blend (p, std::true_type(), coverage());
    }
    else
    {
        for (int y = firstRow; y < endRow; ++y, p += line)
            blend (p, std::false_type(), coverage());
    }
}

// A premultiplied colour at each pixel's coverage level, blended as JUCE
// blends a solid colour at a level: the colour scaled by level + 1 in
// 1/256 steps, then over the pixel by its alpha, each channel clamped.
template <int bytes>
struct BlendInto
{
    juce::Image::BitmapData& bitmap;
    Quad<bytes> colour;
    int colourAlpha;

    BlendInto (juce::Image::BitmapData& b, juce::PixelARGB pixel) noexcept
        : bitmap (b),
          colour (Quad<bytes>::ofBytes ([&] (int i) -> int
          {
              using C = Channels<bytes>;
              return i == C::r ? pixel.getRed() : i == C::g ? pixel.getGreen() : i == C::b ? pixel.getBlue() : pixel.getAlpha();
          })),
          colourAlpha (pixel.getAlpha())
    {
    }

    template <typename Coverage>
    void operator() (int x, int count, int firstRow, int endRow, bool, Coverage&& coverage) const noexcept
    {
        using namespace ib::simd;
        using namespace lanes;
        // Held here, not read through the bitmap's pixels' aliases on every row.
        const int stride = bitmap.pixelStride;
        const auto ink = colour;
        const auto inkAlpha = splat16 (colourAlpha), full = splat16 (256), one = splat16 (1);
        const auto levels = splat (255.0f), half = splat (0.5f);
        eachRow (bitmap, bytes, x, count, firstRow, endRow, coverage, [&] (juce::uint8* p, auto whole, f32x4 c)
        {
            // The level rounded from the coverage; at 0 the blend leaves the pixel as it is.
            const auto level = truncatedTo16 (ib::simd::minOf (positive (c * levels + half), levels));
            const auto scale = level + one;
            const auto s = Quad<bytes>::spread (scale);
            const Quad<bytes> src { shiftRight<8> (s.lo * ink.lo), shiftRight<8> (s.hi * ink.hi) };
            Quad<bytes> clear;
            if constexpr (bytes == 3)
                clear = { full - shiftRight<8> (s.lo * inkAlpha), full - shiftRight<8> (s.hi * inkAlpha) };
            else
                clear = { full - lastOfFours (src.lo), full - lastOfFours (src.hi) };

            // Each channel clamped to 255 as it is narrowed back to a byte.
            auto dst = Quad<bytes>::template load<whole> (p, count, stride);
            dst.lo = src.lo + shiftRight<8> (dst.lo * clear.lo);
            dst.hi = src.hi + shiftRight<8> (dst.hi * clear.hi);
            dst.template store<whole> (p, count, stride);
        });
    }
};

// The line under a picture: each pixel moves towards what the picture over
// a pixel of the line's colour shows, the picture's own premultiplied colour
// plus the line through its transparency, by the line's alpha times the
// coverage in 1/256 steps. Where the picture is opaque the line is hidden;
// where it is clear it has no colour of its own. The picture's colour
// channels lie as the target's (bytes) or as ARGB's (pictureBytes 4).
template <int bytes, int pictureBytes>
struct BlendUnder
{
    juce::Image::BitmapData& bitmap;
    const juce::Image::BitmapData& picture;
    const juce::Image::BitmapData& alphas;
    Quad<bytes> colour;
    float alpha;

    template <typename Coverage>
    void operator() (int x, int count, int firstRow, int endRow, bool allClear, Coverage&& coverage) const noexcept
    {
        using namespace ib::simd;
        using namespace lanes;
        // Held here, not read through the bitmap's pixels' aliases on every row.
        const int stride = bitmap.pixelStride;
        const auto ink = colour;
        const auto inkAlpha = splat (alpha), most = splat (256.0f);
        const auto zero = splat16 (0), full = splat16 (256), opaque = splat16 (255);
        // (p (256 - a) + seen a) / 256 is p + (seen - p) a / 256 rounded
        // down, in lanes that cannot go negative or past 16 bits.
        const auto blend = [&] (juce::uint8* p, auto whole, Quad<bytes> old, const Quad<bytes>& seen, u16x8 amount)
        {
            const auto step = Quad<bytes>::spread (amount);
            Quad<bytes> now { shiftRight<8> (old.lo * (full - step.lo) + seen.lo * step.lo),
                              shiftRight<8> (old.hi * (full - step.hi) + seen.hi * step.hi) };
            if constexpr (bytes == 4)
            {
                // The target's own alpha stays.
                const auto kept = Quad<4>::ofBytes ([] (int i) { return i == Channels<4>::a ? 0xffff : 0; });
                now = { select (kept.lo, old.lo, now.lo), select (kept.hi, old.hi, now.hi) };
            }
            now.template store<decltype (whole)::value> (p, count, stride);
        };
        if (allClear)
        {
            // The picture is clear under all of it: the line's own colour, unread.
            eachRow (bitmap, bytes, x, count, firstRow, endRow, coverage, [&] (juce::uint8* p, auto whole, f32x4 c)
            {
                const auto amount = truncatedTo16 (ib::simd::minOf (positive (inkAlpha * c), most));
                blend (p, whole, Quad<bytes>::template load<decltype (whole)::value> (p, count, stride), ink, amount);
            });
            return;
        }

        const auto* a = alphas.getPixelPointer (x, firstRow);
        const auto alphaLine = (size_t) alphas.lineStride;
        const int alphaStride = alphas.pixelStride;
        const auto* top = picture.getPixelPointer (x, firstRow);
        const auto pictureLine = (size_t) picture.lineStride;
        const int pictureStride = picture.pixelStride;
        const bool pictureSideBySide = pictureStride == pictureBytes;

        eachRow (bitmap, bytes, x, count, firstRow, endRow, coverage, [&] (juce::uint8* p, auto whole, f32x4 c)
        {
            auto amount = truncatedTo16 (ib::simd::minOf (positive (inkAlpha * c), most));
            const auto* over = a;
            const auto* own = top;
            a += alphaLine;
            top += pictureLine;

            // The picture's alpha over the four pixels; columns beyond count as opaque.
            juce::uint8 overAlpha[4] = { 255, 255, 255, 255 };
            if (whole && alphaStride == 1)
                std::memcpy (overAlpha, over, 4);
            else
                for (int k = 0; k < count; ++k)
                    overAlpha[k] = over[k * alphaStride];
            std::uint32_t word;
            std::memcpy (&word, overAlpha, 4);
            if (word == 0xffffffffu)
                return; // all hidden

            const auto old = Quad<bytes>::template load<whole> (p, count, stride);
            Quad<bytes> seen = ink;
            if (word != 0)
            {
                const auto alphas4 = widen4 (overAlpha);
                amount = select (equal (alphas4, opaque), zero, amount);
                const auto clear = Quad<bytes>::spread (full - alphas4);
                const auto picked = topAt (own, count, whole && pictureSideBySide);
                // A clear pixel (clear 256) has no colour of its own.
                seen = { select (equal (clear.lo, full), zero, picked.lo) + shiftRight<8> (clear.lo * ink.lo),
                         select (equal (clear.hi, full), zero, picked.hi) + shiftRight<8> (clear.hi * ink.hi) };
            }
            blend (p, whole, old, seen, amount);
        });
    }

    // The picture's colour channels over the four pixels, laid out as the
    // target's; whole when they are four side by side.
    Quad<bytes> topAt (const juce::uint8* p, int count, bool whole) const noexcept
    {
        const int stride = picture.pixelStride;
        if constexpr (bytes == pictureBytes)
        {
            if (whole)
                return Quad<bytes>::template load<true> (p, 4, bytes);
            return Quad<bytes>::template load<false> (p, count, stride);
        }
        else
        {
            using T = Channels<bytes>;
            using P = Channels<pictureBytes>;
            juce::uint8 copy[16] = {};
            for (int k = 0; k < count; ++k)
            {
                const auto* from = p + k * stride;
                copy[k * bytes + T::r] = from[P::r];
                copy[k * bytes + T::g] = from[P::g];
                copy[k * bytes + T::b] = from[P::b];
            }
            return Quad<bytes>::template load<true> (copy, 4, bytes);
        }
    }
};

template <int bytes>
void strokeInto (Target target, const Curve& curve, Pen pen, juce::PixelARGB pixel) noexcept
{
    walk (target, curve, pen, BlendInto<bytes> (target.bitmap, pixel));
}

template <int bytes, int pictureBytes>
void strokeUnder (Target target, const Curve& curve, Pen pen, juce::Colour colour, const Cover& cover) noexcept
{
    using C = Channels<bytes>;
    const auto lanesOfColour = Quad<bytes>::ofBytes ([&] (int i) -> int
    {
        return i == C::r ? colour.getRed() : i == C::g ? colour.getGreen() : i == C::b ? colour.getBlue() : 0;
    });
    // The line's alpha in 1/256 steps per unit of coverage.
    const BlendUnder<bytes, pictureBytes> blend { target.bitmap, cover.picture, cover.alpha, lanesOfColour,
                                                  256.0f * colour.getFloatAlpha() };
    walk (target, curve, pen, blend, &cover);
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
        strokeInto<3> (target, curve, pen, pixel);
    else if (target.bitmap.pixelFormat == juce::Image::ARGB)
        strokeInto<4> (target, curve, pen, pixel);
}

void strokeCurveUnder (Target target, const Curve& curve, Pen pen, juce::Colour colour, const Cover& cover) noexcept
{
    const auto& bitmap = target.bitmap;
    const auto& over = cover.picture;
    const bool rgb = bitmap.pixelFormat == juce::Image::RGB, argb = bitmap.pixelFormat == juce::Image::ARGB;
    const bool overRgb = over.pixelFormat == juce::Image::RGB, overArgb = over.pixelFormat == juce::Image::ARGB;
    if (! (overRgb || overArgb) || cover.alpha.pixelFormat != juce::Image::SingleChannel
        || cover.alpha.width != over.width || cover.alpha.height != over.height || ! (rgb || argb))
        return strokeCurve (target, curve, pen, colour);

    target.clip = target.clip.getIntersection ({ 0, 0, over.width, over.height });
    if (rgb)
        overRgb ? strokeUnder<3, 3> (target, curve, pen, colour, cover) : strokeUnder<3, 4> (target, curve, pen, colour, cover);
    else
        overRgb ? strokeUnder<4, 3> (target, curve, pen, colour, cover) : strokeUnder<4, 4> (target, curve, pen, colour, cover);
}

namespace
{
// For each column, its longest run of rows whose alpha is value.
void longestRuns (const juce::Image::BitmapData& alpha, juce::uint8 value, int* top, int* end) noexcept
{
    // Row by row, as the plane lies in memory, with each column's current
    // run start (or -1) alongside, and whether a run is open as a byte: eight
    // columns that all stay as they were (opaque in open runs, or not opaque
    // and none open) are passed over at once.
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t pattern = ones * value;
    const int w = alpha.width;
    for (int x = 0; x < w; ++x)
    {
        top[x] = 0;
        end[x] = 0;
    }
    std::vector<int> runTop ((size_t) w, -1);
    std::vector<juce::uint8> open ((size_t) w + 8, 0);
    const auto close = [&] (int x, int y)
    {
        if (runTop[(size_t) x] >= 0 && y - runTop[(size_t) x] > end[x] - top[x])
        {
            top[x] = runTop[(size_t) x];
            end[x] = y;
        }
        runTop[(size_t) x] = -1;
        open[(size_t) x] = 0;
    };
    const auto step = [&] (const juce::uint8* p, int x, int y)
    {
        if (p[x * alpha.pixelStride] == value)
        {
            if (runTop[(size_t) x] < 0)
            {
                runTop[(size_t) x] = y;
                open[(size_t) x] = 255;
            }
        }
        else
        {
            close (x, y);
        }
    };
    for (int y = 0; y < alpha.height; ++y)
    {
        const juce::uint8* p = alpha.getLinePointer (y);
        int x = 0;
        if (alpha.pixelStride == 1)
        {
            for (; x + 8 <= w; x += 8)
            {
                std::uint64_t values, opened;
                std::memcpy (&values, p + x, 8);
                std::memcpy (&opened, open.data() + x, 8);
                // Each byte 0xff where the pixel's alpha is value, else 0.
                const std::uint64_t other = values ^ pattern;
                const std::uint64_t differs = (other | ((other & 0x7f7f7f7f7f7f7f7full) + 0x7f7f7f7f7f7f7f7full)) & 0x8080808080808080ull;
                const std::uint64_t same = ((differs >> 7) ^ ones) * 0xff;
                if (same == opened)
                    continue;
                for (int k = x; k < x + 8; ++k)
                    step (p, k, y);
            }
        }
        for (; x < w; ++x)
            step (p, x, y);
    }
    for (int x = 0; x < w; ++x)
        close (x, alpha.height);
}
} // namespace

void opaqueRuns (const juce::Image::BitmapData& alpha, int* top, int* end) noexcept
{
    longestRuns (alpha, 255, top, end);
}

void inkRows (const juce::Image::BitmapData& alpha, int* top, int* end) noexcept
{
    // Row by row, eight clear columns at once passed over.
    const int w = alpha.width;
    for (int x = 0; x < w; ++x)
    {
        top[x] = -1;
        end[x] = 0;
    }
    const auto mark = [&] (int x, int y)
    {
        if (top[x] < 0)
            top[x] = y;
        end[x] = y + 1;
    };
    for (int y = 0; y < alpha.height; ++y)
    {
        const juce::uint8* p = alpha.getLinePointer (y);
        int x = 0;
        if (alpha.pixelStride == 1)
        {
            for (; x + 8 <= w; x += 8)
            {
                std::uint64_t values;
                std::memcpy (&values, p + x, 8);
                if (values != 0)
                    for (int k = x; k < x + 8; ++k)
                        if (p[k] != 0)
                            mark (k, y);
            }
        }
        for (; x < w; ++x)
            if (p[x * alpha.pixelStride] != 0)
                mark (x, y);
    }
    for (int x = 0; x < w; ++x)
        if (top[x] < 0)
            top[x] = 0;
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
