/*
 * Starts a child with posix_spawn, reads its two output streams together until both end, then
 * reaps it and decodes the wait status. The environment and argument arrays are built first, then
 * the descriptors, then the child; the parent drops its own write ends before it starts reading.
 * The call blocks until the child has finished, with no timeout.
 */
#pragma once

// Runs a program with an argument vector (no shell) and collects its exit
// code, standard output and standard error. Header-only so every test binary
// can use it.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace qztest
{
struct ProcessResult
{
    int exitCode = -1; // -1 if it could not start or died by a signal
    int signal = 0;    // the signal that ended it, if any
    std::string out, err;
};

struct SpawnOptions
{
    std::vector<std::pair<std::string, std::string>> env; // set or replace
    std::vector<std::string> unsetEnv;
    std::string cwd;               // empty: the test's own
    bool stderrIsTerminal = false; // stderr on a pseudo-terminal
};

// The path is used as given, without a PATH search, and also becomes argv[0], so args starts at
// argv[1].
inline ProcessResult runProgram (const std::string& path, const std::vector<std::string>& args,
                                 const SpawnOptions& options = {})
{
    ProcessResult result;

    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        // An entry without '=' counts as a name in full, since substr then takes the whole string.
        const auto name = entry.substr (0, entry.find ('='));
        bool drop = false;
        for (const auto& [k, v] : options.env)
            drop = drop || k == name;
        for (const auto& k : options.unsetEnv)
            drop = drop || k == name;
        if (! drop)
            envStrings.push_back (entry);
    }
    // Appended after the filter above, so a name listed in both env and unsetEnv ends up set.
    for (const auto& [k, v] : options.env)
        envStrings.push_back (k + "=" + v);

    // These arrays only borrow the characters of path, args and envStrings, so none of those may
    // change until the spawn call returns.
    std::vector<char*> argv, envp;
    argv.push_back (const_cast<char*> (path.c_str()));
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    for (auto& e : envStrings)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    // Close-on-exec keeps the original descriptors out of the child; the copies that dup2 makes on
    // 1 and 2 lose the flag and stay open.
    int outPipe[2], errPipe[2] = { -1, -1 };
    if (::pipe2 (outPipe, O_CLOEXEC) != 0)
        return result;
    int errRead = -1, errWrite = -1;
    if (options.stderrIsTerminal)
    {
        if (::openpty (&errRead, &errWrite, nullptr, nullptr, nullptr) != 0)
            return result;
        ::fcntl (errRead, F_SETFD, FD_CLOEXEC);
        ::fcntl (errWrite, F_SETFD, FD_CLOEXEC);
    }
    else
    {
        if (::pipe2 (errPipe, O_CLOEXEC) != 0)
            return result;
        errRead = errPipe[0];
        errWrite = errPipe[1];
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, errWrite, 2);
    if (! options.cwd.empty())
        posix_spawn_file_actions_addchdir_np (&actions, options.cwd.c_str());

    pid_t pid = 0;
    const int rc = ::posix_spawn (&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (outPipe[1]);
    ::close (errWrite);

    // posix_spawn returns the error number itself, so rc goes to strerror and not errno.
    if (rc != 0)
    {
        ::close (outPipe[0]);
        ::close (errRead);
        result.err = std::string ("spawn failed: ") + std::strerror (rc);
        return result;
    }

    pollfd fds[2] = { { outPipe[0], POLLIN, 0 }, { errRead, POLLIN, 0 } };
    std::string* sinks[2] = { &result.out, &result.err };
    int open = 2;
    // End-of-file comes only once the last write end is closed, so a background process that
    // inherits the output keeps this loop waiting.
    while (open > 0)
    {
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i)
        {
            // poll skips negative descriptors and clears their revents, so a finished stream can
            // keep its slot. A hang-up without data also gets through to read, which then reports
            // the end.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const auto n = ::read (fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                sinks[i]->append (buffer, (size_t) n);
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            {
                ::close (fds[i].fd); // a pty reports EIO once the child is gone
                fds[i].fd = -1;
                --open;
            }
        }
    }

    // Reaped only after the reading: a child blocked on a full pipe would never exit if the wait
    // came first.
    int status = 0;
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        result.signal = WTERMSIG (status);
    return result;
}
} // namespace qztest
