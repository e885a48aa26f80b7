#include <benchmark/benchmark.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "IBData.h"
#include "editor/EyesMath.h"
#include "render/ImageReduce.h"
#include "render/SpanRaster.h"
#include "render/WindowContext.h"
#include "support/PanelParts.h"
#include "support/WindowInState.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// A window in its busiest state: alert, full history, a full scope, the
// eyes wide and red, the banner on. The history and the scope are the
// benchmark's own stream, so that every tick after this one continues it.
struct BusyWindow : qztest::WindowInState
{
    BusyWindow() : WindowInState ({ false, 1.0f, 2.5f, -0.4f, false })
    {
        for (int k = 0; k < 420; ++k)
        {
            feed (k);
            panel.timerCallback();
        }
        while (qztest::partsOf (panel).eyes.getState().tick != 2)
            panel.timerCallback();
    }

    // What the audio thread publishes between two ticks: a new reading and
    // 400 new scope points.
    void feed (int k)
    {
        auto& f = proc.getFeed();
        auto values = f.read();
        values.correlation = -0.4f + 0.5f * std::sin ((float) k * 0.05f);
        f.publish (values);
        for (int i = 0; i < 400; ++i)
        {
            const float t = (float) (k * 400 + i);
            f.pushScopePoint ({ 0.3f * std::sin (t * 0.37f), 0.5f * std::sin (t * 0.23f) });
        }
    }
};

// The graphics a window's peer paints the editor with: the context its
// top-level component's look makes for the window's image.
std::unique_ptr<juce::LowLevelGraphicsContext> peerContext (juce::Component& top, const juce::Image& image,
                                                            const juce::RectangleList<int>& clip)
{
    return top.getLookAndFeel().createGraphicsContext (image, {}, clip);
}

// What the peer does with it: the window painted within the clip. Out of
// line, so that a profiler can count this part alone.
[[gnu::noinline]] void paintAsPeer (juce::Component& top, const juce::Image& image, const juce::RectangleList<int>& clip)
{
    const auto context = peerContext (top, image, clip);
    juce::Graphics g (*context);
    top.paintEntireComponent (g, true);
}

// Stands in for the window's peer: collects the regions a tick invalidates.
struct DirtyRegions : juce::CachedComponentImage
{
    juce::RectangleList<int> areas;
    juce::Component& owner;
    explicit DirtyRegions (juce::Component& c) : owner (c) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.add (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& r) override
    {
        areas.add (r);
        return true;
    }
    void releaseResources() override {}
};

// The window as it mostly is: signal present, the image unchanged (eyes
// fully open at the unchanged width), no alert.
struct RestingWindow : qztest::WindowInState
{
    RestingWindow() : WindowInState ({ false, 1.0f, 1.0f, 0.6f, false, 420 }) {}
};

// The whole window painted: as it is (a window uncovered), or after a tick
// of the busy window (every moving part drawn anew).
template <typename Window, bool afterTick = false>
void paintWindow (benchmark::State& state)
{
    Window w;
    const int width = (int) state.range (0) * 880 / 100;
    w.editor.setSize (width, width * 3 / 4);
    juce::Image image (juce::Image::ARGB, w.editor.getWidth(), w.editor.getHeight(), true);

    int k = 0;
    for (auto _ : state)
    {
        if constexpr (afterTick)
        {
            state.PauseTiming();
            w.feed (k++);
            w.panel.timerCallback();
            state.ResumeTiming();
        }
        paintAsPeer (w.editor, image, image.getBounds());
        benchmark::ClobberMemory();
    }
}

// A tick's worth of the eyes, as the busy window paints them; with moving,
// the width sweeps as well, so the eyes move and open every tick.
template <bool moving = false>
void paintEyes (benchmark::State& state)
{
    BusyWindow w;
    auto& eyes = qztest::partsOf (w.panel).eyes;
    const float scale = (float) state.range (0) / 100.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (840 * scale), juce::roundToInt (230 * scale), true);

    for (auto _ : state)
    {
        // A tick's worth of animation, then the paint it asks for.
        auto e = eyes.getState();
        e.clock += 1.0f / 30.0f;
        if constexpr (moving)
            e.widthLevel = 1.5f + 1.4f * std::sin (e.clock * 2.0f);
        eyes.setState (e);

        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        eyes.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}

void tick (benchmark::State& state)
{
    BusyWindow w;
    int k = 0;
    for (auto _ : state)
    {
        w.feed (k++);
        w.panel.timerCallback();
    }
}

// One tick of the busy window and the painting of what it invalidated, as
// JUCE paints it: the whole window within the dirty regions. With sweep,
// the width knob turns as a user turns it (0.5 ... 3 and back, as
// qz_window_cpu's sweep), and the eyes follow.
template <bool sweep = false>
void tickAndPaint (benchmark::State& state)
{
    BusyWindow w;
    const int width = (int) state.range (0) * 880 / 100;
    w.editor.setSize (width, width * 3 / 4);
    juce::Image image (juce::Image::ARGB, w.editor.getWidth(), w.editor.getHeight(), true);
    {
        juce::Graphics g (image);
        w.editor.paintEntireComponent (g, true); // the caches are built once
    }
    w.editor.setVisible (true); // repaints stop at an invisible component
    auto* dirty = new DirtyRegions (w.editor);
    w.editor.setCachedComponentImage (dirty);

    int k = 0;
    double pixels = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        dirty->areas.clear();
        if constexpr (sweep)
        {
            const float width = 1.75f + 1.25f * std::sin (0.033f * (float) k);
            qztest::setPlain (w.proc, ib::ids::width, width);
            auto values = w.proc.getFeed().read();
            values.effectiveWidth = values.setWidth = width;
            w.proc.getFeed().publish (values);
        }
        w.feed (k++);
        w.panel.timerCallback();
        state.ResumeTiming();

        paintAsPeer (w.editor, image, dirty->areas);
        benchmark::ClobberMemory();

        for (const auto& r : dirty->areas)
            pixels += (double) r.getWidth() * r.getHeight();
    }
    state.counters["dirty_px"] = benchmark::Counter (pixels, benchmark::Counter::kAvgIterations);
    w.editor.setCachedComponentImage (nullptr);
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

// The 34 wave lines rasterised into the eyes' device pixels at a window
// scale in percent, over black (no picture over them).
void waveRaster (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    const int w = juce::roundToInt (840.0f * scale), h = juce::roundToInt (230.0f * scale);
    juce::Image image (juce::Image::RGB, w, h, true, juce::SoftwareImageType());
    const auto shape = ibdisp::eyesShape (2.0f);
    std::vector<float> ys ((size_t) (ibdisp::waveLines * ibdisp::wavePoints));
    const float sx = (float) w / ibdisp::eyesCanvasW, sy = (float) h / ibdisp::eyesCanvasH;
    double clock = 0.0;
    for (auto _ : state)
    {
        clock += 1.0 / 30.0;
        ibdisp::waveField (clock, 0.6, shape, ys.data());
        for (auto& y : ys)
            y *= sy;
        juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
        for (int i = 0; i < ibdisp::waveLines; ++i)
        {
            const ibui::Curve curve { ys.data() + i * ibdisp::wavePoints, ibdisp::wavePoints, 0.0f, 8.0f * sx };
            ibui::strokeCurve ({ bitmap, { w, h } }, curve, { 0.9f * sy, sx / sy }, ibdisp::waveColour (i, 0.6f));
        }
        benchmark::ClobberMemory();
    }
}

// An opaque RGB picture the size of the window put into an ARGB window
// image: by the renderer (drawImageAt), or row by row by the window's context.
template <bool rows>
void pictureCopy (benchmark::State& state)
{
    const int w = (int) state.range (0) * 880 / 100, h = w * 3 / 4;
    juce::Image picture (juce::Image::RGB, w, h, true, juce::SoftwareImageType());
    juce::Image window (juce::Image::ARGB, w, h, true);
    for (auto _ : state)
    {
        const auto context = ibui::createWindowContext (window, {}, window.getBounds());
        juce::Graphics g (*context);
        auto* ours = ibui::WindowContext::of (g);
        if (! rows || ours == nullptr || ! ours->copyPicture (picture, {}))
            g.drawImageAt (picture, 0, 0);
        benchmark::ClobberMemory();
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
BENCHMARK (paintWindow<BusyWindow, true>)->Name ("EditorPaint/window-after-tick")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (paintWindow<RestingWindow>)->Name ("EditorPaint/window-at-rest")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (paintEyes<true>)->Name ("EditorPaint/eyes-moving")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (paintEyes<false>)->Name ("EditorPaint/eyes")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (logoReduction)->Name ("EditorPaint/logo-reduction")->Arg (60)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (pictureCopy<false>)->Name ("EditorPaint/picture-copy/renderer")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (pictureCopy<true>)->Name ("EditorPaint/picture-copy/rows")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (tick)->Name ("EditorTick")->Unit (benchmark::kMillisecond);
BENCHMARK (tickAndPaint<false>)->Name ("EditorTickPaint")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (tickAndPaint<true>)->Name ("EditorTickPaint/sweep")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (waveFormula)->Name ("EyesWaves/formula")->Unit (benchmark::kMillisecond);
BENCHMARK (waveFast)->Name ("EyesWaves/field")->Unit (benchmark::kMillisecond);
BENCHMARK (waveRaster)->Name ("EyesWaves/raster")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
