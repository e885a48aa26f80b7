#pragma once

#include <juce_dsp/juce_dsp.h>

namespace ib
{
// The plain DSP state of the stereo engine. Only prepareToPlay and the audio
// thread touch it.
struct Engine
{
    double sampleRate = 48000.0;

    juce::dsp::LinkwitzRileyFilter<float> lowpassL, lowpassR, highpassL, highpassR;
    float lastHz = 120.0f;

    double powerCoeff = 0.0;
    double detectCoeff = 0.0;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float smoothCoeff = 0.0f;

    double powL = 0.0, powR = 0.0, crossLR = 0.0;
    double midPower = 0.0;
    double sidePower = 0.0;

    float targetWidth = 1.0f;
    float smoothWidth = 1.0f;
    float appliedWidth = 1.0f;
    float monoAmount = 0.0f;
    float smoothGain = 1.0f;
    float targetGain = 1.0f;
};
} // namespace ib
