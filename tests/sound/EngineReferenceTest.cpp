/*
 * Runs an ImbraProcessor and the per-sample Reference side by side through a table of scenarios.
 * Before each block a scenario moves the processor's parameters; readValues then takes them from
 * the processor, so the model never holds settings of its own. Both sides get the same samples and
 * are compared after every block, and the model's smoothers, filters, powers and ring position
 * carry over to the next one. Preparing and resetting the alarm must therefore happen on both at
 * the same block. Counters in the model add up over the scenarios, and the test ends by demanding
 * that each branch was reached often enough.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/SetPlain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The processor runs its engine in chunks and passes for speed. This file keeps
// a plain sample-by-sample model of the engine and the measurements, written
// from the product's own rules in their plain order, and demands that
// processBlock matches it bit for bit: output samples, published values and
// the goniometer ring, over varied signals, parameter moves between blocks,
// odd block sizes, bypass and protection toggles and sample-rate changes.
// Bypass also crossfades the output to the input: the model holds the
// processed side and the input apart and mixes them after the engine, before
// the measurements.

namespace
{
using Sample = std::array<float, 2>;

// The straightforward model. Parameter values arrive as the processor reads
// them: plain values, switches 0 or 1, already inside their ranges.
struct Reference
{
    // readValues fills this by position, so the order of the fields must stay the same in both
    // places.
    struct Values
    {
        float width, bassMono, bassHz, protect, output, bypass;
    };

    double sampleRate = 48000.0;
    juce::dsp::LinkwitzRileyFilter<float> lowpassL, lowpassR, highpassL, highpassR;
    float lastHz = 120.0f;
    // The powers and their coefficients are double, the smoothers and theirs float. Changing a
    // type changes the rounding and breaks the bit match.
    double powerCoeff = 0.0, detectCoeff = 0.0;
    float attackCoeff = 0.0f, releaseCoeff = 0.0f, smoothCoeff = 0.0f;
    double powL = 0.0, powR = 0.0, crossLR = 0.0, midPower = 0.0, sidePower = 0.0;
    // targetWidth and targetGain outlive a block: prepareToPlay starts the smoothers from them.
    float targetWidth = 1.0f, smoothWidth = 1.0f, appliedWidth = 1.0f;
    float monoAmount = 0.0f, smoothGain = 1.0f, targetGain = 1.0f;

    // The bypass crossfade: 30 ms, its position from 0 (processed) to
    // fadeLength (the input); after preparing, the first block starts at its
    // end of it.
    int fadeLength = 1440, fadePosition = 0;
    bool fadeFresh = true;

    // Preparing sets correlation and limitingActive back but leaves effectiveWidth, negativeLatch
    // and signalPresent as the last block published them.
    float correlation = 1.0f, effectiveWidth = 1.0f;
    bool limitingActive = false, negativeLatch = false, signalPresent = false;
    std::array<ScopePoint, 2048> scope {};
    // Counts the points ever written; the slot is this count modulo 2048. As 2048 divides the
    // range of a 32-bit count, the slots stay in sequence even when it wraps.
    std::uint32_t scopeWritten = 0;
    int scopeDecimation = 4, scopePhase = 0;

    // How often each branch ran, so the comparison cannot pass on a narrow path.
    struct Coverage
    {
        long limitFromPowers = 0, limitZero = 0, limitQuietSide = 0, limitingBlocks = 0;
        long negativeBlocks = 0, silentBlocks = 0;
        // Blocks that start with the smoothers where a step leaves them, and
        // their samples whose step left the applied width as it was.
        long settledBlocks = 0, settledRestingSamples = 0;
        // Output samples processed, in a bypass crossfade, and the input alone.
        long processedSamples = 0, fadingSamples = 0, inputSamples = 0;
    } seen;

    // The step of a one-pole smoother that covers about 63 % of the way to its target in the given
    // time. For 0.02 s at 48000 Hz it is 1 - exp (-1 / 960), about 0.00104.
    double coefficient (double seconds) const { return 1.0 - std::exp (-1.0 / (seconds * sampleRate)); }

    // Clears filters and powers and works out the coefficients for the new rate. sampleRate must
    // be set first, since coefficient() reads it. The ring, its count and its phase are left to
    // run on.
    void prepareToPlay (double rate, int blockSize)
    {
        sampleRate = rate;
        for (auto* f : { &lowpassL, &lowpassR, &highpassL, &highpassR })
        {
            f->prepare ({ rate, (juce::uint32) blockSize, 1 });
            f->reset();
        }
        // Matches the 120 Hz given to the filters below, so the first block sets a new cutoff just
        // when its own differs from that.
        lastHz = 120.0f;
        lowpassL.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        lowpassR.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        highpassL.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
        highpassR.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
        for (auto* f : { &lowpassL, &lowpassR, &highpassL, &highpassR })
            f->setCutoffFrequency (120.0f);

        powerCoeff = coefficient (0.3);
        detectCoeff = coefficient (0.08);
        attackCoeff = (float) coefficient (0.01);
        releaseCoeff = (float) coefficient (0.4);
        smoothCoeff = (float) coefficient (0.02);
        // Aims at about 12000 points a second: 48000 Hz gives 4, 44100 Hz gives 3.675 and so 4,
        // 96000 Hz gives 8. The lower bound of 1 covers rates that would round to 0.
        scopeDecimation = (int) std::max (1L, std::lround (rate / 12000.0));

        fadeLength = std::max (2, (int) std::lround (0.03 * rate));
        fadePosition = 0;
        fadeFresh = true;

        powL = powR = crossLR = midPower = sidePower = 0.0;
        // Width and gain start at the last block's targets without a ramp, while the mono amount
        // starts at 0 and ramps up again even if bass mono is on.
        smoothWidth = targetWidth;
        appliedWidth = targetWidth;
        monoAmount = 0.0f;
        smoothGain = targetGain;

        correlation = 1.0f;
        limitingActive = false;
    }

    void processBlock (float* left, float* right, int n, bool monoInput, const Values& v)
    {
        juce::ScopedNoDenormals noDenormals;
        // An empty block changes nothing: a new cutoff is not taken over, and fadeFresh stays set
        // for the first block that has samples.
        if (n == 0)
            return;
        // Must come before the copies below, so that a bypassed mono input gives the left samples
        // on both sides.
        if (monoInput)
            std::copy (left, left + n, right);
        const std::vector<float> inL (left, left + n), inR (right, right + n);

        // lastHz moves just when the cutoff is set, so steps below 0.01 Hz add up until their sum
        // passes the limit.
        if (std::abs (v.bassHz - lastHz) > 0.01)
        {
            lastHz = v.bassHz;
            for (auto* f : { &lowpassL, &lowpassR, &highpassL, &highpassR })
                f->setCutoffFrequency (v.bassHz);
        }
        // Takes the parameter even in bypass, where the smoother heads for 1 instead. Preparing
        // during bypass thus starts the width at the parameter, but the gain at 1.
        targetWidth = v.width;
        const bool bypass = v.bypass > 0.5f;
        float a = 1.0f;
        if (bypass)
        {
            targetGain = 1.0f;
            a = 0.0f;
        }
        else
        {
            // Decibels to a factor, as 0.05 is 1/20: 0 dB gives 1, 6 dB about 1.995.
            targetGain = std::pow (10.0f, v.output * 0.05f);
        }
        const float m = v.bassMono > 0.5f ? a : 0.0f;
        const float wg = bypass ? 1.0f : targetWidth;
        const bool computeLimit = v.protect > 0.5f && ! bypass;
        // Bypass counts up to fadeLength and its end counts down to 0, from wherever the position
        // stands.
        const int fadeGoal = bypass ? fadeLength : 0;
        if (fadeFresh)
        {
            fadePosition = fadeGoal;
            fadeFresh = false;
        }
        // Tries one step of each smoother in the same float arithmetic as the loop. A step too
        // small to change the float counts as settled, even a little short of the target. The
        // targets are fixed within a block, so what rests at its start rests to its end.
        const bool settled = monoAmount + smoothCoeff * (m - monoAmount) == monoAmount
                             && smoothWidth + smoothCoeff * (wg - smoothWidth) == smoothWidth
                             && smoothGain + smoothCoeff * (targetGain - smoothGain) == smoothGain;

        bool limiting = false;
        for (int i = 0; i < n; ++i)
        {
            // The filters run in bypass too, so their state follows the input and is current when
            // the fade turns back to the processed signal.
            const float lowL = lowpassL.processSample (0, left[i]);
            const float lowR = lowpassR.processSample (0, right[i]);
            const float highL = highpassL.processSample (0, left[i]);
            const float highR = highpassR.processSample (0, right[i]);

            // The smoothers step before they are used, so the first sample after a move already
            // carries one step.
            monoAmount = monoAmount + smoothCoeff * (m - monoAmount);
            smoothWidth = smoothWidth + smoothCoeff * (wg - smoothWidth);

            const float lowMid = 0.5f * (lowL + lowR);
            const float highMid = 0.5f * (highL + highR);
            const float lowSide = 0.5f * (lowL - lowR);
            const float highSide = 0.5f * (highL - highR);
            const float lowSideOut = (1.0f - monoAmount) * lowSide;

            // The detector compares the mid of both bands with the side of the high band alone,
            // since that is the part the width scales. The low side enters separately below.
            const double fullMid = (double) lowMid + (double) highMid;
            midPower = midPower + detectCoeff * (fullMid * fullMid - midPower);
            sidePower = sidePower + detectCoeff * ((double) highSide * (double) highSide - sidePower);

            // Stands when no limit is worked out. The scenarios set no width above 3, so the
            // minimum below then picks the smoothed width.
            float w = 3.0f;
            if (computeLimit && 1.05 * sidePower > 1.0e-12)
            {
                const double lso = lowSideOut;
                // Finds the width w at which 1.05 * (w² * sidePower + lso²) equals 0.95 *
                // midPower. With midPower 0.04, sidePower 0.01 and no low side, num is 0.038 and w
                // is the root of 0.038 / 0.0105, about 1.90. If the low side alone uses up the
                // mid's share, num is not positive and the width goes to 0.
                const double num = 0.95 * midPower - 1.05 * (lso * lso);
                w = num > 0.0 ? (float) std::sqrt (num / (1.05 * sidePower)) : 0.0f;
                ++(num > 0.0 ? seen.limitFromPowers : seen.limitZero);
            }
            else if (computeLimit)
            {
                ++seen.limitQuietSide;
            }

            const float d = w < smoothWidth ? w : smoothWidth;
            // Narrowing uses the 10 ms coefficient, widening and standing still the 400 ms one.
            const float c = appliedWidth <= d ? releaseCoeff : attackCoeff;
            const float applied = appliedWidth + c * (d - appliedWidth);
            seen.settledRestingSamples += settled && applied == appliedWidth ? 1 : 0;
            appliedWidth = applied;
            // One sample held more than 0.02 below the smoothed width marks the whole block.
            if (smoothWidth - 0.02f > appliedWidth)
                limiting = true;

            // The width scales the high side alone; the low side is governed by the mono amount.
            const float side = highSide * appliedWidth + lowSideOut;
            const float mid = highMid + lowMid;
            smoothGain = smoothGain + smoothCoeff * (targetGain - smoothGain);
            float outL = smoothGain * (mid + side);
            float outR = smoothGain * (mid - side);
            // Checked before the mix, because a NaN times a share of any size would spoil the
            // input's part as well.
            if (! std::isfinite (outL))
                outL = 0.0f;
            if (! std::isfinite (outR))
                outR = 0.0f;

            // The position moves before it is used, so the first sample after a switch to bypass
            // already has the share 1 / fadeLength.
            if (fadePosition != fadeGoal)
                fadePosition += bypass ? 1 : -1;
            auto finite = [] (float x) { return std::isfinite (x) ? x : 0.0f; };
            // At the end the input is copied instead of mixed, so no rounding from g touches it
            // and bypass is exact for finite samples.
            if (fadePosition == fadeLength)
            {
                outL = finite (inL[(size_t) i]);
                outR = finite (inR[(size_t) i]);
            }
            else if (fadePosition > 0)
            {
                // Multiplies by the reciprocal; a direct division can round differently and lose
                // the bit match. Position 360 of 1440 gives 0.25.
                const float g = (float) fadePosition * (1.0f / (float) fadeLength);
                outL = g * finite (inL[(size_t) i]) + (1.0f - g) * outL;
                outR = g * finite (inR[(size_t) i]) + (1.0f - g) * outR;
                ++seen.fadingSamples;
            }
            else
            {
                ++seen.processedSamples;
            }
            seen.inputSamples += fadePosition == fadeLength ? 1 : 0;
            left[i] = outL;
            right[i] = outR;

            // Measured after the fade, so in full bypass the correlation and the ring describe the
            // input.
            powL = powL + powerCoeff * ((double) outL * (double) outL - powL);
            powR = powR + powerCoeff * ((double) outR * (double) outR - powR);
            crossLR = crossLR + powerCoeff * ((double) outL * (double) outR - crossLR);
            // With a decimation of 4, each fourth output sample becomes a point. The phase carries
            // over blocks, so block sizes don't shift the points.
            if (++scopePhase >= scopeDecimation)
            {
                scopePhase = 0;
                scope[scopeWritten % 2048u] = { (outL + outR) * 0.5f, (outL - outR) * 0.5f };
                ++scopeWritten;
            }
        }

        const double mean = 0.5 * (powL + powR);
        signalPresent = mean > 1.0e-7;
        // The second test guards the division: with one channel's power at 0 the signal can be
        // present, yet the correlation is 1. The clamp takes off rounding beyond -1 and 1.
        if (signalPresent && std::sqrt (powL * powR) > 1.0e-14)
        {
            const float c = (float) std::clamp (crossLR / std::sqrt (powL * powR), -1.0, 1.0);
            correlation = c;
            if (c < 0.0f)
            {
                // Nothing in the model clears this; the test does so when it presses the alarm's
                // reset.
                negativeLatch = true;
                ++seen.negativeBlocks;
            }
        }
        else
        {
            correlation = 1.0f;
        }
        seen.silentBlocks += signalPresent ? 0 : 1;
        seen.limitingBlocks += limiting ? 1 : 0;
        seen.settledBlocks += settled ? 1 : 0;
        limitingActive = limiting;
        effectiveWidth = appliedWidth;
    }
};

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// Has to run after a block's moves and before processBlock, so that the model works with the
// values the processor is about to read.
Reference::Values readValues (ImbraProcessor& p)
{
    auto get = [&] (const char* id) { return p.apvts.getRawParameterValue (id)->load(); };
    return { get (ib::ids::width), get (ib::ids::bassMono), get (ib::ids::bassHz),
             get (ib::ids::protect), get (ib::ids::output), get (ib::ids::bypass) };
}

// Signals that reach every branch: decorrelated, out of phase, bass side
// heavier than the mid, mono, one channel, silence, the signal threshold.
Sample signalAt (int kind, int i, double rate, juce::Random& random)
{
    const double t = i / rate;
    // Both noise values are drawn before the switch, so each sample uses two draws whatever its
    // kind, and the random sequence does not depend on the signals chosen.
    const float noiseA = 2.0f * random.nextFloat() - 1.0f;
    const float noiseB = 2.0f * random.nextFloat() - 1.0f;
    const float low = (float) std::sin (juce::MathConstants<double>::twoPi * 55.0 * t);
    const float high = (float) std::sin (juce::MathConstants<double>::twoPi * 2700.0 * t);
    switch (kind % 9)
    {
        case 0: return { 0.3f * noiseA, 0.3f * noiseB };
        // Right is the exact negative of left, so the mid is 0 and the correlation goes towards
        // -1.
        case 1: return { 0.4f * high + 0.1f * noiseA, -0.4f * high - 0.1f * noiseA };
        case 2: return { 0.5f * low + 0.05f * noiseA, -0.5f * low + 0.05f * noiseB };
        case 3: return { 0.2f * noiseA + 0.2f * high, 0.2f * noiseA - 0.25f * high + 0.3f * low };
        case 4: return { 0.0f, 0.0f };
        // The mean power is about 3e-8 at unity gain and width, below the 1e-7 for a present
        // signal. An output of +6 dB makes it about 1.2e-7, so the gain decides on which side it
        // falls.
        case 5: return { 3.0e-4f * noiseA, 3.0e-4f * noiseB };
        case 6: return { 0.7f * high + 0.2f * low, 0.7f * high + 0.2f * low };
        // Equal channels leave no side at all, which leads to the branch for a quiet side when
        // protection is on.
        case 7: return { 0.5f * noiseA, 0.0f };
        default: return { 0.9f * noiseA + 0.3f * low, 0.8f * noiseA - 0.4f * high };
    }
}

// The scenario rows fill this by position, and the last three fields may be left out. A
// reprepareAtBlock of -1 matches no block, so such a run is prepared once.
struct Scenario
{
    const char* name;
    double rate;
    bool monoInput;
    std::int64_t seed;
    double seconds;
    std::vector<int> blockSizes;                                    // cycled
    std::function<void (ImbraProcessor&, juce::Random&, int)> move; // before block b
    int reprepareAtBlock = -1;                                      // prepareToPlay again here...
    double reprepareRate = 0.0;                                     // ...at this rate
    int announcedBlock = 4096;                                      // the most a block holds, says the host
};

// Each parameter has its own chance to move in a block, so blocks with no move and with several
// both occur. Width spans 0 to 3, the cutoff 20 to 400 Hz and the output -12 to 12 dB.
void randomMove (ImbraProcessor& p, juce::Random& r, int)
{
    if (r.nextInt (4) == 0)
        qztest::setPlain (p, ib::ids::width, 3.0f * r.nextFloat());
    if (r.nextInt (8) == 0)
        qztest::setPlain (p, ib::ids::bassMono, r.nextBool() ? 1.0f : 0.0f);
    if (r.nextInt (10) == 0)
        qztest::setPlain (p, ib::ids::bassHz, 20.0f + 380.0f * r.nextFloat());
    if (r.nextInt (6) == 0)
        qztest::setPlain (p, ib::ids::protect, r.nextBool() ? 1.0f : 0.0f);
    if (r.nextInt (7) == 0)
        qztest::setPlain (p, ib::ids::output, -12.0f + 24.0f * r.nextFloat());
    if (r.nextInt (9) == 0)
        qztest::setPlain (p, ib::ids::bypass, r.nextBool() ? 1.0f : 0.0f);
}
} // namespace

TEST (EngineReference, ProcessBlockMatchesAPlainPerSampleLoop)
{
    // One scenario a row, its moves beneath it: kept by hand.
    // clang-format off
    const std::vector<Scenario> scenarios {
        { "protected and wide, steady", 48000.0, false, 1, 2.0, { 512 },
          [] (ImbraProcessor& p, juce::Random&, int b) {
              if (b == 0)
              {
                  qztest::setPlain (p, ib::ids::protect, 1.0f);
                  qztest::setPlain (p, ib::ids::width, 3.0f);
              }
          } },
        { "protection toggles every few blocks", 48000.0, false, 2, 2.0, { 64, 63, 65, 1, 130 },
          [] (ImbraProcessor& p, juce::Random&, int b) {
              qztest::setPlain (p, ib::ids::width, b % 3 == 0 ? 2.5f : 1.4f);
              qztest::setPlain (p, ib::ids::protect, (b / 5) % 2 == 0 ? 1.0f : 0.0f);
          } },
        { "bypass toggles under moving width and gain", 48000.0, false, 3, 2.0, { 256, 1000, 7 },
          [] (ImbraProcessor& p, juce::Random& r, int b) {
              // Four blocks hold 1519, 2263 or 1270 samples in turn, against a fade of 1440. Some
              // fades thus finish and others are turned round on the way.
              qztest::setPlain (p, ib::ids::bypass, (b / 4) % 2 == 0 ? 0.0f : 1.0f);
              qztest::setPlain (p, ib::ids::width, 3.0f * r.nextFloat());
              qztest::setPlain (p, ib::ids::output, -12.0f + 24.0f * r.nextFloat());
              qztest::setPlain (p, ib::ids::protect, b % 7 < 3 ? 1.0f : 0.0f);
          } },
        { "bypass toggles in blocks larger than announced", 44100.0, false, 11, 2.0, { 4096, 1500, 700, 3 },
          [] (ImbraProcessor& p, juce::Random& r, int b) {
              // The blocks of this scenario go up to 4096 samples while 64 were announced, so
              // fades also run through blocks far longer than preparing was told.
              if (r.nextInt (3) == 0)
                  qztest::setPlain (p, ib::ids::bypass, p.apvts.getRawParameterValue (ib::ids::bypass)->load() > 0.5f ? 0.0f : 1.0f);
              qztest::setPlain (p, ib::ids::width, b % 5 == 0 ? 0.2f : 2.2f);
          },
          -1, 0.0, 64 },
        { "crossover sweeps", 44100.0, false, 4, 2.0, { 128, 333 },
          [] (ImbraProcessor& p, juce::Random&, int b) {
              // Steps of 37 modulo 381 jump about between 20 and 400 Hz, so the cutoff changes at
              // every block with filter state kept.
              qztest::setPlain (p, ib::ids::bassHz, 20.0f + (float) ((b * 37) % 381));
              qztest::setPlain (p, ib::ids::bassMono, b % 11 < 6 ? 1.0f : 0.0f);
              qztest::setPlain (p, ib::ids::protect, 1.0f);
              qztest::setPlain (p, ib::ids::width, 2.0f);
          } },
        { "random moves, odd blocks", 48000.0, false, 5, 3.0, { 1, 2, 3, 31, 64, 11, 13, 127, 129, 512, 0, 4096 }, randomMove },
        { "random moves, 96 kHz", 96000.0, false, 6, 2.0, { 480, 64, 4096, 5 }, randomMove },
        { "mono input", 48000.0, true, 7, 1.5, { 512, 100 }, randomMove },
        { "sample-rate change mid-run", 44100.0, false, 8, 2.5, { 512, 77 }, randomMove, 40, 88200.0 },
        { "22.05 kHz, then 30 kHz", 22050.0, false, 9, 2.0, { 300 }, randomMove, 25, 30000.0 },
        { "long still stretches, then a move", 48000.0, false, 10, 8.0, { 512, 64, 33, 4 },
          [] (ImbraProcessor& p, juce::Random&, int b) {
              // 300 blocks are 45975 samples, close to a second at 48 kHz, which gives the
              // smoothers time to come to rest before the next move.
              if (b % 300 != 0)
                  return;
              const int stretch = b / 300;
              qztest::setPlain (p, ib::ids::width, stretch % 3 == 2 ? 2.6f : 1.0f + 0.05f * (float) stretch);
              qztest::setPlain (p, ib::ids::protect, stretch % 2 == 1 ? 1.0f : 0.0f);
              qztest::setPlain (p, ib::ids::bassMono, (stretch / 2) % 2 == 0 ? 1.0f : 0.0f);
          } },
    };
    // clang-format on

    Reference::Coverage seen;
    for (const auto& sc : scenarios)
    {
        SCOPED_TRACE (sc.name);
        ImbraProcessor p;
        if (sc.monoInput)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            ASSERT_TRUE (p.setBusesLayout (layout));
        }
        Reference ref;
        double rate = sc.rate;
        p.prepareToPlay (rate, sc.announcedBlock);
        ref.prepareToPlay (rate, sc.announcedBlock);

        // Two generators, so the number of draws made by the moves does not alter the noise. The
        // first also picks the signal kinds and their lengths.
        juce::Random moves (sc.seed), noise (sc.seed * 7919);
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;
        std::vector<float> refL, refR;
        // Counted at the first rate and kept after a rate change, so the run's length in samples
        // stays fixed.
        const int total = (int) (sc.seconds * rate);
        int kind = 0, pos = 0, segmentLeft = 0;

        for (int b = 0; pos < total; ++b)
        {
            SCOPED_TRACE ("block " + std::to_string (b));
            if (b == sc.reprepareAtBlock)
            {
                rate = sc.reprepareRate;
                p.prepareToPlay (rate, sc.announcedBlock);
                ref.prepareToPlay (rate, sc.announcedBlock);
                // What preparing publishes and what it leaves as it was.
                const ib::AnalysisSnapshot got = p.getFeed().read();
                // Compared before another block runs, since the next block would overwrite most of
                // these values.
                ASSERT_TRUE (sameBits (got.correlation, ref.correlation));
                ASSERT_TRUE (sameBits (got.effectiveWidth, ref.effectiveWidth));
                ASSERT_EQ (got.limitingActive, ref.limitingActive);
                ASSERT_EQ (got.negativeLatch, ref.negativeLatch);
                ASSERT_EQ (got.signalPresent, ref.signalPresent);
                ASSERT_EQ (p.getFeed().scopeCount(), ref.scopeWritten);
                ASSERT_EQ (p.getFeed().scopePhase(), ref.scopePhase);
            }
            sc.move (p, moves, b);
            if (b % 17 == 16) // the editor's reset button
            {
                p.resetAlarm();
                ref.negativeLatch = false;
            }

            // The last block is cut to what is left. A size of 0 in the list leaves pos where it
            // is, and the next b moves on to the next size.
            const int n = std::min (sc.blockSizes[(size_t) b % sc.blockSizes.size()], total - pos);
            buffer.setSize (2, n, false, false, true);
            refL.resize ((size_t) n);
            refR.resize ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                // segmentLeft starts at 0, so the first sample draws a kind. Segments last from
                // 0.05 to about 0.3 s and may change in the middle of a block.
                if (segmentLeft-- == 0)
                {
                    kind = (int) moves.nextInt (9);
                    segmentLeft = (int) (rate * (0.05 + 0.25 * moves.nextDouble()));
                }
                const Sample s = signalAt (kind, pos + i, rate, noise);
                // The model is handed s[1] here, not 0.77, and overwrites it with the left channel
                // for mono input. A processor that used the leftover 0.77 would fail the
                // comparison.
                buffer.setSample (0, i, s[0]);
                // A mono layout's second channel holds whatever the host left there.
                buffer.setSample (1, i, sc.monoInput ? 0.77f : s[1]);
                refL[(size_t) i] = s[0];
                refR[(size_t) i] = s[1];
            }

            const Reference::Values v = readValues (p);
            p.processBlock (buffer, midi);
            ref.processBlock (refL.data(), refR.data(), n, sc.monoInput, v);

            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE (sameBits (buffer.getSample (0, i), refL[(size_t) i]))
                    << "left sample " << i << ": " << buffer.getSample (0, i) << " vs " << refL[(size_t) i];
                ASSERT_TRUE (sameBits (buffer.getSample (1, i), refR[(size_t) i]))
                    << "right sample " << i << ": " << buffer.getSample (1, i) << " vs " << refR[(size_t) i];
            }
            const ib::AnalysisFeed& feed = p.getFeed();
            const ib::AnalysisSnapshot got = feed.read();
            ASSERT_TRUE (sameBits (got.correlation, ref.correlation)) << got.correlation << " vs " << ref.correlation;
            ASSERT_TRUE (sameBits (got.effectiveWidth, ref.effectiveWidth))
                << got.effectiveWidth << " vs " << ref.effectiveWidth;
            ASSERT_EQ (got.limitingActive, ref.limitingActive);
            ASSERT_EQ (got.negativeLatch, ref.negativeLatch);
            ASSERT_EQ (got.signalPresent, ref.signalPresent);
            ASSERT_EQ (feed.scopeCount(), ref.scopeWritten);
            ASSERT_EQ (feed.scopePhase(), ref.scopePhase);
            ASSERT_EQ (feed.scopeDecimation(), ref.scopeDecimation);
            // The whole ring is compared after every block, slots not yet written included, so a
            // point in the wrong slot shows up at once.
            for (size_t k = 0; k < ref.scope.size(); ++k)
            {
                const ScopePoint pt = feed.scopeSlot ((int) k);
                ASSERT_TRUE (sameBits (pt.mid, ref.scope[k].mid) && sameBits (pt.side, ref.scope[k].side)) << "slot " << k;
            }
            pos += n;
        }

        // Each scenario has a new Reference, so its counts are added here before it goes.
        // Preparing again within a scenario does not clear them.
        seen.limitFromPowers += ref.seen.limitFromPowers;
        seen.limitZero += ref.seen.limitZero;
        seen.limitQuietSide += ref.seen.limitQuietSide;
        seen.limitingBlocks += ref.seen.limitingBlocks;
        seen.negativeBlocks += ref.seen.negativeBlocks;
        seen.silentBlocks += ref.seen.silentBlocks;
        seen.settledBlocks += ref.seen.settledBlocks;
        seen.settledRestingSamples += ref.seen.settledRestingSamples;
        seen.processedSamples += ref.seen.processedSamples;
        seen.fadingSamples += ref.seen.fadingSamples;
        seen.inputSamples += ref.seen.inputSamples;
    }

    // The runs went through every branch they are meant to compare.
    EXPECT_GT (seen.limitFromPowers, 10000);
    EXPECT_GT (seen.limitZero, 100);
    EXPECT_GT (seen.limitQuietSide, 100);
    EXPECT_GT (seen.limitingBlocks, 50);
    EXPECT_GT (seen.negativeBlocks, 20);
    EXPECT_GT (seen.silentBlocks, 20);
    // These two show that resting smoothers were compared at length, both as blocks that begin at
    // rest and as samples where the applied width stood still too.
    EXPECT_GT (seen.settledBlocks, 600);
    EXPECT_GT (seen.settledRestingSamples, 20000);
    // The three outcomes of the fade are counted apart, so a run that hardly mixed or hardly
    // reached the pure input fails here even if all its samples matched.
    EXPECT_GT (seen.processedSamples, 500000);
    EXPECT_GT (seen.fadingSamples, 20000);
    EXPECT_GT (seen.inputSamples, 100000);
}
