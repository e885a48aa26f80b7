#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qzcli::demo
{
// The built-in test mix: a wide pad, a centred bass and, once per cycle, an
// out-of-phase lead (right = -left). Longer mixes repeat the cycle.
inline constexpr double cycleSeconds = 12.0;
inline constexpr double outOfPhaseStart = 4.0; // within each cycle
inline constexpr double outOfPhaseEnd = 7.0;
inline constexpr double defaultSampleRate = 48000.0;

// Writes samples [start, start + n) of the mix into left and right.
void render (float* left, float* right, long long start, int n, double sampleRate) noexcept;

// The whole mix of the given length as a stereo buffer.
juce::AudioBuffer<float> makeBuffer (double sampleRate, double seconds);
} // namespace qzcli::demo
