/*
 * Reads audio files as blocks of floats and writes such blocks to new files. openInput checks a
 * file, chooses between JUCE's readers and FFmpeg and returns a reader within the supported
 * limits; readInBlocks draws from it through readFrames, and truncationOf then compares the frames
 * read with what the file promised. For output, outputFormatFor, checkOutputPath and
 * chooseBitDepth settle format, path and depth. AudioFileWriter converts the samples and writes
 * through an AtomicFile, so the target appears only when close() succeeds.
 */
#include "AudioFiles.h"

#include "FfmpegReader.h"
#include "Options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzcli
{
// ---------------------------------------------------------------- names and checks
juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    // Initialising a local static runs the lambda once, even when several threads make the first
    // call together, so the formats are registered a single time.
    static const bool registered = [] { manager.registerBasicFormats(); return true; }();
    juce::ignoreUnused (registered);
    return manager;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa
    {
    }, sb {};
    const auto pa = a.getFullPathName().toStdString();
    const auto pb = b.getFullPathName().toStdString();
    // Device and inode together identify a file, so hard links and symbolic links to it count as
    // the same.
    if (::stat (pa.c_str(), &sa) == 0 && ::stat (pb.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;

    // Used when one of the files does not exist yet, as an output usually does not. realpath needs
    // an existing path, so only the folder is resolved: with /music a link to /data, /music/x.wav
    // and /data/x.wav compare equal.
    auto canonical = [] (const juce::File& f) {
        char buffer[PATH_MAX];
        const auto dir = f.getParentDirectory().getFullPathName().toStdString();
        if (::realpath (dir.c_str(), buffer) != nullptr)
            return juce::File (juce::String::fromUTF8 (buffer)).getChildFile (f.getFileName()).getFullPathName();
        return f.getFullPathName();
    };
    return canonical (a) == canonical (b);
}

const char* const readableFormats = "WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3, AAC/M4A, ALAC, WavPack, "
                                    "Monkey's Audio and the other audio FFmpeg decodes can be read";

namespace
{
juce::String secondsText (long long frames, double rate)
{
    return juce::String ((double) frames / rate, 1) + " s";
}

// JUCE's FLAC reader with what the file really holds: past the data it
// fills the frames its STREAMINFO promises with zeros.
class JuceFlacInput final : public InputReader
{
public:
    // The order of initialisation matters: the base takes the format name before `r` is moved
    // from, and `promised` reads `inner`, which must stay declared before it.
    JuceFlacInput (std::unique_ptr<juce::AudioFormatReader> r, long long heldFrames)
        : InputReader (nullptr, r->getFormatName()), inner (std::move (r)), promised ((long long) inner->lengthInSamples)
    {
        sampleRate = inner->sampleRate;
        bitsPerSample = inner->bitsPerSample;
        usesFloatingPointData = inner->usesFloatingPointData;
        numChannels = inner->numChannels;
        metadataValues = inner->metadataValues;
        // Callers see the frames held, never more than promised: 480000 promised and 288000 held
        // gives a length of 288000. The promise itself is kept for truncation().
        lengthInSamples = juce::jlimit (0LL, promised, heldFrames);
    }

    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int numSamples) override
    {
        return inner->readSamples (dest, numDest, offset, start, numSamples);
    }

    int readFloats (float* const* dest, int channels, long long position, int numFrames) override
    {
        // Past the end the difference is negative and becomes 0, which means the end; -1 means a
        // failed read. With 1000 frames, position 900 and 512 wanted, n is 100.
        const auto n = (int) juce::jlimit (0LL, (long long) numFrames, (long long) lengthInSamples - position);
        if (n > 0 && ! inner->read (dest, channels, position, n))
            return -1;
        return n;
    }

    juce::String truncation (long long framesRead) const override
    {
        // At 48000 Hz, 288000 frames read of 480000 promised gives "truncated: 6.0 s read, its
        // header promises 10.0 s".
        if (framesRead < promised)
            return "truncated: " + secondsText (framesRead, sampleRate) + " read, its header promises " + secondsText (promised, sampleRate);
        return {};
    }

private:
    std::unique_ptr<juce::AudioFormatReader> inner;
    long long promised;
};

bool startsWith (const juce::File& file, const char* magic)
{
    // `magic` may have at most 8 characters. A file shorter than it does not match.
    char head[8] = {};
    const auto n = (int) std::strlen (magic);
    juce::FileInputStream in (file);
    return in.read (head, n) == n && std::memcmp (head, magic, (size_t) n) == 0;
}

// JUCE's reader for the file's contents (WAV, AIFF, FLAC, Ogg Vorbis), or null.
std::unique_ptr<juce::AudioFormatReader> juceReaderFor (const juce::File& file)
{
    return std::unique_ptr<juce::AudioFormatReader> (formats().createReaderFor (std::make_unique<juce::FileInputStream> (file)));
}
} // namespace

// Returns null with `error` set on each failure. The plain file checks come first, so that a
// missing, unreadable or empty file is not reported as an unknown format; the checks on channels,
// length and rate then apply to whichever reader was chosen.
std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file, juce::String& error)
{
    const auto name = displayName (file);

    if (! file.exists())
    {
        error = name + ": no such file";
        return {};
    }
    if (file.isDirectory())
    {
        error = name + ": is a folder, not an audio file";
        return {};
    }
    {
        // Opened only to get the system's reason when reading is refused; the block closes it
        // before a decoder opens the file.
        juce::FileInputStream probe (file);
        if (probe.failedToOpen())
        {
            error = name + ": cannot be read (" + probe.getStatus().getErrorMessage() + ")";
            return {};
        }
    }
    if (file.getSize() == 0)
    {
        error = name + ": is empty";
        return {};
    }

    // WAV, AIFF and FLAC keep JUCE's readers, and their renders their
    // bytes. FFmpeg gives FLAC's floats to the bit as well, but libFLAC
    // through JUCE decodes it faster (56 ms against 65 ms a minute,
    // bench/DecodeBench.cpp); the frames it holds come from FFmpeg's packets.
    std::unique_ptr<juce::AudioFormatReader> reader = juceReaderFor (file);
    if (reader != nullptr)
    {
        const auto formatName = reader->getFormatName();
        if (formatName.startsWith ("FLAC") && startsWith (file, "OggS"))
        {
            // FLAC in Ogg: its length is in its last page, which only FFmpeg reads.
            reader.reset();
        }
        else if (formatName.startsWith ("FLAC"))
        {
            // STREAMINFO's count is a promise the data may not keep. A count
            // of 0 (unknown) JUCE replaces by the frames it finds.
            const auto packets = framesHeldByPackets (file);
            // A negative count means the packets gave no answer, and the header's length stands.
            // It is worked out before the next line, which moves `reader` away.
            const auto held = packets >= 0 ? packets : (long long) reader->lengthInSamples;
            reader = std::make_unique<JuceFlacInput> (std::move (reader), held);
        }
        else if (formatName.startsWith ("Ogg"))
        {
            // Ogg Vorbis decodes through FFmpeg: it is faster than JUCE's
            // libvorbis and within 1e-6 of it (FfmpegReaderTest).
            reader.reset();
        }
    }
    // Reached by files JUCE does not know and by the Ogg files dropped above. No reader but a
    // reason means a damaged file; neither leads to the unknown-format message below.
    if (reader == nullptr)
    {
        juce::String why;
        reader = FfmpegReader::open (file, why);
        if (reader == nullptr && why.isNotEmpty())
        {
            error = name + ": is damaged or truncated: it " + why;
            return {};
        }
    }
    if (reader == nullptr)
    {
        error = name + ": unknown or unsupported audio format (" + readableFormats + ")";
        return {};
    }
    if (reader->numChannels > 2)
    {
        error = name + ": has " + juce::String (reader->numChannels)
                + " channels; only mono and stereo files can be processed";
        return {};
    }
    if (reader->lengthInSamples <= 0)
    {
        error = name + ": contains no audio";
        return {};
    }
    // Written as a negated range so that a NaN rate, for which each comparison is false, is
    // refused too.
    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 768000.0))
    {
        error = name + ": sample rate " + juce::String (reader->sampleRate, 0)
                + " Hz is out of range (8000 to 768000 Hz)";
        return {};
    }

    const auto formatName = reader->getFormatName();
    if (formatName.startsWith ("WAV") || formatName.startsWith ("AIFF"))
    {
        // 480000 stereo frames of 24 bits need 480000 * 2 * 3 = 2880000 bytes; a smaller file
        // cannot hold them. The sum is done in double, so a huge length in a header cannot
        // overflow it.
        const auto bytes = (double) reader->lengthInSamples * reader->numChannels * (reader->bitsPerSample / 8);
        if (bytes > (double) file.getSize())
        {
            error = name + ": is truncated (its header promises more audio than the file holds)";
            return {};
        }
    }
    return reader;
}

// Returns the frames read, 0 at the end, or -1 on failure. A plain JUCE reader fills frames past
// its end with silence, so the request is cut to its length first.
int readFrames (juce::AudioFormatReader& reader, float* const* dest, int channels, long long position, int numFrames)
{
    if (auto* input = dynamic_cast<InputReader*> (&reader))
        return input->readFloats (dest, channels, position, numFrames);
    const auto n = (int) juce::jlimit (0LL, (long long) numFrames, (long long) reader.lengthInSamples - position);
    if (n > 0 && ! reader.read (dest, channels, position, n))
        return -1;
    return n;
}

// Returns the number of frames handed to `use`, or -1 with `error` set. For 1000 frames in blocks
// of 512, `use` gets (0, 512) and (512, 488), and the result is 1000.
long long readInBlocks (juce::AudioFormatReader& reader, float* const* dest, int channels, int block,
                        const std::function<bool (long long position, int frames)>& use, juce::String& error)
{
    long long pos = 0;
    for (;;)
    {
        const int n = readFrames (reader, dest, channels, pos, block);
        if (n < 0)
        {
            error = "reading failed at sample " + juce::String (pos);
            return -1;
        }
        // With no frames `use` is not called. When it returns false the reading stops, but the
        // block it just received still counts.
        if (n == 0 || ! use (pos, n))
            return pos + n;
        pos += n;
        // A short block is the last one, so no further read is made.
        if (n < block)
            return pos;
    }
}

// Empty when nothing is missing, and also for readers that are no InputReader, which cannot tell.
juce::String truncationOf (const juce::AudioFormatReader& reader, long long framesRead)
{
    if (const auto* input = dynamic_cast<const InputReader*> (&reader))
        return input->truncation (framesRead);
    return {};
}

juce::String depthText (const juce::AudioFormatReader& reader)
{
    // Lossy formats have no sample depth to show, so the text is empty. Otherwise it reads like
    // "24-bit" or "32-bit float".
    if (isLossy (reader))
        return {};
    const auto* input = dynamic_cast<const InputReader*> (&reader);
    const bool isFloat = input != nullptr ? input->floatSource : reader.usesFloatingPointData;
    return juce::String (reader.bitsPerSample) + "-bit" + (isFloat ? " float" : "");
}

bool isLossy (const juce::AudioFormatReader& reader)
{
    if (const auto* input = dynamic_cast<const InputReader*> (&reader))
        return input->lossy;
    return false;
}

// The extension alone decides. Null means the name has no format that can be written; a format
// returned belongs to the shared manager and must not be deleted.
juce::AudioFormat* outputFormatFor (const juce::File& file)
{
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".wav" || ext == ".wave")
        return formats().findFormatForFileExtension (".wav");
    if (ext == ".aif" || ext == ".aiff")
        return formats().findFormatForFileExtension (".aiff");
    if (ext == ".flac")
        return formats().findFormatForFileExtension (".flac");
    return nullptr;
}

// An existing output file passes, since commit() replaces it. An empty `input` skips the
// comparison with the input file.
bool checkOutputPath (const juce::File& out, const juce::File& input, juce::String& error)
{
    const auto name = displayName (out);
    const auto folder = out.getParentDirectory();

    if (out.isDirectory())
    {
        error = name + ": is a folder; give a file name";
        return false;
    }
    if (! folder.isDirectory())
    {
        error = name + ": the folder " + displayName (folder) + " does not exist";
        return false;
    }
    if (input != juce::File() && isSameFile (out, input))
    {
        error = name + ": is the input file; choose another output name";
        return false;
    }
    return true;
}

bool chooseBitDepth (juce::AudioFormat& format, int inputBits, int requested, int& bits,
                     juce::String& note, juce::String& error)
{
    const auto depths = format.getPossibleBitDepths();
    juce::StringArray list;
    for (auto d : depths)
        list.add (juce::String (d));
    const auto listText = list.joinIntoString (", ");

    // A depth asked for by the user is taken as it is or refused, never replaced by a near one; 0
    // means the choice is free.
    if (requested != 0)
    {
        if (! depths.contains (requested))
        {
            error = "--bits " + juce::String (requested) + ": " + format.getFormatName()
                    + " stores " + listText + " bits";
            return false;
        }
        bits = requested;
        return true;
    }

    if (depths.contains (inputBits))
    {
        bits = inputBits;
        return true;
    }

    // The deepest depth not above the input's, else the shallowest above it.
    int best = 0;
    // With depths 16 and 24, an input of 32 bits gives 24 and one of 20 bits gives 16.
    for (auto d : depths)
        if (d <= inputBits && d > best)
            best = d;
    // Still 0 when each depth is above the input's: 8 bits with depths 16 and 24 ends at 16, so no
    // precision is lost.
    if (best == 0)
    {
        best = INT_MAX;
        for (auto d : depths)
            if (d < best)
                best = d;
    }
    bits = best;
    // Set only when the depth had to change, so a note left empty by the caller stays empty for an
    // exact match.
    note = format.getFormatName() + " cannot store " + juce::String (inputBits) + "-bit samples; writing "
           + juce::String (bits) + "-bit";
    return true;
}

// ---------------------------------------------------------------- audio writer
std::unique_ptr<juce::AudioFormatWriter> createAudioWriter (juce::AudioFormat& format,
                                                            std::unique_ptr<juce::OutputStream>& stream,
                                                            double sampleRate, int numChannels, int bits,
                                                            int qualityOption)
{
#if JUCE_MAJOR_VERSION >= 8
    const auto options = juce::AudioFormatWriterOptions {}
                             .withSampleRate (sampleRate)
                             .withNumChannels (numChannels)
                             .withBitsPerSample (bits)
                             .withQualityOptionIndex (qualityOption);
    // This call takes the stream out of the caller's pointer when it succeeds.
    return format.createWriterFor (stream, options);
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, qualityOption));
    // The older call takes a raw pointer and owns it only on success. Releasing it without a
    // writer would leak the stream; keeping it with one would delete it twice.
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
#endif
}

// Scales a float to `bits` bits and moves it to the top of a 32-bit int, the form JUCE's integer
// writers take. With 16 bits, 0.5 becomes 16384 and then 16384 * 65536 = 1073741824.
int toLeftAlignedInt (float x, int bits, long long& clipped) noexcept
{
    const double full = std::ldexp (1.0, bits - 1);
    const double hi = full - 1.0;
    double q = std::nearbyint ((double) x * full);
    // The range is uneven: with 16 bits, 1.0 gives 32768, is held at 32767 and counted as clipped,
    // while -1.0 gives -32768 and fits.
    if (q > hi)
    {
        q = hi;
        ++clipped;
    }
    else if (q < -full)
    {
        q = -full;
        ++clipped;
    }
    // Multiplied in 64 bits and not shifted, as a left shift of a negative value was undefined
    // before C++20.
    return (int) ((long long) q * (1LL << (32 - bits)));
}

bool AudioFileWriter::open (const juce::File& target, juce::AudioFormat& format, double sampleRate,
                            int numChannels, int bits, juce::String& error)
{
    // Assigned before anything can fail, so failureMessage() can name the target. Until close()
    // succeeds, the AtomicFile removes its temporary file when it is destroyed.
    file = std::make_unique<AtomicFile> (target);
    auto stream = file->open (error);
    if (stream == nullptr)
        return false;

    const int quality = format.getFormatName().containsIgnoreCase ("flac") ? 5 : 0;
    writer = createAudioWriter (format, stream, sampleRate, numChannels, bits, quality);
    if (writer == nullptr)
    {
        error = displayName (target) + ": " + format.getFormatName() + " cannot store "
                + juce::String (numChannels) + " channels of " + juce::String (bits) + "-bit audio at "
                + juce::String (sampleRate, 0) + " Hz";
        return false;
    }

    channels = numChannels;
    depth = bits;
    // Decides the path write() takes: float files get the samples unchanged, the others go through
    // toLeftAlignedInt, which counts clipping.
    floatOutput = writer->isFloatingPoint();
    clipped = 0;
    return true;
}

// `buffer` must hold at least the number of channels given to open(). No open writer is a failure;
// zero samples is a success that writes nothing.
bool AudioFileWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writer == nullptr)
        return false;
    if (numSamples <= 0)
        return true;

    if (floatOutput)
        return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);

    // Grows when a larger block comes and is then reused, so blocks of equal size allocate once.
    if (scratchSize < numSamples * channels)
    {
        scratchSize = numSamples * channels;
        scratch.malloc ((size_t) scratchSize);
    }

    // JUCE's write takes a list of channel pointers ended by null. Three entries leave room for
    // two channels and that null, so this path must not get more than two.
    const int* chans[3] = { nullptr, nullptr, nullptr };
    for (int ch = 0; ch < channels; ++ch)
    {
        // The channels lie one after the other: with 512 samples, the second starts at index 512.
        int* dest = scratch.get() + ch * numSamples;
        const float* src = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            dest[i] = toLeftAlignedInt (src[i], depth, clipped);
        chans[ch] = dest;
    }
    return writer->write (chans, numSamples);
}

juce::String AudioFileWriter::failureMessage() const
{
    if (file == nullptr)
        return "no output was opened";
    // The reason comes from the stream under the writer, as the writer itself only reports success
    // or failure.
    const auto reason = file->failureReason();
    return displayName (file->target()) + ": writing failed" + (reason.isNotEmpty() ? " (" + reason + ")" : juce::String());
}

bool AudioFileWriter::close (juce::String& error)
{
    if (file == nullptr)
    {
        error = "no output was opened";
        return false;
    }
    // Must come before commit(): the header and the last flush can still fail, and commit() then
    // refuses the rename, so an old target stays as it was.
    writer.reset(); // writes the header and closes the stream
    return file->commit (error);
}
} // namespace qzcli
