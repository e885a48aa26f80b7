#pragma once

// A program started in the background (no shell), its output in a file, and
// waited for with a deadline through a pidfd: no sleeps, no polling loops.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace qztest
{
class Child
{
public:
    // env entries ("NAME=value") replace the test's own of the same name.
    Child (const std::string& path, const std::vector<std::string>& args,
           const std::vector<std::string>& env, const std::string& logFile)
    {
        std::vector<std::string> strings;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            bool replaced = false;
            for (const auto& own : env)
                replaced = replaced || own.substr (0, own.find ('=') + 1) == entry.substr (0, entry.find ('=') + 1);
            if (! replaced)
                strings.push_back (entry);
        }
        strings.insert (strings.end(), env.begin(), env.end());

        std::vector<char*> argv { const_cast<char*> (path.c_str()) }, envp;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        for (auto& s : strings)
            envp.push_back (s.data());
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        if (::posix_spawn (&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        if (pid > 0)
            pidfd = (int) ::syscall (SYS_pidfd_open, pid, 0);
    }

    ~Child()
    {
        if (running())
        {
            ::kill (pid, SIGKILL);
            waitForExit (10000);
        }
        if (pidfd >= 0)
            ::close (pidfd);
    }

    Child (const Child&) = delete;
    Child& operator= (const Child&) = delete;

    bool started() const { return pid > 0 && pidfd >= 0; }
    bool running() const { return started() && ! exited; }

    // Waits until the program ends or the deadline passes; true if it ended.
    bool waitForExit (int milliseconds)
    {
        if (! started())
            return false;
        if (exited)
            return true;
        pollfd fd { pidfd, POLLIN, 0 };
        int rc;
        while ((rc = ::poll (&fd, 1, milliseconds)) < 0 && errno == EINTR) {}
        if (rc <= 0)
            return false;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
        exited = true;
        return true;
    }

    // Waits for the end; true if the program exited with status 0.
    bool succeeds (int milliseconds)
    {
        return waitForExit (milliseconds) && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    // Sends the signal, then as succeeds().
    bool stop (int signal, int milliseconds)
    {
        if (running())
            ::kill (pid, signal);
        return succeeds (milliseconds);
    }

private:
    pid_t pid = -1;
    int pidfd = -1;
    int status = 0;
    bool exited = false;
};
} // namespace qztest
