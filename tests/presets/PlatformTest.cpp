/*
 * Tests how presets are moved to the Trash and how a folder is opened through another program,
 * against real files and processes on Linux. The Trash tests work in temporary user folders,
 * delete a preset by name or by path, and then read back both the moved file and its info file.
 * The launcher tests look at the arguments, first as recorded and then as a started script
 * receives them. That last test changes PATH, SIGCHLD handling and the subreaper flag for the
 * whole process and puts them back, so nothing else in the process should rely on them meanwhile.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "presets/Platform.h"
#include "presets/RecordedLaunches.h"
#include "presets/PresetFiles.h"
#include "presets/PresetTestEnv.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <regex>

namespace
{
const juce::String plugin ("QZ-Imbra");

// Undoes percent encoding byte by byte and reads the result as UTF-8 only at the end, because one
// character may span several codes: %C3%A8 is a single letter. A percent sign without two hex
// digits after it is copied as it is. Near the end of the text, the terminating zero fails the
// first digit check, so nothing beyond it is read.
juce::String percentDecode (const juce::String& text)
{
    juce::MemoryOutputStream bytes;
    const auto* p = text.toRawUTF8();
    for (; *p != 0; ++p)
    {
        if (*p == '%' && std::isxdigit ((unsigned char) p[1]) && std::isxdigit ((unsigned char) p[2]))
        {
            bytes.writeByte ((char) juce::String (p + 1, 2).getHexValue32());
            // Skips the two digits; the loop's own step passes the percent sign.
            p += 2;
        }
        else
        {
            bytes.writeByte (*p);
        }
    }
    return bytes.toUTF8();
}

// Permission bits only, without the file type. A failed stat gives -1, which matches no mode a
// test could expect.
int modeOf (const juce::File& f)
{
    struct stat info
    {
    };
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

// Reads a date such as 2024-07-01T12:00:00 as local time, and gives -1 if it does not parse.
std::time_t parseLocal (const std::string& text)
{
    std::tm t {};
    if (::strptime (text.c_str(), "%Y-%m-%dT%H:%M:%S", &t) == nullptr)
        return -1;
    // Lets mktime find out whether summer time applies. Left at 0, a summer date would come out an
    // hour off wherever clocks change.
    t.tm_isdst = -1;
    return std::mktime (&t);
}

// Checks one Trash entry: the file and an info file naming where it was.
void expectTrashEntry (const ScopedUserFolders& folders, const juce::String& trashName, const juce::File& original,
                       const juce::String& content, std::time_t from, std::time_t to)
{
    const auto file = folders.trashFiles().getChildFile (trashName);
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_TRUE (file.existsAsFile()) << trashName;
    EXPECT_EQ (file.loadFileAsString(), content);

    const auto info = folders.trashInfo().getChildFile (trashName + ".trashinfo").loadFileAsString().toStdString();
    std::smatch m;
    // The whole info file has to match: header, path and date in this order, each line ended, and
    // nothing after them. The 19 characters are a date and time down to the second.
    ASSERT_TRUE (std::regex_match (info, m, std::regex ("\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=([0-9T:-]{19})\n")))
        << info;
    EXPECT_EQ (percentDecode (m[1].str()), original.getFullPathName());
    // Decoding copies a raw space unchanged, so the comparison above would not notice one that was
    // left unencoded.
    EXPECT_EQ (m[1].str().find (' '), std::string::npos);
    const auto when = parseLocal (m[2].str());
    EXPECT_GE (when, from);
    EXPECT_LE (when, to);
}
} // namespace

TEST (TrashPath, EncodesEverythingButUnreservedCharactersAndSlashes)
{
    struct Case
    {
        juce::String path, expected;
    } cases[] = {
        { "/home/u/QZ-Imbra Suoni/Mix 1.qzsuono", "/home/u/QZ-Imbra%20Suoni/Mix%201.qzsuono" },
        { "/a/keep-_.!~*'()/x", "/a/keep-_.!~*'()/x" },
        { "/a/100%/b#c?d&e=f;g:h@i$j+k,l\"m\\n", "/a/100%25/b%23c%3Fd%26e%3Df%3Bg%3Ah%40i%24j%2Bk%2Cl%22m%5Cn" },
        { juce::String::fromUTF8 ("/a/Caff\xc3\xa8"), "/a/Caff%C3%A8" },
        { "/a/\ttab\nline", "/a/%09tab%0Aline" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (qzpresets::platform::encodeTrashPath (c.path), c.expected);
        // Checks the table itself: each expected text has to decode back to its path.
        EXPECT_EQ (percentDecode (c.expected), c.path);
    }
}

TEST_F (PresetFolderTest, DeletingMovesThePresetIntoTheTrashWithItsInfo)
{
    ImbraProcessor p;
    ASSERT_TRUE (qzpresets::save (p, plugin, "Mix 1"));
    const auto original = qzpresets::folderFor (plugin).getChildFile ("Mix 1.qzsuono");
    // Read before the removal, as the file is gone from here afterwards.
    const auto content = original.loadFileAsString();
    // With no Trash at the start, the modes checked at the end are those of folders the removal
    // made itself.
    ASSERT_FALSE (folders.dataHome().getChildFile ("Trash").exists());

    // Times taken on both sides of the removal bracket the date in the info file. All three are
    // whole seconds, so the comparison includes both ends.
    const auto from = std::time (nullptr);
    EXPECT_TRUE (qzpresets::remove (plugin, "Mix 1"));
    const auto to = std::time (nullptr);

    EXPECT_FALSE (original.exists());
    EXPECT_TRUE (qzpresets::listNames (plugin).isEmpty());
    expectTrashEntry (folders, "Mix 1.qzsuono", original, content, from, to);

    // The Trash folders it had to make are private.
    for (const auto& dir : { folders.dataHome().getChildFile ("Trash"), folders.trashFiles(), folders.trashInfo() })
        EXPECT_EQ (modeOf (dir), 0700) << dir.getFullPathName();
}

TEST_F (PresetFolderTest, TheSameNameDeletedAgainGetsANewTrashName)
{
    ImbraProcessor p;
    const auto original = qzpresets::folderFor (plugin).getChildFile ("Mix.qzsuono");
    const auto from = std::time (nullptr);

    juce::StringArray contents;
    // A different width each time gives each preset its own content, which shows later which
    // deletion ended up under which Trash name.
    for (float width : { 0.5f, 1.5f, 2.5f })
    {
        auto* param = p.apvts.getParameter (ib::ids::width);
        // The host call expects a value from 0 to 1, so the plain width is converted first.
        param->setValueNotifyingHost (param->convertTo0to1 (width));
        ASSERT_TRUE (qzpresets::save (p, plugin, "Mix"));
        contents.add (original.loadFileAsString());
        ASSERT_TRUE (qzpresets::remove (plugin, "Mix"));
    }
    const auto to = std::time (nullptr);

    expectTrashEntry (folders, "Mix.qzsuono", original, contents[0], from, to);
    // The number goes before the extension and starts at 2, so the file keeps its type.
    expectTrashEntry (folders, "Mix.2.qzsuono", original, contents[1], from, to);
    expectTrashEntry (folders, "Mix.3.qzsuono", original, contents[2], from, to);
}

TEST_F (PresetFolderTest, TrashNamesTakenByAStrayFileOrInfoAreSkipped)
{
    struct Case
    {
        const char* label;
        const char* presetFile;
        const char* strayFile; // in Trash/files
        const char* strayInfo; // in Trash/info
        // A name is taken if either its file or its info exists, so one stray is enough to move on
        // to the next number. With an empty preset name, the number follows the leading dot
        // directly.
        const char* expectedName;
    } cases[] = {
        { "file without info", "Mix.qzsuono", "Mix.qzsuono", nullptr, "Mix.2.qzsuono" },
        { "info without file", "Mix.qzsuono", nullptr, "Mix.qzsuono.trashinfo", "Mix.2.qzsuono" },
        { "empty preset name", ".qzsuono", ".qzsuono", nullptr, ".2.qzsuono" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // New folders for each case, so that no Trash name is still taken from the one before.
        // From here on the paths must come from these and not from the fixture's folders.
        ScopedUserFolders fresh;
        fresh.trashFiles().createDirectory();
        fresh.trashInfo().createDirectory();
        if (c.strayFile != nullptr)
        {
            ASSERT_TRUE (fresh.trashFiles().getChildFile (c.strayFile).replaceWithText ("stray"));
        }
        if (c.strayInfo != nullptr)
        {
            ASSERT_TRUE (fresh.trashInfo().getChildFile (c.strayInfo).replaceWithText ("stray"));
        }

        const auto original = qzpresets::folderFor (plugin).getChildFile (c.presetFile);
        original.getParentDirectory().createDirectory();
        ASSERT_TRUE (original.replaceWithText ("preset"));

        EXPECT_TRUE (qzpresets::platform::moveToTrash (original));
        EXPECT_FALSE (original.exists());
        // Both times are taken after the move, so the window reaches back five seconds to include
        // it.
        expectTrashEntry (fresh, c.expectedName, original, "preset", std::time (nullptr) - 5, std::time (nullptr) + 1);
        if (c.strayFile != nullptr)
        {
            // The stray keeps its content: skipping a name must not overwrite what holds it.
            EXPECT_EQ (fresh.trashFiles().getChildFile (c.strayFile).loadFileAsString(), "stray");
        }
        if (c.strayInfo != nullptr)
        {
            EXPECT_EQ (fresh.trashInfo().getChildFile (c.strayInfo).loadFileAsString(), "stray");
        }
    }
}

TEST_F (PresetFolderTest, AnUnusableTrashLeavesTheFileWhereItWas)
{
    const auto original = qzpresets::folderFor (plugin).getChildFile ("Mix.qzsuono");
    original.getParentDirectory().createDirectory();
    ASSERT_TRUE (original.replaceWithText ("preset"));

    // A file where the Trash's "files" folder belongs.
    folders.dataHome().getChildFile ("Trash").createDirectory();
    // With a plain file in its place, the folder cannot be created, so the move has to fail before
    // it touches the preset.
    ASSERT_TRUE (folders.trashFiles().replaceWithText ("in the way"));

    EXPECT_FALSE (qzpresets::remove (plugin, "Mix"));
    EXPECT_EQ (original.loadFileAsString(), "preset");

    // Nothing to delete.
    EXPECT_FALSE (qzpresets::remove (plugin, "Nobody"));
    // The same missing file, this time by path and without the lookup by preset name.
    EXPECT_FALSE (qzpresets::platform::moveToTrash (original.getSiblingFile ("Nobody.qzsuono")));
}

TEST_F (PresetFolderTest, ATrashOnAnotherFileSystemFailsCleanly)
{
    // /dev/shm is a separate tmpfs: rename() cannot cross into it.
    const juce::File shm ("/dev/shm");
    if (! shm.isDirectory())
        GTEST_SKIP() << "no /dev/shm";

    // The process id keeps builds tested side by side apart.
    const auto otherData = shm.getNonexistentChildFile ("qz-trash-test-" + juce::String ((int) ::getpid()), "", false);
    ASSERT_TRUE (otherData.createDirectory());
    // Worked out before XDG_DATA_HOME changes; afterwards the same call would lead to the other
    // file system.
    const auto original = qzpresets::folderFor (plugin).getChildFile ("Mix.qzsuono");
    original.getParentDirectory().createDirectory();
    ASSERT_TRUE (original.replaceWithText ("preset"));

    // The preset folder follows XDG_DATA_HOME, so point it away only for the Trash.
    ::setenv ("XDG_DATA_HOME", otherData.getFullPathName().toRawUTF8(), 1);
    const bool moved = qzpresets::platform::moveToTrash (original);
    // Listed before the folder is deleted. The folder goes before any check or skip, so that
    // nothing stays behind in shared memory.
    const auto infos = otherData.getChildFile ("Trash/info").findChildFiles (juce::File::findFiles, false);
    otherData.deleteRecursively();

    struct stat a
    {
    }, b {};
    // Equal device numbers mean that both places are on one file system. A rename would then
    // succeed and the test would say nothing about crossing.
    const bool sameDevice = ::stat (original.getParentDirectory().getFullPathName().toRawUTF8(), &a) == 0
                            && ::stat ("/dev/shm", &b) == 0 && a.st_dev == b.st_dev;
    if (sameDevice)
        GTEST_SKIP() << "temporary folder is on /dev/shm";

    EXPECT_FALSE (moved);
    EXPECT_EQ (original.loadFileAsString(), "preset");
    EXPECT_TRUE (infos.isEmpty()); // the reserved info file is taken back
}

TEST (FolderLauncher, HandsThePathAsOneArgumentToXdgOpen)
{
    // Has to exist before the call, whose arguments are then found in its list.
    RecordedLaunches launches;

    // Quotes, command substitution, backticks and separators: a shell would act on each of these,
    // so the path has to arrive unchanged as a single argument.
    const juce::String tricky = "/tmp/it's \"quoted\" $(touch pwned) `id`; rm -rf x & echo";
    EXPECT_TRUE (qzpresets::platform::openFolder (juce::File (tricky)));

    ASSERT_EQ (launches.calls.size(), 1u);
    EXPECT_EQ (launches.calls[0], (std::vector<std::string> { "xdg-open", tricky.toStdString() }));
}

TEST (FolderLauncher, RunsTheProgramFromPathWithoutAShell)
{
    ScopedUserFolders folders;
    const auto bin = folders.root.getChildFile ("bin");
    const auto record = folders.root.getChildFile ("argv.txt");
    ASSERT_TRUE (bin.createDirectory());

    // A stand-in xdg-open that writes its argument vector, one NUL-ended entry each.
    const auto script = bin.getChildFile ("xdg-open");
    // The shell's printf repeats its format for each argument. A zero byte cannot occur inside an
    // argument, so the entries can be told apart whatever else they contain.
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" + record.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));

    // A folder whose name a shell would run: every part must stay text.
    const auto target = folders.root.getChildFile ("it's \"q\" $(touch ${HOME}x) `touch ${HOME}y`; touch ${HOME}z");
    ASSERT_TRUE (target.createDirectory());

    const std::string oldPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    ::setenv ("PATH", (bin.getFullPathName().toStdString() + ":" + oldPath).c_str(), 1);

    struct Case
    {
        const char* label;
        bool hostIgnoresSigchld;
    } cases[] = {
        { "default signal handling", false },
        { "host ignores SIGCHLD, so children reap themselves", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Without this, the second case could pass on the record left by the first.
        record.deleteFile();
        struct sigaction previous
        {
        }, ignore {};
        // The earlier handling is saved with this change and restored once the children are gone.
        ignore.sa_handler = c.hostIgnoresSigchld ? SIG_IGN : SIG_DFL;
        ::sigaction (SIGCHLD, &ignore, &previous);

        // The launcher detaches its child by a double fork; becoming a subreaper
        // lets this test wait for the grandchild with waitpid instead of polling.
        // With SIGCHLD ignored, waitpid returns once every child has ended.
        ASSERT_EQ (::prctl (PR_SET_CHILD_SUBREAPER, 1), 0);
        const bool started = qzpresets::platform::launchDetached ({ "xdg-open", target.getFullPathName().toStdString() });
        int reaped = 0;
        // Runs until waitpid finds no child left. By then the script has ended, so its record is
        // complete and can be read without waiting.
        for (int status = 0; ::waitpid (-1, &status, 0) > 0;)
            ++reaped;
        ::prctl (PR_SET_CHILD_SUBREAPER, 0);
        ::sigaction (SIGCHLD, &previous, nullptr);

        EXPECT_TRUE (started);
        if (! c.hostIgnoresSigchld)
        {
            // Not checked with SIGCHLD ignored, because the system then discards ended children
            // and waitpid has none to count.
            EXPECT_EQ (reaped, 1); // only the grandchild: the launcher reaps the middle child itself
        }

        juce::MemoryBlock bytes;
        ASSERT_TRUE (record.loadFileAsData (bytes));
        juce::StringArray argv;
        const std::string raw ((const char*) bytes.getData(), bytes.getSize());
        // Cuts the record at each zero byte: in "a\0b\0" the ends are at 1 and 3, which gives "a"
        // and "b", and the next search finds nothing. An entry without its closing zero would not
        // be counted.
        for (size_t from = 0, end; (end = raw.find ('\0', from)) != std::string::npos; from = end + 1)
            argv.add (juce::String::fromUTF8 (raw.data() + from, (int) (end - from)));
        // The script's own name and the folder. A path split at its spaces would give more.
        ASSERT_EQ (argv.size(), 2) << argv.joinIntoString ("|");
        // Only the file name is compared, as the script is started under the path where it was
        // found.
        EXPECT_EQ (juce::File (argv[0]).getFileName(), "xdg-open");
        EXPECT_EQ (argv[1], target.getFullPathName());
    }

    ::setenv ("PATH", "/nonexistent-qz", 1);
    // With no such program on PATH, the failure has to reach the caller even though the launch is
    // detached.
    EXPECT_FALSE (qzpresets::platform::launchDetached ({ "xdg-open", "/tmp" }));
    ::setenv ("PATH", oldPath.c_str(), 1);

    // A folder name cannot contain a slash, so the commands hidden in it would create files next
    // to the home folder, named after it with x, y or z added. Each letter stands for one way in:
    // $( ), backticks and the semicolon.
    for (const char* suffix : { "x", "y", "z" })
        EXPECT_FALSE (juce::File (folders.home().getFullPathName() + suffix).exists()) << suffix;
}
