/*
 * Turns records into checksummed lines and back, and keeps one run at a time on a journal. A
 * writer is opened by start() or resume(), which take the lock before they cut anything; both then
 * leave the file ending in a whole line, and append() adds to it through writeRecord(). Resuming
 * scans the file with readJournal(), whose validBytes decides where the file is cut and whose
 * header must equal the run's. The descriptor carries the lock, so close() ends both.
 */
#include "Journal.h"

#include "AnalysisReport.h"
#include "NameList.h"
#include "SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C"
{
#include <libavutil/crc.h>
}

namespace qzcli
{
namespace
{
constexpr int journalFormat = 1;


juce::String shown (const juce::File& f)
{
    return f.getFullPathName();
}

// The payload of a line "LENGTH CRC PAYLOAD", or false if the line is not a
// whole record.
bool payloadOf (const char* line, size_t size, juce::var& payload)
{
    // At most 12 digits are taken, so the length cannot overflow; a 13th digit fails the test for
    // a space.
    size_t i = 0;
    uint64_t length = 0;
    while (i < size && i < 12 && line[i] >= '0' && line[i] <= '9')
        length = length * 10 + (uint64_t) (line[i++] - '0');
    if (i == 0 || i >= size || line[i++] != ' ')
        return false;
    uint32_t stored = 0;
    for (const auto end = i + 8; i < end; ++i)
    {
        if (i >= size)
            return false;
        const char c = line[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                                : -1;
        if (digit < 0)
            return false;
        stored = stored << 4 | (uint32_t) digit;
    }
    // The length must match what is left of the line exactly, which also keeps the checksum inside
    // the buffer. For a 13-byte line with the payload {}, i is 11 here and 13 - 11 equals the
    // stored 2.
    if (i >= size || line[i++] != ' ' || size - i != length)
        return false;
    const auto* text = line + i;
    if (crc32 (text, (size_t) length) != stored || ! isUtf8 (text, (size_t) length))
        return false;
    return juce::JSON::parse (juce::String::fromUTF8 (text, (int) length), payload).wasOk() && payload.isObject();
}

// A marked payload without a list of values still counts as a header, an empty one; the comparison
// with the run's header then decides.
bool headerOf (const juce::var& payload, JournalHeader& header)
{
    if (payload.getProperty ("journal", {}).toString() != "qz-imbra")
        return false;
    header.clear();
    if (auto* fields = payload.getProperty ("header", {}).getArray())
        for (const auto& field : *fields)
            header.emplace_back (field[0].toString(), field[1].toString());
    return true;
}

// Only the key and the entry are required. A missing size or time reads as 0.
bool recordOf (const juce::var& payload, JournalRecord& r)
{
    if (! payload.hasProperty ("key") || ! payload.hasProperty ("entry"))
        return false;
    r.key = payload["key"].toString();
    r.size = (int64_t) (juce::int64) payload["size"];
    r.modifiedNanoseconds = (int64_t) (juce::int64) payload["modified"];
    r.entry = payload["entry"].toString();
    return true;
}

// QZ_IMBRA_TEST_JOURNAL_STOP: "R" or "R:B".
void readStopPoint (int64_t& after, int64_t& bytes)
{
    // -1 matches no record, since the count of written records starts at 0. "3:20" gives 3 and 20;
    // "3" leaves bytes at -1, which means the whole line.
    after = bytes = -1;
    const char* text = std::getenv ("QZ_IMBRA_TEST_JOURNAL_STOP");
    if (text == nullptr || *text == '\0')
        return;
    const juce::String s (text);
    after = s.upToFirstOccurrenceOf (":", false, false).getLargeIntValue();
    if (s.containsChar (':'))
        bytes = s.fromFirstOccurrenceOf (":", false, false).getLargeIntValue();
}
} // namespace

// Writer and reader share this, so a change to the result makes every line of an existing journal
// count as damaged.
uint32_t crc32 (const void* data, size_t size) noexcept
{
    // zlib's CRC-32: libavutil's reflected IEEE table, started and ended with all ones.
    return av_crc (av_crc_get_table (AV_CRC_32_IEEE_LE), 0xffffffffu, static_cast<const uint8_t*> (data), size)
           ^ 0xffffffffu;
}

bool stampOf (const juce::File& file, int64_t& size, int64_t& modifiedNanoseconds)
{
    struct stat st;
    if (::stat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return false;
    size = (int64_t) st.st_size;
    // Seconds and nanoseconds become one number: 5 s and 7 ns give 5000000007.
    modifiedNanoseconds = (int64_t) st.st_mtim.tv_sec * 1000000000 + (int64_t) st.st_mtim.tv_nsec;
    return true;
}

// Reads blocks of 64 KiB and carries an unended line over in `pending`, so a record may straddle
// two blocks. Bad lines are held back until a whole record follows: for record, bad, bad, record,
// bad, damagedLines is 2 and the last bad line falls under tornBytes.
bool readJournal (const juce::File& path, JournalScan& scan, juce::String& error,
                  const std::function<bool (const JournalRecord&)>& onRecord)
{
    scan = {};
    const int fd = ::open (path.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ENOENT)
            return true;
        error = shown (path) + ": the journal cannot be read (" + errnoText (errno) + ")";
        return false;
    }
    scan.exists = true;

    std::string pending; // the start of a line not yet ended
    int64_t offset = 0;  // of pending's first byte
    int64_t badSinceLastRecord = 0;
    bool firstRecordSeen = false, ok = true;
    char buffer[1 << 16];
    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            error = shown (path) + ": the journal cannot be read (" + errnoText (errno) + ")";
            ok = false;
            break;
        }
        if (n == 0)
            break;
        pending.append (buffer, (size_t) n);

        size_t start = 0;
        for (auto end = pending.find ('\n'); ok && end != std::string::npos; end = pending.find ('\n', start))
        {
            juce::var payload;
            JournalRecord record;
            JournalHeader header;
            const bool whole = payloadOf (pending.data() + start, end - start, payload);
            // `end` counts from the start of `pending`, so the file position needs the offset
            // added: offset 100 and a newline at 49 give 150, the first byte after the line.
            const auto lineEnd = offset + (int64_t) (end + 1);
            start = end + 1;

            if (whole && ! firstRecordSeen && headerOf (payload, header))
            {
                // Lines before the header are damage too, but nothing
                // depends on them: a header is only ever written first.
                firstRecordSeen = scan.hasHeader = true;
                scan.header = std::move (header);
            }
            else if (whole && recordOf (payload, record))
            {
                // Without its header nothing tells which settings a record was made with, so it
                // cannot be reused.
                if (! firstRecordSeen)
                {
                    error = shown (path) + ": the journal's first line, its header, is damaged; remove the journal to start again";
                    ok = false;
                    break;
                }
                if (onRecord && ! onRecord (record))
                {
                    ok = false;
                    break;
                }
                ++scan.records;
            }
            else
            {
                ++badSinceLastRecord;
                continue;
            }
            scan.damagedLines += badSinceLastRecord;
            badSinceLastRecord = 0;
            scan.validBytes = lineEnd;
        }
        if (! ok)
            break;
        // Erased once per block rather than per line; `offset` moves by the same amount to stay
        // the position of the first byte kept.
        pending.erase (0, start);
        offset += (int64_t) start;
    }
    ::close (fd);
    scan.tornBytes = offset + (int64_t) pending.size() - scan.validBytes;
    return ok;
}

// Goes by position, not by name, and takes the name from `b` while it has one. With y=2 in `a`
// against z=3 in `b`, the name is z, inA is empty and inB is 3. The three outputs are overwritten
// even when the headers agree.
bool firstDifference (const JournalHeader& a, const JournalHeader& b, juce::String& name, juce::String& inA,
                      juce::String& inB)
{
    for (size_t i = 0; i < std::max (a.size(), b.size()); ++i)
    {
        name = i < b.size() ? b[i].first : a[i].first;
        const bool inBoth = i < a.size() && i < b.size() && a[i].first == b[i].first;
        inA = i < a.size() && a[i].first == name ? a[i].second : juce::String();
        inB = i < b.size() ? b[i].second : juce::String();
        if (! inBoth || inA != inB)
            return true;
    }
    return false;
}

juce::String quotedValue (const juce::String& value)
{
    // 81 characters become 77 and three dots, 80 again; the quotes come on top.
    return "\"" + (value.length() <= 80 ? value : value.substring (0, 77) + "...") + "\"";
}

bool checkJournalHeader (const juce::File& path, const JournalHeader& journal, const JournalHeader& run,
                         juce::String& error)
{
    juce::String name, there, here;
    if (! firstDifference (journal, run, name, there, here))
        return true;
    error = shown (path) + ": the journal was written by a run with other " + name + " (" + quotedValue (there)
            + " there, " + quotedValue (here) + " here); resume with the same, or start again without --resume";
    return false;
}

// A failed sync goes unreported here, so a caller that needs to know must call close() itself
// first.
JournalWriter::~JournalWriter()
{
    juce::String ignored;
    close (ignored);
}

bool JournalWriter::open (const juce::File& path, juce::String& error)
{
    juce::String ignored;
    close (ignored);
    file = path;
    // O_APPEND makes each write land at the current end, also after a cut. Without it the first
    // record after a resume would overwrite the header, as this descriptor still stands at 0.
    // O_TRUNC would empty a journal before its lock is known to be free.
    fd = ::open (path.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        error = shown (path) + ": the journal cannot be written (" + errnoText (errno) + ")";
        return false;
    }
    // Two runs on one journal (two shards given the same --report on a
    // shared folder) would interleave their records.
    if (::flock (fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    {
        error = shown (path) + ": another run is writing this journal";
        ::close (fd);
        fd = -1;
        return false;
    }
    readStopPoint (stopAfter, stopBytes);
    return true;
}

bool JournalWriter::cut (int64_t size, juce::String& error)
{
    if (::ftruncate (fd, (off_t) size) == 0)
        return true;
    // The message is built before close(), which may change errno.
    error = shown (file) + ": the journal cannot be written (" + errnoText (errno) + ")";
    juce::String ignored;
    close (ignored);
    return false;
}

bool JournalWriter::writeHeader (const JournalHeader& header, juce::String& error)
{
    written = 0;
    juce::Array<juce::var> fields;
    for (const auto& [name, value] : header)
        fields.add (juce::Array<juce::var> { name, value });
    // The var made from it below holds the reference and frees the object.
    auto* object = new juce::DynamicObject();
    object->setProperty ("journal", "qz-imbra");
    object->setProperty ("format", journalFormat);
    object->setProperty ("header", fields);
    // `true` puts the JSON on one line; a line break inside would end the record early.
    return writeRecord (juce::JSON::toString (juce::var (object), true).toStdString(), error);
}

bool JournalWriter::start (const juce::File& path, const JournalHeader& header, juce::String& error)
{
    // Cut only once the lock is held: the journal may be another run's.
    return open (path, error) && cut (0, error) && writeHeader (header, error);
}

bool JournalWriter::resume (const juce::File& path, const JournalHeader& header, JournalScan& scan,
                            juce::String& error, const std::function<bool (const JournalRecord&)>& onRecord)
{
    // Read under the lock, so that no other run appends in between.
    const bool existed = path.existsAsFile();
    if (! open (path, error))
        return false;
    juce::String ignored;
    // This opens and closes a second descriptor on the same file. A flock lock belongs to the open
    // file it was taken on, so it survives that; an fcntl lock would be dropped.
    if (! readJournal (path, scan, error, onRecord))
    {
        close (ignored);
        return false;
    }
    // open() has just created the file if it was missing, so the scan found one either way; the
    // answer from before the open is the true one.
    scan.exists = existed;
    if (! scan.hasHeader)
        return cut (0, error) && writeHeader (header, error);
    if (! checkJournalHeader (path, scan.header, header, error))
    {
        close (ignored);
        return false;
    }
    // The header already in the file counts as record 0, so the first append is record 1, as in a
    // new journal.
    written = 1;
    return cut (scan.validBytes, error);
}

bool JournalWriter::append (const JournalRecord& record, juce::String& error)
{
    // Written by hand: JUCE's writer escapes through a stream a character
    // at a time, twice the cost of a whole record of a 1.2 kB entry, on the
    // thread that also hands out the jobs.
    std::string payload = "{\"key\":";
    appendJsonString (payload, record.key.toRawUTF8());
    payload += ",\"size\":" + std::to_string (record.size);
    payload += ",\"modified\":" + std::to_string (record.modifiedNanoseconds);
    payload += ",\"entry\":";
    appendJsonString (payload, record.entry.toRawUTF8());
    payload += "}";
    return writeRecord (payload, error);
}

// `text` must hold no raw newline, since the reader splits on them. The line is put together in
// full first, so that prefix, payload and newline go out in one call.
bool JournalWriter::writeRecord (const std::string& text, juce::String& error)
{
    if (fd < 0)
    {
        error = shown (file) + ": the journal is not open";
        return false;
    }
    // Room for the longest case: 20 digits, 8 hex digits, two spaces and the final zero make 31.
    char prefix[32];
    std::snprintf (prefix, sizeof prefix, "%zu %08x ", text.size(), (unsigned) crc32 (text.data(), text.size()));
    const auto line = prefix + text + "\n";

    const bool stopHere = written == stopAfter;
    // A stop point beyond the line's end is limited to the whole line.
    auto size = stopHere && stopBytes >= 0 ? std::min ((size_t) stopBytes, line.size()) : line.size();
    if (! writeAll (fd, line.data(), size))
    {
        error = shown (file) + ": the journal cannot be written (" + errnoText (errno) + ")";
        return false;
    }
    ++written;
    // SIGKILL runs no destructor and no sync, so the file is left as a kill from outside would
    // leave it.
    if (stopHere)
    {
        ::kill (::getpid(), SIGKILL);
        ::_exit (137);
    }
    return true;
}

bool JournalWriter::close (juce::String& error)
{
    if (fd < 0)
        return true;
    bool ok = ::fdatasync (fd) == 0 || errno == EINVAL; // EINVAL: a file that cannot sync (a pipe)
    if (! ok)
        error = shown (file) + ": the journal cannot be written (" + errnoText (errno) + ")";
    // ::close stands first so that the descriptor is released even after a failed sync; with `ok`
    // in front it would be skipped.
    ok = ::close (fd) == 0 && ok;
    fd = -1;
    return ok;
}
} // namespace qzcli
