#pragma once

// Keeps a system-wide install of the plug-in out of a test process. JUCE's LV2
// host always searches /usr/lib/lv2 and /usr/local/lib/lv2 (it ignores
// LV2_PATH), lilv keeps the first bundle of a URI it meets there, and the
// loading helpers refuse a build bundle so shadowed. With the qz-imbra package
// installed, the tests would meet its bundle instead of the build's. This
// hides such bundles from this process and the programs it starts, never from
// the rest of the system: a private mount namespace, in it a read-only folder
// with an empty manifest over each. Header-only, without JUCE, so that every test program can
// use it; it must run while the process has one thread (a user namespace
// needs that), so call it from a static initialiser or first thing in main.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace qztest
{
// The bundles in the system's LV2 folders whose manifest names `uri`.
inline std::vector<std::string> installedLv2Copies (const std::string& uri)
{
    namespace fs = std::filesystem;
    std::vector<std::string> copies;
    for (const char* folder : { "/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib64/lv2", "/usr/local/lib64/lv2" })
    {
        std::error_code error;
        for (fs::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
        {
            std::ifstream manifest (it->path() / "manifest.ttl");
            std::stringstream text;
            text << manifest.rdbuf();
            if (text.str().find (uri) != std::string::npos)
                copies.push_back (it->path().string());
        }
    }
    return copies;
}

namespace detail
{
inline bool writeFile (const char* path, const std::string& text)
{
    std::ofstream out (path);
    out << text;
    out.flush();
    return static_cast<bool> (out);
}

// A mount namespace of this process's own: as root directly, otherwise
// inside a user namespace that maps only the caller's own ids.
inline bool enterPrivateMountNamespace()
{
    if (unshare (CLONE_NEWNS) != 0)
    {
        if (errno != EPERM)
            return false;
        const auto uid = getuid();
        const auto gid = getgid();
        if (unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0 || ! writeFile ("/proc/self/setgroups", "deny")
            || ! writeFile ("/proc/self/uid_map", std::to_string (uid) + " " + std::to_string (uid) + " 1")
            || ! writeFile ("/proc/self/gid_map", std::to_string (gid) + " " + std::to_string (gid) + " 1"))
            return false;
    }
    // Nothing mounted here may reach the system's mounts.
    return mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}
} // namespace detail

// Hides every installed bundle of `uri` from this process and its children;
// says on stderr what it hid, or why it could not (the tests that load the
// bundle then fail, naming the shadowing copy). True when nothing is left.
inline bool hideInstalledLv2Copies (const std::string& uri)
{
    const auto copies = installedLv2Copies (uri);
    if (copies.empty())
        return true;

    bool hidden = detail::enterPrivateMountNamespace();
    const auto why = hidden ? std::string() : std::strerror (errno);
    for (const auto& copy : copies)
    {
        // An empty manifest, so that lilv reads a bundle of nothing rather
        // than report a missing file.
        constexpr auto flags = MS_NOSUID | MS_NODEV | MS_NOEXEC;
        hidden = hidden && mount ("qz-hidden", copy.c_str(), "tmpfs", flags, "size=16k,mode=0755") == 0
                 && detail::writeFile ((copy + "/manifest.ttl").c_str(), "# hidden from the tests\n")
                 && mount (nullptr, copy.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | flags, nullptr) == 0;
        if (hidden)
            std::fprintf (stderr, "note: the installed %s is hidden from these tests\n", copy.c_str());
        else
            std::fprintf (stderr, "note: the installed %s shadows the build's LV2 bundle and cannot be hidden (%s): "
                                  "remove the qz-imbra package to run these tests\n",
                          copy.c_str(), why.empty() ? std::strerror (errno) : why.c_str());
    }
    return hidden;
}
} // namespace qztest
