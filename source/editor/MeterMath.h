#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The correlation meter's arithmetic, and the colour bands that the meter
// and the panel's correlation number share.
namespace ibdisp
{
// Correlation bands: the number, the meter's segments and its history line
// all colour a correlation the same way.
enum class Band
{
    red,    // below 0
    yellow, // 0 up to (not including) 0.3
    ice     // 0.3 and above; also a NaN
};

Band bandFor (float correlation) noexcept;
juce::Colour bandColour (Band) noexcept;

//==============================================================================
// Correlation meter.
constexpr int meterSegments = 40;
constexpr int historyLength = 400;

// Marks a correlation that names no segment (NaN).
constexpr int noSegment = -1000000;

struct MeterLayout
{
    float w = 0, h = 0;
    float barH = 0; // segment bar height
    float sw = 0;   // segment width
    float gy = 0;   // top of the history graph
    float gh = 0;   // its height
    float midY = 0; // its centre line

    juce::Rectangle<float> segment (int i) const noexcept;
    juce::Rectangle<float> glow (int i) const noexcept;
    juce::Rectangle<float> graph() const noexcept;
    // Point of history reading i on the graph (x fixed per index).
    juce::Point<float> historyPoint (int i, float reading) const noexcept;

    // The strip along the graph's bottom where the guard's trace rises, and
    // the top of the trace at reading i for a hold of 0 ... 1 (clamped).
    juce::Rectangle<float> guardBand() const noexcept;
    juce::Point<float> guardPoint (int i, float hold) const noexcept;
};

// Height of the guard's band at a full hold (the width held down to mono).
constexpr float guardBandHeight = 16.0f;

MeterLayout meterLayout (float w, float h) noexcept;

// The segment that stands for the correlation (ties to even: 0 gives 20).
int currentSegment (float correlation) noexcept;
// Lit segments run from the bar's centre (19.5) to the current one.
bool segmentLit (int i, int current) noexcept;
// The colour band of segment i by its own position.
Band segmentBand (int i) noexcept;

// Appends a reading and keeps the newest historyLength, oldest first (the
// correlations and the guard's trace alike).
void pushHistory (std::vector<float>& history, float reading);
} // namespace ibdisp
