#pragma once

#include "AtomicFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace qzcli
{
// JUCE's readers and writers: WAV, AIFF, FLAC and Ogg Vorbis.
juce::AudioFormatManager& formats();

// What openInput reads, for its messages and the README.
extern const char* const readableFormats;

// True when both names reach the same file (same inode if both exist, else
// the same path after resolving links of the folder).
bool isSameFile (const juce::File& a, const juce::File& b);

// Opens an audio file for reading, by its contents whatever its name: WAV,
// AIFF and FLAC through JUCE's readers, everything else through FFmpeg.
// Refuses missing, unreadable and empty files, unknown formats, more than two
// channels, sample rates outside 8 kHz ... 768 kHz and uncompressed files
// shorter than their header says. `error` is one line naming the file and
// the reason.
std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file, juce::String& error);

// Reads up to numFrames frames from `position` into dest[0..channels-1].
// Returns the frames read: fewer only where the audio ends, -1 on a read error.
int readFrames (juce::AudioFormatReader& reader, float* const* dest, int channels, long long position, int numFrames);

// Reads the input from its start in blocks of up to `block` frames into
// dest[0..channels-1] to where its audio ends, which may be before or after
// the length its header gives (one guessed from the bit rate), handing each
// block's start and frames to `use`; a false from `use` stops the read.
// Returns the frames read, or -1 with `error` naming where reading failed.
long long readInBlocks (juce::AudioFormatReader& reader, float* const* dest, int channels, int block,
                        const std::function<bool (long long position, int frames)>& use, juce::String& error);

// After reading `framesRead` frames from the start to where readFrames
// stopped: "" when that is the whole input, else why it is short, as
// "truncated: 12.3 s read, its header promises 30.0 s".
juce::String truncationOf (const juce::AudioFormatReader& reader, long long framesRead);

// A lossy input (MP3, AAC, Opus, Vorbis) has no sample depth of its own.
bool isLossy (const juce::AudioFormatReader& reader);
// "24-bit", "32-bit float", or "" for a lossy input.
juce::String depthText (const juce::AudioFormatReader& reader);

// The writable format for the file's extension (.wav, .aif/.aiff, .flac), or null.
juce::AudioFormat* outputFormatFor (const juce::File& file);

// Checks that OUT can be created: its folder exists, it is not a folder,
// its extension names a format we write, it differs from `input` (may be {}).
bool checkOutputPath (const juce::File& out, const juce::File& input, juce::String& error);

// Picks the sample depth of the output: `requested` (0 keeps the input's) if the
// format stores it, else the nearest depth it does store, with a note saying so.
// A requested depth the format cannot store is an error.
bool chooseBitDepth (juce::AudioFormat& format, int inputBits, int requested, int& bits,
                     juce::String& note, juce::String& error);

// A writer of `format` on `stream`. On success the writer owns the stream and
// `stream` is left empty; on failure it stays with the caller. JUCE 8 takes
// the settings as one options object (its older call is deprecated there).
std::unique_ptr<juce::AudioFormatWriter> createAudioWriter (juce::AudioFormat& format,
                                                            std::unique_ptr<juce::OutputStream>& stream,
                                                            double sampleRate, int numChannels, int bits,
                                                            int qualityOption);


// Quantises floats to a `bits`-deep integer sample left-aligned in 32 bits, as
// JUCE's integer writers expect: round to nearest, clip to the range. Counts
// the clipped samples.
int toLeftAlignedInt (float x, int bits, long long& clipped) noexcept;

// An audio writer on an AtomicFile: floats go straight into 32-bit float
// files; integer files get toLeftAlignedInt (JUCE's own conversion truncates,
// which loses one step on loud samples).
class AudioFileWriter
{
public:
    bool open (const juce::File& target, juce::AudioFormat& format, double sampleRate, int numChannels,
               int bits, juce::String& error);
    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);
    // Finishes the file and renames it over the target.
    bool close (juce::String& error);

    long long clippedSamples() const noexcept { return clipped; }
    // One line naming the file and why writing it failed.
    juce::String failureMessage() const;
    bool isFloat() const noexcept { return floatOutput; }

private:
    std::unique_ptr<AtomicFile> file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::HeapBlock<int> scratch;
    int scratchSize = 0;
    int channels = 0;
    int depth = 0;
    bool floatOutput = false;
    long long clipped = 0;
};
} // namespace qzcli
