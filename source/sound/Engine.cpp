#include "sound/Engine.h"

#include "sound/AnalysisFeed.h"
#include "sound/EngineKernel.h"
#include "sound/OnePole.h"

#include <cmath>

// Each sample, in plain form (tests/sound/EngineReferenceTest.cpp holds
// this model and demands the same bits from processBlock):
//   lowL, lowR, highL, highR = the four Linkwitz-Riley filters (Crossover)
//   bassMono, width += c20ms * (goal - value)
//   lowMid, lowSide, highMid, highSide = (L + R) / 2, (L - R) / 2 of each band
//   lowSideOut = (1 - bassMono) * lowSide
//   midPower += c80ms * ((lowMid + highMid)^2 - midPower), sidePower of highSide (double)
//   limit = protect ? sqrt ((0.95 midPower - 1.05 lowSideOut^2) / (1.05 sidePower)), 0 if negative : 3
//   applied += (applied <= d ? c400ms : c10ms) * (d - applied), d = min (limit, width)
//   gain += c20ms * (gainGoal - gain)
//   out L, R = gain * (highMid + lowMid +- (highSide * applied + lowSideOut)), 0 if not finite
// A non-finite band restarts the filters and leaves the detector and the
// applied width as they were. EngineKernel.h runs the same steps pipelined.
//
// Compiled with -ffp-contract=off (cmake/ExactArithmetic.cmake): a fused
// multiply-add would round differently from the JUCE filter and the plain
// loop, and a -march build would change the output.

namespace ib
{
namespace
{
// Values from the parameter tree are already in range; clamping keeps the
// engine sound when it is driven directly.
float clampFinite (float value, float lo, float hi, float fallback) noexcept
{
    if (! std::isfinite (value))
        return fallback;
    return juce::jlimit (lo, hi, value);
}

struct NoSink
{
    void operator() (float, float) noexcept {}
};
} // namespace

void Engine::prepare (double newSampleRate) noexcept
{
    rate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;

    filters.setCutoff (defaultCrossoverHz, rate);

    detectCoeff = onePoleCoefficient (0.08, rate);
    attackCoeff = (float) onePoleCoefficient (0.01, rate);
    releaseCoeff = (float) onePoleCoefficient (0.4, rate);
    smoothCoeff = (float) onePoleCoefficient (0.02, rate);

    reset();
}

void Engine::reset() noexcept
{
    filters.reset();

    carried.midPower = carried.sidePower = 0.0;
    carried.width = targetWidth;
    carried.appliedWidth = targetWidth;
    carried.bassMono = 0.0f;
    carried.gain = targetGain;
}

Engine::Goals Engine::beginBlock (const Settings& settings) noexcept
{
    // Keep the cutoff below Nyquist even at very low rates.
    const float maxHz = (float) juce::jmin (400.0, 0.45 * rate);
    const float hz = clampFinite (settings.bassHz, juce::jmin (20.0f, maxHz), maxHz, defaultCrossoverHz);
    if (std::abs (hz - filters.cutoff()) > 0.01f)
        filters.setCutoff (hz, rate);

    targetWidth = clampFinite (settings.width, 0.0f, maxWidth, 1.0f);

    const bool bypassed = settings.bypassed();
    float monoFactor = 0.0f;
    if (bypassed)
    {
        targetGain = 1.0f;
    }
    else
    {
        monoFactor = 1.0f;
        const float db = clampFinite (settings.output, -12.0f, 12.0f, 0.0f);
        if (db != gainDb)
        {
            gainDb = db;
            gainForDb = std::pow (10.0f, db * 0.05f);
        }
        targetGain = gainForDb;
    }

    Goals goals;
    goals.bassMono = Settings::isOn (settings.bassMono) ? monoFactor : 0.0f;
    goals.width = bypassed ? 1.0f : targetWidth;
    goals.computeLimit = settings.guarded();
    return goals;
}

template <typename Sink>
Engine::BlockResult Engine::process (const Settings& settings, float* left, float* right, int numSamples, Sink& sink) noexcept
{
    const Goals goals = beginBlock (settings);
    if (numSamples <= 0)
        return { false, carried.appliedWidth };

    bool limited = false;
    if (kernel::smoothersAtRest (carried, { goals.bassMono, goals.width, targetGain, smoothCoeff }))
        limited = goals.computeLimit ? run<true, true> (goals, left, right, numSamples, sink)
                                     : run<false, true> (goals, left, right, numSamples, sink);
    else
        limited = goals.computeLimit ? run<true, false> (goals, left, right, numSamples, sink)
                                     : run<false, false> (goals, left, right, numSamples, sink);
    return { limited, carried.appliedWidth };
}

Engine::BlockResult Engine::process (const Settings& settings, float* left, float* right, int numSamples) noexcept
{
    NoSink none;
    return process (settings, left, right, numSamples, none);
}

template Engine::BlockResult Engine::process<AnalysisFeed::BlockMeter> (const Settings&, float*, float*, int,
                                                                        AnalysisFeed::BlockMeter&) noexcept;
} // namespace ib
