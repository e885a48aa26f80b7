#pragma once

// Real recordings for the audio tests: the sounds of Debian's
// sound-theme-freedesktop (installed by scripts/deps.sh), read with JUCE's
// own codecs.
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace qztest
{
inline juce::File packagedSound (const char* name)
{
    return juce::File ("/usr/share/sounds/freedesktop/stereo").getChildFile (name);
}

struct Sound
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    bool ok = false;
};

inline Sound readSound (const juce::File& file)
{
    juce::AudioFormatManager codecs;
    codecs.registerBasicFormats();
    Sound s;
    // By content: JUCE knows Ogg Vorbis by ".ogg" alone, not ".oga".
    std::unique_ptr<juce::AudioFormatReader> reader (codecs.createReaderFor (std::make_unique<juce::FileInputStream> (file)));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return s;
    s.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    s.ok = reader->read (&s.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    s.rate = reader->sampleRate;
    return s;
}
} // namespace qztest
