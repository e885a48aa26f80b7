#include <gtest/gtest.h>

#include "FileAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

using namespace qzcli;

TEST (FileAnalysis, EpisodesOpenAtTheFirstReadingBelowAndCloseAtTheFirstAbove)
{
    struct Row
    {
        const char* name;
        double threshold, minDuration;
        std::vector<float> readings; // one per 0.1 s block
        std::vector<Episode> expected;
    };
    const Row rows[] = {
        { "none", 0.0, 0.1, { 1, 0.5, 0, 0.2 }, {} },
        { "zero is not below zero", 0.0, 0.0, { 0, 0, 0 }, {} },
        { "one stretch", 0.0, 0.1, { 1, -0.2, -0.8, -0.1, 0.3, 1 }, { { 0.2, 0.5, -0.8f } } },
        { "too short is dropped, long enough kept", 0.0, 0.2, { -0.5, 1, -0.5, -0.6, 1 }, { { 0.3, 0.5, -0.6f } } },
        { "exactly the minimum counts", 0.0, 0.3, { 1, -1, -1, -1, 1 }, { { 0.2, 0.5, -1.0f } } },
        { "open at the end closes at the end", 0.0, 0.1, { 1, 1, -0.3, -0.4 }, { { 0.3, 0.4, -0.4f } } },
        { "threshold below zero", -0.5, 0.0, { -0.4, -0.6, -0.9, -0.5, -0.7 }, { { 0.2, 0.4, -0.9f }, { 0.5, 0.5, -0.7f } } },
        { "a positive threshold", 0.5, 0.1, { 0.9, 0.4, 0.45, 0.6 }, { { 0.2, 0.4, 0.4f } } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EpisodeDetector d (row.threshold, row.minDuration);
        for (size_t i = 0; i < row.readings.size(); ++i)
            d.add (row.readings[i], 0.1 * (double) (i + 1));
        d.finish (0.1 * (double) row.readings.size());
        ASSERT_EQ (d.episodes().size(), row.expected.size());
        for (size_t i = 0; i < row.expected.size(); ++i)
        {
            EXPECT_NEAR (d.episodes()[i].start, row.expected[i].start, 1e-9);
            EXPECT_NEAR (d.episodes()[i].end, row.expected[i].end, 1e-9);
            EXPECT_FLOAT_EQ (d.episodes()[i].minimum, row.expected[i].minimum);
        }
    }
}

namespace
{
constexpr double rate = 48000.0;
const double twoPi = juce::MathConstants<double>::twoPi;

// A bass tone and a treble tone; each can be inverted on the right.
void feed (BandMeter& m, double seconds, bool bassInverted, bool trebleInverted)
{
    const int n = (int) (rate * seconds);
    std::vector<float> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double bass = 0.4 * std::sin (twoPi * 50.0 * t), treble = 0.3 * std::sin (twoPi * 3000.0 * t);
        l[(size_t) i] = (float) (bass + treble);
        r[(size_t) i] = (float) ((bassInverted ? -bass : bass) + (trebleInverted ? -treble : treble));
    }
    m.process (l.data(), r.data(), n);
}
} // namespace

TEST (FileAnalysis, EachBandReadsItsOwnPhase)
{
    struct Row
    {
        bool bassInverted, trebleInverted;
        float low, high; // expected correlations, +-0.05
    };
    const Row rows[] = { { false, false, 1, 1 }, { true, false, -1, 1 }, { false, true, 1, -1 }, { true, true, -1, -1 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String ((int) row.bassInverted) + juce::String ((int) row.trebleInverted));
        BandMeter m;
        m.prepare (rate, 120.0f);
        feed (m, 2.0, row.bassInverted, row.trebleInverted);
        EXPECT_NEAR (m.lowCorrelation(), row.low, 0.05);
        EXPECT_NEAR (m.highCorrelation(), row.high, 0.05);
    }

    // Silence reads as the meter reads it: no signal, correlation 1.
    BandMeter quiet;
    quiet.prepare (rate, 120.0f);
    std::vector<float> zeros (4800, 0.0f);
    quiet.process (zeros.data(), zeros.data(), 4800);
    EXPECT_EQ (quiet.lowCorrelation(), 1.0f);
    EXPECT_EQ (quiet.highCorrelation(), 1.0f);
}

TEST (FileAnalysis, CrossoverIsKeptWhereTheEngineKeepsIt)
{
    EXPECT_EQ (BandMeter::clampCrossover (120.0f, 48000.0), 120.0f);
    EXPECT_EQ (BandMeter::clampCrossover (5.0f, 48000.0), 20.0f);
    EXPECT_EQ (BandMeter::clampCrossover (1000.0f, 48000.0), 400.0f);
    EXPECT_FLOAT_EQ (BandMeter::clampCrossover (400.0f, 800.0), 360.0f); // below Nyquist at a very low rate
    EXPECT_EQ (BandMeter::clampCrossover (std::nanf (""), 48000.0), 120.0f);
}
