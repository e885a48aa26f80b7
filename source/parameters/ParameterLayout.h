#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ib
{
// The host parameters, built from ib::parameterTable in its order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace ib
