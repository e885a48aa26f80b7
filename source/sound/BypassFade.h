#pragma once

#include <juce_dsp/juce_dsp.h>

namespace ib
{
// The way from the processed signal to the input and back. When Bypass goes
// on, the output crossfades at once, with linear gains g and 1 - g, from the
// processed signal to the input; from the fade's last sample on it is the
// input itself, bit for bit. When Bypass goes off it fades back the same way.
// A switch in the middle of a fade turns it round where it stands. The fade
// does not wait for the engine, whose controls glide to neutral underneath.
//
// 30 ms: long enough that the gain ramp itself is no click on any material,
// short enough that switching to compare the two stays immediate. At the crossover frequency the processed side (the crossover's
// allpass) is the input at -180 degrees, so there the mix passes through
// zero at g = 1/2: below -6 dB for half the fade (15 ms), below -20 dB for
// a tenth (3 ms), about two periods of a 120 Hz tone.
class BypassFade
{
public:
    struct Settings
    {
        bool bypassed = false;
    };

    static constexpr double fadeSeconds = 0.03;

    // The fade's length at the rate; then reset.
    void prepare (double sampleRate) noexcept;
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept { prepare (spec.sampleRate); }

    // The next block starts where its setting points, without a fade: a
    // plug-in that starts bypassed gives back the input from its first sample.
    void reset() noexcept;

    // Once per block, before the processing: whether the block needs the
    // input beside the processed signal (Bypass on, or a fade under way).
    // When it does not, the output is the processed signal and process need
    // not run.
    bool beginBlock (const Settings& settings) noexcept
    {
        if (fresh)
        {
            position = settings.bypassed ? length : 0;
            fresh = false;
        }
        return settings.bypassed || position > 0;
    }

    // After beginBlock, with its settings, over the block or its parts in
    // order. `left` and `right` hold the processed signal and receive the
    // output in place; `inLeft` and `inRight` hold the input. The input's
    // non-finite samples count as 0, as the processed path gives them.
    void process (const Settings& settings, const float* inLeft, const float* inRight,
                  float* left, float* right, int numSamples) noexcept;

    // Samples from a switch to the input standing alone.
    int fadeLength() const noexcept { return length; }

    // The input's share of the last sample: 0 processed, 1 the input.
    float inputShare() const noexcept { return (float) position / (float) length; }

    bool isFading() const noexcept { return position > 0 && position < length; }

private:
    int length = 1440;
    float step = 1.0f / 1440.0f;
    int position = 0;  // 0 the processed signal ... length the input
    bool fresh = true; // the next block takes its setting at once
};
} // namespace ib
