#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace qztest
{
// One main input, mono or stereo, and a stereo output: the layouts the
// plug-in takes.
inline juce::AudioProcessor::BusesLayout stereoOutLayout (bool monoInput)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (monoInput ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return layout;
}

// One stereo bus each way, named as hosts show them. Fatal failures stop
// only this check: call it inside ASSERT_NO_FATAL_FAILURE.
inline void expectOneStereoBusEachWay (const juce::AudioProcessor& p)
{
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    const auto* in = p.getBus (true, 0);
    const auto* out = p.getBus (false, 0);
    ASSERT_NE (in, nullptr);
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (in->getName(), "Input");
    EXPECT_EQ (out->getName(), "Output");
    EXPECT_EQ (in->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (out->getCurrentLayout(), juce::AudioChannelSet::stereo());
}
} // namespace qztest
