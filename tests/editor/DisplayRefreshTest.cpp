#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "editor/DisplayMath.h"
#include "editor/IBLookAndFeel.h"
#include "editor/Palette.h"
#include "support/StoredProgram.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{
struct TickFixture : ::testing::Test
{
    ImbraProcessor proc;
    std::unique_ptr<ImbraEditor> editor { std::make_unique<ImbraEditor> (proc) };
    IBContent& panel { editor->content };
    int boxChanges = 0;

    void SetUp() override
    {
        panel.stopTimer(); // ticks come from the test only
        auto original = panel.programBox.onChange;
        panel.programBox.onChange = [this, original]
        {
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

    void setParam (const char* id, float plain)
    {
        auto* p = proc.apvts.getParameter (id);
        ASSERT_NE (p, nullptr);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    float param (const char* id) { return proc.apvts.getRawParameterValue (id)->load(); }

    int arcOf (juce::Slider& knob) { return (int) knob.getProperties()[IBLookAndFeel::arcProperty]; }

    // Changes what the feed shows, the way the end of a block publishes.
    template <typename Edit>
    void publish (Edit edit)
    {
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
        feed.restartScopeCount (written - size);
        for (std::uint32_t k = 0; k < size; ++k)
        {
            const auto slot = (float) ((written - size + k) % size);
            feed.pushScopePoint ({ slot, -slot });
        }
    }
};
} // namespace

TEST_F (TickFixture, DisplayFlagsFromThePublishedValues)
{
    struct Row { float corr; bool signal, latch; bool alert; };
    const Row rows[] = {
        { 0.0f, true, false, false },    // exactly zero: no alert
        { -0.01f, true, true, true },
        { -0.5f, false, true, false },   // no signal, no alert; the latch still shows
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
        EXPECT_EQ (panel.alert, r.alert);
        EXPECT_EQ (panel.gonio.alert, r.alert);
        EXPECT_EQ (panel.eyes.alert, r.alert);
        EXPECT_EQ (panel.negLatched, r.latch);
        EXPECT_EQ (proc.getFeed().read().negativeLatch, r.latch); // the tick never clears it
        if (! std::isnan (r.corr))
        {
            EXPECT_EQ (panel.corrValue, r.corr);
            EXPECT_EQ (panel.meter.value, r.corr);
        }
    }
}

TEST_F (TickFixture, LimitingOnlyWithProtectionOnAndTheKnobArcs)
{
    struct Row { bool protect, reported, mono; bool limiting; juce::Colour widthArc, bassArc; };
    const Row rows[] = {
        { false, true, true, false, ibcol::ice, ibcol::ice }, // protection off hides limiting
        { true, true, true, true, ibcol::yellow, ibcol::ice },
        { true, false, false, false, ibcol::ice, juce::Colour (0xff555a63u) }, // bass arc grey
        { false, false, false, false, ibcol::ice, juce::Colour (0xff555a63u) },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << r.protect << r.reported << r.mono);
        setParam (ib::ids::protect, r.protect ? 1.0f : 0.0f);
        setParam (ib::ids::bassMono, r.mono ? 1.0f : 0.0f);
        publish ([&] (auto& v) { v.limitingActive = r.reported; });
        tick();
        EXPECT_EQ (panel.limiting, r.limiting);
        EXPECT_EQ (arcOf (panel.widthKnob), (int) r.widthArc.getARGB());
        EXPECT_EQ (arcOf (panel.bassHzKnob), (int) r.bassArc.getARGB());
        EXPECT_EQ (arcOf (panel.outputKnob), (int) ibcol::ice.getARGB());
    }
}

TEST_F (TickFixture, EyesFollowTheAppliedWidthUnlessBypassed)
{
    publish ([] (auto& v) { v.effectiveWidth = 3.0f; });
    setParam (ib::ids::bypass, 1.0f);
    tick (5);
    EXPECT_FLOAT_EQ (panel.eyes.widthLevel, 1.0f); // bypass targets the unchanged width

    setParam (ib::ids::bypass, 0.0f);
    tick();
    EXPECT_FLOAT_EQ (panel.eyes.widthLevel, 1.44f);
    tick (60);
    EXPECT_NEAR (panel.eyes.widthLevel, 3.0f, 1e-4);

    setParam (ib::ids::bypass, 1.0f);
    tick();
    EXPECT_NEAR (panel.eyes.widthLevel, 3.0f - 2.0f * 0.22f, 1e-4);
}

TEST_F (TickFixture, RednessPassesOneHalfAtTheThirdAlertTick)
{
    publish ([] (auto& v) {
        v.signalPresent = true;
        v.correlation = -0.4f;
    });
    for (int k = 1; k <= 4; ++k)
    {
        SCOPED_TRACE (k);
        tick();
        EXPECT_EQ (ibdisp::eyesRed (panel.eyes.redLevel), k >= 3);
    }
    // The alert ends at once; the redness fades.
    publish ([] (auto& v) { v.correlation = 0.2f; });
    tick();
    EXPECT_FALSE (panel.eyes.alert);
    EXPECT_GT (panel.eyes.redLevel, 0.5f);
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
        EXPECT_EQ (panel.eyes.tick, k % 30);
        if (k <= 30 && ibdisp::bannerShown (panel.eyes.alert, panel.eyes.tick))
            ++shown;
    }
    EXPECT_EQ (shown, 18);
    EXPECT_NEAR (panel.eyes.clock, 31.0f / 30.0f, 1e-5);
}

TEST_F (TickFixture, HistoryKeepsTheLast400Readings)
{
    for (int k = 1; k <= 401; ++k)
    {
        publish ([k] (auto& v) { v.correlation = (float) k / 1000.0f; });
        tick();
        ASSERT_EQ (panel.meter.history.size(), (size_t) std::min (k, 400));
    }
    EXPECT_FLOAT_EQ (panel.meter.history.front(), 0.002f); // the 401st reading dropped the first
    EXPECT_FLOAT_EQ (panel.meter.history.back(), 0.401f);
    EXPECT_FLOAT_EQ (panel.meter.value, 0.401f);
}

TEST_F (TickFixture, ScopeCopyTakesTheNewestPointsOldestFirst)
{
    struct Row { std::uint32_t written; std::uint32_t expected; };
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
        ASSERT_EQ (panel.gonio.points.size(), (size_t) r.expected);
        for (std::uint32_t k = 0; k < r.expected; ++k)
        {
            const auto slot = (float) ((r.written - r.expected + k) % 2048u);
            ASSERT_EQ (panel.gonio.points[k].mid, slot) << "point " << k;
            ASSERT_EQ (panel.gonio.points[k].side, -slot);
        }
    }
}

TEST_F (TickFixture, HostProgramChangeShowsAtTheNextTick)
{
    tick();
    EXPECT_EQ (panel.programBox.getSelectedId(), 1);

    proc.setCurrentProgram (5);
    setParam (ib::ids::width, 0.5f); // a later tweak that a program call back would undo
    EXPECT_EQ (panel.programBox.getSelectedId(), 1);
    tick();
    EXPECT_EQ (panel.programBox.getSelectedId(), 6);
    EXPECT_EQ (panel.lastProgram, 5);
    EXPECT_EQ (boxChanges, 0);
    EXPECT_FLOAT_EQ (param (ib::ids::width), 0.5f);

    // Chosen in the box: applied once, not selected again by the tick.
    panel.programBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (boxChanges, 1);
    EXPECT_EQ (proc.getCurrentProgram(), 2);
    tick (3);
    EXPECT_EQ (boxChanges, 1);
    EXPECT_EQ (panel.programBox.getSelectedId(), 3);
}

TEST_F (TickFixture, ProgramOutsideTheTableShowsNoSelection)
{
    tick();
    restoreProgramIndex (proc, 42); // a restored state can carry one
    tick();
    EXPECT_EQ (panel.programBox.getSelectedId(), 0);
    EXPECT_EQ (panel.lastProgram, 42);
    tick();
    EXPECT_EQ (boxChanges, 0);
    EXPECT_EQ (proc.getCurrentProgram(), 42);
}

namespace
{
// Stands in for the panel's cached image to log every region the panel is
// asked to repaint (its own and its children's, in panel coordinates)
// without passing them on.
struct RepaintLog : juce::CachedComponentImage
{
    RepaintLog (juce::Component& c, std::vector<juce::Rectangle<int>>& areas) : owner (c), log (areas) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        log.push_back (owner.getLocalBounds());
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        log.push_back (area);
        return false;
    }
    void releaseResources() override {}

    juce::Component& owner;
    std::vector<juce::Rectangle<int>>& log;
};
} // namespace

TEST_F (TickFixture, RepaintsExactlyTheRegionsThatChange)
{
    std::vector<juce::Rectangle<int>> areas;
    panel.setCachedComponentImage (new RepaintLog (panel, areas));

    struct Row { const char* name; bool programChange; };
    for (const Row r : { Row { "steady", false }, Row { "host program change", true } })
    {
        SCOPED_TRACE (r.name);
        tick(); // settles the program mirror
        if (r.programChange)
            proc.setCurrentProgram (4);
        areas.clear();
        tick();

        // Children first (meter, scope, eyes, two knob arcs), then whatever the
        // program box repaints of itself, then the panel's own regions in order.
        const std::vector<juce::Rectangle<int>> children {
            panel.meter.getBounds(), panel.gonio.getBounds(), panel.eyes.getBounds(),
            panel.widthKnob.getBounds(), panel.bassHzKnob.getBounds(),
        };
        const std::vector<juce::Rectangle<int>> own {
            { 0, 0, 880, 60 }, panel.widthBox, { 234, 316, 426, 44 }, panel.alarmBox,
            panel.protectBox, panel.bassBox, panel.outputBox, { 6, 56, 868, 258 },
        };
        ASSERT_GE (areas.size(), children.size() + own.size());
        EXPECT_EQ (std::vector<juce::Rectangle<int>> (areas.begin(), areas.begin() + 5), children);
        EXPECT_EQ (std::vector<juce::Rectangle<int>> (areas.end() - 8, areas.end()), own);

        const std::vector<juce::Rectangle<int>> middle (areas.begin() + 5, areas.end() - 8);
        EXPECT_EQ (! middle.empty(), r.programChange);
        for (const auto& a : middle)
            EXPECT_TRUE (panel.programBox.getBounds().contains (a)) << a.toString();
    }
    panel.setCachedComponentImage (nullptr);
}
