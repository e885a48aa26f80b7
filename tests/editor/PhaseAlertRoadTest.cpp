#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "editor/EyesMath.h"
#include "editor/MeterMath.h"
#include "editor/PanelText.h"
#include "editor/IBLookAndFeel.h"
#include "editor/Palette.h"
#include "editor/EditorRender.h"
#include "support/PanelParts.h"
#include "support/SetPlain.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// One event end to end: the width knob goes up on a live processor whose
// audio thread runs on its own, and the window follows tick by tick.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The host's audio thread: a stereo signal whose side is smaller than its mid
// (correlation about +0.4), or two unrelated channels (about 0), block after
// block, until told to stop.
enum class Signal
{
    partlyWide,
    decorrelated,
};

class AudioThread
{
public:
    explicit AudioThread (ImbraProcessor& p, Signal s = Signal::partlyWide) : proc (p), signal (s)
    {
        proc.prepareToPlay (sampleRate, blockSize);
        worker = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop.store (true);
        worker.join();
    }

    // Waits (for an event, not a time) until the audio thread has finished
    // another block; false if it has not in a long while.
    bool nextBlock()
    {
        std::unique_lock<std::mutex> lock (mutex);
        const auto seen = blocks;
        return ready.wait_for (lock, std::chrono::seconds (10), [&] { return blocks > seen; });
    }

    long blocksDone()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return blocks;
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        long n = 0;
        while (! stop.load())
        {
            for (int i = 0; i < blockSize; ++i, ++n)
            {
                const double t = (double) n / sampleRate;
                const float a = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t);
                const float b = 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1370.0 * t);
                const bool unrelated = signal == Signal::decorrelated;
                buffer.setSample (0, i, unrelated ? a : a + b);
                buffer.setSample (1, i, unrelated ? 1.5f * b : a - b);
            }
            proc.processBlock (buffer, midi);
            {
                std::lock_guard<std::mutex> lock (mutex);
                ++blocks;
            }
            ready.notify_all();
        }
    }

    ImbraProcessor& proc;
    const Signal signal;
    std::atomic<bool> stop { false };
    std::mutex mutex;
    std::condition_variable ready;
    long blocks = 0;
    std::thread worker;
};

struct RoadFixture : ::testing::Test
{
    ImbraProcessor proc;
    std::unique_ptr<ImbraEditor> editor { std::make_unique<ImbraEditor> (proc) };
    IBContent& panel { editor->content };
    qztest::PanelParts ui { panel };

    void SetUp() override { panel.stopTimer(); }

    juce::Image shot() { return qztest::render (panel); }

    // Pixels of r that lean clearly to red or to blue.
    static int reddish (const juce::Image& image, juce::Rectangle<int> r)
    {
        return qztest::countWhere (image, r, [] (juce::Colour c) { return c.getRed() > c.getBlue() + 60; });
    }
    static int bluish (const juce::Image& image, juce::Rectangle<int> r)
    {
        return qztest::countWhere (image, r, [] (juce::Colour c) { return c.getBlue() > c.getRed() + 60; });
    }

    int wordDifference (const juce::Image& image, juce::Rectangle<int> slot, const juce::String& text,
                        juce::Colour ink, juce::Justification j)
    {
        const auto reference = qztest::textReference (image.getBounds(), ibcol::panel, ibFont (13.5f, false),
                                                      ink, text, slot.toFloat(), j);
        return qztest::maxDifference (image, reference, slot);
    }

    juce::Rectangle<int> alarmSlot() const
    {
        const auto a = panel.sections().alarmBox;
        return { a.getX() + 50, a.getY() + 36, a.getWidth() - 128, 20 };
    }

    juce::Rectangle<int> protectSlot() const
    {
        const auto p = panel.sections().protectBox;
        return { p.getX() + 48, p.getY() + 36, p.getWidth() - 110, 20 };
    }
};

const juce::Rectangle<int> titleArea (215, 8, 200, 40);
} // namespace

TEST_F (RoadFixture, OutOfPhaseWithoutProtection)
{
    AudioThread audio (proc);

    // A few ticks with the image as it comes in: nothing red.
    for (int k = 0; k < 5; ++k)
    {
        ASSERT_TRUE (audio.nextBlock());
        panel.timerCallback();
    }
    ASSERT_FALSE (panel.getState().alert);
    {
        const auto image = shot();
        EXPECT_EQ (reddish (image, titleArea), 0);
        EXPECT_GT (bluish (image, panel.sections().eyesArea), 1000);
    }

    // The user turns the width knob up; the window ticks until the alert.
    qztest::setPlain (proc, ib::ids::width, 3.0f);
    int ticks = 0;
    while (! panel.getState().alert)
    {
        ASSERT_TRUE (audio.nextBlock());
        panel.timerCallback();
        ASSERT_LT (++ticks, 2000) << "the correlation never went negative";
    }

    // At that very tick: title, correlation box, number, lamp, word, frame.
    EXPECT_LT (panel.getState().corrValue, 0.0f);
    EXPECT_TRUE (panel.getState().negLatched);
    {
        const auto image = shot();
        EXPECT_GT (reddish (image, titleArea), 100);

        const auto box = panel.sections().corrBox;
        const juce::Rectangle<int> corrTitle (box.getX() + 12, box.getY() + 9, 150, 14);
        EXPECT_GT (qztest::countNear (image, corrTitle, ibcol::red, 30), 20);
        const juce::Rectangle<int> slot (box.getX(), box.getY() + 2, box.getWidth() - 12, 40);
        const juce::Rectangle<int> probe (box.getX() + 230, box.getY() + 4, box.getWidth() - 240, 36);
        const auto number = qztest::textReference (image.getBounds(), ibcol::panel, ibFont (30.0f, false), ibcol::red,
                                                   ibdisp::correlationText (panel.getState().corrValue), slot.toFloat(),
                                                   juce::Justification::centredRight, false);
        EXPECT_EQ (qztest::maxDifference (image, number, probe), 0);
        EXPECT_TRUE (ibdisp::correlationText (panel.getState().corrValue).startsWith ("-"));

        const auto lamp = image.getPixelAt (panel.sections().alarmBox.getX() + 22, panel.sections().alarmBox.getY() + 41);
        EXPECT_GT (lamp.getRed(), 200);
        EXPECT_EQ (wordDifference (image, alarmSlot(), "CONTROFASE!", ibcol::red, juce::Justification::centredLeft), 0);

        const auto e = panel.sections().eyesArea;
        EXPECT_GT (qztest::countNear (image, { e.getX() - 1, e.getY() + 40, 3, e.getHeight() - 80 }, ibcol::red, 40), 100);

        // The eyes have only begun to redden: their images are still blue.
        EXPECT_LT (ui.eyes.getState().redLevel, 0.5f);
        EXPECT_GT (bluish (image, e), reddish (image, e));

        // Goniometer points in red.
        EXPECT_GT (qztest::countNear (image, ui.gonio.getBounds(), ibcol::red, 60), 50);
        qztest::savePng (image, "road_alert_first_tick");
    }

    // The redness passes one half at the third alert tick: eye images and
    // glow switch to red.
    for (int k = 2; k <= 3; ++k)
    {
        ASSERT_TRUE (audio.nextBlock());
        panel.timerCallback();
        ASSERT_TRUE (panel.getState().alert);
        EXPECT_EQ (ibdisp::eyesRed (ui.eyes.getState().redLevel), k == 3);
    }
    {
        const auto image = shot();
        EXPECT_GT (reddish (image, panel.sections().eyesArea), 4 * bluish (image, panel.sections().eyesArea));
        qztest::savePng (image, "road_alert_third_tick");
    }

    // The banner blinks: shown on the first tick of the blink cycle that allows it.
    while (ui.eyes.getState().tick > 17)
    {
        ASSERT_TRUE (audio.nextBlock());
        panel.timerCallback();
    }
    {
        const auto image = shot();
        const auto strip = ibdisp::bannerRect ((float) panel.sections().eyesArea.getWidth(), (float) panel.sections().eyesArea.getHeight())
                               .toNearestInt()
                               .translated (panel.sections().eyesArea.getX(), panel.sections().eyesArea.getY());
        const auto centre = strip.withSizeKeepingCentre (200, strip.getHeight());
        EXPECT_GT (qztest::countNear (image, centre, ibcol::red, 30), 40);
    }
}

TEST_F (RoadFixture, WithProtectionTheWidthIsHeldDown)
{
    qztest::setPlain (proc, ib::ids::protect, 1.0f);
    AudioThread audio (proc);
    for (int k = 0; k < 5; ++k)
    {
        ASSERT_TRUE (audio.nextBlock());
        panel.timerCallback();
    }

    qztest::setPlain (proc, ib::ids::width, 3.0f);
    const long start = audio.blocksDone();
    int ticks = 0;
    bool sawLimiting = false;
    // About two seconds of audio, ticking all along: never an alert.
    while (audio.blocksDone() - start < (long) (2.0 * sampleRate / blockSize))
    {
        ASSERT_TRUE (audio.nextBlock());
        panel.timerCallback();
        ASSERT_FALSE (panel.getState().alert) << "after " << ticks << " ticks, correlation " << panel.getState().corrValue;
        sawLimiting = sawLimiting || panel.getState().limiting;
        ++ticks;
    }
    EXPECT_TRUE (sawLimiting);
    EXPECT_FALSE (proc.getFeed().read().negativeLatch);
    EXPECT_LT (proc.getFeed().read().effectiveWidth, 3.0f);

    // The held-down state on screen.
    while (! panel.getState().limiting)
    {
        ASSERT_TRUE (audio.nextBlock());
        panel.timerCallback();
    }
    const auto image = shot();
    qztest::savePng (image, "road_limiting");
    EXPECT_EQ (wordDifference (image, protectSlot(), "sta limitando", ibcol::yellow, juce::Justification::left), 0);
    EXPECT_EQ (wordDifference (image, alarmSlot(), "nessuna", ibcol::txt, juce::Justification::centredLeft), 0);

    const int cx = panel.sections().widthBox.getX() + panel.sections().widthBox.getWidth() / 2;
    const juce::Rectangle<int> badge (cx + 18, ui.widthKnob.getBottom() + 5, 40, 15);
    EXPECT_GT (qztest::countNear (image, badge, ibcol::yellow, 2), 200);

    EXPECT_EQ ((int) ui.widthKnob.getProperties()[IBLookAndFeel::arcProperty], (int) ibcol::yellow.getARGB());
    EXPECT_GT (qztest::countNear (image, ui.widthKnob.getBounds(), ibcol::yellow, 20), 100);
    EXPECT_EQ (reddish (image, titleArea), 0);
}

// The guard's trace on a live processor: protection on, the width turned to
// 300 % on two unrelated channels. Within a few ticks the band rises along
// the history by how far the width is held below 300 %, and the protection
// says "sta limitando"; the correlation stays at or above zero.
TEST_F (RoadFixture, TheGuardsTraceShowsHowFarTheWidthIsHeldDown)
{
    qztest::setPlain (proc, ib::ids::protect, 1.0f);
    AudioThread audio (proc, Signal::decorrelated);
    // Enough readings to bring the newest clear of the graph's rounded corner.
    for (int k = 0; k < 40; ++k)
    {
        ASSERT_TRUE (audio.nextBlock());
        panel.timerCallback();
    }
    // At 100 % the guard already holds these channels a little below: their
    // side is as strong as their mid.
    const auto before = ui.meter.getState();
    ASSERT_TRUE (before.guardShown);
    ASSERT_EQ (before.guard.size(), before.history.size());
    EXPECT_LT (before.guard.back(), 0.1f);

    qztest::setPlain (proc, ib::ids::width, 3.0f);
    int ticks = 0;
    while (! (panel.getState().limiting && ui.meter.getState().guard.back() > 0.5f))
    {
        ASSERT_TRUE (audio.nextBlock());
        panel.timerCallback();
        ASSERT_LE (++ticks, 5) << "no trace after " << ticks << " ticks";
    }
    // Two more readings, so that the band has some length to look at.
    for (int k = 0; k < 2; ++k)
    {
        ASSERT_TRUE (audio.nextBlock());
        panel.timerCallback();
    }

    // The newest hold is what the published width says of the set one.
    const float applied = proc.getFeed().read().effectiveWidth;
    EXPECT_LT (applied, 1.1f);
    EXPECT_NEAR (ui.meter.getState().guard.back(), 1.0f - applied / 3.0f, 0.1f);
    EXPECT_FALSE (panel.getState().alert);

    const auto image = shot();
    qztest::savePng (image, "road_guard_trace");
    EXPECT_EQ (wordDifference (image, protectSlot(), "sta limitando", ibcol::yellow, juce::Justification::left), 0);

    const auto& state = ui.meter.getState();
    const auto layout = ibdisp::meterLayout ((float) ui.meter.getWidth(), (float) ui.meter.getHeight());
    const auto band = layout.guardBand().getSmallestIntegerContainer() + ui.meter.getPosition();
    const int x = ui.meter.getX() + (int) layout.historyPoint ((int) state.history.size() - 2, 0.0f).x;
    const int yellow = qztest::countWhere (image, { x, band.getY(), 1, band.getHeight() }, [] (juce::Colour c) {
        return c.getRed() > 150 && c.getGreen() > 110 && c.getBlue() < 90;
    });
    EXPECT_NEAR (yellow, state.guard[state.guard.size() - 2] * ibdisp::guardBandHeight, 1.5);
    EXPECT_GT (yellow, 6);

    // Before the width went up the band was a sliver.
    const int xBefore = ui.meter.getX() + (int) layout.historyPoint (30, 0.0f).x;
    EXPECT_LE (qztest::countWhere (image, { xBefore, band.getY(), 1, band.getHeight() }, [] (juce::Colour c) {
                   return c.getRed() > 150 && c.getGreen() > 110 && c.getBlue() < 90;
               }),
               2);
}
