#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

#include "sound/AnalysisFeed.h"

// The goniometer's arithmetic.
namespace ibdisp
{
struct GonioFrame
{
    float s = 0, ox = 0, oy = 0, r = 0, cx = 0, cy = 0, d = 0;
};

GonioFrame gonioFrame (float w, float h) noexcept;

// RMS distance of the point cloud from the centre, summed in double.
double scopeRms (const ScopePoint* points, std::size_t n) noexcept;

// Below this level the scope shows only its disc, grid and labels.
constexpr double silentRms = 0.00001;

// Gain that puts the cloud's RMS distance at a third of the radius.
float gonioGain (float radius, double rms) noexcept;

// Top-left corner of the 1.6-px dot of one point: mid up, side to the left.
juce::Point<float> gonioDot (ScopePoint p, float gain, const GonioFrame& f) noexcept;
} // namespace ibdisp
