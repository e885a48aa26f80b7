#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace ib
{
// One-pole coefficient for a time constant in seconds: value += c * (goal - value).
double onePoleCoefficient (double timeConstantSeconds, double sampleRate) noexcept;

// Goals of one block, derived once from the six plain parameter values.
struct BlockSetup
{
    float monoGoal = 0.0f;      // bass-mono amount the smoother heads for
    float widthGoal = 1.0f;     // width the smoother heads for
    bool computeLimit = false;  // protection on and not bypassed
};

// The plain DSP state of the stereo engine. Only prepareToPlay and the audio
// thread touch it.
struct Engine
{
    double sampleRate = 48000.0;

    juce::dsp::LinkwitzRileyFilter<float> lowpassL, lowpassR, highpassL, highpassR;
    float lastHz = 120.0f;

    double powerCoeff = 0.0;
    double detectCoeff = 0.0;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float smoothCoeff = 0.0f;

    double powL = 0.0, powR = 0.0, crossLR = 0.0;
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
    // computes the coefficients and clears the state. Not real-time safe
    // the first time (the filters size their state).
    void prepare (double newSampleRate);
    void prepare (const juce::dsp::ProcessSpec& spec) { prepare (spec.sampleRate); }

    // Clears filters, detector and output integrators; the smoothers restart
    // at the last block's targets.
    void reset() noexcept;

    // Once per block, with the plain parameter values (switches as 0 or 1).
    BlockSetup beginBlock (float width, float bassMono, float bassHz,
                           float protect, float output, float bypass) noexcept;

    // One stereo sample in place. Sets `limited` when the applied width lags
    // the smoothed width by more than 0.02.
    inline void processSample (const BlockSetup& setup, float& left, float& right, bool& limited) noexcept;

    // Output power integrators of the analysis feed, fed with every output sample.
    inline void integrate (float outL, float outR) noexcept
    {
        const double l = outL, r = outR;
        powL += powerCoeff * (l * l - powL);
        powR += powerCoeff * (r * r - powR);
        crossLR += powerCoeff * (l * r - crossLR);
    }

    // Runs a block in place and hands every output sample to `sink (outL, outR)`.
    // Returns whether any sample counted as limiting.
    template <typename Sink>
    bool process (const BlockSetup& setup, float* left, float* right, int numSamples, Sink&& sink) noexcept
    {
        bool limited = false;
        for (int i = 0; i < numSamples; ++i)
        {
            float l = left[i], r = right[i];
            processSample (setup, l, r, limited);
            left[i] = l;
            right[i] = r;
            sink (l, r);
        }
        return limited;
    }

    bool process (const BlockSetup& setup, float* left, float* right, int numSamples) noexcept
    {
        return process (setup, left, right, numSamples, [] (float, float) noexcept {});
    }

private:
    void setCrossover (float hz) noexcept;
    void clearFilters() noexcept;
};

inline void Engine::processSample (const BlockSetup& setup, float& left, float& right, bool& limited) noexcept
{
    const float inL = left, inR = right;

    const float lowL = lowpassL.processSample (0, inL);
    const float lowR = lowpassR.processSample (0, inR);
    const float highL = highpassL.processSample (0, inL);
    const float highR = highpassR.processSample (0, inR);

    monoAmount += smoothCoeff * (setup.monoGoal - monoAmount);
    smoothWidth += smoothCoeff * (setup.widthGoal - smoothWidth);

    const float lowMid = 0.5f * (lowL + lowR);
    const float highMid = 0.5f * (highL + highR);
    const float lowSide = 0.5f * (lowL - lowR);
    const float highSide = 0.5f * (highL - highR);

    const float lowSideOut = (1.0f - monoAmount) * lowSide;

    // The detector always runs so that turning protection on finds it settled.
    const double fullMid = (double) lowMid + (double) highMid;
    const double dHighSide = highSide;
    const double previousMidPower = midPower, previousSidePower = sidePower;
    midPower += detectCoeff * (fullMid * fullMid - midPower);
    sidePower += detectCoeff * (dHighSide * dHighSide - sidePower);

    // Largest high-band width that keeps the side energy, plus 5 %, below the
    // mid energy, minus 5 %.
    float limit = maxWidth;
    if (setup.computeLimit)
    {
        const double sideScaled = 1.05 * sidePower;
        if (sideScaled > 1.0e-12)
        {
            const double lowSideSq = (double) lowSideOut * (double) lowSideOut;
            const double num = 0.95 * midPower - 1.05 * lowSideSq;
            limit = num > 0.0 ? (float) std::sqrt (num / sideScaled) : 0.0f;
        }
    }

    const float desired = std::min (limit, smoothWidth);
    const float previousApplied = appliedWidth;
    const float c = appliedWidth <= desired ? releaseCoeff : attackCoeff;
    appliedWidth += c * (desired - appliedWidth);

    if (smoothWidth - 0.02f > appliedWidth)
        limited = true;

    const float side = highSide * appliedWidth + lowSideOut;
    const float mid = highMid + lowMid;

    smoothGain += smoothCoeff * (targetGain - smoothGain);

    float outL = smoothGain * (mid + side);
    float outR = smoothGain * (mid - side);

    // A non-finite value would stay in the filters' state and keep the output
    // silent for good: drop this sample's effect on the detector and the width
    // and let the filters start again from silence.
    const bool finiteL = std::isfinite (outL);
    const bool finiteR = std::isfinite (outR);
    if (! (finiteL && finiteR && std::isfinite (midPower + sidePower)))
    {
        if (! finiteL)
            outL = 0.0f;
        if (! finiteR)
            outR = 0.0f;
        midPower = previousMidPower;
        sidePower = previousSidePower;
        if (! std::isfinite (appliedWidth))
            appliedWidth = previousApplied;
        clearFilters();
    }

    left = outL;
    right = outR;
}
} // namespace ib
