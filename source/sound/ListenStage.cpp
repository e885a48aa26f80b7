/*
 * Turns a stereo pair, in place, into itself, its mid or its side, with a short crossfade when the
 * requested mode changes. process compares the block's mode with target and starts a fade on a
 * difference, blends the matrices from and to while fadeLeft counts down, then handles the rest of
 * the block in a plain loop. The fade's state lives in members, so one fade can span several
 * blocks.
 */
#include "sound/ListenStage.h"

#include <cmath>

namespace ib
{
void ListenStage::prepare (double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    // At least 2 samples, so mixAt never divides by zero; at 48000 Hz the 0.01 s give 480.
    fadeLength = (int) juce::jlimit (2.0, 1.0e6, std::round (fadeSeconds * rate));
    reset();
}

void ListenStage::reset() noexcept
{
    fadeLeft = 0;
    from = to = mixFor (target);
}

ListenStage::Mix ListenStage::mixFor (ListenMode mode) noexcept
{
    switch (mode)
    {
        case ListenMode::mono: return { 0.5f, 0.5f, 0.5f, 0.5f };
        case ListenMode::side: return { 0.5f, -0.5f, 0.5f, -0.5f };
        case ListenMode::stereo: break;
    }
    return {};
}

ListenStage::Mix ListenStage::mixAt (int fadeSamplesLeft) const noexcept
{
    const float g = 1.0f - (float) fadeSamplesLeft / (float) fadeLength;
    return { from.ll + g * (to.ll - from.ll), from.lr + g * (to.lr - from.lr),
             from.rl + g * (to.rl - from.rl), from.rr + g * (to.rr - from.rr) };
}

void ListenStage::process (const Settings& settings, float* left, float* right, int numSamples) noexcept
{
    if (settings.mode != target)
    {
        // From the mix the last sample had, wherever a fade stood.
        from = fadeLeft > 0 ? mixAt (fadeLeft) : mixFor (target);
        target = settings.mode;
        to = mixFor (target);
        fadeLeft = fadeLength;
    }

    // Both stages share i: when the fade ends at sample i, the loop leaves before writing it, and
    // the switch below continues from that same sample.
    int i = 0;
    for (; i < numSamples && fadeLeft > 0; ++i)
    {
        // The fade's last sample is the new mode's own.
        if (--fadeLeft == 0)
            break;
        const Mix m = mixAt (fadeLeft);
        const float l = left[i], r = right[i];
        left[i] = m.ll * l + m.lr * r;
        right[i] = m.rl * l + m.rr * r;
    }

    // Halves before the sum, which cannot overflow where the samples do not.
    switch (target)
    {
        case ListenMode::mono:
            for (; i < numSamples; ++i)
                left[i] = right[i] = 0.5f * left[i] + 0.5f * right[i];
            break;
        case ListenMode::side:
            for (; i < numSamples; ++i)
                left[i] = right[i] = 0.5f * left[i] - 0.5f * right[i];
            break;
        case ListenMode::stereo:
            break;
    }
}
} // namespace ib
