#pragma once

// Private to the sound: included by Crossover.cpp and EngineKernel.h only.

#include "sound/Crossover.h"
#include "simd/FloatLanes.h"

#include <juce_core/juce_core.h>

namespace ib
{
// One sample of the four filters in place of the state: lanes are lowpass L,
// lowpass R, highpass L, highpass R; `in` is [L, R, L, R]. The operations of
// juce::dsp::LinkwitzRileyFilter<float>::processSample in their order.
struct CrossoverLanes
{
    simd::f32x4 g, h, r2PlusG;
    simd::f32x4 s1, s2, s3, s4;

    explicit CrossoverLanes (const Crossover& c) noexcept
        : g (simd::splat (c.g)), h (simd::splat (c.h)), r2PlusG (simd::splat (c.r2PlusG)),
          s1 (simd::load (c.s1)), s2 (simd::load (c.s2)), s3 (simd::load (c.s3)), s4 (simd::load (c.s4))
    {
    }

    void storeTo (Crossover& c) const noexcept
    {
        simd::store (c.s1, s1);
        simd::store (c.s2, s2);
        simd::store (c.s3, s3);
        simd::store (c.s4, s4);
    }

    void clear() noexcept { s1 = s2 = s3 = s4 = simd::splat (0.0f); }

    forcedinline simd::f32x4 step (simd::f32x4 in) noexcept
    {
        simd::f32x4 yH, yB, yL;
        return step (in, yH, yB, yL);
    }

    // The same, handing out the first section's high, band and low outputs.
    forcedinline simd::f32x4 step (simd::f32x4 in, simd::f32x4& yH, simd::f32x4& yB, simd::f32x4& yL) noexcept
    {
        using namespace simd;
        // First section: the same in both bands of a channel.
        yH = (in - r2PlusG * s1 - s2) * h;
        const f32x4 gyH = g * yH;
        yB = gyH + s1;
        s1 = gyH + yB;
        const f32x4 gyB = g * yB;
        yL = gyB + s2;
        s2 = gyB + yL;

        // Second section: the lowpass goes on from the low output, the
        // highpass from the high one.
        const f32x4 yH2 = (joinHalves (yL, yH) - r2PlusG * s3 - s4) * h;
        const f32x4 gyH2 = g * yH2;
        const f32x4 yB2 = gyH2 + s3;
        s3 = gyH2 + yB2;
        const f32x4 gyB2 = g * yB2;
        const f32x4 yL2 = gyB2 + s4;
        s4 = gyB2 + yL2;

        return joinHalves (yL2, yH2);
    }
};
} // namespace ib
