#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qzcli
{
// The journal of a run: one line per finished file, beside the report
// (REPORT.json.journal), so that a run killed at any moment can resume
// where it stopped.
//
// Each line is one record: its payload's length in bytes, the payload's
// CRC-32 as 8 hex digits and the payload, a JSON object on one line:
//     137 0a1b2c3d {"key":"rock/a.flac","size":123,...}\n
// A record counts once its whole line, newline included, is in the file.
// Each is written by one write(2), so a kill, even kill -9, leaves at most
// the last line torn, and the reader drops it. A line whose length or
// checksum does not match anywhere else (a damaged disk block) is dropped
// too; its file is simply done again.
//
// There is no fsync per record: the kernel keeps what write(2) accepted
// whatever happens to the process, and a sync per file costs a disk flush
// (130 us on a local disk here, milliseconds on a network share) on the thread
// that hands out the jobs, more than a record's own 10 us. A power loss may
// lose or tear the last records; the checksums catch that, and those files
// are done again. close() syncs once at the end of the run.
//
// The first record is the header: what the run's results depend on (the
// program's version, the settings, the episode rule), as named strings the
// caller chooses. A resumed run gives its own, and the journal
// is refused unless they are the same.

// Named values, compared in order.
using JournalHeader = std::vector<std::pair<juce::String, juce::String>>;

// One finished file: its key (the path that identifies it, UTF-8), its
// size and modification time when it was read, and its report entry, an
// opaque string kept byte for byte.
struct JournalRecord
{
    juce::String key;
    int64_t size = 0;
    int64_t modifiedNanoseconds = 0;
    juce::String entry;
};

// What identifies a file's contents for a resume: its size and its
// modification time to the nanosecond. False if it cannot be read.
bool stampOf (const juce::File& file, int64_t& size, int64_t& modifiedNanoseconds);

// What reading a journal found.
struct JournalScan
{
    bool exists = false;    // false: no journal at that path (nothing done yet)
    bool hasHeader = false; // false: empty, or torn while its header was written
    JournalHeader header;
    int64_t records = 0;      // whole file records
    int64_t damagedLines = 0; // lines dropped before the last whole record
    int64_t validBytes = 0;   // the end of the last whole record
    int64_t tornBytes = 0;    // what follows it: a torn or damaged tail
};

// Reads the journal at `path`, calling `onRecord` for each whole file record
// in the order written (a file done twice appears twice; the later one is
// the newer). Returns false with `error` set if it cannot be read, if its
// header is damaged while records follow, or if `onRecord` returns false.
bool readJournal (const juce::File& path, JournalScan& scan, juce::String& error,
                  const std::function<bool (const JournalRecord&)>& onRecord = {});

// The first value in which two headers differ, by name, and its text in
// each ("" where one lacks it). False when they are the same.
bool firstDifference (const JournalHeader& a, const JournalHeader& b, juce::String& name, juce::String& inA,
                      juce::String& inB);

// A header value as a message quotes it: at most 80 characters.
juce::String quotedValue (const juce::String& value);

// False, with a message naming the journal and the first value that
// differs, when the journal's header is not the run's.
bool checkJournalHeader (const juce::File& path, const JournalHeader& journal, const JournalHeader& run,
                         juce::String& error);

// Appends records to a journal. One thread appends; another run that opens
// the same journal is refused (an advisory lock, held until close).
//
// For the tests, QZ_IMBRA_TEST_JOURNAL_STOP=R stops the process by SIGKILL
// right after its R-th record, and R:B after writing only the first B bytes
// of it: record 0 is the header, 1 the first file this process appends.
class JournalWriter
{
public:
    JournalWriter() = default;
    ~JournalWriter();
    JournalWriter (const JournalWriter&) = delete;
    JournalWriter& operator= (const JournalWriter&) = delete;

    // A new journal at `path`, replacing any, that holds only the header.
    bool start (const juce::File& path, const JournalHeader& header, juce::String& error);

    // --resume: continues the journal at `path` if it holds `header`, calling
    // `onRecord` for each file it holds as readJournal does, and cuts its
    // torn tail so the next record starts a line of its own. Without a
    // journal, or with one torn in its header, starts a new one. A journal
    // with another header is refused (checkJournalHeader) and left alone.
    bool resume (const juce::File& path, const JournalHeader& header, JournalScan& scan, juce::String& error,
                 const std::function<bool (const JournalRecord&)>& onRecord = {});

    bool append (const JournalRecord& record, juce::String& error);

    // Syncs the journal to disk once and closes it.
    bool close (juce::String& error);

    bool isOpen() const noexcept { return fd >= 0; }

private:
    bool open (const juce::File& path, juce::String& error);
    bool cut (int64_t size, juce::String& error);
    bool writeHeader (const JournalHeader& header, juce::String& error);
    bool writeRecord (const std::string& payload, juce::String& error);

    juce::File file;
    int fd = -1;
    int64_t written = 0; // records this process wrote, the header counted
    int64_t stopAfter = -1, stopBytes = -1;
};

// The CRC-32 of zlib and PNG (reflected polynomial 0xEDB88320).
uint32_t crc32 (const void* data, size_t size) noexcept;
} // namespace qzcli
