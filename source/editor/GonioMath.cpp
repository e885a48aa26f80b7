/*
 * Places the goniometer's dots: a centred square frame, the cloud's RMS, a gain from radius and
 * RMS, and each dot's limited position.
 */
#include "editor/GonioMath.h"

#include <algorithm>
#include <cmath>

namespace ibdisp
{
GonioFrame gonioFrame (float w, float h) noexcept
{
    GonioFrame f;
    f.s = std::min (w, h);
    f.ox = (w - f.s) / 2.0f;
    f.oy = (h - f.s) / 2.0f;
    f.r = f.s / 2.0f;
    f.cx = f.ox + f.r;
    f.cy = f.oy + f.r;
    f.d = 0.7071f * f.r;
    return f;
}

double scopeRms (const ScopePoint* points, std::size_t n) noexcept
{
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k)
    {
        const double m = points[k].mid, s = points[k].side;
        sum += m * m + s * s;
    }
    // With no points this is 0 / 1, so the result is 0 and not NaN.
    return std::sqrt (sum / (double) std::max<std::size_t> (n, 1));
}

float gonioGain (float radius, double rms) noexcept
{
    // rms must be above 0. At radius 100 and rms 0.5 the gain is 66.
    return (float) (0.33 * (double) radius / rms);
}

juce::Point<float> gonioDot (ScopePoint p, float gain, const GonioFrame& f) noexcept
{
    // Each axis is limited on its own, so an outlier stops at the square's edge, not the circle's.
    const float u = juce::jlimit (-f.r, f.r, gain * p.side);
    const float v = juce::jlimit (-f.r, f.r, gain * p.mid);
    return { f.cx - u, f.cy - v };
}
} // namespace ibdisp
