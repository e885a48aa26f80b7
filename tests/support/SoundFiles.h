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
// A 32-bit float WAV file, every bit of the samples kept.
inline bool writeSound (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 takes the stream; the older call is deprecated there.
    const auto writer = juce::WavAudioFormat().createWriterFor (stream, juce::AudioFormatWriterOptions {}
                                                                            .withSampleRate (rate)
                                                                            .withNumChannels (buffer.getNumChannels())
                                                                            .withBitsPerSample (32));
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.get(), rate, (unsigned) buffer.getNumChannels(), 32, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
#endif
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
} // namespace qztest
