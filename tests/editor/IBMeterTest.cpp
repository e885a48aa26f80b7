#include <gtest/gtest.h>

#include "editor/MeterMath.h"
#include "editor/IBMeter.h"
#include "editor/Palette.h"
#include "editor/EditorRender.h"

#include <cmath>
#include <functional>

namespace
{
// The line's own pixel: the brightest one a few rows around its point.
juce::Colour brightestNear (const juce::Image& image, juce::Point<float> p)
{
    juce::Colour best;
    int bestSum = -1;
    for (int dy = -3; dy <= 3; ++dy)
    {
        const auto c = image.getPixelAt ((int) p.x, (int) std::floor (p.y) + dy);
        const int sum = c.getRed() + c.getGreen() + c.getBlue();
        if (sum > bestSum)
        {
            bestSum = sum;
            best = c;
        }
    }
    return best;
}

// Which of the three correlation inks a pixel is closest to.
juce::uint32 nearestInk (juce::Colour c)
{
    juce::uint32 best = 0;
    int bestDistance = 1 << 30;
    for (const auto ink : { ibcol::red, ibcol::yellow, ibcol::ice })
        if (const int d = qztest::channelDistance (c, ink); d < bestDistance)
        {
            bestDistance = d;
            best = ink.getARGB();
        }
    return bestDistance < 80 ? best : 0;
}

// The meter as the panel places it.
struct MeterFixture : ::testing::Test
{
    IBMeter meter;
    MeterState state;
    const ibdisp::MeterLayout layout = ibdisp::meterLayout (402.0f, 158.0f);

    void SetUp() override { meter.setSize (402, 158); }

    // The meter is kept from shot to shot, so a picture it kept from an
    // earlier state would show here.
    juce::Image shot (float scale = 1.0f)
    {
        meter.setState (state);
        return qztest::render (meter, scale);
    }

    juce::Colour segmentCentre (const juce::Image& image, int i) const
    {
        const auto r = layout.segment (i);
        return image.getPixelAt ((int) r.getCentreX(), (int) r.getCentreY());
    }

    // A pixel in the gap just left of segment i: only a glow can colour it.
    juce::Colour gapLeftOf (const juce::Image& image, int i) const
    {
        const auto r = layout.segment (i);
        return image.getPixelAt ((int) std::floor (r.getX() - 1.5f), (int) r.getCentreY());
    }

    int lineInk (const juce::Image& image) const
    {
        const auto graph = layout.graph().toNearestInt();
        int n = 0;
        for (const auto c : { ibcol::red, ibcol::yellow, ibcol::ice })
            // Opaque only: the red zone's square corners show faint pure red
            // outside the graph's rounded ones.
            n += qztest::countWhere (image, graph, [c] (juce::Colour p) { return p.getAlpha() > 128 && qztest::channelDistance (p, c) <= 30; });
        return n;
    }
};
} // namespace

TEST_F (MeterFixture, LitSegmentsAndGlowPerValue)
{
    struct Row
    {
        float value;
        int glowing;
        int firstLit, lastLit;
    };
    const Row rows[] = {
        { 1.0f, 39, 20, 39 },
        { -1.0f, 0, 0, 19 },
        { 0.0f, 20, 20, 20 },
        { 0.3f, 25, 20, 25 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.value);
        state.value = r.value;
        const auto image = shot();
        for (int i = 0; i < ibdisp::meterSegments; ++i)
        {
            SCOPED_TRACE (i);
            const bool lit = i >= r.firstLit && i <= r.lastLit;
            const auto want = ! lit ? ibcol::seg : (i <= 19 ? ibcol::red : (i <= 25 ? ibcol::yellow : ibcol::ice));
            EXPECT_LE (qztest::channelDistance (segmentCentre (image, i), want), 1);

            if (i == 0)
                continue; // no gap left of the first segment
            const auto gap = gapLeftOf (image, i);
            if (i == r.glowing)
            {
                // The meter is opaque: the glow lies over the box's colour.
                EXPECT_LE (qztest::channelDistance (gap, ibcol::panel.interpolatedWith (want, 0x59 / 255.0f)), 3);
            }
            else if (i != r.glowing + 1) // the glow also spills into the gap on its right
            {
                EXPECT_EQ (gap, ibcol::panel);
            }
        }
    }
    // Segment 0 glows too: its glow shows below the bar.
    state.value = -1.0f;
    const auto image = shot();
    const auto below = image.getPixelAt ((int) layout.segment (0).getCentreX(), (int) layout.barH);
    const float glow = (float) (below.getRed() - ibcol::panel.getRed()) / (float) (ibcol::red.getRed() - ibcol::panel.getRed());
    EXPECT_GT (glow, 20.0f / 255.0f);
    EXPECT_LE (qztest::channelDistance (below, ibcol::panel.interpolatedWith (ibcol::red, glow)), 2);
}

TEST_F (MeterFixture, HistoryLineColoursByReading)
{
    struct Run
    {
        float reading;
        juce::Colour ink;
    };
    const Run runs[] = {
        { -0.5f, ibcol::red },
        { 0.1f, ibcol::yellow },
        { 0.0f, ibcol::yellow },
        { 0.3f, ibcol::ice },
        { 0.8f, ibcol::ice },
    };
    for (const auto& r : runs)
        for (int k = 0; k < 80; ++k)
            state.history.push_back (r.reading);

    const auto image = shot();
    for (int run = 0; run < 5; ++run)
    {
        SCOPED_TRACE (runs[run].reading);
        const auto p = layout.historyPoint (run * 80 + 40, runs[run].reading);
        EXPECT_EQ (nearestInk (brightestNear (image, p)), runs[run].ink.getARGB());
    }
    EXPECT_TRUE (qztest::savePng (image, "meter_history"));
}

TEST_F (MeterFixture, ShortHistoriesDrawOnlyTheGraph)
{
    struct Row
    {
        int readings;
        bool line;
    };
    for (const Row r : { Row { 0, false }, Row { 1, false }, Row { 2, true }, Row { 150, true } })
    {
        SCOPED_TRACE (r.readings);
        state.history.assign ((size_t) r.readings, 0.5f);
        const auto image = shot();
        EXPECT_EQ (lineInk (image) > 0, r.line);

        // Frame, red lower half and zero line are there in every case.
        const int midRow = (int) layout.midY;
        const auto dark = image.getPixelAt (200, (int) layout.gy + 20);
        const auto lower = image.getPixelAt (200, (int) (layout.gy + layout.gh) - 10);
        const auto zero = image.getPixelAt (380, midRow);
        EXPECT_LE (qztest::channelDistance (dark, juce::Colour (0xff0b0c0fu)), 1);
        EXPECT_EQ (lower.getRed(), juce::Colour (0xff0b0c0fu).interpolatedWith (ibcol::red, 26.0f / 255.0f).getRed());
        EXPECT_LE (qztest::channelDistance (zero, juce::Colour (0xff2a2d34u)), 1);

        if (r.readings > 1)
        {
            // Fewer than 400 readings fill the graph from the left only.
            const float end = layout.historyPoint (r.readings - 1, 0.5f).x;
            const auto past = juce::Rectangle<int> ((int) end + 3, (int) layout.gy, 400 - (int) end - 3, (int) layout.gh);
            EXPECT_EQ (qztest::countNear (image, past, ibcol::ice, 30), 0);
        }
    }
}

TEST_F (MeterFixture, LineDrawnInRunsIsTheWholeLine)
{
    // The line goes down a few steps at a time inside clips around those
    // steps; at every scale it must come out as the plain steps drawn one by
    // one, including readings far outside the graph and steep swings.
    struct Row
    {
        const char* name;
        float scale;
        std::function<float (int)> reading;
        int count;
    };
    const Row rows[] = {
        { "zigzag", 1.0f, [] (int i) { return (i % 2) == 0 ? -1.0f : 1.0f; }, 400 },
        { "zigzag", 2.0f, [] (int i) { return (i % 2) == 0 ? -1.0f : 1.0f; }, 400 },
        { "ramp past the graph", 1.37f, [] (int i) { return -3.0f + 6.0f * (float) i / 399.0f; }, 400 },
        { "wave", 0.6f, [] (int i) { return 0.9f * std::sin ((float) i * 0.3f); }, 400 },
        { "partial", 2.0f, [] (int i) { return 0.5f - (float) i / 100.0f; }, 37 },
        { "two readings", 1.0f, [] (int i) { return (float) i - 0.5f; }, 2 },
        // Gentle steps whose soft edge the renderer's table samples a pixel
        // past the step's own bounds.
        { "settling", 1.0f, [] (int i) { return 0.62f + 0.25f * std::sin ((float) i * 0.05f) * (float) (300 - i) / 300.0f; }, 300 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.name) + " at " + juce::String (r.scale));
        state.history.clear();
        const auto empty = shot (r.scale);
        for (int i = 0; i < r.count; ++i)
            state.history.push_back (r.reading (i));
        const auto image = shot (r.scale);

        auto plain = empty.createCopy();
        {
            juce::Graphics g (plain);
            g.addTransform (juce::AffineTransform::scale (r.scale));
            for (int i = 1; i < r.count; ++i)
            {
                g.setColour (ibdisp::bandColour (ibdisp::bandFor (state.history[(size_t) i])));
                g.drawLine ({ layout.historyPoint (i - 1, state.history[(size_t) (i - 1)]),
                              layout.historyPoint (i, state.history[(size_t) i]) },
                            2.0f);
            }
        }
        // At whole scales the meter's picture, kept at device pixels, goes
        // back pixel for pixel; at a fractional one through the resampler,
        // a level or two off.
        const int allowed = r.scale == std::round (r.scale) ? 0 : 2;
        EXPECT_LE (qztest::maxDifference (image, plain, image.getBounds()), allowed);
    }
}

// The guard's trace: a band rising from the graph's bottom by how far the
// guard held the width down, reading by reading; nothing at all while
// protection is off, whatever the trace holds.
TEST_F (MeterFixture, GuardTraceRisesByTheHoldAndOnlyWithProtection)
{
    struct Row
    {
        const char* name;
        std::function<float (int)> hold; // per reading index
        bool shown;
    };
    const Row rows[] = {
        { "held to half the set width", [] (int) { return 0.5f; }, true },
        { "held to mono", [] (int) { return 1.0f; }, true },
        { "a quarter", [] (int) { return 0.25f; }, true },
        { "growing reading by reading", [] (int i) { return (float) i / (float) (ibdisp::historyLength - 1); }, true },
        { "not held", [] (int) { return 0.0f; }, false },
        { "held, with protection off", [] (int) { return 0.5f; }, false },
    };

    for (const float scale : { 1.0f, 2.0f })
    {
        // The same history without any trace: the picture a band adds to.
        state = {};
        for (int i = 0; i < ibdisp::historyLength; ++i)
            state.history.push_back (0.6f + 0.2f * std::sin (0.05f * (float) i));
        const auto plain = shot (scale);
        const auto band = (layout.guardBand() * scale).getSmallestIntegerContainer();

        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.name) + " at " + juce::String (scale));
            state.guard.clear();
            for (int i = 0; i < ibdisp::historyLength; ++i)
                state.guard.push_back (row.hold (i));
            state.guardShown = row.shown;
            const auto image = shot (scale);

            const bool drawn = row.shown && row.hold (ibdisp::historyLength - 1) > 0.0f;
            if (! drawn)
            {
                EXPECT_EQ (qztest::maxDifference (image, plain, image.getBounds()), 0);
                continue;
            }
            // Only the band changes.
            EXPECT_EQ (qztest::maxDifference (image, plain, { 0, 0, image.getWidth(), band.getY() }), 0);

            // Its height in a few columns, against the hold there.
            for (const int i : { 60, 200, 330 })
            {
                const int x = (int) (layout.historyPoint (i, 0.0f).x * scale);
                const int yellow = qztest::countWhere (image, { x, band.getY(), 1, band.getHeight() }, [] (juce::Colour c) {
                    return c.getRed() > 150 && c.getGreen() > 110 && c.getBlue() < 90;
                });
                EXPECT_NEAR (yellow, row.hold (i) * ibdisp::guardBandHeight * scale, 1.5) << "reading " << i;
            }
        }
    }
    state.guardShown = true;
    qztest::savePng (shot (2.0f), "meter_guard_trace_200");
}

// The newest holds pair with the newest readings, whatever the lengths.
TEST_F (MeterFixture, GuardTraceAlignsWithTheNewestReadings)
{
    for (int i = 0; i < 100; ++i)
        state.history.push_back (0.5f);
    state.guard.assign (40, 1.0f);
    state.guardShown = true;
    const auto image = shot();
    const auto band = layout.guardBand().getSmallestIntegerContainer();
    auto yellowAt = [&] (int i) {
        const int x = (int) layout.historyPoint (i, 0.0f).x;
        return qztest::countWhere (image, { x, band.getY(), 1, band.getHeight() },
                                   [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 110 && c.getBlue() < 90; });
    };
    EXPECT_EQ (yellowAt (30), 0);
    EXPECT_GE (yellowAt (80), (int) ibdisp::guardBandHeight - 1);
    EXPECT_EQ (yellowAt (200), 0);
}

TEST_F (MeterFixture, RepaintsEveryPixelThatChanges)
{
    // From a full history, one new state: every pixel that differs between
    // the two pictures lies in a region the meter asked to repaint, at both
    // scales, whichever part changed.
    struct Row
    {
        const char* name;
        std::function<void (MeterState&)> change;
    };
    const Row rows[] = {
        { "a reading in the same segment", [] (MeterState& s) { s.value = 0.61f; ibdisp::pushHistory (s.history, 0.61f); } },
        { "the lit segment moves", [] (MeterState& s) { s.value = -0.7f; ibdisp::pushHistory (s.history, -0.7f); } },
        { "only the value", [] (MeterState& s) { s.value = -0.2f; } },
        { "the guard's trace appears", [] (MeterState& s) { s.guardShown = true; } },
        { "a reading far out of range", [] (MeterState& s) { s.value = 3.0f; ibdisp::pushHistory (s.history, 3.0f); } },
        { "a reading that is not a number", [] (MeterState& s) { ibdisp::pushHistory (s.history, std::nanf ("")); } },
    };
    for (const float scale : { 1.0f, 2.0f })
        for (const auto& r : rows)
        {
            SCOPED_TRACE (juce::String (r.name) + " at " + juce::String (scale));
            state = {};
            state.value = 0.6f;
            for (int k = 0; k < ibdisp::historyLength; ++k)
            {
                ibdisp::pushHistory (state.history, 0.6f + 0.3f * std::sin ((float) k * 0.07f));
                ibdisp::pushHistory (state.guard, 0.4f + 0.4f * std::sin ((float) k * 0.05f));
            }
            const auto before = shot (scale);

            meter.setVisible (true); // repaints stop at an invisible component
            std::vector<juce::Rectangle<int>> areas;
            meter.setCachedComponentImage (new qztest::RepaintLog (meter, areas));
            areas.clear(); // setting the log asks for a repaint of everything
            r.change (state);
            meter.setState (state);
            meter.setCachedComponentImage (nullptr);
            const auto after = shot (scale);
            meter.setVisible (false);

            juce::RectangleList<int> repainted;
            for (const auto& a : areas)
                repainted.add ((a.toFloat() * scale).getSmallestIntegerContainer());
            int stale = 0;
            for (int y = 0; y < after.getHeight(); ++y)
                for (int x = 0; x < after.getWidth(); ++x)
                    if (after.getPixelAt (x, y) != before.getPixelAt (x, y) && ! repainted.containsPoint ({ x, y }))
                        ++stale;
            EXPECT_EQ (stale, 0);
            EXPECT_FALSE (areas.empty());
        }
}

TEST_F (MeterFixture, KeptPictureMatchesAFreshOne)
{
    // The meter redraws only the part of its picture that a new state
    // changes. Through a run of states, each picture must be the one a new
    // meter paints for that state, at every scale: the bar moving alone, the
    // history alone, both, and readings whose line reaches up into the bar.
    struct Step
    {
        const char* name;
        std::function<void (MeterState&)> change;
    };
    const auto reading = [] (float v) { return [v] (MeterState& s) { s.value = v; ibdisp::pushHistory (s.history, v); }; };
    const Step steps[] = {
        { "a reading in the same segment", reading (0.61f) },
        { "another", reading (0.64f) },
        { "only the value, another segment", [] (MeterState& s) { s.value = -0.5f; } },
        { "the segment moves with a reading", reading (0.1f) },
        { "the guard's trace appears", [] (MeterState& s) { s.guardShown = true; ibdisp::pushHistory (s.guard, 0.7f); } },
        { "a hold", [] (MeterState& s) { ibdisp::pushHistory (s.guard, 0.2f); ibdisp::pushHistory (s.history, 0.3f); } },
        { "a reading far out of range", reading (3.0f) },
        { "back in range, the line still up there", reading (0.5f) },
        { "a reading that is not a number", [] (MeterState& s) { ibdisp::pushHistory (s.history, std::nanf ("")); } },
        { "the guard's trace goes", [] (MeterState& s) { s.guardShown = false; ibdisp::pushHistory (s.history, -0.8f); } },
    };
    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        state = {};
        state.value = 0.6f;
        for (int k = 0; k < ibdisp::historyLength; ++k)
        {
            ibdisp::pushHistory (state.history, 0.6f + 0.3f * std::sin ((float) k * 0.07f));
            ibdisp::pushHistory (state.guard, 0.4f + 0.4f * std::sin ((float) k * 0.05f));
        }
        shot (scale);
        for (const auto& step : steps)
        {
            SCOPED_TRACE (juce::String (step.name) + " at " + juce::String (scale));
            step.change (state);
            const auto kept = shot (scale);
            IBMeter fresh;
            fresh.setSize (meter.getWidth(), meter.getHeight());
            fresh.setState (state);
            juce::Point<int> where;
            EXPECT_EQ (qztest::maxDifference (kept, qztest::render (fresh, scale), kept.getBounds(), &where), 0)
                << "at " << where.toString();
        }
    }
}
