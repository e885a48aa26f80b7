#pragma once

#include <juce_dsp/juce_dsp.h>

#include "processor/OnePole.h"

namespace ib
{
// The six parameters' plain values for one block, switches as 0 or 1. The
// defaults are the neutral setting: the image as it comes in.
struct Settings
{
    float width = 1.0f;
    float bassMono = 0.0f;
    float bassHz = 120.0f;
    float protect = 0.0f;
    float output = 0.0f;
    float bypass = 0.0f;
};

// Goals of one block, derived once from the six plain parameter values.
struct BlockSetup
{
    float monoGoal = 0.0f;      // bass-mono amount the smoother heads for
    float widthGoal = 1.0f;     // width the smoother heads for
    bool computeLimit = false;  // protection on and not bypassed
};

// The four crossover filters: Linkwitz-Riley lowpass L, lowpass R, highpass
// L, highpass R at one cutoff, each two state-variable sections, in the four
// lanes of one vector. Sample for sample and bit for bit what four
// juce::dsp::LinkwitzRileyFilter<float> give: the same coefficients and the
// same operations in the same order, lane by lane.
struct Crossover
{
    // The cutoff at a rate; the state is kept, as the JUCE filter keeps it.
    void setCutoff (float hz, double sampleRate) noexcept;
    float cutoff() const noexcept { return hz; }

    void reset() noexcept;

    // One sample for tests and tools: [lowL, lowR, highL, highR]. The
    // engine runs its own loop over the same state (Engine.cpp).
    void processSample (float left, float right, float out[4]) noexcept;

    // n samples as juce::dsp::LinkwitzRileyFilter's two-output
    // processSample (channel, x, low, high) splits each channel, for the
    // tools: out holds [lowL, lowR, highL, highR] per sample. The low bands
    // are the lowpass lanes; the high bands are the first section's allpass
    // less the low band, which rounds differently from the highpass lanes
    // (those run along and stay in step with the input).
    void splitTwoOutput (const float* left, const float* right, int numSamples, float* out) noexcept;

    float hz = 2000.0f;
    float g = 0.0f, h = 0.0f, r2 = 0.0f, r2PlusG = 0.0f;
    alignas (16) float s1[4] {}, s2[4] {}, s3[4] {}, s4[4] {};
};

// The plain DSP state of the stereo engine. Only prepareToPlay and the audio
// thread touch it.
struct Engine
{
    double sampleRate = 48000.0;

    Crossover crossover;
    float lastHz = 120.0f;

    double detectCoeff = 0.0;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float smoothCoeff = 0.0f;

    double midPower = 0.0;
    double sidePower = 0.0;

    float targetWidth = 1.0f;
    float smoothWidth = 1.0f;
    float appliedWidth = 1.0f;
    float monoAmount = 0.0f;
    float smoothGain = 1.0f;
    float targetGain = 1.0f;

    static constexpr float defaultCrossoverHz = 120.0f;
    static constexpr float maxWidth = 3.0f;

    // Tunes the filters for the rate, puts the crossover back to 120 Hz,
    // computes the coefficients and clears the state.
    void prepare (double newSampleRate) noexcept;
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept { prepare (spec.sampleRate); }

    // Clears filters and detector; the smoothers restart at the last block's
    // targets.
    void reset() noexcept;

    // Once per block.
    BlockSetup beginBlock (const Settings& settings) noexcept;

    // Runs a block in place and hands every output sample to `sink (outL, outR)`.
    // Returns whether any sample counted as limiting. Defined in Engine.cpp,
    // for the sinks it names there (the feed's BlockMeter and none).
    template <typename Sink>
    bool process (const BlockSetup& setup, float* left, float* right, int numSamples, Sink& sink) noexcept;

    bool process (const BlockSetup& setup, float* left, float* right, int numSamples) noexcept;

private:
    // Output gain of the last output value, so that a block whose value is
    // unchanged does not pay for the power.
    float gainDb = 0.0f;
    float gainForDb = 1.0f;

    void setCrossover (float hz) noexcept;
};
} // namespace ib
