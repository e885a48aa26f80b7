/*
 * Prepares the stereo engine for a sample rate and turns each block's parameter values into
 * smoothing goals. prepare sets the rate that beginBlock needs for its cutoff limit, then ends in
 * reset. beginBlock keeps the width and gain targets in the engine, where a later reset picks them
 * up, and returns the other goals as a BlockSetup.
 */
#include "processor/Engine.h"

namespace ib
{
namespace
{
// Values from the parameter tree are already in range; clamping keeps the
// engine sound when it is driven directly.
float clampFinite (float value, float lo, float hi, float fallback) noexcept
{
    // NaN fails both comparisons inside jlimit and would pass through it unchanged.
    if (! std::isfinite (value))
        return fallback;
    return juce::jlimit (lo, hi, value);
}

bool isOn (float switchValue) noexcept { return switchValue > 0.5f; }
} // namespace

void Engine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;

    const juce::dsp::ProcessSpec spec { sampleRate, 0, 1 };
    for (auto* filter : { &lowpassL, &lowpassR, &highpassL, &highpassR })
    {
        filter->prepare (spec);
        filter->reset();
    }

    lowpassL.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    lowpassR.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    highpassL.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    highpassR.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    // lastHz must match the tuned cutoff, because beginBlock retunes only when the two differ.
    lastHz = defaultCrossoverHz;
    setCrossover (lastHz);

    detectCoeff = onePoleCoefficient (0.08, sampleRate);
    attackCoeff = (float) onePoleCoefficient (0.01, sampleRate);
    releaseCoeff = (float) onePoleCoefficient (0.4, sampleRate);
    smoothCoeff = (float) onePoleCoefficient (0.02, sampleRate);

    reset();
}

void Engine::reset() noexcept
{
    clearFilters();

    midPower = sidePower = 0.0;
    // Starting at the targets avoids a glide after a reset.
    smoothWidth = targetWidth;
    appliedWidth = targetWidth;
    monoAmount = 0.0f;
    smoothGain = targetGain;
}

BlockSetup Engine::beginBlock (const Settings& settings) noexcept
{
    // Keep the cutoff below Nyquist even at very low rates.
    const float maxHz = (float) juce::jmin (400.0, 0.45 * sampleRate);
    // At a rate of 40 Hz maxHz is 18, so the lower bound drops to 18 too and the limits stay in
    // order.
    const float hz = clampFinite (settings.bassHz, juce::jmin (20.0f, maxHz), maxHz, defaultCrossoverHz);
    // lastHz moves only with a retune, so slow drift adds up until it passes 0.01 Hz.
    if (std::abs (hz - lastHz) > 0.01f)
    {
        lastHz = hz;
        setCrossover (hz);
    }

    targetWidth = clampFinite (settings.width, 0.0f, maxWidth, 1.0f);

    const bool bypassed = isOn (settings.bypass);
    float monoFactor = 0.0f;
    if (bypassed)
    {
        targetGain = 1.0f;
    }
    else
    {
        monoFactor = 1.0f;
        // Decibels to linear gain: 6 dB gives 10^0.3, about 2.0.
        targetGain = std::pow (10.0f, clampFinite (settings.output, -12.0f, 12.0f, 0.0f) * 0.05f);
    }

    BlockSetup setup;
    setup.monoGoal = isOn (settings.bassMono) ? monoFactor : 0.0f;
    setup.widthGoal = bypassed ? 1.0f : targetWidth;
    setup.computeLimit = isOn (settings.protect) && ! bypassed;
    return setup;
}

void Engine::setCrossover (float hz) noexcept
{
    for (auto* filter : { &lowpassL, &lowpassR, &highpassL, &highpassR })
        filter->setCutoffFrequency (hz);
}

void Engine::clearFilters() noexcept
{
    for (auto* filter : { &lowpassL, &lowpassR, &highpassL, &highpassR })
        filter->reset();
}
} // namespace ib
