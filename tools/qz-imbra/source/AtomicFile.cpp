/*
 * Keeps a target file untouched until its new content is complete. open() enters a temporary path
 * in a slot table, creates the file beside the target and returns a stream on it; commit() renames
 * it into place, and the destructor removes it otherwise. Stream and AtomicFile share one Status,
 * so a failure in the stream's last flush is still known once the stream is gone. The stream must
 * therefore be destroyed before commit(). The signal handler reads the same slot table to delete
 * what is unfinished.
 */
#include "AtomicFile.h"

#include "SystemCalls.h"

#include "Options.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qzcli
{
juce::String displayName (const juce::File& file)
{
    return file.getFullPathName();
}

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
    // Zero, so the statically zeroed table starts with its slots free.
    slotFree = 0,
    slotBusy = 1,
    slotReady = 2
};
char pendingPaths[maxPending][maxPath];
std::atomic<int> pendingState[maxPending];
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

// Returns the slot, or -1 when the path is too long or the table is full. The file is then written
// all the same, but an interrupt will not remove it.
int registerPending (const juce::File& f)
{
    const auto path = f.getFullPathName().toStdString();
    if (path.size() + 1 > (size_t) maxPath)
        return -1;
    for (int i = 0; i < maxPending; ++i)
    {
        // Set anew for each slot, as a failed exchange overwrites it with the state it found.
        int expected = slotFree;
        if (pendingState[i].compare_exchange_strong (expected, slotBusy))
        {
            std::memcpy (pendingPaths[i], path.c_str(), path.size() + 1);
            // Stored after the copy, so a handler that sees the slot ready also sees the whole
            // path.
            pendingState[i].store (slotReady);
            return i;
        }
    }
    return -1;
}

void releasePending (int slot)
{
    // Slot -1 (nothing listed) is accepted and ignored.
    if (slot >= 0 && slot < maxPending)
        pendingState[slot].store (slotFree);
}

extern "C" void removePendingAndDie (int sig)
{
    for (int i = 0; i < maxPending; ++i)
        if (pendingState[i].load() == slotReady)
            ::unlink (pendingPaths[i]);
    // With the default action back, raising the signal again ends the process by that signal, so
    // its parent sees an interrupt and not a normal exit.
    std::signal (sig, SIG_DFL);
    std::raise (sig);
}

} // namespace

void installInterruptCleanup()
{
    for (int sig : { SIGINT, SIGTERM, SIGHUP })
        std::signal (sig, removePendingAndDie);
    std::signal (SIGXFSZ, SIG_IGN); // the write then fails with EFBIG and is reported
}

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
        // Buffered bytes may reach the disk only here, so the result is noted before `inner`
        // closes.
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
            // The stream's own error goes first; as fail() keeps the first reason, the general
            // text below counts only when there was none.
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
        // Only the first failure is kept, so later errors cannot hide where the trouble began.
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
    // tempFile is set only after this object created the file, so no other file is removed. The
    // slot is released after the unlink, so an interrupt in between still finds the path.
    if (! committed && tempFile != juce::File())
        ::unlink (tempFile.getFullPathName().toRawUTF8());
    releasePending (slot);
}

std::unique_ptr<juce::OutputStream> AtomicFile::open (juce::String& error)
{
    const auto folder = targetFile.getParentDirectory();

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // For out.wav in process 4711 the first name is ".out.wav.qz-4711-0.part". The shared
        // counter gives each attempt and each thread another number.
        const auto candidate = folder.getChildFile ("." + targetFile.getFileName() + ".qz-"
                                                    + juce::String ((int) ::getpid()) + "-"
                                                    + juce::String (tempCounter++) + ".part");
        // Listed before it exists: an interrupt between the two would leave it.
        const int pending = registerPending (candidate);
        // O_EXCL makes creation fail when the name exists, so a file already there is not
        // overwritten; only that case tries again.
        const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0)
        {
            // Saved at once, as later calls may change errno.
            const int e = errno;
            releasePending (pending);
            if (e == EEXIST)
                continue;
            error = displayName (targetFile) + ": cannot be written (" + errnoText (e) + ")";
            return {};
        }
        ::close (fd);
        // From here on the destructor removes the file unless commit() succeeds.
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
    // The temporary file lies in the target's folder, so the rename replaces the target in one
    // step. If it fails, `committed` stays false and the destructor cleans up.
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

// An empty target leaves `atomic` null: open() and commit() then succeed and write() does nothing.
AtomicText::AtomicText (const juce::File& target)
    : atomic (target == juce::File() ? nullptr : std::make_unique<AtomicFile> (target))
{
}

bool AtomicText::open (juce::String& error)
{
    if (atomic == nullptr)
        return true;
    stream = atomic->open (error);
    return stream != nullptr;
}

void AtomicText::write (const juce::String& text)
{
    // The write comes before `&& ok`, so later pieces are still tried, but one failure stays
    // recorded.
    if (stream != nullptr)
        ok = stream->write (text.toRawUTF8(), text.getNumBytesAsUTF8()) && ok;
}

bool AtomicText::commit (juce::String& error)
{
    if (atomic == nullptr)
        return true;
    // Destroys the stream first, so that a failure in its last flush is in the Status that
    // commit() checks.
    stream.reset();
    if (! ok)
    {
        error = displayName (atomic->target()) + ": writing it failed (is the disk full?)";
        return false;
    }
    return atomic->commit (error);
}

bool writeTextFile (const juce::File& file, const juce::String& text, juce::String& error)
{
    AtomicFile out (file);
    {
        // The inner block ends the stream's life before commit(). The result of writeText needs no
        // check here, as the stream records its own failures.
        auto stream = out.open (error);
        if (stream == nullptr)
            return false;
        stream->writeText (text, false, false, nullptr);
    }
    return out.commit (error);
}
} // namespace qzcli
