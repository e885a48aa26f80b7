#pragma once

// Brings a window to a chosen state the way it gets there in use: through the
// feed and the panel's refresh tick, never by writing the components.

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>

namespace edtest
{
// A full goniometer ring, written 50000 points long (so the counter has
// wrapped the ring many times); slot k holds the k-th shape, spread along
// the side axis when `wide`.
inline void fillScopeRing (ib::AnalysisFeed& feed, bool wide)
{
    const auto ringSize = (std::uint32_t) ib::AnalysisFeed::scopeSize;
    feed.restartScopeCount (50000u - ringSize);
    for (std::uint32_t j = 0; j < ringSize; ++j)
    {
        const auto k = (float) ((50000u - ringSize + j) % ringSize);
        const float a = std::sin (k * 0.37f), b = std::sin (k * 0.23f + 1.0f);
        feed.pushScopePoint ({ wide ? 0.2f * a : 0.5f * a, wide ? 0.6f * b : 0.2f * b });
    }
}

// 300 readings that settle on `corr`, each published and taken by one tick.
inline void feedHistory (ib::AnalysisFeed& feed, IBContent& panel, ib::AnalysisSnapshot values, float corr)
{
    for (int k = 0; k < 300; ++k)
    {
        values.correlation = corr + 0.25f * std::sin ((float) k * 0.05f) * (float) (300 - k) / 300.0f;
        feed.publish (values);
        panel.timerCallback();
    }
}
} // namespace edtest
