/*
 * Checks the choice of output format and bit depth, the conversion of samples to integers, and the
 * safe replacement of files on disk. The first two tests are tables over plain functions. The
 * others share a fixture with a folder of its own per test, and judge AtomicFile by what is left
 * in that folder after a commit, an abandoned write, a failed open or a signal. The signal test
 * needs a child process, because the signal has to end the process that is writing.
 */
#include <gtest/gtest.h>

#include "AudioFiles.h"
#include "support/TestOutput.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace qzcli;

TEST (AudioFiles, QuantisationRoundsToTheNearestStepAndClips)
{
    struct Row
    {
        float x;
        int bits;
        int step;    // expected integer sample at that depth
        int clipped; // 1 if it had to be clipped
    };
    // The step is x times 2^(bits - 1), rounded, then limited to the range of the depth. At 16
    // bits 1.0 gives 32768, one too many, and counts as clipped, while -1.0 fits exactly. 0.999f
    // at 24 bits gives 8380219.5, a tie that must go up to 8380220.
    const Row rows[] = {
        { 0.0f, 16, 0, 0 },
        { 0.5f, 16, 16384, 0 }, // JUCE's own conversion writes 16383 here
        { -0.5f, 16, -16384, 0 },
        { 0.75f, 16, 24576, 0 },
        { 1.0f / 32768.0f, 16, 1, 0 },
        { 0.4f / 32768.0f, 16, 0, 0 },
        { 0.6f / 32768.0f, 16, 1, 0 },
        { -0.6f / 32768.0f, 16, -1, 0 },
        { 1.0f, 16, 32767, 1 },
        { -1.0f, 16, -32768, 0 },
        { 1.5f, 16, 32767, 1 },
        { -1.5f, 24, -8388608, 1 },
        { 0.5f, 24, 4194304, 0 },
        { 0.999f, 24, 8380220, 0 },
        { -0.25f, 8, -32, 0 },
        { 0.99f, 8, 127, 0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.x, 9) + " at " + juce::String (row.bits));
        long long clipped = 0;
        const int v = toLeftAlignedInt (row.x, row.bits, clipped);
        // The sample sits in the top bits of the 32: step 16384 at 16 bits becomes 16384 x 65536.
        // A product is used because shifting a negative number left was undefined before C++20.
        EXPECT_EQ (v, (int) ((long long) row.step * (1LL << (32 - row.bits))));
        EXPECT_EQ (clipped, row.clipped);
    }
}

TEST (AudioFiles, BitDepthFollowsTheInputUnlessAskedOrImpossible)
{
    struct Row
    {
        const char* extension;
        int inputBits;
        int requested;
        bool ok;
        int bits;
        bool note;
    };
    // A requested depth of 0 means none was asked for. The input's depth is then kept, or moved to
    // one the format can hold, with a note: 32 becomes 24 and 8 becomes 16 for FLAC. A depth asked
    // for by name is refused instead of changed.
    const Row rows[] = {
        { ".wav", 16, 0, true, 16, false },
        { ".wav", 24, 0, true, 24, false },
        { ".wav", 32, 0, true, 32, false },
        { ".wav", 8, 0, true, 8, false },
        { ".wav", 16, 32, true, 32, false },
        { ".flac", 16, 0, true, 16, false },
        { ".flac", 32, 0, true, 24, true },
        { ".flac", 8, 0, true, 16, true },
        { ".flac", 24, 32, false, 0, false },
        { ".flac", 24, 8, false, 0, false },
        { ".aiff", 32, 0, true, 24, true },
        { ".aiff", 24, 16, true, 16, false },
        { ".aiff", 16, 32, false, 0, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.extension) + " " + juce::String (row.inputBits) + " " + juce::String (row.requested));
        // The format follows from the extension alone; the file does not have to exist.
        auto* format = outputFormatFor (juce::File ("/x" + juce::String (row.extension)));
        ASSERT_NE (format, nullptr);
        int bits = 0;
        juce::String note, error;
        EXPECT_EQ (chooseBitDepth (*format, row.inputBits, row.requested, bits, note, error), row.ok) << error;
        if (row.ok)
        {
            EXPECT_EQ (bits, row.bits);
            EXPECT_EQ (note.isNotEmpty(), row.note) << note;
        }
        else
        {
            EXPECT_TRUE (error.startsWith ("--bits " + juce::String (row.requested) + ": ")) << error;
        }
    }

    // Upper case counts as the same extension, and an unknown or missing one gives a null pointer.
    const std::pair<const char*, bool> extensions[] = {
        { "a.wav", true },
        { "a.WAV", true },
        { "a.wave", true },
        { "a.aif", true },
        { "a.aiff", true },
        { "a.flac", true },
        { "a.ogg", false },
        { "a.mp3", false },
        { "a", false },
    };
    for (const auto& [name, known] : extensions)
        EXPECT_EQ (outputFormatFor (juce::File ("/tmp").getChildFile (name)) != nullptr, known) << name;
}

// Gives each test an empty folder, so that the number of entries in it tells whether a temporary
// file was left behind.
class AtomicFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // One folder per test: ctest runs them in parallel processes.
        dir = juce::File (QZ_TEST_OUTPUT_DIR).getChildFile ("cli-atomic").getChildFile (testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short skips TearDown, and its leftovers would spoil the counts.
        dir.deleteRecursively();
        qztest::makeFolder (dir);
    }
    void TearDown() override { dir.deleteRecursively(); }

    // Hidden files must be included, since the temporary's name starts with a dot.
    int count() const { return dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }

    juce::File dir;
};

TEST_F (AtomicFileTest, TheTargetAppearsOnlyOnCommit)
{
    const auto target = dir.getChildFile ("out.txt");
    target.replaceWithText ("old");
    {
        AtomicFile f (target);
        juce::String error;
        auto stream = f.open (error);
        ASSERT_NE (stream, nullptr) << error;
        stream->writeText ("new", false, false, nullptr);
        // Closes the stream first, so that the text is in the temporary before the target is
        // checked and the commit follows.
        stream.reset();
        EXPECT_EQ (target.loadFileAsString(), "old");
        EXPECT_EQ (count(), 2); // the target and the hidden temporary beside it
        EXPECT_TRUE (f.temporary().getFileName().startsWith (".out.txt."));
        EXPECT_EQ (f.temporary().getParentDirectory(), dir);
        ASSERT_TRUE (f.commit (error)) << error;
    }
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (count(), 1);

    {
        // Abandoned without a commit: the temporary goes, the target stays.
        AtomicFile f (target);
        juce::String error;
        auto stream = f.open (error);
        ASSERT_NE (stream, nullptr);
        // At the end of the block the stream goes before f, in reverse order of declaration, so
        // the file is closed when AtomicFile removes it.
        stream->writeText ("half", false, false, nullptr);
    }
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (count(), 1);
}

TEST_F (AtomicFileTest, SameFileSeesThroughOtherNamesForIt)
{
    const auto a = dir.getChildFile ("a.wav");
    a.replaceWithText ("x");
    const auto sub = dir.getChildFile ("sub");
    sub.createDirectory();
    const auto link = dir.getChildFile ("link.wav");
    ASSERT_EQ (::symlink (a.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // A hard link has no path to resolve; only the identity of the file on disk shows that both
    // names mean the same one.
    const auto hard = dir.getChildFile ("hard.wav");
    ASSERT_EQ (::link (a.getFullPathName().toRawUTF8(), hard.getFullPathName().toRawUTF8()), 0);
    const auto linkedDir = dir.getChildFile ("linked");
    ASSERT_EQ (::symlink (sub.getFullPathName().toRawUTF8(), linkedDir.getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE (isSameFile (a, a));
    EXPECT_TRUE (isSameFile (a, link));
    EXPECT_TRUE (isSameFile (a, hard));
    EXPECT_FALSE (isSameFile (a, dir.getChildFile ("b.wav")));
    // Neither exists: the folders are resolved.
    EXPECT_TRUE (isSameFile (sub.getChildFile ("new.wav"), linkedDir.getChildFile ("new.wav")));
    EXPECT_FALSE (isSameFile (sub.getChildFile ("new.wav"), sub.getChildFile ("other.wav")));
}

TEST_F (AtomicFileTest, WritingIntoAMissingFolderFailsWithTheReason)
{
    AtomicFile f (dir.getChildFile ("missing").getChildFile ("out.wav"));
    juce::String error;
    EXPECT_EQ (f.open (error), nullptr);
    EXPECT_TRUE (error.contains ("out.wav: cannot be written (No such file or directory)")) << error;
    // A commit after a failed open must report failure too, as there is no temporary to move into
    // place.
    EXPECT_FALSE (f.commit (error));
}

TEST_F (AtomicFileTest, AnInterruptRemovesTheTemporaryFile)
{
    const auto target = dir.getChildFile ("out.wav");
    for (const int sig : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (sig);
        // Each signal gets a child of its own, because none of them survives it.
        const pid_t pid = ::fork();
        ASSERT_GE (pid, 0);
        if (pid == 0)
        {
            // The child: a write in progress when the signal arrives.
            installInterruptCleanup();
            // Death by a signal runs no destructors, so only the installed handler can remove this
            // file's temporary.
            AtomicFile f (target);
            juce::String error;
            auto stream = f.open (error);
            if (stream == nullptr || ! f.temporary().existsAsFile())
                ::_exit (3);
            // Exit code 3 means the write never began, 4 that the signal did not end the child;
            // the parent prints the code if the check fails.
            stream->writeText ("partial", false, false, nullptr);
            stream->flush();
            ::raise (sig);
            ::_exit (4); // not reached
        }
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        ASSERT_TRUE (WIFSIGNALED (status)) << "exit " << WEXITSTATUS (status);
        EXPECT_EQ (WTERMSIG (status), sig); // still dies of the signal, as the caller expects
        // Neither the temporary nor a half-written target may remain.
        EXPECT_EQ (count(), 0);
    }
}
