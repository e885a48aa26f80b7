#include "sound/Crossover.h"

#include "sound/CrossoverLanes.h"

#include <algorithm>
#include <cmath>

// Compiled with -ffp-contract=off (cmake/ExactArithmetic.cmake): the JUCE
// filter rounds each multiply and each add on its own.

namespace ib
{
void Crossover::setCutoff (float newHz, double sampleRate) noexcept
{
    // As the JUCE filter computes them, types and all.
    hz = newHz;
    g = (float) std::tan (juce::MathConstants<double>::pi * hz / sampleRate);
    r2 = (float) std::sqrt (2.0);
    h = (float) (1.0 / (1.0 + r2 * g + g * g));
    r2PlusG = r2 + g;
}

void Crossover::reset() noexcept
{
    for (auto* s : { s1, s2, s3, s4 })
        std::fill (s, s + 4, 0.0f);
}

void Crossover::processSample (float left, float right, float out[4]) noexcept
{
    CrossoverLanes lanes (*this);
    alignas (16) float result[4];
    simd::store (result, lanes.step (simd::set (left, right, left, right)));
    lanes.storeTo (*this);
    std::copy (result, result + 4, out);
}

void Crossover::splitTwoOutput (const float* left, const float* right, int numSamples, float* out) noexcept
{
    using namespace simd;
    CrossoverLanes lanes (*this);
    const f32x4 r2Lanes = splat (r2);
    for (int i = 0; i < numSamples; ++i)
    {
        f32x4 yH, yB, yL;
        const f32x4 bands = lanes.step (set (left[i], right[i], left[i], right[i]), yH, yB, yL);
        // JUCE's order: yL - R2 * yB + yH - yL2, in the lowpass lanes.
        const f32x4 high = yL - r2Lanes * yB + yH - bands;
        storeUnaligned (out + 4 * i, lowHalves (bands, high));
    }
    lanes.storeTo (*this);
}
} // namespace ib
