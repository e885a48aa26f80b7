#include <benchmark/benchmark.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "editor/DisplayMath.h"
#include "IBData.h"
#include "editor/ImageReduce.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// A ring written 100000 points long, slot k holding pointFor (k).
template <typename PointFor>
void fillScope (ImbraProcessor& proc, PointFor pointFor)
{
    auto& feed = proc.getFeed();
    const auto size = (std::uint32_t) ib::AnalysisFeed::scopeSize;
    const std::uint32_t first = 100000u - size;
    feed.restartScopeCount (first);
    for (std::uint32_t j = 0; j < size; ++j)
        feed.pushScopePoint (pointFor ((float) ((first + j) % size)));
}

// A window in its busiest state: alert, full history, a full scope, the
// eyes wide and red, the banner on.
struct BusyWindow
{
    ImbraProcessor proc;
    std::unique_ptr<ImbraEditor> editor { std::make_unique<ImbraEditor> (proc) };
    IBContent& panel { editor->content };

    BusyWindow()
    {
        panel.stopTimer();
        ib::AnalysisSnapshot values;
        values.signalPresent = true;
        values.negativeLatch = true;
        values.effectiveWidth = 2.5f;
        fillScope (proc, [] (float k) { return ScopePoint { 0.3f * std::sin (k * 0.37f), 0.5f * std::sin (k * 0.23f) }; });
        for (int k = 0; k < 420; ++k)
        {
            values.correlation = -0.4f + 0.5f * std::sin ((float) k * 0.05f);
            proc.getFeed().publish (values);
            panel.timerCallback();
        }
        panel.eyes.tick = 2;
    }
};

// The window as it mostly is: signal present, the image unchanged (eyes
// fully open at the unchanged width), no alert.
struct RestingWindow
{
    ImbraProcessor proc;
    std::unique_ptr<ImbraEditor> editor { std::make_unique<ImbraEditor> (proc) };
    IBContent& panel { editor->content };

    RestingWindow()
    {
        panel.stopTimer();
        ib::AnalysisSnapshot values;
        values.signalPresent = true;
        values.effectiveWidth = 1.0f;
        fillScope (proc, [] (float k) { return ScopePoint { 0.3f * std::sin (k * 0.37f), 0.1f * std::sin (k * 0.23f) }; });
        for (int k = 0; k < 420; ++k)
        {
            values.correlation = 0.6f + 0.2f * std::sin ((float) k * 0.05f);
            proc.getFeed().publish (values);
            panel.timerCallback();
        }
    }
};

template <typename Window>
void paintWindow (benchmark::State& state)
{
    Window w;
    const int width = (int) state.range (0) * 880 / 100;
    w.editor->setSize (width, width * 3 / 4);
    juce::Image image (juce::Image::ARGB, w.editor->getWidth(), w.editor->getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        w.editor->paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}

void paintEyes (benchmark::State& state)
{
    BusyWindow w;
    auto& eyes = w.panel.eyes;
    const float scale = (float) state.range (0) / 100.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (840 * scale), juce::roundToInt (230 * scale), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        eyes.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}

void tick (benchmark::State& state)
{
    BusyWindow w;
    for (auto _ : state)
        w.panel.timerCallback();
}

// The 34 x 205 wave heights, straight from the formula and the way the
// panel computes them.
void waveFormula (benchmark::State& state)
{
    const auto shape = ibdisp::eyesShape (2.0f);
    std::vector<float> ys ((size_t) (ibdisp::waveLines * ibdisp::wavePoints));
    double clock = 0.0;
    for (auto _ : state)
    {
        clock += 1.0 / 30.0;
        for (int line = 0; line < ibdisp::waveLines; ++line)
            for (int k = 0; k < ibdisp::wavePoints; ++k)
                ys[(size_t) (line * ibdisp::wavePoints + k)] = (float) ibdisp::waveY (line, 8.0 * k, clock, 0.6, shape);
        benchmark::DoNotOptimize (ys.data());
    }
}

void waveFast (benchmark::State& state)
{
    const auto shape = ibdisp::eyesShape (2.0f);
    std::vector<float> ys ((size_t) (ibdisp::waveLines * ibdisp::wavePoints));
    double clock = 0.0;
    for (auto _ : state)
    {
        clock += 1.0 / 30.0;
        ibdisp::waveField (clock, 0.6, shape, ys.data());
        benchmark::DoNotOptimize (ys.data());
    }
}

// The logo box-filtered for its 42 px high slot at a window scale in percent,
// as every paint that reaches the logo does it.
void logoReduction (benchmark::State& state)
{
    const auto logo = juce::ImageCache::getFromMemory (IBData::studio_logo_png, IBData::studio_logo_pngSize);
    const float scale = (float) state.range (0) / 100.0f;
    const float h = 42.0f * scale, w = h * (float) logo.getWidth() / (float) logo.getHeight();
    for (auto _ : state)
    {
        auto small = ibdisp::reducedFor (logo, w, h);
        benchmark::DoNotOptimize (small);
    }
}
} // namespace

BENCHMARK (paintWindow<BusyWindow>)->Name ("EditorPaint/window")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (paintWindow<RestingWindow>)->Name ("EditorPaint/window-at-rest")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (paintEyes)->Name ("EditorPaint/eyes")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (logoReduction)->Name ("EditorPaint/logo-reduction")->Arg (60)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (tick)->Name ("EditorTick")->Unit (benchmark::kMillisecond);
BENCHMARK (waveFormula)->Name ("EyesWaves/formula")->Unit (benchmark::kMillisecond);
BENCHMARK (waveFast)->Name ("EyesWaves/field")->Unit (benchmark::kMillisecond);
