#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace qzcli
{
// An input as the tool reads it: floats by the frame, with what its container
// promised, so that an input that ends early can say so.
class InputReader : public juce::AudioFormatReader
{
public:
    using juce::AudioFormatReader::AudioFormatReader;

    // Up to numFrames frames from `position` into dest[0..channels-1]: fewer
    // only where the audio ends, -1 on a read error.
    virtual int readFloats (float* const* dest, int channels, long long position, int numFrames) = 0;

    // "" when `framesRead` frames from the start are the whole input, else
    // why it ended early ("truncated: ...").
    virtual juce::String truncation (long long framesRead) const = 0;

    // A lossy codec has no sample depth to keep.
    bool lossy = false;
    // The file stores float samples (not only its decoder's output).
    bool floatSource = false;
};

// Reads through FFmpeg's libraries whatever they decode: MP3, AAC, Opus,
// ALAC, Vorbis, FLAC in Ogg, WavPack and the rest. Decodes in order to planar
// float; a read before the decoder's position restarts from the beginning,
// as the tool reads each file once, from start to end.
class FfmpegReader final : public InputReader
{
public:
    ~FfmpegReader() override;

    // Opens `file` if its contents are audio FFmpeg decodes. Null otherwise,
    // with `error` saying why when the container is known but broken.
    static std::unique_ptr<FfmpegReader> open (const juce::File& file, juce::String& error);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    int readFloats (float* const* dest, int channels, long long position, int numFrames) override;
    juce::String truncation (long long framesRead) const override;

    // Frames the container states (a header, an index, a frame count), or
    // -1 when it states none and lengthInSamples is an estimate.
    long long promisedFrames() const noexcept { return promised; }
    // An Ogg file whose last page does not end the stream.
    bool lacksEndOfStream() const noexcept { return noEndOfStream; }

    struct State;

private:
    FfmpegReader (const juce::String& formatName, std::unique_ptr<State> state);
    bool restart();
    // Decodes the next frame into the queue; false at the end or on an error.
    bool decodeMore();

    std::unique_ptr<State> s;
    long long promised = -1;
    long long tolerance = 0; // of the promise: the codec's delay and padding
    bool noEndOfStream = false;
};

// The frames a file holds by its packets' time stamps, read from the end of
// the file (the last frames' end), or -1 when FFmpeg cannot tell.
long long framesHeldByPackets (const juce::File& file);

// True when the last Ogg page of the file has its end-of-stream flag and is
// whole. A file that is not Ogg counts as whole.
bool oggEndsItsStream (const juce::File& file);
} // namespace qzcli
