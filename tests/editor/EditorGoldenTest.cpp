#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "editor/EditorRender.h"
#include "editor/FeedThroughTick.h"
#include "editor/ListenSelector.h"
#include "editor/MeterMath.h"
#include "editor/PanelLayout.h"
#include "editor/WindowContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

// The window's picture against committed golden images: at rest, in alert
// and while limiting, at 100 % and 200 %, and the eyes alone at three widths.
// Painting may get faster; what it shows must not change beyond the
// anti-aliasing of edges. Run with QZ_UPDATE_GOLDEN=1 to write new images
// into the source tree (and look at them before committing).
namespace
{
juce::File goldenDir()
{
    return juce::File (QZ_SOURCE_DIR).getChildFile ("tests/editor/golden");
}

// Two elements came after these images were made: the listen selector in the
// goniometer box's header and the guard's trace along the bottom of the
// correlation history. The window's picture changes only inside their
// rectangles, and the comparison skips exactly the ones a state shows (canvas
// pixels, scaled with the window): the selector's segments always; its tag
// never, since these windows are heard in ST; the trace's band only with
// protection on, so that the states without it prove the history unchanged.
// Their own pictures are tested by ListenSelectorTest and IBMeterTest.
std::vector<juce::Rectangle<float>> addedElements (bool protect)
{
    const auto selector = ibl::listenIn (ibl::gonioBox).toFloat();
    const auto local = selector.withZeroOrigin();
    const auto segments = ibdisp::listenSegment (local, 0).getUnion (ibdisp::listenSegment (local, ibdisp::listenModes - 1));
    std::vector<juce::Rectangle<float>> shown { segments + selector.getPosition() };
    if (protect)
    {
        const auto meter = ibl::meterIn (ibl::corrBox).toFloat();
        shown.push_back (ibdisp::meterLayout (meter.getWidth(), meter.getHeight()).guardBand() + meter.getPosition());
    }
    return shown;
}

// Tolerance: at most 0.5 % of the pixels may differ by more than 16 levels in
// any channel, and none by more than 64.
constexpr int softLevels = 16;
constexpr double softShare = 0.005;
constexpr int hardLevels = 64;

struct Difference
{
    int overSoft = 0;
    int worst = 0;
    juce::Point<int> worstAt;
    juce::Image map; // white where over the soft limit, red where over the hard one
};

Difference compare (const juce::Image& actual, const juce::Image& golden,
                    const std::vector<juce::Rectangle<int>>& skipped = {})
{
    Difference d;
    d.map = juce::Image (juce::Image::ARGB, actual.getWidth(), actual.getHeight(), true);
    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (golden, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData m (d.map, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            if (std::any_of (skipped.begin(), skipped.end(), [&] (const auto& r) { return r.contains (x, y); }))
                continue;
            const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x, y);
            const int diff = std::max (qztest::channelDistance (p, q), std::abs ((int) p.getAlpha() - (int) q.getAlpha()));
            if (diff > d.worst)
            {
                d.worst = diff;
                d.worstAt = { x, y };
            }
            if (diff > softLevels)
            {
                ++d.overSoft;
                m.setPixelColour (x, y, diff > hardLevels ? juce::Colours::red : juce::Colours::white);
            }
        }
    return d;
}

void expectMatchesGolden (const juce::Image& actual, const juce::String& name,
                          const std::vector<juce::Rectangle<int>>& skipped = {})
{
    const auto file = goldenDir().getChildFile (name + ".png");
    if (std::getenv ("QZ_UPDATE_GOLDEN") != nullptr)
    {
        goldenDir().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (actual, out));
        return;
    }

    const auto golden = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (golden.isValid()) << "no golden image " << file.getFullPathName();
    ASSERT_EQ (golden.getBounds(), actual.getBounds()) << name;

    const auto d = compare (actual, golden.convertedToFormat (juce::Image::ARGB), skipped);
    const int pixels = actual.getWidth() * actual.getHeight();
    const bool ok = d.worst <= hardLevels && d.overSoft <= (int) (softShare * pixels);
    EXPECT_LE (d.worst, hardLevels) << name << ": worst at " << d.worstAt.toString();
    EXPECT_LE (d.overSoft, (int) (softShare * pixels)) << name;
    if (! ok)
    {
        EXPECT_TRUE (qztest::savePng (actual, "golden_" + name + "_actual"));
        EXPECT_TRUE (qztest::savePng (d.map, "golden_" + name + "_difference"));
    }
}

void setParam (ImbraProcessor& proc, const char* id, float plain)
{
    auto* p = proc.apvts.getParameter (id);
    ASSERT_NE (p, nullptr);
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

struct WindowState
{
    const char* name;
    bool protect;
    float width;         // the knob
    float applied;       // what the processor applies
    float corr;          // the correlation it settles on
    bool limitingNow;
};

const WindowState windowStates[] = {
    { "rest", false, 1.0f, 1.0f, 0.62f, false },
    { "alert", false, 2.8f, 2.8f, -0.41f, false },
    { "limiting", true, 2.4f, 1.6f, 0.18f, true },
};

// A fresh window brought to a state through its refresh tick, as in use:
// 300 readings into the history, a full scope, the banner on.
struct Window
{
    ImbraProcessor proc;
    std::unique_ptr<ImbraEditor> editor { std::make_unique<ImbraEditor> (proc) };
    IBContent& panel { editor->content };

    explicit Window (const WindowState& s)
    {
        panel.stopTimer();
        setParam (proc, ib::ids::protect, s.protect ? 1.0f : 0.0f);
        setParam (proc, ib::ids::width, s.width);
        auto& feed = proc.getFeed();
        ib::AnalysisSnapshot values;
        values.signalPresent = true;
        values.negativeLatch = s.corr < 0.0f;
        values.limitingActive = s.limitingNow;
        values.effectiveWidth = s.applied;
        const bool wide = s.corr < 0.0f;
        edtest::fillScopeRing (feed, wide);
        edtest::feedHistory (feed, panel, values, s.corr);
        for (int k = 0; k < 3; ++k) // tick 303: the banner shows
            panel.timerCallback();
    }
};
} // namespace

TEST (EditorGolden, WindowStatesAtBothScales)
{
    for (const auto& s : windowStates)
    {
        Window w (s);
        for (const int percent : { 100, 200 })
        {
            SCOPED_TRACE (juce::String (s.name) + " at " + juce::String (percent) + " %");
            const int width = 880 * percent / 100;
            w.editor->setSize (width, width * 3 / 4);
            std::vector<juce::Rectangle<int>> skipped;
            for (const auto& r : addedElements (s.protect))
                skipped.push_back ((r * (float) percent / 100.0f).getSmallestIntegerContainer());
            // As the window paints it, through its own context, and as
            // JUCE's renderer paints it: the same pixels.
            juce::Image window (juce::Image::ARGB, w.editor->getWidth(), w.editor->getHeight(), true);
            qztest::paintAsPeer (*w.editor, window, {}, window.getBounds());
            expectMatchesGolden (window, juce::String ("window_") + s.name + "_" + juce::String (percent), skipped);
            EXPECT_EQ (qztest::maxDifference (window, qztest::render (*w.editor), window.getBounds()), 0);
        }
    }
}

TEST (EditorGolden, EyesAtThreeWidths)
{
    for (const float width : { 0.0f, 1.0f, 3.0f })
        for (const int percent : { 100, 200 })
        {
            SCOPED_TRACE (juce::String (width) + " at " + juce::String (percent) + " %");
            EyesPanel eyes;
            eyes.setSize (840, 230);
            EyesState state;
            state.clock = 1.3f;
            state.widthLevel = width;
            eyes.setState (state);
            const auto plain = qztest::render (eyes, (float) percent / 100.0f);
            expectMatchesGolden (plain, "eyes_" + juce::String ((int) width) + "_" + juce::String (percent));

            // Through the window's context: the same pixels.
            juce::Image window (juce::Image::ARGB, plain.getWidth(), plain.getHeight(), true);
            {
                ibui::WindowLook look;
                eyes.setLookAndFeel (&look);
                qztest::paintAsPeer (eyes, window, {}, window.getBounds(), false, (float) percent / 100.0f);
                eyes.setLookAndFeel (nullptr);
            }
            EXPECT_EQ (qztest::maxDifference (window, plain, window.getBounds()), 0);
        }
}

// The comparison itself: it passes what it must and fails what it must.
TEST (EditorGolden, ToleranceCountsPixelsAndLevels)
{
    juce::Image base (juce::Image::ARGB, 100, 100, true);
    base.clear (base.getBounds(), juce::Colour (0xff204060u));

    struct Row { int pixels; int levels; int overSoft; int worst; };
    const Row rows[] = {
        { 50, 16, 0, 16 },  // within the soft limit everywhere
        { 50, 40, 50, 40 }, // 0.5 %: allowed
        { 51, 40, 51, 40 }, // one pixel more: counted
        { 1, 65, 1, 65 },   // one pixel past the hard limit
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.pixels) + " px by " + juce::String (r.levels));
        auto changed = base.createCopy();
        for (int k = 0; k < r.pixels; ++k)
            changed.setPixelAt (k % 100, k / 100, juce::Colour (0xff204060u + ((juce::uint32) r.levels << 8)));
        const auto d = compare (changed, base);
        EXPECT_EQ (d.overSoft, r.overSoft);
        EXPECT_EQ (d.worst, r.worst);
    }

    // A skipped rectangle hides what changes inside it, and nothing outside.
    auto changed = base.createCopy();
    changed.clear ({ 10, 20, 8, 5 }, juce::Colours::white);
    EXPECT_EQ (compare (changed, base, { { 10, 20, 8, 5 } }).overSoft, 0);
    EXPECT_EQ (compare (changed, base, { { 10, 20, 8, 4 } }).overSoft, 8);
    EXPECT_EQ (compare (changed, base, { { 11, 20, 8, 5 } }).overSoft, 5);
}
