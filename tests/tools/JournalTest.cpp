/*
 * Checks the journal that lets an interrupted run continue: a header line naming the run's
 * settings, then one checksummed line per finished file. JournalWriter starts or resumes a journal
 * and appends to it, and readJournal hands back the intact records and describes the rest in a
 * JournalScan. The tests cut, corrupt and lock real journal files, and kill a writing process, to
 * pin down what survives. A torn tail or a damaged record costs only what it touches, whereas a
 * damaged header with records after it, or one from other settings, stops the run.
 */
#include "CliTestSupport.h"

#include "Journal.h"

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qzcli;

namespace
{
// The pairs are ordered, and their names appear in the messages that refuse a journal; tests below
// rely on settings being at index 1.
const JournalHeader runHeader = {
    { "version", "1.4.0" },
    { "settings", "bassHz=120 width=100" },
    { "episode rule", "below 0 for 0.1 s" },
};

// Records with what real ones carry: names with quotes, spaces, non-ASCII and
// a newline, an entry holding JSON with its own newlines and escapes, and a
// modification time in nanoseconds past 2^53.
std::vector<JournalRecord> sampleRecords()
{
    // 9007199254740993 is 2^53 + 1, which a double rounds to 2^53, so sizes and times have to be
    // written and parsed as integers throughout. The empty entry has to survive as well.
    return {
        { "rock/a.flac", 1234567, 1700000000123456789LL, "{\"mean\": 0.25}" },
        { "jazz/\"quoted\" \xc3\xa9t\xc3\xa9\n.ogg", 0, 1, "{\"rows\": [\n1,\n2], \"text\": \"a\\\"b\"}" },
        { "deep/x.aiff", 9007199254740993LL, 9007199254740993LL, "" },
    };
}

// A new fixture is built for each test, so each gets its own scratch folder and starts without a
// journal. path is made from dir and must stay declared after it.
class JournalTest : public ::testing::Test
{
protected:
    clitest::ScratchDir dir;
    juce::File path = dir.file ("REPORT.json.journal");

    void write (const std::vector<JournalRecord>& records)
    {
        JournalWriter w;
        juce::String error;
        ASSERT_TRUE (w.start (path, runHeader, error)) << error;
        for (const auto& r : records)
            ASSERT_TRUE (w.append (r, error)) << error;
        ASSERT_TRUE (w.close (error)) << error;
    }

    // The callback returns true to go on reading. Records may have been handed over before a
    // failure, so they are cleared and a failed read cannot pass for a partial success.
    std::vector<JournalRecord> read (JournalScan& scan, juce::String& error)
    {
        std::vector<JournalRecord> records;
        const bool ok = readJournal (path, scan, error, [&] (const JournalRecord& r) {
            records.push_back (r);
            return true;
        });
        if (! ok)
            records.clear();
        return records;
    }

    std::string bytes() { return path.loadFileAsString().toStdString(); }

    // Puts exact bytes in place of the journal, past the writer, which is how the tests make torn
    // and damaged files.
    void replaceWith (const std::string& b) { ASSERT_TRUE (path.replaceWithData (b.data(), b.size())); }
};

void expectSame (const std::vector<JournalRecord>& got, const std::vector<JournalRecord>& expected)
{
    ASSERT_EQ (got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (got[i].key, expected[i].key);
        EXPECT_EQ (got[i].size, expected[i].size);
        EXPECT_EQ (got[i].modifiedNanoseconds, expected[i].modifiedNanoseconds);
        EXPECT_EQ (got[i].entry, expected[i].entry);
    }
}
} // namespace

TEST (Journal, TheChecksumIsTheStandardCrc32)
{
    // The check value for CRC-32 over these nine digits; a different polynomial, bit order or
    // final inversion would give another. Journals already written depend on it staying the same.
    EXPECT_EQ (crc32 ("123456789", 9), 0xcbf43926u);
    EXPECT_EQ (crc32 ("", 0), 0u);
}

TEST_F (JournalTest, RecordsComeBackAsWrittenOneLineEach)
{
    const auto records = sampleRecords();
    write (records);

    JournalScan scan;
    juce::String error;
    expectSame (read (scan, error), records);
    EXPECT_TRUE (error.isEmpty()) << error;
    EXPECT_TRUE (scan.exists && scan.hasHeader);
    EXPECT_EQ (scan.header, runHeader);
    EXPECT_EQ (scan.records, 3);
    EXPECT_EQ (scan.validBytes, path.getSize());
    EXPECT_EQ (scan.tornBytes, 0);
    EXPECT_EQ (scan.damagedLines, 0);
    // One header and three records. The newlines inside the second record's key and entry must
    // therefore be escaped on disk, since a raw one would end the line early; trimEnd keeps the
    // final newline from adding an empty line.
    EXPECT_EQ (juce::StringArray::fromLines (path.loadFileAsString().trimEnd()).size(), 4);

    // No journal: nothing done yet, which is not an error.
    path.deleteFile();
    // The scan still holds the figures of the earlier read, so the reader has to reset exists
    // itself.
    EXPECT_TRUE (readJournal (path, scan, error));
    EXPECT_FALSE (scan.exists);
}

TEST_F (JournalTest, ATornTailIsDroppedAtEveryByteAndTheRunContinuesAfterIt)
{
    const auto records = sampleRecords();
    write (records);
    const auto whole = bytes();
    // The search starts before the final newline and finds the one that ends the second record, so
    // lastStart is the first byte of the third.
    const auto lastStart = whole.rfind ('\n', whole.size() - 2) + 1;

    // The first cut leaves no torn bytes. The last removes just the final newline, and the record
    // is still dropped although its text is complete: the newline is what marks a line as
    // finished.
    for (auto cut = lastStart; cut < whole.size(); ++cut)
    {
        SCOPED_TRACE ("cut at " + std::to_string (cut) + " of " + std::to_string (whole.size()));
        replaceWith (whole.substr (0, cut));
        JournalScan scan;
        juce::String error;
        expectSame (read (scan, error), { records[0], records[1] });
        EXPECT_EQ (scan.validBytes, (int64_t) lastStart);
        EXPECT_EQ (scan.tornBytes, (int64_t) (cut - lastStart));

        // The resumed run writes the lost file again on a line of its own.
        JournalWriter w;
        std::vector<JournalRecord> done;
        ASSERT_TRUE (w.resume (path, runHeader, scan, error, [&] (const JournalRecord& r) {
            done.push_back (r);
            return true;
        })) << error;
        expectSame (done, { records[0], records[1] });
        ASSERT_TRUE (w.append (records[2], error)) << error;
        ASSERT_TRUE (w.close (error)) << error;
        // Byte equality shows that resume cuts the file back to validBytes before appending.
        // Writing straight after the torn bytes would join them to the new record and spoil it.
        EXPECT_EQ (bytes(), whole);
    }
}

TEST_F (JournalTest, AFlippedByteLosesOnlyItsOwnRecord)
{
    const auto records = sampleRecords();
    write (records);
    const auto whole = bytes();
    // Skips the newlines of the header and of the first record, so the range covers the second
    // record, which has an intact neighbour on either side.
    const auto secondStart = whole.find ('\n', whole.find ('\n') + 1) + 1;
    const auto secondEnd = whole.find ('\n', secondStart); // its newline included below

    // The first mask changes a character into a neighbouring one, the second sets or clears the
    // high bit, which also breaks UTF-8. Both must be caught by the checks on the line, and
    // neither may turn into a read error.
    for (const unsigned char mask : { 0x01, 0x80 })
        for (auto at = secondStart; at <= secondEnd; ++at)
        {
            SCOPED_TRACE ("byte " + std::to_string (at) + " ^ " + std::to_string (mask));
            auto damaged = whole;
            damaged[at] = (char) (damaged[at] ^ mask);
            replaceWith (damaged);
            JournalScan scan;
            juce::String error;
            const auto got = read (scan, error);
            EXPECT_TRUE (error.isEmpty()) << error;
            // A flipped newline joins two lines into one bad line; every other
            // flip leaves one bad line.
            if (at == secondEnd)
                expectSame (got, { records[0] });
            else
            {
                expectSame (got, { records[0], records[2] });
                EXPECT_GE (scan.damagedLines, 1);
            }
        }
}

TEST_F (JournalTest, ADamagedHeaderIsRefusedOnceRecordsFollowIt)
{
    write (sampleRecords());
    auto damaged = bytes();
    // Turns 1.4.0 into 2.4.0: still a well-formed version, so the checksum has to reveal the
    // change.
    damaged[damaged.find ("1.4.0")] = '2';

    replaceWith (damaged);
    JournalScan scan;
    juce::String error;
    // Without its header the journal cannot prove which settings its records belong to, so they
    // are refused rather than reused.
    EXPECT_FALSE (readJournal (path, scan, error));
    EXPECT_TRUE (error.contains ("REPORT.json.journal: the journal's first line, its header, is damaged")) << error;

    // Alone, it was torn while the run began: nothing was done.
    replaceWith (damaged.substr (0, damaged.find ('\n') + 1));
    error.clear();
    EXPECT_TRUE (readJournal (path, scan, error)) << error;
    EXPECT_TRUE (scan.exists);
    EXPECT_FALSE (scan.hasHeader);
    // Zero valid bytes means a resumed run begins again from the start of the file, header
    // included.
    EXPECT_EQ (scan.validBytes, 0);
}

TEST_F (JournalTest, AJournalOfOtherSettingsIsRefusedByName)
{
    struct Row
    {
        const char* what;
        JournalHeader journal;
        const char* error; // nullptr: accepted
    };
    // A value absent on one side is quoted as an empty string, whichever side lacks it. Order
    // counts too: the same pairs with the first two swapped are refused, and the message names
    // version, the pair expected first.
    const Row rows[] = {
        { "the same", runHeader, nullptr },
        { "other settings", { runHeader[0], { "settings", "bassHz=80 width=100" }, runHeader[2] }, "written by a run with other settings (\"bassHz=80 width=100\" there, \"bassHz=120 width=100\" here)" },
        { "another version", { { "version", "1.3.9" }, runHeader[1], runHeader[2] }, "other version (\"1.3.9\" there, \"1.4.0\" here)" },
        { "a value missing", { runHeader[0], runHeader[1] }, "other episode rule (\"\" there, \"below 0 for 0.1 s\" here)" },
        { "a value more", { runHeader[0], runHeader[1], runHeader[2], { "shard", "2/4" } }, "other shard (\"2/4\" there, \"\" here)" },
        { "values in another order", { runHeader[1], runHeader[0], runHeader[2] }, "other version" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        juce::String error;
        // No journal has been written in this test, so the comparison rests on the two headers and
        // path only supplies the name in the message.
        EXPECT_EQ (checkJournalHeader (path, row.journal, runHeader, error), row.error == nullptr);
        if (row.error != nullptr)
        {
            EXPECT_TRUE (error.contains (row.error)) << error;
            EXPECT_TRUE (error.contains ("REPORT.json.journal: ")) << error;
        }
    }
}

TEST_F (JournalTest, ResumeContinuesAJournalOfTheSameRunOnlyAndStartsWithoutOne)
{
    const auto records = sampleRecords();
    auto otherHeader = runHeader;
    otherHeader[1].second = "bassHz=80 width=100";
    struct Row
    {
        const char* what;
        std::function<void()> before;
        JournalHeader header;
        bool resumes;
        size_t done; // records handed back
        bool existed;
        const char* error; // refused, the journal left as it was
    };
    // In the refused case all three records have still been handed back before resume returns
    // false, so a caller must not act on them until it has returned true.
    const Row rows[] = {
        { "no journal", [&] { path.deleteFile(); }, runHeader, true, 0, false, nullptr },
        { "torn in its header", [&] { replaceWith ("12 0000"); }, runHeader, true, 0, true, nullptr },
        { "the same run", [&] { write (records); }, runHeader, true, 3, true, nullptr },
        { "other settings", [&] { write (records); }, otherHeader, false, 3, true, "written by a run with other settings" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        row.before();
        const auto before = path.existsAsFile() ? bytes() : std::string();

        JournalWriter w;
        JournalScan scan;
        juce::String error;
        size_t done = 0;
        EXPECT_EQ (w.resume (path, row.header, scan, error, [&] (const JournalRecord&) { return ++done > 0; }), row.resumes) << error;
        EXPECT_EQ (done, row.done);
        EXPECT_EQ (scan.exists, row.existed);
        if (! row.resumes)
        {
            EXPECT_TRUE (error.contains (row.error)) << error;
            EXPECT_FALSE (w.isOpen());
            EXPECT_EQ (bytes(), before);
            continue;
        }
        // This key is already in the journal for the row of the same run, and the count still
        // rises from 3 to 4: the journal does not merge duplicates.
        ASSERT_TRUE (w.append (records[0], error)) << error;
        ASSERT_TRUE (w.close (error)) << error;
        JournalScan after;
        EXPECT_EQ (read (after, error).size(), row.done + 1);
        EXPECT_EQ (after.header, row.header);
        EXPECT_EQ (after.tornBytes, 0);
    }
}

TEST_F (JournalTest, TheStopPointKillsTheProcessAfterOrInsideARecord)
{
    const auto records = sampleRecords();
    struct Row
    {
        const char* stop;
        size_t whole;         // records that survive
        int64_t torn;         // bytes of the torn tail
        bool headerWhole;     // false: torn in the header
        bool resumed = false; // the first record written before, the others by a resumed run
    };
    // The first number picks the line, with 0 for the header, and the second the bytes of it that
    // are written before the kill. So 2:30 leaves one whole record and 30 torn bytes, 3:0 leaves
    // two records and a clean end, and a number alone stops after the whole line. In a resumed
    // run, 2 leaves three records: one from before and two new.
    const Row rows[] = {
        { "0:5", 0, 5, false },
        { "0", 0, 0, true },
        { "1:1", 0, 1, true },
        { "2", 2, 0, true },
        { "2:30", 1, 30, true },
        { "3:0", 2, 0, true },
        // A resumed run writes no header: its first record is 1.
        { "1:4", 1, 4, true, true },
        { "2", 3, 0, true, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.stop) + (row.resumed ? " resumed" : ""));
        path.deleteFile();
        if (row.resumed)
            write ({ records[0] });
        // The kill needs a process of its own. The variable is set in the child alone, and the
        // child leaves through _exit on failure so that it does not run the parent's destructors
        // or exit handlers on the shared scratch folder.
        const pid_t pid = ::fork();
        ASSERT_GE (pid, 0);
        if (pid == 0)
        {
            ::setenv ("QZ_IMBRA_TEST_JOURNAL_STOP", row.stop, 1);
            JournalWriter w;
            JournalScan scan;
            juce::String error;
            if (! (row.resumed ? w.resume (path, runHeader, scan, error) : w.start (path, runHeader, error)))
                ::_exit (3);
            for (size_t i = row.resumed ? 1 : 0; i < records.size(); ++i)
                if (! w.append (records[i], error))
                    ::_exit (4);
            ::_exit (5); // not reached
        }
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        // An ordinary exit means the stop point was missed; the codes tell a failed start or
        // resume (3) from a failed append (4) and from running to the end (5). SIGKILL cannot be
        // caught, so the bytes found afterwards owe nothing to a flush or destructor.
        ASSERT_TRUE (WIFSIGNALED (status)) << "exit " << WEXITSTATUS (status);
        EXPECT_EQ (WTERMSIG (status), SIGKILL);

        JournalScan scan;
        juce::String error;
        expectSame (read (scan, error), std::vector<JournalRecord> (records.begin(), records.begin() + (long) row.whole));
        EXPECT_EQ (scan.hasHeader, row.headerWhole);
        EXPECT_EQ (scan.tornBytes, row.torn);
    }
}

TEST_F (JournalTest, OneRunAtATimeWritesAJournal)
{
    JournalWriter first, second;
    juce::String error;
    ASSERT_TRUE (first.start (path, runHeader, error)) << error;
    ASSERT_TRUE (first.append (sampleRecords()[0], error)) << error;
    // Both writers live in one process, so the lock has to work between two opens of the same file
    // there. POSIX record locks belong to the process and would let the second writer in.
    EXPECT_FALSE (second.start (path, runHeader, error));
    EXPECT_TRUE (error.endsWith ("REPORT.json.journal: another run is writing this journal")) << error;
    ASSERT_TRUE (first.close (error));

    // The refused start left the first run's records alone.
    JournalScan scan;
    EXPECT_EQ (read (scan, error).size(), 1u);
    // Closing the first writer gives up the lock. A start then empties the finished journal, where
    // resume would have kept its record.
    ASSERT_TRUE (second.start (path, runHeader, error)) << error;
    EXPECT_EQ (read (scan, error).size(), 0u);
}

TEST_F (JournalTest, AFileIsStampedBySizeAndModificationTime)
{
    const auto f = dir.file ("a.wav");
    ASSERT_TRUE (f.replaceWithText ("12345"));
    // The first entry is the access time, left as it is, and the second the modification time:
    // 1700000000 s and 123456789 ns make the 1700000000123456789 expected below. A stamp in whole
    // seconds or milliseconds would lose the last digits.
    const timespec times[2] = { { 0, UTIME_OMIT }, { 1700000000, 123456789 } };
    ASSERT_EQ (::utimensat (AT_FDCWD, f.getFullPathName().toRawUTF8(), times, 0), 0);

    int64_t size = 0, modified = 0;
    ASSERT_TRUE (stampOf (f, size, modified));
    EXPECT_EQ (size, 5);
    EXPECT_EQ (modified, 1700000000123456789LL);
    EXPECT_FALSE (stampOf (dir.file ("missing.wav"), size, modified));
}
