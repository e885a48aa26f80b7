/*
 * Finds the share of a pixel that a sloped band or an interval covers, by integration rather than
 * sampling.
 */
#include "render/SpanRaster.h"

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
    // Here a and b straddle 0 or 1 almost level; dividing by so small a d would magnify rounding
    // error.
    if (std::abs (d) < 1.0e-4f)
        return clamp01 (0.5f * (a + b));
    return (rampIntegral (b) - rampIntegral (a)) / d;
}

float bandCoverage (float c0, float c1, float h, int row) noexcept
{
    const float r = (float) row;
    // Share above the band's lower edge less that above its upper edge: c0 = c1 = 5, h = 0.5, row
    // 5 gives 0.5 - 0.
    return std::max (0.0f, rampArea (c0 + h - r, c1 + h - r) - rampArea (c0 - h - r, c1 - h - r));
}

float intervalCoverage (float a, float b, int p) noexcept
{
    const float lo = std::max (a, (float) p), hi = std::min (b, (float) p + 1.0f);
    return hi > lo ? hi - lo : 0.0f;
}
} // namespace ibui
