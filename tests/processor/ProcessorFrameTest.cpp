#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/Buses.h"
#include "support/RealtimeCheck.h"

#include <cmath>
#include <vector>

namespace
{
// Channel c holds a sine of its own frequency, so any copy between channels shows.
void fillDistinct (juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.3f * std::sin (0.05f * (float) (c + 1) * (float) i));
}

bool sameContent (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample (channel, i) != b.getSample (channel, i))
            return false;
    return true;
}
} // namespace

TEST (ProcessorFrame, MonoInputIsCopiedToBothChannelsWithoutAllocating)
{
    ImbraProcessor p;
    ASSERT_TRUE (p.setBusesLayout (qztest::stereoOutLayout (true)));
    p.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.25f);
    juce::MidiBuffer midi;

    EXPECT_REALTIME_SAFE (p.processBlock (buffer, midi));
    EXPECT_FLOAT_EQ (buffer.getSample (1, 100), buffer.getSample (0, 100));
}

// Buffers the block cannot treat as stereo come back exactly as they went in,
// in either layout, nothing is measured, and the call stays real-time safe.
TEST (ProcessorFrame, UnusableBuffersAreLeftUntouched)
{
    struct Row
    {
        const char* name;
        int channels;
        int samples;
    };
    const std::vector<Row> rows {
        { "no samples, two channels", 2, 0 },
        { "no samples, one channel", 1, 0 },
        { "one channel", 1, 64 },
        { "one channel, one sample", 1, 1 },
        { "no channels", 0, 64 },
    };

    for (const bool monoIn : { false, true })
    {
        ImbraProcessor p;
        ASSERT_TRUE (p.setBusesLayout (qztest::stereoOutLayout (monoIn)));
        p.prepareToPlay (48000.0, 256);

        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.name) + (monoIn ? ", mono layout" : ", stereo layout"));
            juce::AudioBuffer<float> buffer (row.channels, row.samples);
            fillDistinct (buffer);
            const juce::AudioBuffer<float> before (buffer);
            juce::MidiBuffer midi;

            // Sentinels: such a block publishes nothing either.
            ib::AnalysisSnapshot sentinel;
            sentinel.correlation = -0.5f;
            sentinel.effectiveWidth = 2.5f;
            sentinel.signalPresent = true;
            sentinel.limitingActive = true;
            p.getFeed().publish (sentinel);
            const auto written = p.getFeed().scopeCount();

            EXPECT_REALTIME_SAFE (p.processBlock (buffer, midi));
            const auto after = p.getFeed().read();
            EXPECT_EQ (after.correlation, -0.5f);
            EXPECT_EQ (after.effectiveWidth, 2.5f);
            EXPECT_TRUE (after.signalPresent);
            EXPECT_TRUE (after.limitingActive);
            EXPECT_EQ (p.getFeed().scopeCount(), written);
            ASSERT_EQ (buffer.getNumChannels(), row.channels);
            ASSERT_EQ (buffer.getNumSamples(), row.samples);
            for (int c = 0; c < row.channels; ++c)
                EXPECT_TRUE (sameContent (buffer, before, c)) << "channel " << c << " changed";
        }
    }
}

// Mono fills both channels before anything else; stereo keeps its channels
// apart; channels past the second are never touched; MIDI passes unchanged.
TEST (ProcessorFrame, ChannelHandlingPerLayout)
{
    struct Row
    {
        const char* name;
        bool monoIn;
        int channels;
    };
    const std::vector<Row> rows {
        { "mono in, two channels", true, 2 },
        { "stereo in, two channels", false, 2 },
        { "stereo in, a third channel", false, 3 },
        { "mono in, a third channel", true, 3 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ImbraProcessor p;
        ASSERT_TRUE (p.setBusesLayout (qztest::stereoOutLayout (row.monoIn)));
        p.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (row.channels, 512);
        fillDistinct (buffer);
        const juce::AudioBuffer<float> before (buffer);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);

        EXPECT_REALTIME_SAFE (p.processBlock (buffer, midi));

        if (row.monoIn)
        {
            // Identical channels go through identical processing.
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << "sample " << i;
            EXPECT_GT (buffer.getRMSLevel (1, 0, 512), 0.1f) << "the mono signal did not reach the right channel";
        }
        else
        {
            int equal = 0;
            for (int i = 1; i < 512; ++i)
                equal += buffer.getSample (0, i) == buffer.getSample (1, i) ? 1 : 0;
            EXPECT_LT (equal, 10) << "the left channel was copied into the right";
        }

        for (int c = 2; c < row.channels; ++c)
            EXPECT_TRUE (sameContent (buffer, before, c)) << "channel " << c << " changed";

        ASSERT_EQ (midi.getNumEvents(), 1);
        const auto event = *midi.begin();
        EXPECT_EQ (event.samplePosition, 10);
        EXPECT_TRUE (event.getMessage().isNoteOn());
    }
}

// A mono input flagged as silent stays silent and flagged on both channels.
TEST (ProcessorFrame, SilentMonoBufferStaysClear)
{
    ImbraProcessor p;
    ASSERT_TRUE (p.setBusesLayout (qztest::stereoOutLayout (true)));
    p.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    EXPECT_REALTIME_SAFE (p.processBlock (buffer, midi));
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (buffer.getMagnitude (c, 0, 256), 0.0f);
}

// What the host reads about the plug-in, before and after preparing.
TEST (ProcessorFrame, FixedProperties)
{
    ImbraProcessor p;
    EXPECT_EQ (p.getName(), "QZ-Imbra");
    // The project's version, as the product code and the tools see it.
    EXPECT_STREQ (JucePlugin_VersionString, QZ_PROJECT_VERSION);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    // Our Bypass is the host's bypass switch (the LV2 keeps them apart, see
    // the hosted tests).
    EXPECT_EQ (p.getBypassParameter(), p.apvts.getParameter (ib::ids::bypass));
    EXPECT_NE (p.getBypassParameter(), nullptr);

    ASSERT_NO_FATAL_FAILURE (qztest::expectOneStereoBusEachWay (p));
    for (const bool isInput : { true, false })
        if (const auto* bus = p.getBus (isInput, 0))
        {
            EXPECT_TRUE (bus->isEnabledByDefault()) << bus->getName();
        }

    EXPECT_EQ (p.getLatencySamples(), 0);
    // Latency is set again by every prepare.
    for (const double rate : { 44100.0, 96000.0 })
    {
        p.setLatencySamples (32);
        p.prepareToPlay (rate, 128);
        EXPECT_EQ (p.getLatencySamples(), 0) << rate;
        p.releaseResources();
    }
}
