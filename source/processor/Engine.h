#pragma once

#include <juce_dsp/juce_dsp.h>

#include "processor/OnePole.h"

#include <algorithm>
#include <cmath>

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

// The plain DSP state of the stereo engine. Only prepareToPlay and the audio
// thread touch it.
struct Engine
{
    double sampleRate = 48000.0;

    juce::dsp::LinkwitzRileyFilter<float> lowpassL, lowpassR, highpassL, highpassR;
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
    // computes the coefficients and clears the state. Not real-time safe
    // the first time (the filters size their state).
    void prepare (double newSampleRate);
    void prepare (const juce::dsp::ProcessSpec& spec) { prepare (spec.sampleRate); }

    // Clears filters and detector; the smoothers restart at the last block's
    // targets.
    void reset() noexcept;

    // Once per block.
    BlockSetup beginBlock (const Settings& settings) noexcept;

    // Runs a block in place and hands every output sample to `sink (outL, outR)`.
    // Returns whether any sample counted as limiting.
    template <typename Sink>
    bool process (const BlockSetup& setup, float* left, float* right, int numSamples, Sink&& sink) noexcept
    {
        bool limited = false;
        Chunk chunk;
        for (int done = 0; done < numSamples;)
        {
            const int n = split (setup, left + done, right + done, std::min (chunkSize, numSamples - done), chunk);
            if (setup.computeLimit)
                computeLimits (chunk, n);
            else
                std::fill (chunk.limit, chunk.limit + n, maxWidth);
            limited = combine (chunk, left + done, right + done, n, sink) || limited;
            done += n;
        }
        return limited;
    }

    bool process (const BlockSetup& setup, float* left, float* right, int numSamples) noexcept
    {
        return process (setup, left, right, numSamples, [] (float, float) noexcept {});
    }

private:
    // The per-sample work runs in three passes over short chunks: filters,
    // smoothers and detector; the protection limit, whose division and square
    // root do not feed back and so pipeline on their own; then the applied
    // width and the output. Every sample sees exactly the arithmetic of a
    // single sample-by-sample loop.
    static constexpr int chunkSize = 64;

    struct Chunk
    {
        float lowMid[chunkSize], highMid[chunkSize], highSide[chunkSize], lowSideOut[chunkSize];
        float smoothWidth[chunkSize], limit[chunkSize];
        double midPower[chunkSize], sidePower[chunkSize];
        bool lastIsBad = false;  // the chunk ends at a sample whose mid or side is not finite
    };

    // Runs filters, smoothers and detector over up to n samples; returns how
    // many it took, fewer when a sample's mid or side went non-finite.
    int split (const BlockSetup& setup, const float* left, const float* right, int n, Chunk& c) noexcept;
    void computeLimits (Chunk& c, int n) const noexcept;

    template <typename Sink>
    bool combine (const Chunk& c, float* left, float* right, int n, Sink& sink) noexcept;

    void setCrossover (float hz) noexcept;
    void clearFilters() noexcept;
};

inline int Engine::split (const BlockSetup& setup, const float* left, const float* right, int n, Chunk& c) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float inL = left[i], inR = right[i];

        // The four filters in one loop: their state chains are independent
        // and overlap in the processor.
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

        c.lowMid[i] = lowMid;
        c.highMid[i] = highMid;
        c.highSide[i] = highSide;
        c.lowSideOut[i] = lowSideOut;
        c.smoothWidth[i] = smoothWidth;

        // A NaN or infinity would stay in the filters' state and silence the
        // output for good: keep it out of the detector and restart the
        // filters from silence after this sample. Checking the sums catches
        // bad bands and also finite bands whose sum leaves the float range,
        // which would otherwise leave the detector NaN for good.
        if (! (std::isfinite (lowMid) && std::isfinite (highMid) && std::isfinite (lowSide) && std::isfinite (highSide)))
        {
            c.midPower[i] = midPower;
            c.sidePower[i] = sidePower;
            c.lastIsBad = true;
            clearFilters();
            return i + 1;
        }

        // The detector always runs so that turning protection on finds it settled.
        const double fullMid = (double) lowMid + (double) highMid;
        const double dHighSide = highSide;
        midPower += detectCoeff * (fullMid * fullMid - midPower);
        sidePower += detectCoeff * (dHighSide * dHighSide - sidePower);
        c.midPower[i] = midPower;
        c.sidePower[i] = sidePower;
    }
    c.lastIsBad = false;
    return n;
}

inline void Engine::computeLimits (Chunk& c, int n) const noexcept
{
    // Largest high-band width that keeps the side energy, plus 5 %, below the
    // mid energy, minus 5 %.
    for (int i = 0; i < n; ++i)
    {
        const double sideScaled = 1.05 * c.sidePower[i];
        float limit = maxWidth;
        if (sideScaled > 1.0e-12)
        {
            const double lowSideSq = (double) c.lowSideOut[i] * (double) c.lowSideOut[i];
            const double num = 0.95 * c.midPower[i] - 1.05 * lowSideSq;
            limit = num > 0.0 ? (float) std::sqrt (num / sideScaled) : 0.0f;
        }
        c.limit[i] = limit;
    }
}

template <typename Sink>
bool Engine::combine (const Chunk& c, float* left, float* right, int n, Sink& sink) noexcept
{
    bool limited = false;
    for (int i = 0; i < n; ++i)
    {
        // A bad sample leaves the applied width where it was.
        if (! (c.lastIsBad && i == n - 1))
        {
            const float desired = std::min (c.limit[i], c.smoothWidth[i]);
            const float k = appliedWidth <= desired ? releaseCoeff : attackCoeff;
            appliedWidth += k * (desired - appliedWidth);
        }

        if (c.smoothWidth[i] - 0.02f > appliedWidth)
            limited = true;

        const float side = c.highSide[i] * appliedWidth + c.lowSideOut[i];
        const float mid = c.highMid[i] + c.lowMid[i];

        smoothGain += smoothCoeff * (targetGain - smoothGain);

        float outL = smoothGain * (mid + side);
        float outR = smoothGain * (mid - side);
        if (! std::isfinite (outL))
            outL = 0.0f;
        if (! std::isfinite (outR))
            outR = 0.0f;

        left[i] = outL;
        right[i] = outR;
        sink (outL, outR);
    }
    return limited;
}
} // namespace ib
