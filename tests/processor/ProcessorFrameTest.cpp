#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/RealtimeCheck.h"

TEST (ProcessorFrame, MonoInputIsCopiedToBothChannelsWithoutAllocating)
{
    ImbraProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.25f);
    juce::MidiBuffer midi;

    EXPECT_REALTIME_SAFE (p.processBlock (buffer, midi));
    EXPECT_FLOAT_EQ (buffer.getSample (1, 100), buffer.getSample (0, 100));
}
