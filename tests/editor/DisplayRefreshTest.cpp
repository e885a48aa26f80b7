/*
 * Drives the editor's refresh by calling the panel's timer callback by hand and checks what the
 * window then holds. The data path is the same throughout: values go into the processor's feed or
 * parameters, a tick carries them to the panel, and the tests read the state of its parts.
 * Publishing and ticking run one after the other on the test's thread, so a check always follows a
 * finished tick. One test logs the areas a tick asks to repaint, and the last two check the
 * arithmetic behind the ticks without a window.
 */
#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "editor/DisplayRefresh.h"
#include "editor/EditorRender.h"
#include "editor/EyesMath.h"
#include "editor/MeterMath.h"
#include "editor/IBLookAndFeel.h"
#include "editor/Palette.h"
#include "support/PanelParts.h"
#include "support/SetPlain.h"
#include "support/StoredProgram.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace
{
struct TickFixture : ::testing::Test
{
    // The order of these members matters, since they are built from top to bottom and destroyed in
    // reverse. The editor needs the processor alive for its whole life, and panel and ui refer
    // into the editor, so they must come after it.
    ImbraProcessor proc;
    std::unique_ptr<ImbraEditor> editor { std::make_unique<ImbraEditor> (proc) };
    IBContent& panel { editor->content };
    qztest::PanelParts ui { panel };
    int boxChanges = 0;

    void SetUp() override
    {
        panel.stopTimer(); // ticks come from the test only
        // The panel's own handler is kept and still called, so choosing a program works as usual
        // while boxChanges counts the calls. A selection made without notification leaves the
        // count alone, which is how the tests tell a silent update from a user's choice.
        auto original = ui.programBox.onChange;
        ui.programBox.onChange = [this, original] {
            ++boxChanges;
            if (original)
                original();
        };
    }

    void tick (int n = 1)
    {
        for (int k = 0; k < n; ++k)
            panel.timerCallback();
    }

    float param (const char* id) { return proc.apvts.getRawParameterValue (id)->load(); }

    // The arc colour is kept in the knob's properties as an ARGB number in an int. An opaque
    // colour such as 0xff555a63 turns negative there, so the expected colours are cast to int as
    // well before they are compared.
    int arcOf (juce::Slider& knob) { return (int) knob.getProperties()[IBLookAndFeel::arcProperty]; }

    // Changes what the feed shows, the way the end of a block publishes.
    template <typename Edit>
    void publish (Edit edit)
    {
        // The edit starts from the values published last, so fields it does not set carry over
        // from one call to the next. A test with several rows has to set each field its checks
        // depend on.
        auto values = proc.getFeed().read();
        edit (values);
        proc.getFeed().publish (values);
    }

    // A full ring whose counter stands at `written`.
    void writeScope (std::uint32_t written)
    {
        // Each slot carries its own index, so a read shows which slots it took.
        auto& feed = proc.getFeed();
        const auto size = (std::uint32_t) ib::AnalysisFeed::scopeSize;
        // The subtraction is unsigned and may wrap on purpose. With a ring of 2048 and written =
        // 5, the count restarts 2043 below the wrap and 2048 pushes bring it round to 5.
        feed.restartScopeCount (written - size);
        for (std::uint32_t k = 0; k < size; ++k)
        {
            // The slot stays right across the counter's wrap because 2^32 is a multiple of the
            // ring's size of 2048. For written = 5 the points are numbered 5 to 2047 and then 0 to
            // 4.
            const auto slot = (float) ((written - size + k) % size);
            feed.pushScopePoint ({ slot, -slot });
        }
    }
};
} // namespace

TEST_F (TickFixture, DisplayFlagsFromThePublishedValues)
{
    struct Row
    {
        float corr;
        bool signal, latch;
        bool alert;
    };
    const Row rows[] = {
        { 0.0f, true, false, false }, // exactly zero: no alert
        { -0.01f, true, true, true },
        { -0.5f, false, true, false }, // no signal, no alert; the latch still shows
        { std::numeric_limits<float>::quiet_NaN(), true, false, false },
        { 0.7f, true, true, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.corr);
        proc.resetAlarm();
        publish ([&] (auto& v) {
            v.correlation = r.corr;
            v.signalPresent = r.signal;
            v.negativeLatch = r.latch;
        });
        tick();
        EXPECT_EQ (panel.getState().alert, r.alert);
        EXPECT_EQ (ui.gonio.getState().alert, r.alert);
        EXPECT_EQ (ui.eyes.getState().alert, r.alert);
        EXPECT_EQ (panel.getState().negLatched, r.latch);
        EXPECT_EQ (proc.getFeed().read().negativeLatch, r.latch); // the tick never clears it
        // NaN never equals itself, so the value checks would fail for that row even with the
        // reading passed on correctly. Its flags are still checked above: a NaN reading gives no
        // alert.
        if (! std::isnan (r.corr))
        {
            // Exact equality is meant here: the reading must arrive unsmoothed, unlike the width
            // and redness of the eyes.
            EXPECT_EQ (panel.getState().corrValue, r.corr);
            EXPECT_EQ (ui.meter.getState().value, r.corr);
        }
    }
}

TEST_F (TickFixture, LimitingOnlyWithProtectionOnAndTheKnobArcs)
{
    struct Row
    {
        bool protect, reported, mono;
        bool limiting;
        juce::Colour widthArc, bassArc;
    };
    // The width knob's arc turns yellow exactly when limiting is shown, so a reported limit with
    // protection off leaves it ice. The bass arc depends on the mono switch alone, which is why
    // the last two rows differ in protection but not in colour.
    const Row rows[] = {
        { false, true, true, false, ibcol::ice, ibcol::ice }, // protection off hides limiting
        { true, true, true, true, ibcol::yellow, ibcol::ice },
        { true, false, false, false, ibcol::ice, juce::Colour (0xff555a63u) }, // bass arc grey
        { false, false, false, false, ibcol::ice, juce::Colour (0xff555a63u) },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << r.protect << r.reported << r.mono);
        qztest::setPlain (proc, ib::ids::protect, r.protect ? 1.0f : 0.0f);
        qztest::setPlain (proc, ib::ids::bassMono, r.mono ? 1.0f : 0.0f);
        publish ([&] (auto& v) { v.limitingActive = r.reported; });
        tick();
        EXPECT_EQ (panel.getState().limiting, r.limiting);
        EXPECT_EQ (arcOf (ui.widthKnob), (int) r.widthArc.getARGB());
        EXPECT_EQ (arcOf (ui.bassHzKnob), (int) r.bassArc.getARGB());
        // The output knob is the control: its arc must stay the same in each row, whatever
        // protection and bass mono do to the others.
        EXPECT_EQ (arcOf (ui.outputKnob), (int) ibcol::ice.getARGB());
    }
}

TEST_F (TickFixture, EyesFollowTheAppliedWidthUnlessBypassed)
{
    publish ([] (auto& v) { v.effectiveWidth = 3.0f; });
    qztest::setPlain (proc, ib::ids::bypass, 1.0f);
    tick (5);
    EXPECT_FLOAT_EQ (ui.eyes.getState().widthLevel, 1.0f); // bypass targets the unchanged width

    qztest::setPlain (proc, ib::ids::bypass, 0.0f);
    tick();
    // One tick covers 0.22 of the way to the target: 1 + 0.22 * (3 - 1) = 1.44. This also shows
    // that the five bypassed ticks left the level at exactly 1.
    EXPECT_FLOAT_EQ (ui.eyes.getState().widthLevel, 1.44f);
    tick (60);
    // Each tick leaves 0.78 of the distance, so after 60 more the remaining 1.56 has shrunk to
    // less than a millionth, well inside the tolerance.
    EXPECT_NEAR (ui.eyes.getState().widthLevel, 3.0f, 1e-4);

    qztest::setPlain (proc, ib::ids::bypass, 1.0f);
    tick();
    EXPECT_NEAR (ui.eyes.getState().widthLevel, 3.0f - 2.0f * 0.22f, 1e-4);
}

// The guard's trace is the hold of the block the feed published: its applied
// and set width and whether the guard worked, whatever the controls show now.
TEST_F (TickFixture, GuardTraceIsTheHoldOfThePublishedBlock)
{
    qztest::setPlain (proc, ib::ids::protect, 1.0f);
    qztest::setPlain (proc, ib::ids::width, 1.0f); // the controls alone would show no hold
    struct Row
    {
        const char* name;
        float applied, set;
        bool guarding;
        float hold;
    };
    // The expected hold is the share of the set width that was taken away, 1 - applied / set: 1 of
    // 2 gives 0.5 and 0 of 1.5 gives 1. It is zero when the guard did not work, even if the two
    // widths differ.
    const Row rows[] = {
        { "held to half", 1.0f, 2.0f, true, 0.5f },
        { "the guard not at work", 1.0f, 2.0f, false, 0.0f },
        { "at the set width", 2.0f, 2.0f, true, 0.0f },
        { "held to mono", 0.0f, 1.5f, true, 1.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        publish ([&] (auto& v) {
            v.effectiveWidth = r.applied;
            v.setWidth = r.set;
            v.guarding = r.guarding;
        });
        tick();
        const auto& meter = ui.meter.getState();
        // This has to stop the test, since calling back() on an empty trace is undefined.
        ASSERT_FALSE (meter.guard.empty());
        EXPECT_FLOAT_EQ (meter.guard.back(), r.hold);
        // Protection stays on for all rows, so the trace is shown even where the hold is zero; a
        // zero hold must not hide it.
        EXPECT_TRUE (meter.guardShown);
    }
}

TEST_F (TickFixture, RednessPassesOneHalfAtTheThirdAlertTick)
{
    publish ([] (auto& v) {
        v.signalPresent = true;
        v.correlation = -0.4f;
    });
    // Each alert tick closes a quarter of the distance to 1: 0.25, 0.4375, 0.578, 0.684. The
    // fourth tick gives the fade check below its margin: a fading step of the same size leaves
    // 0.513, while from 0.578 it would leave 0.434, already under one half.
    for (int k = 1; k <= 4; ++k)
    {
        SCOPED_TRACE (k);
        tick();
        EXPECT_EQ (ibdisp::eyesRed (ui.eyes.getState().redLevel), k >= 3);
    }
    // The alert ends at once; the redness fades.
    publish ([] (auto& v) { v.correlation = 0.2f; });
    tick();
    EXPECT_FALSE (ui.eyes.getState().alert);
    EXPECT_GT (ui.eyes.getState().redLevel, 0.5f);
}

TEST_F (TickFixture, ClockAndBlinkCounter)
{
    publish ([] (auto& v) {
        v.signalPresent = true;
        v.correlation = -0.4f;
    });
    int shown = 0;
    for (int k = 1; k <= 31; ++k)
    {
        tick();
        EXPECT_EQ (ui.eyes.getState().tick, k % 30);
        // Ticks 1 to 30 visit each counter value once, from 1 to 29 and then 0, so the sum is the
        // number of ticks per cycle in which the banner is lit. Tick 31 is left out because it
        // would count the value 1 twice.
        if (k <= 30 && ibdisp::bannerShown (ui.eyes.getState().alert, ui.eyes.getState().tick))
            ++shown;
    }
    EXPECT_EQ (shown, 18);
    // The clock runs on past the counter's wrap: 31 ticks make 31/30 of a second. The tolerance
    // allows for rounding in the repeated float additions.
    EXPECT_NEAR (ui.eyes.getState().clock, 31.0f / 30.0f, 1e-5);
}

TEST_F (TickFixture, HistoryKeepsTheLast400Readings)
{
    for (int k = 1; k <= 401; ++k)
    {
        // Each reading is different, so the two ends of the history show which ones were kept:
        // after 401 ticks it runs from 0.002 to 0.401.
        publish ([k] (auto& v) { v.correlation = (float) k / 1000.0f; });
        tick();
        ASSERT_EQ (ui.meter.getState().history.size(), (size_t) std::min (k, 400));
    }
    EXPECT_FLOAT_EQ (ui.meter.getState().history.front(), 0.002f); // the 401st reading dropped the first
    EXPECT_FLOAT_EQ (ui.meter.getState().history.back(), 0.401f);
    EXPECT_FLOAT_EQ (ui.meter.getState().value, 0.401f);
}

TEST_F (TickFixture, ScopeCopyTakesTheNewestPointsOldestFirst)
{
    struct Row
    {
        std::uint32_t written;
        std::uint32_t expected;
    };
    const Row rows[] = {
        { 0u, 0u },
        { 300u, 300u },
        { 1024u, 1024u },
        { 5000u, 1024u },
        { 0xfffffff0u, 1024u }, // about to wrap
        { 5u, 5u },             // just wrapped: only what the counter shows
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.written);
        writeScope (r.written);
        tick();
        ASSERT_EQ (ui.gonio.getState().points.size(), (size_t) r.expected);
        for (std::uint32_t k = 0; k < r.expected; ++k)
        {
            // The newest points end just before the counter. For written = 5000 and 1024 points,
            // the first is number 3976 in slot 1928 and the last is number 4999 in slot 903. Slot
            // numbers this small are exact in a float, so they can be compared for equality.
            const auto slot = (float) ((r.written - r.expected + k) % 2048u);
            ASSERT_EQ (ui.gonio.getState().points[k].mid, slot) << "point " << k;
            ASSERT_EQ (ui.gonio.getState().points[k].side, -slot);
        }
    }
}

TEST_F (TickFixture, HostProgramChangeShowsAtTheNextTick)
{
    tick();
    EXPECT_EQ (ui.programBox.getSelectedId(), 1);

    proc.setCurrentProgram (5);
    qztest::setPlain (proc, ib::ids::width, 0.5f); // a later tweak that a program call back would undo
    // Box ids are the program index plus one, because a ComboBox uses id 0 for no selection. The
    // box still shows program 0 here: the host's change reaches it with the tick, not before.
    EXPECT_EQ (ui.programBox.getSelectedId(), 1);
    tick();
    EXPECT_EQ (ui.programBox.getSelectedId(), 6);
    EXPECT_EQ (panel.shownProgram(), 5);
    EXPECT_EQ (boxChanges, 0);
    EXPECT_FLOAT_EQ (param (ib::ids::width), 0.5f);

    // Chosen in the box: applied once, not selected again by the tick.
    ui.programBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (boxChanges, 1);
    EXPECT_EQ (proc.getCurrentProgram(), 2);
    tick (3);
    EXPECT_EQ (boxChanges, 1);
    EXPECT_EQ (ui.programBox.getSelectedId(), 3);
}

TEST_F (TickFixture, ProgramOutsideTheTableShowsNoSelection)
{
    tick();
    restoreProgramIndex (proc, 42); // a restored state can carry one
    tick();
    EXPECT_EQ (ui.programBox.getSelectedId(), 0);
    EXPECT_EQ (panel.shownProgram(), 42);
    // A second tick with nothing selected must settle: the index 42 may neither be replaced in the
    // processor nor make the box report a change.
    tick();
    EXPECT_EQ (boxChanges, 0);
    EXPECT_EQ (proc.getCurrentProgram(), 42);
}

TEST (DisplayRefreshRepaint, RepaintsOnlyTheRegionsThatChange)
{
    // From a steady window (a constant reading for a whole history), one
    // change published, one tick: the regions asked to repaint, as a set.
    // The eyes animate on every tick; nothing else repaints unless what it
    // shows has changed. Within the meter, the bar repaints when the lit
    // segment moves and the history when a reading or a hold comes, the
    // scale between them never.
    enum MeterParts
    {
        none = 0,
        bar = 1,
        history = 2
    };
    struct Row
    {
        const char* name;
        std::function<void (ImbraProcessor&)> change;
        // The expected areas are worked out from the row's own panel, since they depend on the
        // layout of a window that does not exist yet when the table is built.
        std::function<std::vector<juce::Rectangle<int>> (IBContent&)> expected;
        bool programBoxToo = false;
        int meterParts = none;
    };
    const auto corrTop = [] (IBContent& p) { return juce::Rectangle<int> (p.sections().corrBox.getX(), p.sections().corrBox.getY(), p.sections().corrBox.getWidth(), 44); };
    const auto publish = [] (ImbraProcessor& proc, auto edit) {
        auto values = proc.getFeed().read();
        edit (values);
        proc.getFeed().publish (values);
    };
    const Row rows[] = {
        { "steady", [] (ImbraProcessor&) {}, [] (IBContent& p) { return std::vector<juce::Rectangle<int>> { qztest::partsOf (p).eyes.getBounds() }; } },
        { "new reading", [&] (ImbraProcessor& proc) { publish (proc, [] (auto& v) { v.correlation = 0.5f; }); },
          [&] (IBContent& p) { return std::vector<juce::Rectangle<int>> { qztest::partsOf (p).eyes.getBounds(), corrTop (p) }; }, false, bar | history },
        { "the same segment", [&] (ImbraProcessor& proc) { publish (proc, [] (auto& v) { v.correlation = 0.99f; }); },
          [&] (IBContent& p) { return std::vector<juce::Rectangle<int>> { qztest::partsOf (p).eyes.getBounds(), corrTop (p) }; }, false, history },
        { "new scope points", [] (ImbraProcessor& proc) { for (int k = 0; k < 300; ++k) proc.getFeed().pushScopePoint ({ 0.3f, 0.1f * (float) (k % 7) }); },
          [] (IBContent& p) { return std::vector<juce::Rectangle<int>> { qztest::partsOf (p).gonio.getBounds(), qztest::partsOf (p).eyes.getBounds() }; } },
        { "alert", [&] (ImbraProcessor& proc) { publish (proc, [] (auto& v) { v.correlation = -0.5f; v.signalPresent = true; v.negativeLatch = true; }); },
          [&] (IBContent& p) { return std::vector<juce::Rectangle<int>> { qztest::partsOf (p).eyes.getBounds(), { 0, 0, 880, 60 }, qztest::partsOf (p).eyes.getBounds().expanded (14), corrTop (p), p.sections().alarmBox }; },
          false, bar | history },
        // Program 4 sets another width, protection and crossover: their read-outs change too,
        // and with protection on the meter shows the guard's band.
        { "host program change", [] (ImbraProcessor& proc) { proc.setCurrentProgram (4); },
          [] (IBContent& p) { return std::vector<juce::Rectangle<int>> { qztest::partsOf (p).eyes.getBounds(), { p.sections().widthBox.getX(), qztest::partsOf (p).widthKnob.getBottom() + 2, p.sections().widthBox.getWidth(), 20 }, p.sections().protectBox, p.sections().bassBox }; }, true, history },
        // What is heard: only the selector repaints.
        { "listen mode", [] (ImbraProcessor& proc) { proc.setListenMode (ib::ListenMode::side); },
          [] (IBContent& p) { return std::vector<juce::Rectangle<int>> { qztest::partsOf (p).eyes.getBounds(), qztest::partsOf (p).listenSelector.getBounds() }; } },
    };

    // Rectangles have no order of their own, so their text serves as one. Sorting puts equal areas
    // side by side, as std::unique needs, and the result compares as a set: the order of repaints
    // and repeated requests for one area do not count.
    const auto sorted = [] (std::vector<juce::Rectangle<int>> v) {
        std::sort (v.begin(), v.end(), [] (auto a, auto b) { return a.toString() < b.toString(); });
        v.erase (std::unique (v.begin(), v.end()), v.end());
        return v;
    };

    // Each row gets a fresh processor and window, so a change from one row cannot carry over into
    // the next.
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        ImbraProcessor proc;
        ImbraEditor editor (proc);
        IBContent& panel = editor.content;
        const qztest::PanelParts ui (panel);
        panel.stopTimer();
        std::vector<juce::Rectangle<int>> areas;
        // The panel takes ownership of the log, which is told of each area to repaint, those of
        // child components included, in the panel's coordinates.
        panel.setCachedComponentImage (new qztest::RepaintLog (panel, areas));
        // Enough ticks to fill the whole history with one reading and let the first updates of a
        // new window pass. Without them the history would still be growing and even the steady row
        // would repaint it.
        for (int k = 0; k < ibdisp::historyLength + 2; ++k)
            panel.timerCallback();

        r.change (proc);
        // Whatever the change itself repaints at once is dropped here, so the log holds what the
        // tick asks for.
        areas.clear();
        panel.timerCallback();

        std::vector<juce::Rectangle<int>> own, inProgramBox;
        juce::RectangleList<int> inMeter;
        const auto meter = ui.meter.getBounds();
        for (const auto& a : areas)
        {
            // Meter areas are moved to the meter's own coordinates to match its layout. An empty
            // area goes to neither the meter nor the program box but to the exact comparison,
            // where it shows up as unexpected.
            if (meter.contains (a) && ! a.isEmpty())
                inMeter.add (a - meter.getPosition());
            else
                (ui.programBox.getBounds().contains (a) && ! a.isEmpty() ? inProgramBox : own).push_back (a);
        }
        EXPECT_EQ (sorted (own), sorted (r.expected (panel)));
        EXPECT_EQ (! inProgramBox.empty(), r.programBoxToo);

        // The meter's rows, local: the bar's, the middle of the scale's, the graph's.
        const auto m = ibdisp::meterLayout ((float) meter.getWidth(), (float) meter.getHeight());
        const auto band = [&] (float top, float bottom) {
            return juce::Rectangle<float>::leftTopRightBottom (0.0f, top, m.w, bottom).getSmallestIntegerContainer();
        };
        // A single row halfway between bar and graph is tested, because the bands beside it are
        // rounded outwards to whole pixels and may reach slightly into the scale.
        const int scaleRow = (int) ((m.barH + m.gy) / 2.0f);
        EXPECT_EQ (inMeter.containsRectangle (band (0.0f, m.barH)), (r.meterParts & bar) != 0);
        EXPECT_EQ (inMeter.containsRectangle (band (m.gy, m.gy + m.gh)), (r.meterParts & history) != 0);
        EXPECT_FALSE (inMeter.intersectsRectangle ({ 0, scaleRow, meter.getWidth(), 1 }));
        // The checks above ask whether a band is covered completely, so a band repainted in part
        // would pass there as not repainted. Here a part that should stay still must not be
        // touched at all.
        if ((r.meterParts & bar) == 0)
        {
            EXPECT_FALSE (inMeter.intersectsRectangle (band (0.0f, m.barH)));
        }
        if ((r.meterParts & history) == 0)
        {
            EXPECT_FALSE (inMeter.intersectsRectangle (band (m.gy, m.gy + m.gh)));
        }
        // The log writes into areas, which is destroyed before the editor because it was declared
        // later, so the log has to go first.
        panel.setCachedComponentImage (nullptr);
    }
}

namespace
{
using namespace ibdisp;
const float nanF = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST (DisplayRefreshMath, DisplayFlags)
{
    struct Row
    {
        float c;
        bool signal, latch, protect, limitingActive;
        bool alert, latched, limiting;
    };
    // An alert needs both a signal and a reading strictly below zero, and NaN fails that
    // comparison. The latch passes through whatever the reading is, and limiting needs protection
    // as well as the report.
    const Row rows[] = {
        { 0.0f, true, false, false, false, false, false, false }, // exactly 0: no alert
        { -0.01f, true, true, false, false, true, true, false },
        { -0.5f, false, true, false, false, false, true, false }, // no signal, no alert
        { nanF, true, false, false, false, false, false, false },
        { 0.5f, true, false, false, true, false, false, false }, // protection off hides limiting
        { 0.5f, true, false, true, true, false, false, true },
        { 0.5f, true, false, true, false, false, false, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.c);
        const auto f = displayFlags (r.c, r.signal, r.latch, r.protect, r.limitingActive);
        EXPECT_EQ (f.alert, r.alert);
        EXPECT_EQ (f.negLatched, r.latched);
        EXPECT_EQ (f.limiting, r.limiting);
    }
}

TEST (DisplayRefreshMath, EyesSmoothingAndClock)
{
    // Redness passes one half at the third tick of an alert.
    float red = 0.0f;
    // Each value is the last one plus a quarter of what is missing to 1, for example 0.25 + 0.25 *
    // 0.75 = 0.4375. Only the third is past one half.
    const float expected[] = { 0.25f, 0.4375f, 0.578125f };
    for (int k = 0; k < 3; ++k)
    {
        red = smoothTowards (red, 1.0f, eyesRedCoeff);
        EXPECT_FLOAT_EQ (red, expected[k]);
        EXPECT_EQ (eyesRed (red), k == 2);
    }

    float width = 1.0f;
    width = smoothTowards (width, 3.0f, eyesWidthCoeff);
    EXPECT_FLOAT_EQ (width, 1.44f);

    // Bypass ignores the applied width and aims at 1, the unchanged width; otherwise the applied
    // width is the target as it stands.
    EXPECT_EQ (eyesWidthTarget (true, 2.5f), 1.0f);
    EXPECT_EQ (eyesWidthTarget (false, 2.5f), 2.5f);
    EXPECT_EQ (tickSeconds, 0.033333335f);

    int tick = 0;
    for (int k = 1; k <= 31; ++k)
    {
        tick = nextTick (tick);
        EXPECT_EQ (tick, k % 30);
    }
}
