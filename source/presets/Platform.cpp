/*
 * Moves files to the Trash, opens folders for the user and names the root folder for presets, with
 * one implementation for Linux and BSD and another that leans on JUCE elsewhere. On Linux and BSD,
 * moveToTrash reserves a name with an info file and then renames the file into place. There,
 * openFolder goes through the replaceable folderLauncher, whose default, launchDetached, forks
 * twice so that the host is not the parent of the launched program.
 */
#include "presets/Platform.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <csignal>
 #include <cstdio>
 #include <ctime>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <sys/syscall.h>
 #include <sys/types.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

namespace qzpresets::platform
{
juce::String encodeTrashPath (const juce::String& absolutePath)
{
    static const char* const hex = "0123456789ABCDEF";
    const auto isPlain = [] (unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '/' || c == '-' || c == '_' || c == '.' || c == '!' || c == '~'
               || c == '*' || c == '\'' || c == '(' || c == ')';
    };

    std::string out;
    // Walks UTF-8 bytes, not characters: a space becomes %20 and an e with an acute accent becomes
    // %C3%A9, while slashes stay as they are.
    for (const char* p = absolutePath.toRawUTF8(); *p != 0; ++p)
    {
        // Unsigned, or a byte from 0x80 up could be negative and index before the start of hex.
        const auto c = (unsigned char) *p;
        if (isPlain (c))
        {
            out += (char) c;
        }
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return juce::String (out);
}

// Returns a reference, so assigning to the result replaces the launcher for later calls.
Launcher& folderLauncher()
{
    static Launcher launcher = launchDetached;
    return launcher;
}

#if JUCE_LINUX || JUCE_BSD

namespace
{
juce::File dataHome()
{
    // Relative values are invalid by the XDG rules and must be ignored.
    const auto* xdg = std::getenv ("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return juce::File (juce::CharPointer_UTF8 (xdg));

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".local")
        .getChildFile ("share");
}

// mkdir -p, giving the folders it creates mode 0700 (the Trash is private).
bool makePrivateDirectories (const juce::File& dir)
{
    if (dir.isDirectory())
        return true;

    const auto parent = dir.getParentDirectory();
    // Parents come first. The root is its own parent, which ends the recursion.
    if (parent != dir && ! makePrivateDirectories (parent))
        return false;

    // Another process may create the folder after the check above, so EEXIST is no failure here;
    // the final check still rejects a plain file of that name.
    if (::mkdir (dir.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;
    return dir.isDirectory();
}

bool writeAll (int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        // May take only part of the text; done then advances and the loop sends the rest.
        const auto n = ::write (fd, text.data() + done, text.size() - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += (size_t) n;
    }
    return true;
}

std::string localDeletionDate()
{
    const auto now = std::time (nullptr);
    std::tm local {};
    ::localtime_r (&now, &local);
    char text[32] = {};
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The n-th name tried for a file in the Trash: "x.qzsuono", "x.2.qzsuono", ...
juce::String trashCandidate (const juce::String& fileName, int n)
{
    if (n == 1)
        return fileName;

    const int dot = fileName.lastIndexOfChar ('.');
    if (dot < 0)
        return fileName + "." + juce::String (n);

    return fileName.substring (0, dot) + "." + juce::String (n) + fileName.substring (dot);
}

bool pathExists (const juce::File& f)
{
    struct stat info
    {
    };
    // lstat does not follow links, so a symbolic link whose target is gone still counts as
    // existing.
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0;
}

// Moves src to dst unless dst exists. Returns 0, or the errno of the failure.
int renameNoReplace (const juce::File& src, const juce::File& dst)
{
    const auto* from = src.getFullPathName().toRawUTF8();
    const auto* to = dst.getFullPathName().toRawUTF8();

 #if defined(SYS_renameat2) && defined(RENAME_NOREPLACE)
    // The kernel checks and moves in one step, so a file that appears at dst in the meantime is
    // not overwritten.
    if (::syscall (SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    // These two mean that the flag or the call is not supported, and lead to the fallback below.
    // Any other error, EEXIST included, is the answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
 #endif

    // The file system cannot refuse to replace: check first, then move.
    if (pathExists (dst))
        return EEXIST;
    // A rename cannot cross file systems: it gives EXDEV, on which moveToTrash gives up and leaves
    // the file in place.
    return ::rename (from, to) == 0 ? 0 : errno;
}

// A fresh child sits in its own session with default signal handling, and
// sees none of the host's descriptors beyond the standard three.
[[noreturn]] void execDetachedChild (const char* path, char* const* argv, long maxFd)
{
    ::setsid();

    // Blocked and ignored signals carry over through execve, so the mask and the handlers are
    // reset before it.
    sigset_t none;
    sigemptyset (&none);
    ::sigprocmask (SIG_SETMASK, &none, nullptr);

    struct sigaction dfl
    {
    };
    dfl.sa_handler = SIG_DFL;
    for (int sig : { SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP })
        ::sigaction (sig, &dfl, nullptr);

 #if defined(SYS_close_range)
    // Where the call is known at compile time, this condition guards the loop below, which then
    // runs only if the kernel refuses the call.
    if (::syscall (SYS_close_range, 3u, ~0u, 0u) != 0)
 #endif
        for (long fd = 3; fd < maxFd; ++fd)
            ::close ((int) fd);

    ::execve (path, argv, environ);
    ::_exit (127);
}

// Finds a program on PATH the way execvp does, skipping empty (current
// directory) entries.
std::string findOnPath (const std::string& name)
{
    if (name.empty())
        return {};

    if (name.find ('/') != std::string::npos)
        return ::access (name.c_str(), X_OK) == 0 ? name : std::string();

    const auto* env = std::getenv ("PATH");
    const std::string path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";

    size_t start = 0;
    // For "/usr/bin::/bin" the entries start at 0, 9 and 10; the one at 9 ends where it starts and
    // is skipped.
    while (start <= path.size())
    {
        auto end = path.find (':', start);
        if (end == std::string::npos)
            end = path.size();

        if (end > start)
        {
            const auto candidate = path.substr (start, end - start) + "/" + name;
            struct stat info
            {
            };
            // A directory can pass the X_OK test too, so the candidate must also be a regular
            // file.
            if (::stat (candidate.c_str(), &info) == 0 && S_ISREG (info.st_mode)
                && ::access (candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}
} // namespace

juce::File presetRoot() { return dataHome(); }

bool moveToTrash (const juce::File& file)
{
    if (! pathExists (file))
        return false;

    const auto trash = dataHome().getChildFile ("Trash");
    const auto filesDir = trash.getChildFile ("files");
    const auto infoDir = trash.getChildFile ("info");
    if (! makePrivateDirectories (filesDir) || ! makePrivateDirectories (infoDir))
        return false;

    const auto original = file.getFullPathName();
    const std::string info = "[Trash Info]\nPath=" + encodeTrashPath (original).toStdString()
                             + "\nDeletionDate=" + localDeletionDate() + "\n";

    // A name is taken only when it is free in both folders; a clash in either moves on to the next
    // n.
    for (int n = 1; n < 10000; ++n)
    {
        const auto name = trashCandidate (file.getFileName(), n);
        const auto target = filesDir.getChildFile (name);
        const auto infoFile = infoDir.getChildFile (name + ".trashinfo");
        if (pathExists (target))
            continue;

        // The info file reserves the name; it is written before the move.
        const int fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        const bool written = writeAll (fd, info);
        // close can report a write error that came late, so its result counts as part of the
        // write.
        const bool closed = ::close (fd) == 0;
        if (! written || ! closed)
        {
            ::unlink (infoFile.getFullPathName().toRawUTF8());
            return false;
        }

        const int err = renameNoReplace (file, target);
        if (err == 0)
            return true;

        ::unlink (infoFile.getFullPathName().toRawUTF8());
        // EEXIST means that the target appeared after the check above: the reservation is gone and
        // the next name is tried. Other errors would recur under any name.
        if (err != EEXIST)
            return false;
    }
    return false;
}

bool launchDetached (const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;

    const auto path = findOnPath (argv[0]);
    if (path.empty())
        return false;

    // Everything the children need is prepared here: after fork only
    // async-signal-safe calls are allowed in a threaded host.
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which stay alive until this function returns; the
    // forked children have their own copy of the memory.
    args.reserve (argv.size() + 1);
    for (const auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));
    args.push_back (nullptr);

    const long openMax = ::sysconf (_SC_OPEN_MAX);
    // Bounds the loop that closes descriptors one by one: an unknown limit (-1) or a very large
    // one becomes 65536.
    const long maxFd = openMax > 0 && openMax < 65536 ? openMax : 65536;

    // The middle process exits as soon as it has forked the real child, which the system then
    // adopts. The host waits only for the middle one and has no launched program to reap later.
    const pid_t middle = ::fork();
    if (middle < 0)
        return false;

    if (middle == 0)
    {
        const pid_t child = ::fork();
        if (child == 0)
            execDetachedChild (path.c_str(), args.data(), maxFd);
        ::_exit (child < 0 ? 1 : 0);
    }

    int status = 0;
    while (::waitpid (middle, &status, 0) < 0)
    {
        if (errno == ECHILD)
            return true; // the host ignores SIGCHLD, so the system reaped it already
        if (errno != EINTR)
            return false;
    }

    // True means that the second fork worked. A failing execve ends the child with 127, which is
    // not seen here.
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

bool openFolder (const juce::File& folder)
{
    const auto& launch = folderLauncher();
    // The path is passed as one argument without a shell, so spaces in it need no quoting.
    return launch != nullptr && launch ({ "xdg-open", folder.getFullPathName().toStdString() });
}

#else

juce::File presetRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support");
}

bool moveToTrash (const juce::File& file)
{
    // JUCE's moveToTrash reports success for a missing file; the check makes that false, as on
    // Linux.
    return file.exists() && file.moveToTrash();
}

bool launchDetached (const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;

    juce::StringArray args;
    for (const auto& a : argv)
        args.add (juce::String (a));

    juce::ChildProcess process;
    // Flags of 0 leave the program's output uncaptured, so there is no pipe to read.
    return process.start (args, 0);
}

bool openFolder (const juce::File& folder)
{
    // On macOS this hands the folder to the workspace; no shell is involved.
    return folder.startAsProcess();
}

#endif
} // namespace qzpresets::platform
