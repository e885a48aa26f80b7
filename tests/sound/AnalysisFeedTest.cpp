/*
 * Checks what the processor reports about its own output (correlation, applied width, flags and a
 * decimated ring of mid/side points) and that processBlock gives steady, finite results under
 * awkward input. The usual test sets parameters, calls prepareToPlay, sends noise or sines through
 * runBlocks, which replaces the input by the output, and then looks at the feed's readings; ring
 * points are compared with ones worked out from that output. Two tests drive an AnalysisFeed
 * without a processor, and two run a writer thread against a polling reader. prepareToPlay comes
 * before processing, since decimation and smoothing follow the rate it is given.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/Buses.h"
#include "support/RealtimeCheck.h"
#include "support/SetPlain.h"
#include "support/Signals.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using sig::Buffer;

namespace
{
constexpr double fs = 48000.0;

// Width 1, no bass mono, no protection, 0 dB: the output is the input through
// the crossover's allpass, so the measurements see the input's image.
void setNeutral (ImbraProcessor& p)
{
    qztest::setPlain (p, ib::ids::width, 1.0f);
    qztest::setPlain (p, ib::ids::bassMono, 0.0f);
    qztest::setPlain (p, ib::ids::protect, 0.0f);
    qztest::setPlain (p, ib::ids::output, 0.0f);
    qztest::setPlain (p, ib::ids::bypass, 0.0f);
}

// Feeds l/r through processBlock in blocks and keeps the output in l/r.
void runBlocks (ImbraProcessor& p, Buffer& l, Buffer& r, int blockSize, int from = 0, int count = -1)
{
    if (count < 0)
        count = (int) l.size() - from;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = from; start < from + count; start += blockSize)
    {
        const int n = std::min (blockSize, from + count - start);
        // The last block can be shorter: 24000 samples in blocks of 512 end with one of 448. The
        // buffer's length has to be n, as processBlock takes the sample count from it, and the
        // final true lets setSize reuse the memory it has.
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, l.data() + start, n);
        buffer.copyFrom (1, 0, r.data() + start, n);
        p.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, l.begin() + start);
        std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + n, r.begin() + start);
    }
}

constexpr int scopeSize = ib::AnalysisFeed::scopeSize;
constexpr int scopeReadMax = ib::AnalysisFeed::scopeReadMax;

std::vector<ScopePoint> read (const ImbraProcessor& p, int maxPoints = scopeReadMax)
{
    // Makes room for maxPoints, then cuts the vector to the number readScope reports, so size() is
    // the number of points delivered.
    std::vector<ScopePoint> points ((size_t) std::max (0, maxPoints));
    points.resize ((size_t) p.getFeed().readScope (points.data(), maxPoints));
    return points;
}

ib::AnalysisSnapshot published (const ImbraProcessor& p) { return p.getFeed().read(); }
std::uint32_t pointsWritten (const ImbraProcessor& p) { return p.getFeed().scopeCount(); }

// The goniometer point of output sample i.
ScopePoint pointOf (const Buffer& l, const Buffer& r, int i)
{
    // l and r must hold the output, as runBlocks leaves them. l = 0.5 and r = -0.25 give mid 0.125
    // and side 0.375.
    return { (l[(size_t) i] + r[(size_t) i]) * 0.5f, (l[(size_t) i] - r[(size_t) i]) * 0.5f };
}

// Exact, with no tolerance, so a change to how the processor computes its points, even one that
// just rounds differently, has to be made in pointOf as well.
bool samePoint (const ScopePoint& a, const ScopePoint& b) { return a.mid == b.mid && a.side == b.side; }
} // namespace

// ---------------------------------------------------------------- correlation

TEST (Analysis, PublishedCorrelationOfTypicalImages)
{
    // Each row runs one second of audio through a processor of its own, since the latch and the
    // integrated powers of one image would otherwise carry over into the next.
    struct Row
    {
        const char* name;
        std::function<void (int n, Buffer& l, Buffer& r)> make;
        float correlation;
        float tolerance;
        bool present;
        int latch; // 1 set, 0 clear, -1 either (noise may dip below 0 while the window fills)
    };
    const Row rows[] = {
        { "identical", [] (int n, Buffer& l, Buffer& r) { l = r = sig::noise (n, 0.3f, 1); }, 1.0f, 1.0e-5f, true, 0 },
        { "inverted", [] (int n, Buffer& l, Buffer& r) {
             l = sig::noise (n, 0.3f, 2);
             r = sig::scaled (l, -1.0f);
         },
          -1.0f, 1.0e-5f, true, 1 },
        { "independent noise", [] (int n, Buffer& l, Buffer& r) {
             l = sig::noise (n, 0.3f, 3);
             r = sig::noise (n, 0.3f, 4);
         },
          0.0f, 0.1f, true, -1 },
        { "silence", [] (int n, Buffer& l, Buffer& r) { l = r = Buffer ((size_t) n, 0.0f); }, 1.0f, 0.0f, false, 0 },
        { "below -70 dBFS", [] (int n, Buffer& l, Buffer& r) {
             // Inverted noise again, but with an amplitude of 2.0e-4, about -74 dBFS. Taken as a
             // signal it would read -1 and set the latch; below the threshold the reading stays at
             // the neutral 1 and the latch clear.
             l = sig::noise (n, 2.0e-4f, 5);
             r = sig::scaled (l, -1.0f);
         },
          1.0f, 0.0f, false, 0 },
        { "right silent", [] (int n, Buffer& l, Buffer& r) {
             // With one side silent the channels have no product to measure, and the expected
             // reading is the neutral 1, not 0, though a signal is present.
             l = sig::noise (n, 0.3f, 6);
             r = Buffer ((size_t) n, 0.0f);
         },
          1.0f, 0.0f, true, 0 },
        { "left silent", [] (int n, Buffer& l, Buffer& r) {
             r = sig::sine (440.0, fs, n, 0.3f);
             l = Buffer ((size_t) n, 0.0f);
         },
          1.0f, 0.0f, true, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ImbraProcessor p;
        setNeutral (p);
        p.prepareToPlay (fs, 512);
        Buffer l, r;
        row.make ((int) fs, l, r);
        runBlocks (p, l, r, 512);

        const auto m = published (p);
        EXPECT_NEAR (m.correlation, row.correlation, row.tolerance);
        EXPECT_EQ (m.signalPresent, row.present);
        if (row.latch >= 0)
        {
            EXPECT_EQ (m.negativeLatch, row.latch == 1);
        }
        EXPECT_FALSE (m.limitingActive);
        EXPECT_FLOAT_EQ (m.effectiveWidth, 1.0f);
    }
}

TEST (Analysis, NegativeLatchStaysUntilTheEditorClearsIt)
{
    ImbraProcessor p;
    setNeutral (p);
    p.prepareToPlay (fs, 512);

    Buffer l = sig::noise (24000, 0.3f, 7), r = sig::scaled (l, -1.0f);
    runBlocks (p, l, r, 512);
    ASSERT_TRUE (published (p).negativeLatch);

    struct Step
    {
        const char* name;
        std::function<void()> action;
        bool latched;
    };
    // 240000 samples are 5 s at 48 kHz but 2.5 s after the step that prepares 96 kHz. The shorter
    // time does there, because prepareToPlay has already zeroed the power sums.
    auto silence = [&] {
        // Long enough for the 0.3 s integrators to fall below the -70 dB threshold.
        Buffer silenceL ((size_t) (5 * fs), 0.0f), silenceR ((size_t) (5 * fs), 0.0f);
        runBlocks (p, silenceL, silenceR, 512);
        EXPECT_FALSE (published (p).signalPresent);
        EXPECT_FLOAT_EQ (published (p).correlation, 1.0f);
    };
    // The steps act on one processor in this order, so each inherits the state of the one before.
    // The latch set above has to outlive silence and a new sample rate, goes down with resetAlarm,
    // and isn't raised again by silence.
    const Step steps[] = {
        { "silence", silence, true },
        { "prepareToPlay", [&] { p.prepareToPlay (96000.0, 256); }, true },
        { "more silence", silence, true },
        { "reset from the editor", [&] { p.resetAlarm(); }, false },
        { "silence after the reset", silence, false },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        s.action();
        EXPECT_EQ (published (p).negativeLatch, s.latched);
    }
}

TEST (Analysis, PrepareToPlayPublishesNeutralReadingsUntilTheNextBlock)
{
    ImbraProcessor p;
    setNeutral (p);
    qztest::setPlain (p, ib::ids::protect, 1.0f);
    p.prepareToPlay (fs, 512);

    // Opposite channels are pure side signal, and 2 kHz lies well above the crossover, so the
    // guard has to pull the width down.
    Buffer l = sig::sine (2000.0, fs, 4800, 0.5f), r = sig::scaled (l, -1.0f);
    runBlocks (p, l, r, 512);
    const auto before = published (p);
    // These must hold first: if the readings were neutral already, the checks after the second
    // prepareToPlay would pass without it doing anything.
    ASSERT_TRUE (before.limitingActive);
    ASSERT_LT (before.correlation, 0.0f);
    ASSERT_LT (before.effectiveWidth, 0.1f);
    // 4800 samples at one point per 4 have put 1200 points in the ring; both this count and the
    // position within the period must survive the next prepareToPlay.
    const auto written = pointsWritten (p);
    const int phase = p.getFeed().scopePhase();

    p.prepareToPlay (44100.0, 512);
    const auto after = published (p);
    EXPECT_FLOAT_EQ (after.correlation, 1.0f);
    EXPECT_FALSE (after.limitingActive);
    EXPECT_TRUE (after.negativeLatch);
    EXPECT_TRUE (after.signalPresent) << "left as it was";
    EXPECT_EQ (after.effectiveWidth, before.effectiveWidth) << "left as it was";
    EXPECT_EQ (pointsWritten (p), written);
    EXPECT_EQ (p.getFeed().scopePhase(), phase);
    // The correlation rests on these sums. Were they kept, the first block after the change would
    // mix in power integrated at the old rate.
    EXPECT_EQ (p.getFeed().outputPower().powL, 0.0);
    EXPECT_EQ (p.getFeed().outputPower().powR, 0.0);
    EXPECT_EQ (p.getFeed().outputPower().crossLR, 0.0);
}

TEST (Analysis, SampleRateChangeRetunesAndWaitsForTheNextBlockToApplyTheCrossover)
{
    ImbraProcessor p;
    qztest::setPlain (p, ib::ids::bassHz, 300.0f);
    const ib::Engine& engine = p.getEngine();
    p.prepareToPlay (fs, 512);
    // The engine starts from 120 Hz after prepareToPlay whatever bassHz says; the parameter's 300
    // arrives with the processed blocks. The same checks after the change to 96 kHz show the
    // return to 120 and the second arrival of 300.
    EXPECT_FLOAT_EQ (engine.crossoverHz(), 120.0f);
    Buffer l = sig::noise (1024, 0.3f, 19), r = sig::noise (1024, 0.3f, 20);
    runBlocks (p, l, r, 512);
    EXPECT_FLOAT_EQ (engine.crossoverHz(), 300.0f);

    p.prepareToPlay (96000.0, 512);
    EXPECT_EQ (engine.sampleRate(), 96000.0);
    EXPECT_FLOAT_EQ (engine.crossoverHz(), 120.0f);
    // The smoothers' 20 ms at the new rate: one sample's step of the width from 1 towards 0.
    qztest::setPlain (p, ib::ids::width, 0.0f);
    // One block of one sample from index 0, so the width takes a single smoothing step. No earlier
    // line has moved it, so it starts from 1.
    runBlocks (p, l, r, 1, 0, 1);
    // A step at 96 kHz is 1 - exp(-1/1920), about 5.2e-4. With the coefficient for 48 kHz it would
    // be about 1.04e-3, far outside the tolerance.
    EXPECT_NEAR (1.0 - engine.state().width, 1.0 - std::exp (-1.0 / (0.02 * 96000.0)), 1.0e-7);
    runBlocks (p, l, r, 512);
    EXPECT_FLOAT_EQ (engine.crossoverHz(), 300.0f);
}

TEST (Analysis, MonoInputIsMeasuredAsACentredImage)
{
    ImbraProcessor p;
    ASSERT_TRUE (p.setBusesLayout (qztest::stereoOutLayout (true)));
    // Width 3 would enlarge a difference between the channels, so their exact equality after
    // processing shows that nothing of the unrelated noise in r got through.
    qztest::setPlain (p, ib::ids::width, 3.0f);
    p.prepareToPlay (fs, 512);

    // Whatever the host leaves in channel 1 is replaced by channel 0.
    Buffer l = sig::noise (24000, 0.3f, 21), r = sig::noise (24000, 0.3f, 22);
    runBlocks (p, l, r, 512);
    EXPECT_EQ (l, r);
    EXPECT_TRUE (published (p).signalPresent);
    EXPECT_FLOAT_EQ (published (p).correlation, 1.0f);
    EXPECT_FALSE (published (p).negativeLatch);
}

TEST (Analysis, EarlyReturningBlocksPublishNothing)
{
    ImbraProcessor p;
    setNeutral (p);
    p.prepareToPlay (fs, 512);
    Buffer l = sig::noise (4800, 0.3f, 8), r = sig::scaled (l, -1.0f);
    runBlocks (p, l, r, 512);
    // About -1 for inverted noise, so a neutral 1 published by either of the blocks below would be
    // seen.
    const float c = published (p).correlation;
    const auto written = pointsWritten (p);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (2, 0), single (1, 512);
    single.clear();
    p.processBlock (empty, midi);
    p.processBlock (single, midi);
    EXPECT_EQ (published (p).correlation, c);
    EXPECT_EQ (pointsWritten (p), written);
    EXPECT_TRUE (published (p).signalPresent);
}

// The block publishes what it was set to beside the width it applied, so the
// window and the command line read the guard's hold from one block.
TEST (Analysis, BlockPublishesItsSetWidthAndWhetherTheGuardWorks)
{
    struct Row
    {
        const char* name;
        float width, protect, bypass;
        bool hostBypass;
        bool guarding;
    };
    // Guarding is expected with protection on and neither form of bypass. The last two rows have
    // protection on and differ in whether the parameter or the host's call does the bypassing.
    const Row rows[] = {
        { "protection on", 2.5f, 1.0f, 0.0f, false, true },
        { "protection off", 1.5f, 0.0f, 0.0f, false, false },
        { "bypass on", 2.0f, 1.0f, 1.0f, false, false },
        { "the host's bypass", 0.5f, 1.0f, 0.0f, true, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ImbraProcessor p;
        setNeutral (p);
        qztest::setPlain (p, ib::ids::width, row.width);
        qztest::setPlain (p, ib::ids::protect, row.protect);
        qztest::setPlain (p, ib::ids::bypass, row.bypass);
        p.prepareToPlay (fs, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        // Silence gives the guard nothing to reduce, so guarding here tells what the block was set
        // to do, not that it is narrowing.
        buffer.clear();
        juce::MidiBuffer midi;
        if (row.hostBypass)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);

        const auto m = published (p);
        EXPECT_EQ (m.setWidth, p.apvts.getRawParameterValue (ib::ids::width)->load());
        EXPECT_NEAR (m.setWidth, row.width, 1.0e-6f);
        EXPECT_EQ (m.guarding, row.guarding);
    }
}

// What a block publishes is what the window reads; the latch only rises
// there, and only RESET lowers it.
TEST (Analysis, FeedPublishesTheBlockValuesAndOnlyResetLowersTheLatch)
{
    auto feed = std::make_unique<ib::AnalysisFeed>();
    auto values = [] (float c, float w, bool limiting, bool negative, bool present) {
        ib::AnalysisSnapshot v;
        v.correlation = c;
        v.effectiveWidth = w;
        v.setWidth = w * w; // 1 as constructed, and apart from w elsewhere
        v.guarding = limiting;
        v.limitingActive = limiting;
        v.negativeLatch = negative;
        v.signalPresent = present;
        return v;
    };
    struct Step
    {
        const char* name;
        std::function<void()> action;
        ib::AnalysisSnapshot expected;
    };
    // One feed lives through all the steps. Before "prepare" limitingActive is already false, so
    // of the resets this step sees the correlation going from 0.5 to 1, while the width 2.75, the
    // latch and signalPresent stay.
    const Step steps[] = {
        { "as constructed", [] {}, values (1.0f, 1.0f, false, false, false) },
        { "a negative block", [&] { feed->publish (values (-0.25f, 0.4f, true, true, true)); },
          values (-0.25f, 0.4f, true, true, true) },
        { "a positive block keeps the latch", [&] { feed->publish (values (0.5f, 2.75f, false, false, true)); },
          values (0.5f, 2.75f, false, true, true) },
        { "prepare", [&] { feed->prepare (96000.0); }, values (1.0f, 2.75f, false, true, true) },
        { "RESET", [&] { feed->clearLatch(); }, values (1.0f, 2.75f, false, false, true) },
        { "silence", [&] { feed->publish (values (1.0f, 3.0f, false, false, false)); },
          values (1.0f, 3.0f, false, false, false) },
        { "the same again", [&] { feed->publish (values (1.0f, 3.0f, false, false, false)); },
          values (1.0f, 3.0f, false, false, false) },
        { "zeros", [&] { feed->publish (values (0.0f, 0.0f, true, false, true)); }, values (0.0f, 0.0f, true, false, true) },
        // Equal to zero, but other bits: published as they are.
        { "zeros of the other sign", [&] { feed->publish (values (-0.0f, -0.0f, true, false, true)); },
          values (-0.0f, -0.0f, true, false, true) },
    };
    // Comparing the floats would accept -0 for 0; as bits they are 0x80000000 and 0.
    const auto bits = [] (float x) {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        s.action();
        const auto got = feed->read();
        EXPECT_EQ (bits (got.correlation), bits (s.expected.correlation));
        EXPECT_EQ (bits (got.effectiveWidth), bits (s.expected.effectiveWidth));
        EXPECT_EQ (bits (got.setWidth), bits (s.expected.setWidth));
        EXPECT_EQ (got.guarding, s.expected.guarding);
        EXPECT_EQ (got.limitingActive, s.expected.limitingActive);
        EXPECT_EQ (got.negativeLatch, s.expected.negativeLatch);
        EXPECT_EQ (got.signalPresent, s.expected.signalPresent);
    }
}

// ---------------------------------------------------------------- goniometer

TEST (Analysis, ScopeDecimationFollowsTheSampleRate)
{
    // The expected values fit rate / 12000 rounded to nearest, halves up: 88200 gives 7.35 and so
    // 7, 30000 gives 2.5 and so 3, 8000 gives 0.67 and so 1.
    const struct
    {
        double rate;
        int decimation;
    } rows[] = { { 44100.0, 4 }, { 48000.0, 4 }, { 88200.0, 7 }, { 96000.0, 8 }, { 192000.0, 16 }, { 22050.0, 2 }, { 30000.0, 3 }, { 16000.0, 1 }, { 8000.0, 1 } };
    ImbraProcessor p;
    EXPECT_EQ (p.getFeed().scopeDecimation(), 4);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        p.prepareToPlay (row.rate, 512);
        EXPECT_EQ (p.getFeed().scopeDecimation(), row.decimation);
    }
}

TEST (Analysis, ScopeTakesEveryFourthOutputSampleAcrossBlocks)
{
    struct Row
    {
        int blockSize;
        double rate;
        int decimation;
    };
    // Blocks of 510 and 7 aren't multiples of the decimation, so the position within a period must
    // carry over from block to block. Six blocks of one sample at decimation 8 don't finish a
    // period, and no point is expected.
    const Row rows[] = { { 512, 48000.0, 4 }, { 510, 48000.0, 4 }, { 7, 44100.0, 4 }, { 512, 96000.0, 8 }, { 1, 96000.0, 8 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("block " + std::to_string (row.blockSize) + " at " + std::to_string (row.rate));
        ImbraProcessor p;
        qztest::setPlain (p, ib::ids::width, 1.7f);
        p.prepareToPlay (row.rate, 512);
        const int blocks = 6;
        const int n = blocks * row.blockSize;
        Buffer l = sig::noise (n, 0.3f, 9), r = sig::sine (700.0, row.rate, n, 0.3f);

        juce::AudioBuffer<float> buffer (2, row.blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.copyFrom (0, 0, l.data() + b * row.blockSize, row.blockSize);
            buffer.copyFrom (1, 0, r.data() + b * row.blockSize, row.blockSize);
            const auto before = pointsWritten (p);
            p.processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + row.blockSize, l.begin() + b * row.blockSize);
            std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + row.blockSize, r.begin() + b * row.blockSize);

            // Evenly spaced across block boundaries: the total is always whole
            // decimation periods of everything processed so far.
            const int expectedTotal = ((b + 1) * row.blockSize) / row.decimation;
            // With blocks of 7 at decimation 4 the totals run 1, 3, 5, 7, 8, 10; starting afresh
            // in each block would add just 1 each time.
            EXPECT_EQ ((int) pointsWritten (p), expectedTotal);
            if (row.blockSize == 512 && row.decimation == 4)
            {
                EXPECT_EQ (pointsWritten (p) - before, 128u);
            }
        }

        const auto points = read (p);
        const int count = std::min (n / row.decimation, scopeReadMax);
        ASSERT_EQ ((int) points.size(), count);
        const int total = n / row.decimation;
        for (int k = 0; k < count; ++k)
        {
            // A point is the last sample of its period. With 768 points at decimation 4, k = 0 is
            // sample 3 and k = 767 is sample 3071.
            const int sample = (total - count + k + 1) * row.decimation - 1;
            ASSERT_TRUE (samePoint (points[(size_t) k], pointOf (l, r, sample))) << "point " << k;
        }
    }
}

TEST (Analysis, ReaderTakesTheNewestPointsUpToHalfTheRing)
{
    struct Row
    {
        int pointsWritten;
        int maxPoints;
        int expected;
    };
    // A read is capped at 1024 points even when there is room for 4096 and more have been written.
    // Otherwise the smaller of the points written and the room decides: 10 of 5000, 100 with room
    // for 1024, none with room for 0.
    const Row rows[] = { { 0, 1024, 0 }, { 100, 1024, 100 }, { 5000, 1024, 1024 }, { 5000, 4096, 1024 }, { 5000, 10, 10 }, { 1024, 1024, 1024 }, { 2049, 2048, 1024 }, { 100, 0, 0 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.pointsWritten) + " written, room for " + std::to_string (row.maxPoints));
        ImbraProcessor p;
        p.prepareToPlay (fs, 512);
        const int n = row.pointsWritten * 4;
        Buffer l = sig::noise (n, 0.3f, 10), r = sig::noise (n, 0.3f, 11);
        if (n > 0)
            runBlocks (p, l, r, 512);

        const auto points = read (p, row.maxPoints);
        ASSERT_EQ ((int) points.size(), row.expected);
        for (int k = 0; k < row.expected; ++k)
        {
            // For 5000 written and room for 10, the points run from sample 19963 to sample 19999,
            // the oldest first.
            const int sample = (row.pointsWritten - row.expected + k + 1) * 4 - 1;
            ASSERT_TRUE (samePoint (points[(size_t) k], pointOf (l, r, sample))) << "point " << k;
        }
    }
}

TEST (Analysis, CounterWrapsWithoutDisturbingTheRing)
{
    struct Row
    {
        std::uint32_t start;
        int pointsWritten;
        int expectedRead;
    };
    // The reader goes by the counter, and one that has wrapped looks like a fresh one. Here it
    // ends at 100, 1400, 0 and 0, so 100 points, the capped 1024, and twice none are read,
    // although the ring holds more.
    const Row rows[] = {
        { 0xFFFFFFFFu - 99u, 200, 100 }, // only as many as the counter shows after the wrap
        { 0xFFFFFFFFu - 599u, 2000, 1024 },
        { 0xFFFFFFFFu, 1, 0 },
        { 0xFFFFFFFFu - 2047u, 2048, 0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.start);
        ImbraProcessor p;
        p.prepareToPlay (fs, 512);
        p.getFeed().restartScopeCount (row.start);

        const int n = row.pointsWritten * 4;
        Buffer l = sig::noise (n, 0.3f, 12), r = sig::noise (n, 0.3f, 13);
        runBlocks (p, l, r, 512);
        EXPECT_EQ (pointsWritten (p), row.start + (std::uint32_t) row.pointsWritten);

        // Every point sits in slot (counter at writing) mod 2048, straight across the wrap.
        const int inRing = std::min (row.pointsWritten, scopeSize);
        for (int k = row.pointsWritten - inRing; k < row.pointsWritten; ++k)
        {
            // 2048 divides 2^32, so the slots go on in order over the wrap: counter 0xFFFFFFFF
            // lands in slot 2047 and the next, 0, in slot 0. A ring size that isn't a power of two
            // would break this.
            const std::uint32_t slot = (row.start + (std::uint32_t) k) % (std::uint32_t) scopeSize;
            ASSERT_TRUE (samePoint (p.getFeed().scopeSlot ((int) slot), pointOf (l, r, 4 * k + 3))) << "point " << k;
        }

        const auto points = read (p);
        ASSERT_EQ ((int) points.size(), row.expectedRead);
        for (int k = 0; k < row.expectedRead; ++k)
            ASSERT_TRUE (samePoint (points[(size_t) k], pointOf (l, r, 4 * (row.pointsWritten - row.expectedRead + k) + 3)));
    }
}

// The ring between an audio writer and a display reader, using only what
// each side really calls. A point read is never torn, never older than the
// counter promises and never from the future; an overwrite while copying can
// only bring a newer point into a slot.
TEST (Analysis, RingIsConsistentBetweenWriterAndReaderThreads)
{
    auto feed = std::make_unique<ib::AnalysisFeed>();
    const std::uint32_t start = 0xFFFFFFFFu - 50000u; // crosses the wrap
    feed->restartScopeCount (start);
    // Stays below 2^24, so each index is exact as a float; beyond that, neighbouring points could
    // carry the same number and the reader's checks would fail. The counter reaches 0 after 50001
    // points, early in the run.
    const std::uint32_t total = 400000;

    // Point k carries its own index, so the reader can check where it came from.
    auto push = [&] (std::uint32_t k) { feed->pushScopePoint ({ (float) k, -(float) k }); };
    // Fills the whole ring before the reader starts, so that it can't meet a slot no push has
    // written.
    for (std::uint32_t k = 0; k < (std::uint32_t) scopeSize; ++k)
        push (k);

    std::atomic<bool> done { false };
    std::atomic<long> readsDone { 0 };
    std::thread writer ([&] {
        for (std::uint32_t k = scopeSize; k < total; ++k)
        {
            push (k);
            // Now and then wait for one more read, so the reads overlap the
            // writes even when a loaded machine parks the reader.
            if (k % 50000u == 0u)
                for (const long seen = readsDone.load(); readsDone.load() == seen;)
                    std::this_thread::yield();
        }
        done.store (true);
    });

    std::vector<ScopePoint> points (scopeReadMax);
    long reads = 0, bad = 0;
    bool finished = false;
    while (! finished)
    {
        // Loaded before the read, so one more full pass follows the writer's end.
        finished = done.load();
        const std::uint32_t before = feed->scopeCount() - start;
        const int n = feed->readScope (points.data(), scopeReadMax);
        const std::uint32_t after = feed->scopeCount() - start;
        // Counted before the range check, because the writer waits for this number to move: if bad
        // reads skipped it, a run of them would leave the writer waiting.
        readsDone.store (++reads);
        if (n < 0 || n > scopeReadMax)
        {
            ++bad;
            continue;
        }
        const auto first = (std::uint32_t) points[0].mid;
        for (int i = 0; i < n; ++i)
        {
            const auto& pt = points[(size_t) i];
            const auto index = (std::uint32_t) pt.mid;
            const bool whole = pt.side == -pt.mid;
            // A slot overwritten during the copy holds the point 2048 later, so the distance has
            // to fit modulo the ring: if first is 3976, i = 1 may be 3977 or 6025.
            const bool contiguous = (index - first - (std::uint32_t) i) % (std::uint32_t) scopeSize == 0;
            // With 5000 points pushed before the read and n = 1024, position 0 can't be older than
            // point 3976.
            const bool notStale = index + (std::uint32_t) n >= before + (std::uint32_t) i;
            // The index equal to after is allowed: a push may have filled its slot without having
            // raised the counter yet.
            const bool notFuture = index <= after;
            if (! (whole && contiguous && notStale && notFuture))
                ++bad;
        }
    }
    writer.join();

    EXPECT_EQ (bad, 0);
    EXPECT_GT (reads, 1);
    EXPECT_EQ (feed->scopeCount(), start + total);
    const int n = feed->readScope (points.data(), scopeReadMax);
    ASSERT_EQ (n, scopeReadMax);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (points[(size_t) i].mid, (float) (total - (std::uint32_t) n + (std::uint32_t) i));
}

// processBlock on one thread while the display polls on another, the way the
// editor's timer does; run under ThreadSanitizer this proves that only the
// atomics cross.
TEST (Analysis, ProcessorMeasurementsCanBeReadWhileProcessing)
{
    ImbraProcessor p;
    qztest::setPlain (p, ib::ids::protect, 1.0f);
    qztest::setPlain (p, ib::ids::width, 2.5f);
    p.prepareToPlay (fs, 512);

    const int blocks = 600;
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (14);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                const float x = 0.3f * (2.0f * random.nextFloat() - 1.0f);
                buffer.setSample (0, i, x);
                // Fifty blocks, about half a second, of opposite channels, then as many with the
                // right at half level and in phase, so the correlation keeps swinging and the
                // latch can rise again after a reset.
                buffer.setSample (1, i, b % 100 < 50 ? -x : 0.5f * x);
            }
            p.processBlock (buffer, midi);
        }
        done.store (true);
    });

    std::vector<ScopePoint> points (scopeReadMax);
    long polls = 0, bad = 0;
    bool finished = false;
    while (! finished)
    {
        finished = done.load();
        const auto m = published (p);
        // The ranges are tested for being met and then negated, so a NaN counts as bad.
        if (! (m.correlation >= -1.0f && m.correlation <= 1.0f) || ! (m.effectiveWidth >= 0.0f && m.effectiveWidth <= 3.0f))
            ++bad;
        // Clears the latch from the polling thread while the audio thread may be raising it, so
        // that this meeting is part of the test too.
        if (m.negativeLatch && polls % 7 == 0)
            p.resetAlarm();
        const int n = p.getFeed().readScope (points.data(), (int) points.size());
        if (n < 0 || n > scopeReadMax)
            ++bad;
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (points[(size_t) i].mid) || ! std::isfinite (points[(size_t) i].side))
                ++bad;
        ++polls;
    }
    audio.join();
    EXPECT_EQ (bad, 0);
    EXPECT_EQ (pointsWritten (p), (std::uint32_t) (blocks * 128));
}

// ---------------------------------------------------------------- processBlock

TEST (Analysis, ProcessBlockResultsDoNotDependOnTheBlockSize)
{
    const int n = 24000;
    const Buffer inL = sig::sum (sig::noise (n, 0.3f, 15), sig::sine (80.0, fs, n, 0.3f));
    const Buffer inR = sig::sum (sig::noise (n, 0.3f, 16), sig::sine (3000.0, fs, n, 0.3f));

    struct Result
    {
        Buffer l, r;
        std::vector<ScopePoint> scope;
        std::uint32_t written;
        float correlation, width;
    };
    auto runWith = [&] (int blockSize) {
        ImbraProcessor p;
        qztest::setPlain (p, ib::ids::width, 2.6f);
        qztest::setPlain (p, ib::ids::bassHz, 180.0f);
        qztest::setPlain (p, ib::ids::protect, 1.0f);
        qztest::setPlain (p, ib::ids::output, -3.0f);
        // Each run announces 512, so the reference run's blocks of 4096 are longer than announced
        // and still have to give the same result.
        p.prepareToPlay (fs, 512);
        Result res { inL, inR, {}, 0, 0.0f, 0.0f };
        runBlocks (p, res.l, res.r, blockSize);
        res.scope = read (p);
        res.written = pointsWritten (p);
        res.correlation = published (p).correlation;
        res.width = published (p).effectiveWidth;
        return res;
    };

    const Result ref = runWith (4096);
    // The comparisons below are exact. Smoothing, guard or integration updated once per block
    // instead of per sample would make these runs differ from the reference; blocks of 7 also put
    // the scope's periods across block boundaries.
    for (const int blockSize : { 1, 7, 64, 512 })
    {
        SCOPED_TRACE (blockSize);
        const Result res = runWith (blockSize);
        EXPECT_EQ (res.l, ref.l);
        EXPECT_EQ (res.r, ref.r);
        EXPECT_EQ (res.written, ref.written);
        ASSERT_EQ (res.scope.size(), ref.scope.size());
        for (size_t k = 0; k < ref.scope.size(); ++k)
            ASSERT_TRUE (samePoint (res.scope[k], ref.scope[k])) << "point " << k;
        EXPECT_EQ (res.correlation, ref.correlation);
        EXPECT_EQ (res.width, ref.width);
    }
}

TEST (Analysis, BadInputBurstsThroughProcessBlock)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
    struct Row
    {
        const char* name;
        float value;
        int length;
        bool zeroed; // output at the bad samples must be exactly 0
    };
    // The 1500 samples from 20000 on touch three blocks of 512, so the recovery must hold from
    // block to block. In "huge", 3.0e38 fits a float but the sum of the two channels doesn't, and
    // the output must be finite all the same.
    const Row rows[] = {
        { "NaN", nan, 1, true },
        { "inf", inf, 5, true },
        { "-inf", -inf, 2, true },
        { "NaN across blocks", nan, 1500, true },
        { "denormals", denormal, 3000, false },
        { "huge", 3.0e38f, 100, false },
    };

    const int n = 48000, at = 20000;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ImbraProcessor p;
        qztest::setPlain (p, ib::ids::protect, 1.0f);
        qztest::setPlain (p, ib::ids::width, 2.0f);
        p.prepareToPlay (fs, 512);
        Buffer l = sig::noise (n, 0.3f, 17), r = sig::noise (n, 0.3f, 18);
        for (int i = at; i < at + row.length; ++i)
            l[(size_t) i] = r[(size_t) i] = row.value;

        runBlocks (p, l, r, 512);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i])) << "sample " << i;
        if (row.zeroed)
        {
            for (int i = at; i < at + row.length; ++i)
                ASSERT_TRUE (l[(size_t) i] == 0.0f && r[(size_t) i] == 0.0f) << "sample " << i;
        }

        // Sound again a few milliseconds later, measurements sane.
        const int from = at + row.length + 240;
        // The window starts 240 samples, 5 ms, after the burst and lasts 10 ms, so a processor
        // that stayed muted after bad input would fail here.
        EXPECT_GT (sig::rms (l, from, 480), 0.05);
        EXPECT_GT (sig::rms (r, from, 480), 0.05);
        EXPECT_TRUE (published (p).signalPresent);
        const float c = published (p).correlation;
        EXPECT_TRUE (c >= -1.0f && c <= 1.0f);
        // The newest 1024 points cover the last 4096 samples, long after the burst, so a bad value
        // here would be one that had lingered in the processor.
        for (const auto& pt : read (p))
            ASSERT_TRUE (std::isfinite (pt.mid) && std::isfinite (pt.side));
    }
}

TEST (Analysis, ProcessBlockIsRealtimeSafe)
{
    struct Row
    {
        const char* name;
        int blockSize;
        std::function<void (ImbraProcessor&)> change; // between the two checked blocks
        float fill;
    };
    // The first checked block runs on the defaults straight after prepareToPlay, the second
    // straight after the row's change, while smoothing is under way. The sizes reach from one
    // sample to 4096, which is more than the 512 announced.
    const Row rows[] = {
        { "defaults", 512, [] (ImbraProcessor&) {}, 0.25f },
        { "protected wide", 64, [] (ImbraProcessor& p) {
             qztest::setPlain (p, ib::ids::protect, 1.0f);
             qztest::setPlain (p, ib::ids::width, 3.0f);
         },
          0.25f },
        { "crossover and gain move", 4096, [] (ImbraProcessor& p) {
             qztest::setPlain (p, ib::ids::bassHz, 300.0f);
             qztest::setPlain (p, ib::ids::output, 12.0f);
             qztest::setPlain (p, ib::ids::bypass, 1.0f);
         },
          0.25f },
        { "one sample", 1, [] (ImbraProcessor& p) { qztest::setPlain (p, ib::ids::bassMono, 0.0f); }, 0.25f },
        { "NaN input", 256, [] (ImbraProcessor&) {}, std::numeric_limits<float>::quiet_NaN() },
        { "listening to the mid, within the fade", 64, [] (ImbraProcessor& p) { p.setListenMode (ib::ListenMode::mono); }, 0.25f },
        { "listening to the side, fade and after", 4096, [] (ImbraProcessor& p) { p.setListenMode (ib::ListenMode::side); }, 0.25f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ImbraProcessor p;
        p.prepareToPlay (fs, 512);
        juce::AudioBuffer<float> buffer (2, row.blockSize);
        juce::MidiBuffer midi;
        auto fill = [&] {
            for (int i = 0; i < row.blockSize; ++i)
            {
                buffer.setSample (0, i, row.fill * (i % 2 == 0 ? 1.0f : -0.5f));
                buffer.setSample (1, i, -row.fill);
            }
        };
        fill();
        EXPECT_REALTIME_SAFE (p.processBlock (buffer, midi));
        // The change is made outside the macro, so just processBlock is held to the real-time
        // rules. The buffer is filled again because the first call left its output there.
        row.change (p);
        fill();
        EXPECT_REALTIME_SAFE (p.processBlock (buffer, midi));
    }
}
