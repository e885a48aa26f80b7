#pragma once

#include <juce_dsp/juce_dsp.h>

#include "sound/Crossover.h"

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

    static bool isOn (float switchValue) noexcept { return switchValue > 0.5f; }
    bool bypassed() const noexcept { return isOn (bypass); }
    // The guard limits the width: protection on and not bypassed.
    bool guarded() const noexcept { return isOn (protect) && ! bypassed(); }
};

// The stereo engine: the crossover, bass mono, width, the protection's
// detector and limit, the output gain. Plain DSP state; only prepareToPlay
// and the audio thread touch it.
class Engine
{
public:
    using Settings = ib::Settings;

    // What a block produced.
    struct BlockResult
    {
        bool limited = false;      // some sample's applied width stood 0.02 or more below the smoothed width
        float appliedWidth = 1.0f; // the high band's width after the block's last sample
    };

    // What a block hands the next, besides the filters. Read-only, for tests
    // that time the smoothers and the detector.
    struct State
    {
        float bassMono = 0.0f;                  // the bass-mono amount, 0 to 1, smoothed
        float width = 1.0f;                     // the set width, smoothed
        float gain = 1.0f;                      // the output gain, smoothed
        float appliedWidth = 1.0f;              // the smoothed width, or the protection's limit below it
        double midPower = 0.0, sidePower = 0.0; // the protection's detector
    };

    static constexpr float defaultCrossoverHz = 120.0f;
    static constexpr float maxWidth = 3.0f;

    // Tunes the filters for the rate, puts the crossover back to 120 Hz,
    // computes the coefficients and clears the state.
    void prepare (double sampleRate) noexcept;
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept { prepare (spec.sampleRate); }

    // Clears filters and detector; the smoothers restart at the last block's
    // targets.
    void reset() noexcept;

    // Runs a block in place and hands every output sample to `sink (outL, outR)`.
    // The settings take effect even for an empty block. Defined in
    // Engine.cpp, for the sinks it names there (the feed's BlockMeter and none).
    template <typename Sink>
    BlockResult process (const Settings& settings, float* left, float* right, int numSamples, Sink& sink) noexcept;

    BlockResult process (const Settings& settings, float* left, float* right, int numSamples) noexcept;

    // The rate prepare settled on: the one given, or 48 kHz for a rate that is not one.
    double sampleRate() const noexcept { return rate; }
    float crossoverHz() const noexcept { return filters.cutoff(); }
    float appliedWidth() const noexcept { return carried.appliedWidth; }

    // The filters as they stand, for tests that measure them at the rate.
    const Crossover& crossover() const noexcept { return filters; }
    const State& state() const noexcept { return carried; }

private:
    // What the smoothers head for in a block, derived once from the settings.
    struct Goals
    {
        float bassMono = 0.0f;
        float width = 1.0f;
        bool computeLimit = false; // protection on and not bypassed
    };

    Goals beginBlock (const Settings& settings) noexcept;

    // The block loop (EngineKernel.h), for each combination of protection
    // and smoothers at rest.
    template <bool computeLimit, bool settled, typename Sink>
    bool run (const Goals& goals, float* left, float* right, int numSamples, Sink& sink) noexcept;

    double rate = 48000.0;
    Crossover filters;
    State carried;

    double detectCoeff = 0.0;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float smoothCoeff = 0.0f;

    // The last block's width and gain: reset starts the smoothers there.
    float targetWidth = 1.0f;
    float targetGain = 1.0f;

    // Output gain of the last output value, so that a block whose value is
    // unchanged does not pay for the power.
    float gainDb = 0.0f;
    float gainForDb = 1.0f;
};
} // namespace ib
