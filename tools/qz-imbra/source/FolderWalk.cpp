#include "FolderWalk.h"

#include "SystemCalls.h"

#include "NameList.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace qzcli
{
namespace
{
using FolderId = std::pair<dev_t, ino_t>;

struct Walk
{
    bool recursive;
    std::set<FolderId> skip, seen;
    FolderContents& out;
    std::vector<std::pair<std::string, std::string>> links; // folders reached by a link: path, name below
};

// The names in a folder, sorted, or the errno of opening it.
int namesIn (const std::string& folder, std::vector<std::string>& names)
{
    DIR* d = ::opendir (folder.c_str());
    if (d == nullptr)
        return errno;
    errno = 0;
    while (auto* e = ::readdir (d))
    {
        if (e->d_name[0] != '.') // hidden, and "." and ".."
            names.emplace_back (e->d_name);
        errno = 0;
    }
    const int failure = errno;
    ::closedir (d);
    std::sort (names.begin(), names.end());
    return failure;
}

void enter (Walk& w, const std::string& path, const std::string& below);

void walk (Walk& w, const std::string& folder, const std::string& relative, const std::vector<std::string>& names)
{
    for (const auto& name : names)
    {
        const auto path = folder + "/" + name;
        const auto below = relative.empty() ? name : relative + "/" + name;
        struct stat st;
        if (::stat (path.c_str(), &st) != 0)
            continue; // a dangling link
        if (! S_ISDIR (st.st_mode))
        {
            w.out.files.push_back (below);
            continue;
        }
        if (w.skip.count ({ st.st_dev, st.st_ino }) != 0)
            continue;
        w.out.hasSubfolders = true;
        struct stat own;
        if (w.recursive && ::lstat (path.c_str(), &own) == 0 && S_ISLNK (own.st_mode))
            w.links.emplace_back (path, below);
        else if (w.recursive)
            enter (w, path, below);
    }
}

void enter (Walk& w, const std::string& path, const std::string& below)
{
    struct stat st;
    if (::stat (path.c_str(), &st) != 0 || ! w.seen.insert ({ st.st_dev, st.st_ino }).second)
        return;
    std::vector<std::string> inside;
    if (const int failure = namesIn (path, inside); failure != 0)
        w.out.unreadable.add (printableName (below) + ": cannot be read (" + errnoText (failure) + ")");
    else
        walk (w, path, below, inside);
}
} // namespace

bool walkFolder (const std::string& folder, bool recursive, const std::vector<std::string>& skip,
                 FolderContents& contents, juce::String& error)
{
    contents = {};
    struct stat st;
    const int failure = ::stat (folder.c_str(), &st) != 0 ? errno : S_ISDIR (st.st_mode) ? 0
                                                                                         : ENOTDIR;
    if (failure != 0)
    {
        error = printableName (folder) + ": cannot be read (" + errnoText (failure) + ")";
        return false;
    }
    Walk w { recursive, {}, { { st.st_dev, st.st_ino } }, contents, {} };
    for (const auto& s : skip)
    {
        struct stat sk;
        if (::stat (s.c_str(), &sk) == 0)
            w.skip.insert ({ sk.st_dev, sk.st_ino });
    }
    std::vector<std::string> top;
    if (const int unreadable = namesIn (folder, top); unreadable != 0)
    {
        error = printableName (folder) + ": cannot be read (" + errnoText (unreadable) + ")";
        return false;
    }
    walk (w, folder, {}, top);
    // Links to folders come last, so a folder both inside and linked to is
    // listed under its own name; a link to one already listed (a parent: a
    // cycle) adds nothing.
    for (size_t i = 0; i < w.links.size(); ++i)
    {
        const auto link = w.links[i]; // enter() may add more
        enter (w, link.first, link.second);
    }
    // Depth first in sorted order is not sorted by whole path ("a b/x"
    // before "a/x", since ' ' < '/'): sort the whole list.
    std::sort (contents.files.begin(), contents.files.end());
    return true;
}
} // namespace qzcli
