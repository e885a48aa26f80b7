/*
 * Feeds the same stereo samples to ib::Crossover and to JUCE filters and stops at the first sample
 * whose bits differ. Both tests go through a table of rates and cutoffs, set up a fresh pair for
 * each row, and compare four lanes a sample in the order low left, low right, high left, high
 * right. The first test goes sample by sample and disturbs both sides alike on the way; the second
 * splits the whole signal in chunks first and then replays it through JUCE. Filter state carries
 * from sample to sample, so both sides must get the same calls at the same points.
 */
#include <gtest/gtest.h>

#include "support/Signals.h"

#include <cmath>
#include <cstring>
#include <vector>

// The engine's four-lane crossover against four JUCE Linkwitz-Riley filters,
// bit for bit, sample for sample: at several rates and cutoffs, across a
// cutoff change that keeps the state, a reset, and inputs from denormal to
// near the float limit. The tools' two-output split against JUCE's
// two-output processSample, the same way.

namespace
{
// Comparing bytes is stricter than ==: 0.0f and -0.0f count as different, while two NaNs with the
// same bits count as equal.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

struct JuceFour
{
    // One filter a lane, each prepared for a single channel, so processSample is called with
    // channel 0 on all four.
    juce::dsp::LinkwitzRileyFilter<float> lowL, lowR, highL, highR;

    JuceFour (double sampleRate, float hz)
    {
        for (auto* f : { &lowL, &lowR, &highL, &highR })
        {
            f->prepare ({ sampleRate, 512, 1 });
            f->setCutoffFrequency (hz);
        }
        lowL.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        lowR.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        highL.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
        highR.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    }

    void setCutoff (float hz)
    {
        for (auto* f : { &lowL, &lowR, &highL, &highR })
            f->setCutoffFrequency (hz);
    }

    void reset()
    {
        for (auto* f : { &lowL, &lowR, &highL, &highR })
            f->reset();
    }
};
} // namespace

TEST (Crossover, MatchesFourJuceFiltersBitForBit)
{
    struct Row
    {
        double sampleRate;
        float hz, laterHz;
    };
    const Row rows[] = {
        { 44100.0, 120.0f, 400.0f },
        { 48000.0, 20.0f, 133.7f },
        { 96000.0, 400.0f, 20.0f },
        { 192000.0, 87.5f, 250.0f },
        { 8000.0, 400.0f, 3600.0f },
    };

    const int n = 6000;
    const sig::Buffer noiseL = sig::noise (n, 0.7f, 5), noiseR = sig::noise (n, 0.7f, 6);
    // Samples 0 to 999 are plain noise, 1000 to 1499 about 7e-40 at most, 1500 to 1999 up to about
    // 2.1e37. From 2000 on the right noise is negated.
    auto input = [&] (int i, int channel) {
        const float x = channel == 0 ? noiseL[(size_t) i] : noiseR[(size_t) i];
        if (i < 1000)
            return x;
        if (i < 1500)
            return x * 1.0e-39f; // denormal
        if (i < 2000)
            return x * 3.0e37f; // near the float limit, still finite through the filters
        return channel == 0 ? x : -x;
    };

    // Stays in force for both sides, so tiny values are treated alike; without that, the 1.0e-39f
    // stretch could give different bits for equal arithmetic.
    juce::ScopedNoDenormals noDenormals;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.sampleRate << " Hz, cutoff " << row.hz << " then " << row.laterHz);
        JuceFour ref (row.sampleRate, row.hz);
        ib::Crossover mine;
        mine.reset();
        mine.setCutoff (row.hz, row.sampleRate);

        for (int i = 0; i < n; ++i)
        {
            // The new cutoff meets filters that still hold 3000 samples of history. The reset at
            // 4500 comes after it, so the last 1500 samples run from cleared state at laterHz.
            if (i == 3000)
            {
                ref.setCutoff (row.laterHz);
                mine.setCutoff (row.laterHz, row.sampleRate);
            }
            if (i == 4500)
            {
                ref.reset();
                mine.reset();
            }
            const float l = input (i, 0), r = input (i, 1);
            float got[4];
            mine.processSample (l, r, got);
            const float want[4] = { ref.lowL.processSample (0, l), ref.lowR.processSample (0, r),
                                    ref.highL.processSample (0, l), ref.highR.processSample (0, r) };
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_TRUE (sameBits (got[lane], want[lane]))
                    << "sample " << i << ", lane " << lane << ": " << got[lane] << " vs " << want[lane];
        }
        EXPECT_FLOAT_EQ (mine.cutoff(), row.laterHz);
    }
}

TEST (Crossover, TwoOutputSplitMatchesJucesTwoOutputFilterInAnyChunks)
{
    // The analysis's bands: JUCE's processSample (channel, x, low, high) on
    // both channels of one filter, whatever the lengths of the blocks.
    struct Row
    {
        double sampleRate;
        float hz;
    };
    const Row rows[] = { { 48000.0, 120.0f }, { 44100.0, 20.0f }, { 96000.0, 400.0f }, { 8000.0, 250.0f } };
    // The 0 checks that an empty block leaves the state alone, and the 1 that a lone sample
    // carries it on.
    const int chunks[] = { 1, 7, 0, 256, 1000, 3, 2500, 233 }; // 4000 samples

    const int n = 4000;
    const sig::Buffer noiseL = sig::noise (n, 0.7f, 11), noiseR = sig::noise (n, 0.7f, 12);
    std::vector<float> left ((size_t) n), right ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const float scale = i >= 1500 && i < 2000 ? 1.0e-39f : (i >= 2000 && i < 2500 ? 3.0e37f : 1.0f);
        left[(size_t) i] = noiseL[(size_t) i] * scale;
        right[(size_t) i] = i < 3000 ? std::sin ((float) i * 0.01f) * scale : noiseR[(size_t) i];
    }

    juce::ScopedNoDenormals noDenormals;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.sampleRate << " Hz, cutoff " << row.hz);
        juce::dsp::LinkwitzRileyFilter<float> ref;
        ref.prepare ({ row.sampleRate, 512, 2 });
        ref.setCutoffFrequency (row.hz);
        ib::Crossover mine;
        mine.reset();
        mine.setCutoff (row.hz, row.sampleRate);

        std::vector<float> out (4 * (size_t) n);
        int start = 0;
        for (const int length : chunks)
        {
            // The output holds four floats a sample, so a chunk that starts at sample 8 writes
            // from out[32].
            mine.splitTwoOutput (left.data() + start, right.data() + start, length, out.data() + 4 * start);
            start += length;
        }
        ASSERT_EQ (start, n);

        for (int i = 0; i < n; ++i)
        {
            // JUCE returns low and high per channel, so channel 0 fills lanes 0 and 2 and channel
            // 1 fills lanes 1 and 3, which gives the same lane order as above.
            float want[4];
            ref.processSample (0, left[(size_t) i], want[0], want[2]);
            ref.processSample (1, right[(size_t) i], want[1], want[3]);
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_TRUE (sameBits (out[4 * (size_t) i + (size_t) lane], want[lane]))
                    << "sample " << i << ", lane " << lane << ": " << out[4 * (size_t) i + (size_t) lane] << " vs " << want[lane];
        }
    }
}
