#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace qzcli
{
// The name a message uses for a file: the path as typed.
juce::String displayName (const juce::File& file);

// A file written beside its target under a hidden temporary name and renamed
// over the target only by commit(); otherwise removed. An interrupt (SIGINT,
// SIGTERM, SIGHUP) also removes it, once installInterruptCleanup() ran, which
// also turns a file-size limit (SIGXFSZ) into a failed write instead of a crash.
class AtomicFile
{
public:
    explicit AtomicFile (const juce::File& target);
    ~AtomicFile();
    AtomicFile (const AtomicFile&) = delete;
    AtomicFile& operator= (const AtomicFile&) = delete;

    // Creates the temporary file and a stream on it. The stream may be handed
    // to a writer that owns it; failures of any write are remembered.
    std::unique_ptr<juce::OutputStream> open (juce::String& error);

    // Once every stream from open() is deleted: renames the temporary file
    // over the target, unless a write failed.
    bool commit (juce::String& error);

    const juce::File& target() const noexcept { return targetFile; }
    // Why a write failed, or "".
    juce::String failureReason() const;
    const juce::File& temporary() const noexcept { return tempFile; }

    struct Status;

private:
    juce::File targetFile, tempFile;
    std::shared_ptr<Status> status;
    int slot = -1;
    bool committed = false;
};

// A text document written piece by piece into an AtomicFile, or nowhere
// when no file is named. A failed write fails commit(), so a full disk is
// never a report that looks complete.
class AtomicText
{
public:
    explicit AtomicText (const juce::File& target);

    bool open (juce::String& error);
    void write (const juce::String& text);
    bool commit (juce::String& error);
    // True when a file is being written.
    bool isWriting() const noexcept { return stream != nullptr; }

private:
    std::unique_ptr<AtomicFile> atomic;
    std::unique_ptr<juce::OutputStream> stream;
    bool ok = true;
};

// Writes text to a file through an AtomicFile.
bool writeTextFile (const juce::File& file, const juce::String& text, juce::String& error);

// Signal handlers that remove every AtomicFile's temporary file on SIGINT,
// SIGTERM and SIGHUP; a file-size limit (SIGXFSZ) becomes a failed write.
void installInterruptCleanup();
} // namespace qzcli
