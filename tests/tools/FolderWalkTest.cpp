/*
 * Checks walkFolder against real folder trees built with POSIX calls, comparing file names as
 * bytes. It covers order, hidden names, excluded folders, links and cycles, and separates two
 * failures: a top folder that cannot be read fails the call, while an unreadable subfolder is
 * reported beside the files found.
 */
#include "CliTestSupport.h"

#include "FolderWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qzcli;

namespace
{
// Files and folders by the bytes of their names, which juce::File cannot
// make when they are not UTF-8.
void makeFile (const std::string& path)
{
    // A failed ASSERT leaves only this helper, not the test that called it.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE (fd, 0) << path;
    ::close (fd);
}

void makeFolder (const std::string& path)
{
    ASSERT_EQ (::mkdir (path.c_str(), 0755), 0) << path;
}
} // namespace

TEST (FolderWalk, ListsEveryNameByItsBytesInByteOrder)
{
    clitest::ScratchDir dir;
    const auto root = dir.path ("catalogue");
    makeFolder (root);
    for (const auto* f : { "/b.wav", "/caf\xc3\xa9.wav", "/caf\xe9.wav", "/.hidden.wav", "/notes.txt" })
        makeFile (root + f);
    // mkdir makes one level at a time, so a parent has to stand before its children in this list.
    for (const auto* d : { "/sub", "/sub/deeper", "/a b", "/.cache", "/out", "/caf\xe9" })
        makeFolder (root + d);
    for (const auto* f : { "/sub/x.wav", "/sub/deeper/y.wav", "/a b/z.wav", "/.cache/c.wav", "/out/rendered.wav",
                           "/caf\xe9/t.wav" })
        makeFile (root + f);
    // A folder outside, linked to; a link back to the top (a cycle); a link to
    // a folder that is inside anyway; a link to a file; a dangling link.
    const auto outside = dir.path ("elsewhere");
    makeFolder (outside);
    makeFile (outside + "/e.wav");
    ASSERT_EQ (::symlink (outside.c_str(), (root + "/linked").c_str()), 0);
    ASSERT_EQ (::symlink ("..", (root + "/sub/up").c_str()), 0);
    // Sorts before sub, yet the files are expected under sub: the real folder's path wins over the
    // link's, and its contents are listed once.
    ASSERT_EQ (::symlink ("sub", (root + "/again").c_str()), 0);
    ASSERT_EQ (::symlink ("b.wav", (root + "/b-link.wav").c_str()), 0);
    ASSERT_EQ (::symlink ("missing.wav", (root + "/gone.wav").c_str()), 0);

    struct Row
    {
        bool recursive;
        std::vector<std::string> files;
    };
    // Bytes decide the order: '-' (0x2d) comes before '.' (0x2e) and that before '/' (0x2f), so
    // b-link.wav precedes b.wav and caf\xe9.wav precedes the files of the folder caf\xe9. Hidden
    // names, the excluded out folder and the dangling link are left out without being reported,
    // while notes.txt shows that extensions are not filtered here.
    const Row rows[] = {
        { false, { "b-link.wav", "b.wav", "caf\xc3\xa9.wav", "caf\xe9.wav", "notes.txt" } },
        { true,
          { "a b/z.wav", "b-link.wav", "b.wav", "caf\xc3\xa9.wav", "caf\xe9.wav", "caf\xe9/t.wav", "linked/e.wav",
            "notes.txt", "sub/deeper/y.wav", "sub/x.wav" } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.recursive ? "recursive" : "top only");
        FolderContents c;
        juce::String error;
        ASSERT_TRUE (walkFolder (root, row.recursive, { root + "/out" }, c, error)) << error;
        EXPECT_EQ (c.files, row.files);
        // Holds for the top-only walk too, so a caller can tell that something below was left
        // unlisted.
        EXPECT_TRUE (c.hasSubfolders);
        EXPECT_TRUE (c.unreadable.isEmpty()) << c.unreadable.joinIntoString ("; ");
    }

    FolderContents c;
    juce::String error;
    EXPECT_FALSE (walkFolder (root + "/b.wav", true, {}, c, error));
    EXPECT_TRUE (error.endsWith ("b.wav: cannot be read (Not a directory)")) << error;
    EXPECT_FALSE (walkFolder (root + "/missing", true, {}, c, error));
    EXPECT_TRUE (error.endsWith ("missing: cannot be read (No such file or directory)")) << error;
}

TEST (FolderWalk, AFolderThatCannotBeReadIsNamedNotSkipped)
{
    // Permission bits do not stop root, so the locked folder would be readable.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    clitest::ScratchDir dir;
    const auto root = dir.path ("catalogue");
    makeFolder (root);
    makeFolder (root + "/locked");
    makeFile (root + "/a.wav");
    ASSERT_EQ (::chmod ((root + "/locked").c_str(), 0), 0);

    FolderContents c;
    juce::String error;
    ASSERT_TRUE (walkFolder (root, true, {}, c, error)) << error;
    ::chmod ((root + "/locked").c_str(), 0755);
    EXPECT_EQ (c.files, (std::vector<std::string> { "a.wav" }));
    EXPECT_EQ (c.unreadable, juce::StringArray ("locked: cannot be read (Permission denied)"));
}
