#pragma once

namespace ib
{
struct CrossoverLanes;

// The four crossover filters: Linkwitz-Riley lowpass L, lowpass R, highpass
// L, highpass R at one cutoff, each two state-variable sections, in the four
// lanes of one vector. Sample for sample and bit for bit what four
// juce::dsp::LinkwitzRileyFilter<float> give: the same coefficients and the
// same operations in the same order, lane by lane.
class Crossover
{
public:
    // The cutoff at a rate; the state is kept, as the JUCE filter keeps it.
    void setCutoff (float hz, double sampleRate) noexcept;
    float cutoff() const noexcept { return hz; }

    void reset() noexcept;

    // One sample for tests and tools: [lowL, lowR, highL, highR]. The
    // engine runs its own loop over the same state (EngineKernel.h).
    void processSample (float left, float right, float out[4]) noexcept;

    // n samples as juce::dsp::LinkwitzRileyFilter's two-output
    // processSample (channel, x, low, high) splits each channel, for the
    // tools: out holds [lowL, lowR, highL, highR] per sample. The low bands
    // are the lowpass lanes; the high bands are the first section's allpass
    // less the low band, which rounds differently from the highpass lanes
    // (those run along and stay in step with the input).
    void splitTwoOutput (const float* left, const float* right, int numSamples, float* out) noexcept;

private:
    // The loops hold the coefficients and the state in vector registers.
    friend struct CrossoverLanes;

    float hz = 2000.0f;
    float g = 0.0f, h = 0.0f, r2 = 0.0f, r2PlusG = 0.0f;
    alignas (16) float s1[4] {}, s2[4] {}, s3[4] {}, s4[4] {};
};
} // namespace ib
