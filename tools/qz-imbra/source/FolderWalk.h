#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace qzcli
{
// What a folder given on the command line holds, by the bytes of its names.
// juce::File cannot hold a name that is not UTF-8: a folder walk through it
// opens such a file but reports another name (caf\xe9.wav as "caf\t.wav" in
// the JSON report). Here every name keeps its bytes, so the caller can make
// it an error row "name is not UTF-8" (NameList.h).
struct FolderContents
{
    std::vector<std::string> files; // paths below the folder, '/'-separated, sorted byte by byte
    bool hasSubfolders = false;     // some were left out for want of `recursive`
    juce::StringArray unreadable;   // "sub/folder: cannot be read (Permission denied)", below the folder
};

// Lists the files below `folder` (an absolute name), and with `recursive`
// those of its subfolders. Names starting with '.' are left out, and so are
// the folders in `skip` (absolute names: the folders the run writes into).
// Links are followed, and each folder is listed once: under its own name
// if it is inside, otherwise under the first link to it, so a link back to
// a parent makes no cycle. False,
// with `error` set, only if `folder` itself cannot be read.
bool walkFolder (const std::string& folder, bool recursive, const std::vector<std::string>& skip,
                 FolderContents& contents, juce::String& error);
} // namespace qzcli
