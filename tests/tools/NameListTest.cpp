/*
 * Tests how a list of file names, given as raw bytes, becomes ListedName entries. splitNameList
 * cuts the bytes at newlines or NULs; each entry keeps its exact bytes and holds either a path or
 * an error. A bad name is thus reported in its place without failing the list. readNameList gets
 * the bytes from a file, or from a descriptor when the source is "-", and returns false with a
 * message when they cannot be read.
 */
#include "CliTestSupport.h"

#include "NameList.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qzcli;

namespace
{
// Comparing the raw bytes shows that splitting has altered nothing, whether or not a name is valid
// text.
std::vector<std::string> bytesOf (const std::vector<ListedName>& names)
{
    std::vector<std::string> out;
    for (const auto& n : names)
        out.push_back (n.bytes);
    return out;
}
} // namespace

TEST (NameList, SplitsAtTheSeparatorAndKeepsEverythingElse)
{
    using namespace std::string_literals;
    struct Row
    {
        const char* what;
        std::string list;
        NameSeparator separator;
        std::vector<std::string> names;
    };
    // Rows with a NUL inside need the s suffix: a std::string made from a plain literal would end
    // at the first NUL. Empty names are dropped with either separator, so "\na.wav\n\n\nb.wav\n\n"
    // gives two names.
    const Row rows[] = {
        { "lines", "a.wav\nb c.wav\n", NameSeparator::newline, { "a.wav", "b c.wav" } },
        { "no newline at the end", "a.wav\nb.wav", NameSeparator::newline, { "a.wav", "b.wav" } },
        { "blank lines", "\na.wav\n\n\nb.wav\n\n", NameSeparator::newline, { "a.wav", "b.wav" } },
        { "spaces kept", "  lead.wav\ntrail.wav  \n", NameSeparator::newline, { "  lead.wav", "trail.wav  " } },
        { "a CR stays part of the name", "dos.wav\r\n", NameSeparator::newline, { "dos.wav\r" } },
        { "non-ASCII", "\xc3\xa9t\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.flac\n\xf0\x9f\x8e\xb5.ogg\n", NameSeparator::newline, { "\xc3\xa9t\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.flac", "\xf0\x9f\x8e\xb5.ogg" } },
        { "NUL-separated, a newline inside a name", "one\nline.wav\0two.wav\0"s, NameSeparator::nul, { "one\nline.wav", "two.wav" } },
        { "NUL-separated, empty names and no final NUL", "\0\0a.wav\0-0x.wav"s, NameSeparator::nul, { "a.wav", "-0x.wav" } },
        { "empty", "", NameSeparator::nul, {} },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto names = splitNameList (row.list, row.separator);
        EXPECT_EQ (bytesOf (names), row.names);
        for (const auto& n : names)
        {
            EXPECT_TRUE (n.error.isEmpty()) << n.error;
            // The path must turn back into the very bytes listed, or another file would be opened.
            EXPECT_EQ (std::string (n.path.toRawUTF8()), n.bytes);
        }
    }
}

TEST (NameList, ANameThatIsNotUtf8IsAnErrorRowNotAMissingFile)
{
    using namespace std::string_literals;
    struct Row
    {
        std::string name;
        const char* error; // "" when the name is fine
    };
    const Row rows[] = {
        { "caf\xe9.wav", "caf\\xe9.wav: name is not UTF-8" },                      // Latin-1
        { "\xc0\xaf.wav", "\\xc0\\xaf.wav: name is not UTF-8" },                   // overlong '/'
        { "\xed\xa0\x80.wav", "\\xed\\xa0\\x80.wav: name is not UTF-8" },          // a surrogate
        { "\xf4\x90\x80\x80.wav", "\\xf4\\x90\\x80\\x80.wav: name is not UTF-8" }, // above U+10FFFF
        { "cut\xe6\x97", "cut\\xe6\\x97: name is not UTF-8" },                     // a sequence cut short
        { "\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb5.wav", "" },
        { "tab\there", "" },
        { "nul\0inside.wav"s, "nul\\x00inside.wav: name holds a NUL byte (a NUL-separated list needs -0)" },
    };
    for (const auto& row : rows)
    {
        // The name is traced in its escaped form, as the raw bytes may not be valid text.
        SCOPED_TRACE (printableName (row.name));
        const auto names = splitNameList (row.name + "\n", NameSeparator::newline);
        // One entry even for the name with a NUL inside: in a newline list a NUL does not
        // separate.
        ASSERT_EQ (names.size(), 1u);
        EXPECT_EQ (names[0].bytes, row.name);
        EXPECT_EQ (names[0].error, juce::String (row.error));
        // Path and error exclude each other: the path is empty exactly when there is an error.
        EXPECT_EQ (names[0].path.isEmpty(), *row.error != '\0');
        // The name with a NUL is valid UTF-8 and still an error, so the message's wording decides
        // here, not whether there is one.
        EXPECT_EQ (isUtf8 (row.name.data(), row.name.size()), ! juce::String (row.error).contains ("not UTF-8"));
    }
    // The backslash is doubled too, so a name that really contains "\n" as two characters cannot
    // be taken for an escaped newline.
    EXPECT_EQ (printableName ("a\nb\\c\x7f"), "a\\nb\\\\c\\x7f");
}

TEST (NameList, ReadsAFileOrStandardInputAndNamesWhatCannotBeRead)
{
    clitest::ScratchDir dir;
    using namespace std::string_literals;
    const auto list = "x y.wav\0\xc3\xa9.flac\0"s;
    ASSERT_TRUE (dir.file ("list").replaceWithData (list.data(), list.size()));

    std::vector<ListedName> names;
    juce::String error;
    ASSERT_TRUE (readNameList (dir.file ("list").getFullPathName(), NameSeparator::nul, names, error)) << error;
    EXPECT_EQ (bytesOf (names), (std::vector<std::string> { "x y.wav", "\xc3\xa9.flac" }));

    // "-" is standard input, here a pipe holding more than one read's worth.
    std::string big;
    // About 429,000 bytes, far more than a pipe holds by default on Linux.
    for (int i = 0; i < 20000; ++i)
        big += "folder/file " + std::to_string (i) + ".wav\n";
    int pipe[2];
    ASSERT_EQ (::pipe (pipe), 0);
    // The writer needs its own process: writing everything before reading would block as soon as
    // the pipe is full.
    const pid_t writer = ::fork();
    ASSERT_GE (writer, 0);
    // The child leaves through _exit, so it neither runs the remaining tests nor the destructor
    // that belongs to the parent's scratch folder.
    if (writer == 0)
    {
        ::close (pipe[0]);
        for (size_t at = 0; at < big.size();)
        {
            // A write may take only part of the data, so the loop goes on from where it stopped.
            const auto n = ::write (pipe[1], big.data() + at, big.size() - at);
            if (n <= 0)
                ::_exit (1);
            at += (size_t) n;
        }
        ::_exit (0);
    }
    ::close (pipe[1]);
    // The parent has closed its own writing end by now; while that were open, the reader would
    // never see the end of the list.
    ASSERT_TRUE (readNameList ("-", NameSeparator::newline, names, error, pipe[0])) << error;
    ::close (pipe[0]);
    int status = 0;
    ::waitpid (writer, &status, 0);
    // The vector still held the two names of the first read, so the exact count also shows that a
    // read replaces the old contents.
    ASSERT_EQ (names.size(), 20000u);
    EXPECT_EQ (names[19999].bytes, "folder/file 19999.wav");

    struct Row
    {
        juce::String source;
        const char* error;
    };
    const Row rows[] = {
        { dir.file ("missing").getFullPathName(), "missing: cannot be read (No such file or directory)" },
        { dir.folder().getFullPathName(), ": cannot be read (Is a directory)" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.source);
        error.clear();
        EXPECT_FALSE (readNameList (row.source, NameSeparator::newline, names, error));
        EXPECT_TRUE (error.contains (row.error)) << error;
    }
    error.clear();
    // Descriptor -1 makes the read itself fail, and the message has to name standard input instead
    // of "-".
    EXPECT_FALSE (readNameList ("-", NameSeparator::newline, names, error, -1));
    EXPECT_TRUE (error.startsWith ("the list on standard input: cannot be read")) << error;
}
