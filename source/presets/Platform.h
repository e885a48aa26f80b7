#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

// The few places where the preset library meets the desktop: where the
// presets live, the Trash and the file browser.
namespace qzpresets::platform
{
// The folder that holds the "QZ" folder of the presets: on Linux the XDG data
// home ($XDG_DATA_HOME if absolute, else ~/.local/share), on macOS
// ~/Library/Application Support.
juce::File presetRoot();

// Moves a file into the user's Trash; false if it could not be moved (the file
// then stays where it was). On Linux this is the freedesktop.org home Trash,
// with an info file so that file managers can restore it.
bool moveToTrash (const juce::File& file);

// Starts a program from its argument vector (argv[0] is looked up on PATH);
// no shell is involved. True if it was started.
using Launcher = std::function<bool (const std::vector<std::string>& argv)>;

// The launcher openFolder uses. Replaceable, so tests can watch what is run.
Launcher& folderLauncher();

// The default launcher: starts argv detached from the caller (double fork, so
// no zombie is left behind in the host), with the caller's environment.
bool launchDetached (const std::vector<std::string>& argv);

// Shows a folder in the desktop's file browser; on Linux through
// folderLauncher() with { "xdg-open", <path> }.
bool openFolder (const juce::File& folder);

// A path in the form the Trash info file wants: UTF-8 bytes percent-encoded
// except for unreserved characters and '/'.
juce::String encodeTrashPath (const juce::String& absolutePath);
} // namespace qzpresets::platform
