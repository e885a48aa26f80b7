#include "AudioFiles.h"

#include "Options.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzcli
{
// ---------------------------------------------------------------- interrupt cleanup
namespace
{
// Temporary files that an interrupt must not leave behind: one slot per file
// being written, by any thread. Plain arrays and lock-free atomics, as the
// signal handler may only touch async-signal-safe state. A slot is claimed
// (busy), its path written, and only then marked ready for the handler.
constexpr int maxPending = 2 * maxJobs + 16;
constexpr int maxPath = 4096;
enum : int
{
    slotFree = 0,
    slotBusy = 1,
    slotReady = 2
};
char pendingPaths[maxPending][maxPath];
std::atomic<int> pendingState[maxPending];
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

int registerPending (const juce::File& f)
{
    const auto path = f.getFullPathName().toStdString();
    if (path.size() + 1 > (size_t) maxPath)
        return -1;
    for (int i = 0; i < maxPending; ++i)
    {
        int expected = slotFree;
        if (pendingState[i].compare_exchange_strong (expected, slotBusy))
        {
            std::memcpy (pendingPaths[i], path.c_str(), path.size() + 1);
            pendingState[i].store (slotReady);
            return i;
        }
    }
    return -1;
}

void releasePending (int slot)
{
    if (slot >= 0 && slot < maxPending)
        pendingState[slot].store (slotFree);
}

extern "C" void removePendingAndDie (int sig)
{
    for (int i = 0; i < maxPending; ++i)
        if (pendingState[i].load() == slotReady)
            ::unlink (pendingPaths[i]);
    std::signal (sig, SIG_DFL);
    std::raise (sig);
}

juce::String errnoText (int e)
{
    return juce::String (std::strerror (e));
}
} // namespace

void installInterruptCleanup()
{
    for (int sig : { SIGINT, SIGTERM, SIGHUP })
        std::signal (sig, removePendingAndDie);
    std::signal (SIGXFSZ, SIG_IGN); // the write then fails with EFBIG and is reported
}

// ---------------------------------------------------------------- names and checks
juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    static const bool registered = [] { manager.registerBasicFormats(); return true; }();
    juce::ignoreUnused (registered);
    return manager;
}

juce::String displayName (const juce::File& file)
{
    return file.getFullPathName();
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa
    {
    }, sb {};
    const auto pa = a.getFullPathName().toStdString();
    const auto pb = b.getFullPathName().toStdString();
    if (::stat (pa.c_str(), &sa) == 0 && ::stat (pb.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;

    auto canonical = [] (const juce::File& f) {
        char buffer[PATH_MAX];
        const auto dir = f.getParentDirectory().getFullPathName().toStdString();
        if (::realpath (dir.c_str(), buffer) != nullptr)
            return juce::File (juce::String::fromUTF8 (buffer)).getChildFile (f.getFileName()).getFullPathName();
        return f.getFullPathName();
    };
    return canonical (a) == canonical (b);
}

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

    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));
    if (reader == nullptr && file.hasFileExtension ("oga"))
    {
        // .oga is Ogg's own name for audio (sound themes use it); JUCE knows only .ogg.
        if (auto* ogg = formats().findFormatForFileExtension (".ogg"))
            reader.reset (ogg->createReaderFor (new juce::FileInputStream (file), true));
    }
    if (reader == nullptr)
    {
        error = name + ": unknown or unsupported audio format (WAV, AIFF, FLAC and Ogg Vorbis can be read)";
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
    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 768000.0))
    {
        error = name + ": sample rate " + juce::String (reader->sampleRate, 0)
                + " Hz is out of range (8000 to 768000 Hz)";
        return {};
    }

    const auto formatName = reader->getFormatName();
    if (formatName.startsWith ("WAV") || formatName.startsWith ("AIFF"))
    {
        const auto bytes = (double) reader->lengthInSamples * reader->numChannels * (reader->bitsPerSample / 8);
        if (bytes > (double) file.getSize())
        {
            error = name + ": is truncated (its header promises more audio than the file holds)";
            return {};
        }
    }
    return reader;
}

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
    for (auto d : depths)
        if (d <= inputBits && d > best)
            best = d;
    if (best == 0)
    {
        best = INT_MAX;
        for (auto d : depths)
            if (d < best)
                best = d;
    }
    bits = best;
    note = format.getFormatName() + " cannot store " + juce::String (inputBits) + "-bit samples; writing "
           + juce::String (bits) + "-bit";
    return true;
}

// ---------------------------------------------------------------- atomic files
struct AtomicFile::Status
{
    bool failed = false;
    juce::String reason;
};

namespace
{
// Forwards to a file stream and remembers any failure, including the one
// from the final flush (which syncs the file to disk).
class CheckedStream final : public juce::OutputStream
{
public:
    CheckedStream (const juce::File& f, std::shared_ptr<AtomicFile::Status> s)
        : inner (f), status (std::move (s))
    {
        if (inner.failedToOpen())
            note (inner.getStatus());
    }

    ~CheckedStream() override
    {
        inner.flush();
        note (inner.getStatus());
    }

    bool ok() const { return inner.openedOk(); }

    void flush() override
    {
        inner.flush();
        note (inner.getStatus());
    }

    bool setPosition (juce::int64 pos) override
    {
        const bool r = inner.setPosition (pos);
        if (! r)
            fail ("cannot seek");
        return r;
    }

    juce::int64 getPosition() override { return inner.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        const bool r = inner.write (data, numBytes);
        if (! r)
        {
            note (inner.getStatus());
            // A short write sets no error code: the disk is full or a size limit hit.
            fail ("the disk is full or the file too large");
        }
        return r;
    }

private:
    void note (const juce::Result& r)
    {
        if (r.failed())
            fail (r.getErrorMessage());
    }

    void fail (const juce::String& why)
    {
        if (! status->failed)
        {
            status->failed = true;
            status->reason = why;
        }
    }

    juce::FileOutputStream inner;
    std::shared_ptr<AtomicFile::Status> status;
};

std::atomic<int> tempCounter { 0 };
} // namespace

AtomicFile::AtomicFile (const juce::File& target) : targetFile (target), status (std::make_shared<Status>()) {}

AtomicFile::~AtomicFile()
{
    if (! committed && tempFile != juce::File())
        ::unlink (tempFile.getFullPathName().toRawUTF8());
    releasePending (slot);
}

std::unique_ptr<juce::OutputStream> AtomicFile::open (juce::String& error)
{
    const auto folder = targetFile.getParentDirectory();

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate = folder.getChildFile ("." + targetFile.getFileName() + ".qz-"
                                                    + juce::String ((int) ::getpid()) + "-"
                                                    + juce::String (tempCounter++) + ".part");
        // Listed before it exists: an interrupt between the two would leave it.
        const int pending = registerPending (candidate);
        const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0)
        {
            const int e = errno;
            releasePending (pending);
            if (e == EEXIST)
                continue;
            error = displayName (targetFile) + ": cannot be written (" + errnoText (e) + ")";
            return {};
        }
        ::close (fd);
        tempFile = candidate;
        slot = pending;

        auto stream = std::make_unique<CheckedStream> (tempFile, status);
        if (! stream->ok())
        {
            error = displayName (targetFile) + ": cannot be written (" + status->reason + ")";
            return {};
        }
        return stream;
    }
    error = displayName (targetFile) + ": cannot create a temporary file beside it";
    return {};
}

juce::String AtomicFile::failureReason() const
{
    return status->failed ? status->reason : juce::String();
}

bool AtomicFile::commit (juce::String& error)
{
    if (tempFile == juce::File())
    {
        error = displayName (targetFile) + ": nothing was written";
        return false;
    }
    if (status->failed)
    {
        error = displayName (targetFile) + ": writing failed (" + status->reason + ")";
        return false;
    }
    if (::rename (tempFile.getFullPathName().toRawUTF8(), targetFile.getFullPathName().toRawUTF8()) != 0)
    {
        error = displayName (targetFile) + ": cannot be replaced (" + errnoText (errno) + ")";
        return false;
    }
    committed = true;
    releasePending (slot);
    slot = -1;
    return true;
}

bool writeTextFile (const juce::File& file, const juce::String& text, juce::String& error)
{
    AtomicFile out (file);
    {
        auto stream = out.open (error);
        if (stream == nullptr)
            return false;
        stream->writeText (text, false, false, nullptr);
    }
    return out.commit (error);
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
    return format.createWriterFor (stream, options);
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, qualityOption));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
#endif
}

int toLeftAlignedInt (float x, int bits, long long& clipped) noexcept
{
    const double full = std::ldexp (1.0, bits - 1);
    const double hi = full - 1.0;
    double q = std::nearbyint ((double) x * full);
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
    return (int) ((long long) q * (1LL << (32 - bits)));
}

bool AudioFileWriter::open (const juce::File& target, juce::AudioFormat& format, double sampleRate,
                            int numChannels, int bits, juce::String& error)
{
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
    floatOutput = writer->isFloatingPoint();
    clipped = 0;
    return true;
}

bool AudioFileWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writer == nullptr)
        return false;
    if (numSamples <= 0)
        return true;

    if (floatOutput)
        return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);

    if (scratchSize < numSamples * channels)
    {
        scratchSize = numSamples * channels;
        scratch.malloc ((size_t) scratchSize);
    }

    const int* chans[3] = { nullptr, nullptr, nullptr };
    for (int ch = 0; ch < channels; ++ch)
    {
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
    writer.reset(); // writes the header and closes the stream
    return file->commit (error);
}
int readFrames (juce::AudioFormatReader& reader, float* const* dest, int channels, long long position, int numFrames)
{
    const auto n = (int) juce::jlimit (0LL, (long long) juce::jmax (0, numFrames), (long long) reader.lengthInSamples - position);
    if (n <= 0)
        return 0;
    return reader.read (dest, channels, position, n) ? n : -1;
}
} // namespace qzcli
