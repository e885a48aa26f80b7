#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdlib.h>
#include <optional>
#include <string>

// Points XDG_DATA_HOME and HOME at a fresh temporary folder for one test, so
// nothing ever touches the real user's presets or Trash; restores both after.
class ScopedUserFolders
{
public:
    ScopedUserFolders()
        : root (makeUniqueFolder()),
          oldData (get ("XDG_DATA_HOME")),
          oldHome (get ("HOME"))
    {
        dataHome().createDirectory();
        home().createDirectory();
        ::setenv ("XDG_DATA_HOME", dataHome().getFullPathName().toRawUTF8(), 1);
        ::setenv ("HOME", home().getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedUserFolders()
    {
        restore ("XDG_DATA_HOME", oldData);
        restore ("HOME", oldHome);
        root.deleteRecursively();
    }

    juce::File dataHome() const { return root.getChildFile ("data"); }
    juce::File home() const { return root.getChildFile ("home"); }
    juce::File trashFiles() const { return dataHome().getChildFile ("Trash/files"); }
    juce::File trashInfo() const { return dataHome().getChildFile ("Trash/info"); }

    const juce::File root;

private:
    // mkdtemp: test processes run in parallel and must never share a folder.
    static juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("qz-presets-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        return juce::File (pattern);
    }

    static std::optional<std::string> get (const char* name)
    {
        if (const char* v = std::getenv (name))
            return std::string (v);
        return std::nullopt;
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    std::optional<std::string> oldData, oldHome;
};

// Fixture form for tests that only need the folders.
class PresetFolderTest : public ::testing::Test
{
protected:
    ScopedUserFolders folders;
};
