#pragma once

#include "AnalysisReport.h"
#include "FileAnalysis.h"

#include <juce_graphics/juce_graphics.h>

namespace qzcli
{
// Columns of time a picture keeps per file (its width in pixels).
int plotColumns() noexcept;

// Where a picture puts its three lanes, and the row of a correlation in a
// lane: x runs over the file's duration, one pixel per column.
struct PlotLanes
{
    juce::Rectangle<float> correlation, bands, level;
};
PlotLanes plotLanes() noexcept;
float correlationRow (const juce::Rectangle<float>& lane, float correlation) noexcept;

// One file over time: the correlation with the meter's red lower half and
// the episodes shaded, the correlations below and above the crossover, and
// the level. Drawn offscreen with JUCE's software renderer.
juce::Image drawPlot (const Timeline& timeline, const FileReport& report, double below);

// Draws and writes it as PNG through a temporary file beside `file`.
bool writePlot (const Timeline& timeline, const FileReport& report, double below, const juce::File& file,
                juce::String& error);
} // namespace qzcli
