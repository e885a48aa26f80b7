/*
 * Lays out the correlation meter for a given size and maps readings to segments, colours and graph
 * points. meterLayout has to fill a MeterLayout first, since the rectangles and points are derived
 * from its fields. A reading becomes a segment index in currentSegment, and segmentLit compares a
 * segment with that index.
 */
#include "editor/MeterMath.h"

#include "editor/Palette.h"

#include <algorithm>
#include <cmath>

namespace ibdisp
{
Band bandFor (float v) noexcept
{
    if (v < 0.0f)
        return Band::red;
    if (v >= 0.0f && v < 0.3f)
        return Band::yellow;
    return Band::ice;
}

juce::Colour bandColour (Band b) noexcept
{
    switch (b)
    {
        case Band::red: return ibcol::red;
        case Band::yellow: return ibcol::yellow;
        case Band::ice: break;
    }
    return ibcol::ice;
}

juce::Rectangle<float> MeterLayout::segment (int i) const noexcept
{
    return { (float) i * (sw + 3.0f), 0.0f, sw, barH };
}

juce::Rectangle<float> MeterLayout::glow (int i) const noexcept
{
    const auto r = segment (i);
    return { r.getX() - 2.5f, -2.5f, sw + 5.0f, barH + 5.0f };
}

juce::Rectangle<float> MeterLayout::graph() const noexcept
{
    return { 0.0f, gy, w, gh };
}

juce::Point<float> MeterLayout::historyPoint (int i, float reading) const noexcept
{
    // Readings of -1 and 1 stay 5% of the graph's height inside its edges: with gh = 100, ys is
    // 45.
    const float ys = 0.9f * gh / 2.0f;
    return { (float) i / (float) (historyLength - 1) * w, midY - reading * ys };
}

juce::Rectangle<float> MeterLayout::guardBand() const noexcept
{
    const float band = std::min (guardBandHeight, gh);
    return { 0.0f, gy + gh - band, w, band };
}

juce::Point<float> MeterLayout::guardPoint (int i, float hold) const noexcept
{
    const auto band = guardBand();
    const float held = hold > 0.0f ? std::min (hold, 1.0f) : 0.0f; // NaN: none
    return { historyPoint (i, 0.0f).x, band.getBottom() - held * band.getHeight() };
}

MeterLayout meterLayout (float w, float h) noexcept
{
    MeterLayout m;
    m.w = w;
    m.h = h;
    m.barH = std::min (h, 22.0f);
    // 117 is the 39 gaps of 3 between 40 segments: w = 517 gives sw = 10, and the last segment
    // runs from 507 to 517.
    m.sw = (w - 117.0f) / (float) meterSegments;
    const float band = std::min (h - m.barH, 18.0f);
    m.gy = m.barH + band + 4.0f;
    m.gh = std::max (0.0f, h - m.barH - band - 8.0f);
    m.midY = m.gy + m.gh / 2.0f;
    return m;
}

int currentSegment (float correlation) noexcept
{
    const float c = (correlation + 1.0f) * 0.5f * 39.0f;
    // Tested before the cast, since converting a NaN to int is undefined.
    if (std::isnan (c))
        return noSegment;
    // Far outside the bar the exact index no longer matters, only the side.
    return (int) std::nearbyint (juce::jlimit (-1000.0f, 1000.0f, c));
}

bool segmentLit (int i, int current) noexcept
{
    if (current == noSegment)
        return false;
    const float c = (float) current;
    const float fi = (float) i;
    // No index equals 19.5, so the centre falls between segments 19 and 20: a current of 29 lights
    // 20 to 29, and 10 lights 10 to 19.
    return std::min (19.5f, c) <= fi && fi <= std::max (19.5f, c);
}

Band segmentBand (int i) noexcept
{
    return bandFor (2.0f * (float) i / 39.0f - 1.0f);
}

void pushHistory (std::vector<float>& history, float reading)
{
    history.push_back (reading);
    // Drops the whole excess from the front, so a longer vector is also cut to the limit.
    if (history.size() > (std::size_t) historyLength)
        history.erase (history.begin(), history.begin() + (std::ptrdiff_t) (history.size() - historyLength));
}
} // namespace ibdisp
