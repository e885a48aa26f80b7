#pragma once

// The curve walk of the span rasteriser: the columns a curve reaches, their
// bands four at a time in lanes, and the rows each covers, handed to a
// blend kernel (BlendKernels.h). Private to the rasteriser's files.

#include "render/SpanRaster.h"
#include "simd/PixelLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ibui::raster
{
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
    paint (x, count, rowFirst, rowEnd, clear, [&] {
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
    const auto flush = [&] {
        shadeChunk (chunkStart, n, lefts, rights, rises, pen, reach, paint);
        chunkStart += n;
        n = 0;
    };

    // The segment under column x's right edge, and the column where the
    // columns wholly inside segment k end.
    const auto segmentAt = [&] (int x) { return std::clamp (floorOf (((float) x + 1.0f - c.x0) * s.inverseStep), 0, c.count - 2); };
    const auto runEndOf = [&] (int k) {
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

        const auto across = [&] (int columnEnd) {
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
} // namespace ibui::raster
