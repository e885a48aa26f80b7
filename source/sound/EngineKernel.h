#pragma once

// Private to the sound: the engine's block loop, included by Engine.cpp only.
// Its arithmetic is the sound: compiled with -ffp-contract=off
// (cmake/ExactArithmetic.cmake).

#include "sound/CrossoverLanes.h"
#include "sound/Engine.h"
#include "simd/FloatLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ib::kernel
{
// Internal linkage: this header is a part of Engine.cpp, and the compiler
// inlines into the block loop what it sees called from there alone.
namespace
{
// What a block's loop needs besides the state it carries: the smoothers'
// goals and the rate's coefficients.
struct Block
{
    float monoGoal = 0.0f, widthGoal = 1.0f, gainGoal = 1.0f;
    float smoothCoeff = 0.0f, attackCoeff = 0.0f, releaseCoeff = 0.0f;
    double detectCoeff = 0.0;
};

// The loop runs each sample in two stages, the back `lag` samples behind
// the front, so that their dependency chains overlap instead of adding up.
// - The front: the filters and the smoothers. Its chain is the filters'
//   state, about 25 cycles that nothing shortens without changing the rounding.
// - The back: bands, detector, limit, applied width, output and the sink.
//   In whole groups of four it runs what does not feed back in vector lanes,
//   in phases placed between the front's steps.
// A small ring carries each sample from the front to the back. Every sample
// sees exactly the arithmetic of the plain loop (Engine.cpp).
//
// A block whose smoothers start where a step leaves them (a float fixed
// point near the goal) runs `settled`: their values are constants of the
// block, and the back skips the applied width's steps while it rests.
constexpr int lag = 4;
constexpr int ringSize = 8; // a power of two above the lag
static_assert (ringSize > lag && (ringSize & (ringSize - 1)) == 0, "the ring must hold the lag");

struct Ring
{
    alignas (16) float filtered[ringSize][4]; // lowL, lowR, highL, highR
    alignas (16) float smoothed[ringSize][4]; // bass-mono amount, width, gain, unused
    bool bad[ringSize] {};                    // mid or side not finite: the filters restarted after it; the back clears it
};

// [lowL + lowR, highL + highR, lowL - lowR, highL - highR] / 2: lowMid,
// highMid, lowSide, highSide.
forcedinline simd::f32x4 bandsOf (simd::f32x4 filtered) noexcept
{
    using namespace simd;
    const f32x4 even = evenLanes (filtered), odd = oddLanes (filtered);
    return splat (0.5f) * joinHalves (even + odd, even - odd);
}

// Equal to the bit: a step that turns -0 into +0 is not at rest.
inline bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// Whether a smoother's step (the front's, lane for lane) leaves it where it is.
inline bool stepKeeps (float value, float goal, float coeff) noexcept { return sameBits (value + coeff * (goal - value), value); }

inline bool smoothersAtRest (const Engine::State& s, const Block& block) noexcept
{
    return stepKeeps (s.bassMono, block.monoGoal, block.smoothCoeff) && stepKeeps (s.width, block.widthGoal, block.smoothCoeff)
           && stepKeeps (s.gain, block.gainGoal, block.smoothCoeff);
}

// The smoothers' values: bass-mono amount, width, gain.
struct Smoothed
{
    float mono, width, gain;
};

// Only what the next sample's filters need waits for this sample's filters
// here: the check that may restart them. What else depends on their output
// (bands, detector, bass mono) is the back's, where it finds its inputs
// ready and does not hold up the processor's queue.
template <bool settled>
struct Front
{
    CrossoverLanes filters;
    // The three smoothers in the lanes of one vector, so that they hold few
    // registers: bass-mono amount, width, gain.
    simd::f32x4 smoothed;
    const simd::f32x4 goals, smoothCoeff;

    Front (const Crossover& crossover, const Engine::State& s, const Block& block) noexcept
        : filters (crossover), smoothed (simd::set (s.bassMono, s.width, s.gain, 0.0f)),
          goals (simd::set (block.monoGoal, block.widthGoal, block.gainGoal, 0.0f)), smoothCoeff (simd::splat (block.smoothCoeff))
    {
    }

    Smoothed values() const noexcept
    {
        alignas (16) float lanes[4];
        simd::store (lanes, smoothed);
        return { lanes[0], lanes[1], lanes[2] };
    }

    void storeTo (Crossover& crossover, Engine::State& s) const noexcept
    {
        filters.storeTo (crossover);
        const Smoothed v = values();
        s.bassMono = v.mono;
        s.width = v.width;
        s.gain = v.gain;
    }

    forcedinline void step (float inL, float inR, Ring& ring, int slot) noexcept
    {
        using namespace simd;
        const f32x4 filtered = filters.step (set (inL, inR, inL, inR));
        store (ring.filtered[slot], filtered);

        if constexpr (! settled)
        {
            smoothed = smoothed + smoothCoeff * (goals - smoothed);
            store (ring.smoothed[slot], smoothed);
        }

        // A NaN or infinity would stay in the filters' state and silence the
        // output for good: keep it out of the detector and restart the
        // filters from silence after this sample. The check is on the bands,
        // which catches bad filter outputs and also finite ones whose sum
        // leaves the float range (that would leave the detector NaN for
        // good). Outputs below 1e38 cannot give either, so only larger ones
        // need the bands here.
        if (anyNotBelow (filtered, 1.0e38f) && anyNonFinite (bandsOf (filtered)))
        {
            ring.bad[slot] = true;
            filters.clear();
        }
    }
};

template <bool computeLimit, bool settled, typename Sink>
struct Back
{
    Sink sink;                      // a copy the loop keeps in registers
    simd::f64x2 power, detectCoeff; // midPower, sidePower
    float applied;
    const float attack, release;
    bool limited = false;

    // Two smoothed widths in double, their squares, and a mask of those above 0.
    struct WidthTerms
    {
        simd::f64x2 width, squared, positive;

        static WidthTerms of (simd::f64x2 w) noexcept { return { w, w * w, simd::greater (w, simd::splat (0.0)) }; }
    };

    // Settled: the smoothers' values, the low side's factor (1 - bass-mono
    // amount), and the width the applied width heads for while the limit
    // stands above the smoothed width. atRest: a step towards that width
    // leaves the applied width as it is.
    const Smoothed fixed;
    const float keepLowSide, restDesired;
    bool atRest = false;
    bool restLimited = false; // at rest, whether the applied width counts as limiting
    const WidthTerms fixedWidth;

    Back (const Engine::State& st, const Block& block, const Sink& s, const Smoothed& smoothed) noexcept
        : sink (s), power (simd::set (st.midPower, st.sidePower)), detectCoeff (simd::splat (block.detectCoeff)),
          applied (st.appliedWidth), attack (block.attackCoeff), release (block.releaseCoeff), fixed (smoothed),
          keepLowSide (1.0f - smoothed.mono),
          restDesired (computeLimit ? smoothed.width : std::min (Engine::maxWidth, smoothed.width)),
          fixedWidth (WidthTerms::of (simd::splat ((double) smoothed.width)))
    {
        if constexpr (settled)
        {
            const float k = applied <= restDesired ? release : attack;
            atRest = sameBits (applied + k * (restDesired - applied), applied);
            restLimited = fixed.width - 0.02f > applied;
        }
    }

    void storeTo (Engine::State& s) const noexcept
    {
        s.midPower = simd::lane0 (power);
        s.sidePower = simd::lane1 (power);
        s.appliedWidth = applied;
    }

    // std::min (limit, smoothWidth), where the limit is the largest
    // high-band width that keeps the side energy, plus 5 %, below the mid
    // energy, minus 5 %. Where the powers show that the limit is at least the
    // smoothed width (num >= sideScaled * width^2 with a margin far above
    // double rounding, width above 0), the minimum is the smoothed width
    // whatever the exact limit, and the division and square root are not
    // needed.
    forcedinline float limitedWidth (float lowSideOut, float smoothWidth) const noexcept
    {
        const double sideScaled = 1.05 * simd::lane1 (power);
        if (! (sideScaled > 1.0e-12))
            return std::min (Engine::maxWidth, smoothWidth);
        const double lowSideSq = (double) lowSideOut * (double) lowSideOut;
        const double num = 0.95 * simd::lane0 (power) - 1.05 * lowSideSq;
        if (! (num > 0.0))
            return std::min (0.0f, smoothWidth);
        const double width = smoothWidth;
        if (width > 0.0 && num >= sideScaled * (width * width) * 1.000001)
            return smoothWidth;
        return std::min ((float) std::sqrt (num / sideScaled), smoothWidth);
    }

    forcedinline void moveApplied (float desired) noexcept
    {
        const float k = applied <= desired ? release : attack;
        applied += k * (desired - applied);
    }

    // One sample.
    forcedinline void step (Ring& ring, int slot, float* outLeft, float* outRight) noexcept
    {
        using namespace simd;
        const f32x4 b = bandsOf (load (ring.filtered[slot]));
        alignas (16) float bands[4];
        store (bands, b);
        const float lowSideOut = (settled ? keepLowSide : 1.0f - ring.smoothed[slot][0]) * bands[2];
        const float smoothWidth = settled ? fixed.width : ring.smoothed[slot][1];
        atRest = false;

        // A bad sample leaves the detector and the applied width where they were.
        if (ring.bad[slot])
        {
            ring.bad[slot] = false;
        }
        else
        {
            // The detector always runs so that turning protection on finds it
            // settled: [lowMid + highMid, highSide] in double.
            const f64x2 mids = widenLow (b);
            const f64x2 x = withLane0From (widenHigh (b), mids + swapped (mids));
            power = power + detectCoeff * (x * x - power);

            moveApplied (computeLimit ? limitedWidth (lowSideOut, smoothWidth) : std::min (Engine::maxWidth, smoothWidth));
        }

        if (smoothWidth - 0.02f > applied)
            limited = true;

        const float side = bands[3] * applied + lowSideOut;
        const float mid = bands[1] + bands[0];
        const float gain = settled ? fixed.gain : ring.smoothed[slot][2];

        float outL = gain * (mid + side);
        float outR = gain * (mid - side);
        if (! std::isfinite (outL))
            outL = 0.0f;
        if (! std::isfinite (outR))
            outR = 0.0f;

        *outLeft = outL;
        *outRight = outR;
        sink (outL, outR);
    }

    // Four samples from `slot` (a multiple of four, none of them bad), as
    // four steps would do them, in phases that the loop puts between the
    // front's steps: what does not feed back runs across the four in vector
    // lanes, with the operations of `step` lane for lane.
    struct Group
    {
        simd::f32x4 lowMid, highMid, highSide, lowSideOut, smoothWidth, gain, desired, applied;
        simd::f64x2 p0, p1, p2, p3; // the detector after each sample: [midPower, sidePower]
        bool restDesired = false;   // settled, and every desired width is restDesired
        bool resting = false;       // and the applied width at rest all through
    };

    // Bands, bass mono and the detector's four steps.
    forcedinline void groupBands (const Ring& ring, int slot, Group& g) noexcept
    {
        using namespace simd;
        const f32x4 q0 = load (ring.filtered[slot]), q1 = load (ring.filtered[slot + 1]);
        const f32x4 q2 = load (ring.filtered[slot + 2]), q3 = load (ring.filtered[slot + 3]);
        const f32x4 t0 = unpackLo (q0, q1), t1 = unpackLo (q2, q3), t2 = unpackHi (q0, q1), t3 = unpackHi (q2, q3);
        const f32x4 lowL = lowHalves (t0, t1), lowR = highHalves (t0, t1);
        const f32x4 highL = lowHalves (t2, t3), highR = highHalves (t2, t3);
        const f32x4 half = splat (0.5f);
        g.lowMid = half * (lowL + lowR);
        g.highMid = half * (highL + highR);
        g.highSide = half * (highL - highR);
        const f32x4 lowSide = half * (lowL - lowR);

        if constexpr (settled)
        {
            g.smoothWidth = splat (fixed.width);
            g.gain = splat (fixed.gain);
            g.lowSideOut = splat (keepLowSide) * lowSide;
        }
        else
        {
            const f32x4 s0 = load (ring.smoothed[slot]), s1 = load (ring.smoothed[slot + 1]);
            const f32x4 s2 = load (ring.smoothed[slot + 2]), s3 = load (ring.smoothed[slot + 3]);
            const f32x4 u0 = unpackLo (s0, s1), u1 = unpackLo (s2, s3), u2 = unpackHi (s0, s1), u3 = unpackHi (s2, s3);
            const f32x4 mono = lowHalves (u0, u1);
            g.smoothWidth = highHalves (u0, u1);
            g.gain = lowHalves (u2, u3);
            g.lowSideOut = (splat (1.0f) - mono) * lowSide;
        }

        // [lowMid + highMid, highSide] per sample, in double.
        const f64x2 mid01 = widenLow (g.lowMid) + widenLow (g.highMid);
        const f64x2 mid23 = widenHigh (g.lowMid) + widenHigh (g.highMid);
        const f64x2 side01 = widenLow (g.highSide), side23 = widenHigh (g.highSide);
        const f64x2 x0 = pairLo (mid01, side01), x1 = pairHi (mid01, side01);
        const f64x2 x2 = pairLo (mid23, side23), x3 = pairHi (mid23, side23);
        g.p0 = power + detectCoeff * (x0 * x0 - power);
        g.p1 = g.p0 + detectCoeff * (x1 * x1 - g.p0);
        g.p2 = g.p1 + detectCoeff * (x2 * x2 - g.p1);
        g.p3 = g.p2 + detectCoeff * (x3 * x3 - g.p2);
        power = g.p3;
    }

    // The widths the applied width heads for: the limits, or the smoothed width.
    forcedinline void groupLimits (Group& g) noexcept
    {
        using namespace simd;
        if constexpr (computeLimit)
        {
            const WidthTerms w01 = settled ? fixedWidth : WidthTerms::of (widenLow (g.smoothWidth));
            const WidthTerms w23 = settled ? fixedWidth : WidthTerms::of (widenHigh (g.smoothWidth));
            const Limits a = limitsFor (pairLo (g.p0, g.p1), pairHi (g.p0, g.p1), widenLow (g.lowSideOut), w01);
            const Limits b = limitsFor (pairLo (g.p2, g.p3), pairHi (g.p2, g.p3), widenHigh (g.lowSideOut), w23);
            // Mostly the limit stands above all four widths: a branch the
            // processor predicts, so that the applied width need not wait
            // for the detector.
            if (a.aboveWidth && b.aboveWidth)
            {
                g.desired = g.smoothWidth;
                g.restDesired = settled;
            }
            else
            {
                g.desired = minOf (narrow (a.limit, b.limit), g.smoothWidth);
            }
        }
        else if constexpr (settled)
        {
            g.desired = splat (restDesired);
            g.restDesired = true;
        }
        else
        {
            g.desired = minOf (splat (Engine::maxWidth), g.smoothWidth);
        }
    }

    // The applied width, sample by sample; nothing to do while it rests.
    forcedinline void groupApplied (Group& g) noexcept
    {
        if (settled && g.restDesired && atRest)
        {
            g.applied = simd::splat (applied);
            g.resting = true;
            return;
        }
        alignas (16) float desired[4];
        float steps[4];
        simd::store (desired, g.desired);
        for (int k = 0; k < 4; ++k)
        {
            moveApplied (desired[k]);
            steps[k] = applied;
        }
        g.applied = simd::set (steps[0], steps[1], steps[2], steps[3]);
        // The last step went towards restDesired and changed nothing.
        atRest = g.restDesired && sameBits (steps[2], steps[3]);
        restLimited = fixed.width - 0.02f > applied;
    }

    forcedinline void groupOutput (const Group& g, float* outLeft, float* outRight) noexcept
    {
        using namespace simd;
        const f32x4 appliedNow = g.applied;
        if (settled && g.resting ? restLimited : anyGreater (g.smoothWidth - splat (0.02f), appliedNow))
            limited = true;
        const f32x4 side = g.highSide * appliedNow + g.lowSideOut;
        const f32x4 mid = g.highMid + g.lowMid;
        storeUnaligned (outLeft, zeroUnlessFinite (g.gain * (mid + side)));
        storeUnaligned (outRight, zeroUnlessFinite (g.gain * (mid - side)));
    }

    forcedinline void groupSink (const float* outLeft, const float* outRight) noexcept
    {
        for (int k = 0; k < 4; ++k)
            sink (outLeft[k], outRight[k]);
    }

    // Four samples from `slot` (a multiple of four) with no front beside them.
    void group (Ring& ring, int slot, float* outLeft, float* outRight) noexcept
    {
        if (ring.bad[slot] || ring.bad[slot + 1] || ring.bad[slot + 2] || ring.bad[slot + 3])
        {
            for (int k = 0; k < 4; ++k)
                step (ring, slot + k, outLeft + k, outRight + k);
            return;
        }
        Group g;
        groupBands (ring, slot, g);
        groupLimits (g);
        groupApplied (g);
        groupOutput (g, outLeft, outRight);
        groupSink (outLeft, outRight);
    }

    // std::min (limit, smoothWidth)'s limit for two samples; where it cannot
    // be below the smoothed width (as in limitedWidth), the smoothed width
    // stands in for it; the division and the square root run only when one
    // of the two needs them.
    struct Limits
    {
        simd::f64x2 limit;
        bool aboveWidth; // both limits at least their smoothed width
    };

    forcedinline static Limits limitsFor (simd::f64x2 midPower, simd::f64x2 sidePower,
                                          simd::f64x2 lowSideOut, const WidthTerms& w) noexcept
    {
        using namespace simd;
        const f64x2 sideScaled = splat (1.05) * sidePower;
        const f64x2 num = splat (0.95) * midPower - splat (1.05) * (lowSideOut * lowSideOut);
        const f64x2 loud = greater (sideScaled, splat (1.0e-12));
        const f64x2 roomy = both (w.positive, greaterOrEqual (num, sideScaled * w.squared * splat (1.000001)));
        // Loud and roomy: num is at least a positive product, so above 0 too.
        if (allLanes (both (loud, roomy)))
            return { w.width, true };
        const f64x2 zero = splat (0.0);
        const f64x2 open = greater (num, zero);
        const f64x2 limitIfOpen = anyLane (butNot (both (loud, open), roomy)) ? sqrt (num / sideScaled) : w.width;
        return { select (loud, select (open, limitIfOpen, zero), splat ((double) Engine::maxWidth)), false };
    }
};

} // namespace
} // namespace ib::kernel

namespace ib
{
template <bool computeLimit, bool settled, typename Sink>
bool Engine::run (const Goals& goals, float* left, float* right, int n, Sink& sink) noexcept
{
    using namespace kernel;
    const Block block { goals.bassMono, goals.width, targetGain, smoothCoeff, attackCoeff, releaseCoeff, detectCoeff };
    Front<settled> front (filters, carried, block);
    Back<computeLimit, settled, Sink> back (carried, block, sink, front.values());
    Ring ring;

    if (n < 2 * lag)
    {
        for (int i = 0; i < n; ++i)
            front.step (left[i], right[i], ring, i);
        for (int j = 0; j < n; ++j)
            back.step (ring, j, left + j, right + j);
    }
    else
    {
        // Groups of `lag` (four) samples: the front on group g, step by
        // step, with the back's phases for group g - 1 between its steps.
        static_assert (lag == 4 && ringSize == 8, "the phases are written for groups of four");
        for (int i = 0; i < lag; ++i)
            front.step (left[i], right[i], ring, i);
        int first = lag;
        for (; first + lag <= n; first += lag)
        {
            const int slot = first & (ringSize - 1), before = first - lag, beforeSlot = before & (ringSize - 1);
            float* l = left + first;
            float* r = right + first;
            if (ring.bad[beforeSlot] || ring.bad[beforeSlot + 1] || ring.bad[beforeSlot + 2] || ring.bad[beforeSlot + 3])
            {
                for (int k = 0; k < lag; ++k)
                {
                    front.step (l[k], r[k], ring, slot + k);
                    back.step (ring, beforeSlot + k, left + before + k, right + before + k);
                }
                continue;
            }
            typename Back<computeLimit, settled, Sink>::Group g;
            front.step (l[0], r[0], ring, slot);
            back.groupBands (ring, beforeSlot, g);
            front.step (l[1], r[1], ring, slot + 1);
            back.groupLimits (g);
            back.groupApplied (g);
            front.step (l[2], r[2], ring, slot + 2);
            back.groupOutput (g, left + before, right + before);
            front.step (l[3], r[3], ring, slot + 3);
            back.groupSink (left + before, right + before);
        }
        // The samples after the last whole group, then the back catches up.
        for (int i = first; i < n; ++i)
            front.step (left[i], right[i], ring, i & (ringSize - 1));
        int j = first - lag;
        for (; j + 4 <= n; j += 4)
            back.group (ring, j & (ringSize - 1), left + j, right + j);
        for (; j < n; ++j)
            back.step (ring, j & (ringSize - 1), left + j, right + j);
    }

    front.storeTo (filters, carried);
    back.storeTo (carried);
    sink = back.sink;
    return back.limited;
}
} // namespace ib
