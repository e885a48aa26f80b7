#pragma once

#include "presets/Platform.h"

#include <string>
#include <vector>

// Stands in for the folder launcher while alive: each argument vector is
// recorded instead of run, and the launcher before it comes back after.
class RecordedLaunches
{
public:
    RecordedLaunches() : saved (qzpresets::platform::folderLauncher())
    {
        qzpresets::platform::folderLauncher() = [this] (const std::vector<std::string>& argv) {
            calls.push_back (argv);
            return true;
        };
    }

    ~RecordedLaunches() { qzpresets::platform::folderLauncher() = saved; }

    RecordedLaunches (const RecordedLaunches&) = delete;
    RecordedLaunches& operator= (const RecordedLaunches&) = delete;

    std::vector<std::vector<std::string>> calls;

private:
    const qzpresets::platform::Launcher saved;
};
