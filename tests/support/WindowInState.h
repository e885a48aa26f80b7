#pragma once

// A window brought to a chosen state the way it gets there in use: through
// the feed and the panel's refresh tick, never by writing the components.
// Shared by the window's tests and its benchmarks.

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "support/OpenEditor.h"
#include "support/SetPlain.h"

#include <cmath>
#include <cstdint>

namespace qztest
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

// `readings` readings that settle on `corr`, each published and taken by one tick.
inline void feedHistory (ib::AnalysisFeed& feed, IBContent& panel, ib::AnalysisSnapshot values, float corr,
                         int readings = 300)
{
    for (int k = 0; k < readings; ++k)
    {
        values.correlation = corr + 0.25f * std::sin ((float) k * 0.05f) * (float) (readings - k) / (float) readings;
        feed.publish (values);
        panel.timerCallback();
    }
}

// What a window shows: the controls, and what the processor publishes.
struct WindowState
{
    bool protect = false;
    float width = 1.0f;    // the knob
    float applied = 1.0f;  // the width the processor applies
    float corr = 0.6f;     // the correlation the history settles on; below 0 latches the alarm
    bool limiting = false; // the block counted as limiting
    int readings = 300;    // readings taken into the history (it keeps 400)
};

// The published block of a state, as the end of a block publishes it.
inline ib::AnalysisSnapshot publishedFor (const WindowState& s)
{
    ib::AnalysisSnapshot values;
    values.signalPresent = true;
    values.negativeLatch = s.corr < 0.0f;
    values.limitingActive = s.limiting;
    values.effectiveWidth = s.applied;
    values.setWidth = s.width;
    values.guarding = s.protect;
    return values;
}

// Brings an open window to a state: the controls set, a full scope (spread
// wide in alert), the readings into the history, then three ticks more, so
// that with 300 readings the blink counter stands at 3 and an alert's
// banner shows. The
// panel's timer is stopped: ticks come from the caller only.
inline void bringToState (ImbraProcessor& proc, IBContent& panel, const WindowState& s)
{
    panel.stopTimer();
    setPlain (proc, ib::ids::protect, s.protect ? 1.0f : 0.0f);
    setPlain (proc, ib::ids::width, s.width);
    auto& feed = proc.getFeed();
    fillScopeRing (feed, s.corr < 0.0f);
    feedHistory (feed, panel, publishedFor (s), s.corr, s.readings);
    for (int k = 0; k < 3; ++k)
        panel.timerCallback();
}

// A fresh window, opened as a host opens it, in a given state.
struct WindowInState
{
    explicit WindowInState (const WindowState& s) { bringToState (proc, panel, s); }

    ImbraProcessor proc;
    OpenEditor open { proc };
    ImbraEditor& editor { *open.editor };
    IBContent& panel { editor.content };
};
} // namespace qztest
