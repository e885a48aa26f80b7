#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads our built plug-in binaries the way a host does, for the tools and the
// tests that check what a host sees. Every function runs on the message thread
// (a juce::ScopedJuceInitialiser_GUI must be alive).
namespace qzhost
{
struct Loaded
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::String error; // one line; empty when plugin is set

    explicit operator bool() const noexcept { return plugin != nullptr; }
};

// A .vst3 bundle folder (or the .so inside it).
Loaded loadVst3 (const juce::File& bundle, double sampleRate = 48000.0, int blockSize = 512);

// The LV2 plug-in `uri` of a .lv2 bundle folder. An empty uri takes the one
// plug-in the bundle's manifest declares. Fails when another bundle with the
// same URI in the default LV2 folders (~/.lv2, /usr/lib/lv2, /usr/local/lib/lv2)
// shadows this one, since lilv keeps the first bundle it finds: a test of the
// built bundle would otherwise run an installed copy.
Loaded loadLv2 (const juce::File& bundle, const juce::String& uri = {},
                double sampleRate = 48000.0, int blockSize = 512);

// The URIs of the subjects declared "a lv2:Plugin" in the bundle's manifest.ttl.
juce::StringArray lv2PluginUris (const juce::File& bundle);

// True when a shared object inside `folder` is mapped into this process.
bool isLoadedFrom (const juce::File& folder);

// ------------------------------------------------------------ signals
struct Level
{
    float peak = 0.0f;
    float rms = 0.0f;
    bool finite = true; // false if any sample was NaN or infinite
};

// Level of `num` samples of one channel from `start`.
Level measure (const juce::AudioBuffer<float>& buffer, int channel, int start, int num);

inline float toDecibels (float gain) { return juce::Decibels::gainToDecibels (gain, -200.0f); }

// A sine of `numChannels` identical channels (amplitude is the peak).
juce::AudioBuffer<float> makeSine (double sampleRate, double hz, float amplitude,
                                   int numChannels, int numSamples);

// Sets the plug-in up for stereo in and out (or mono in, stereo out) at the
// given rate and block size and prepares it. False if the host refuses.
bool prepareStereo (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize,
                    bool monoInput = false);

// Runs `input` through a prepared plug-in in blocks of `blockSize` samples and
// returns what came out (as many channels as the plug-in's buffer has).
juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin,
                                  const juce::AudioBuffer<float>& input, int blockSize);

// "Stereo", "Mono", "Disabled" ...
juce::String describeBus (const juce::AudioProcessor::Bus& bus);
} // namespace qzhost
