#pragma once

// Folders under the build's test output, which tests in parallel processes
// share.

#include <juce_core/juce_core.h>

#include <filesystem>
#include <system_error>

namespace qztest
{
// Makes dir and any missing parents; true when it is a folder afterwards.
// ctest runs tests in parallel processes that make the same parents (the
// output folder, its "cli"), and JUCE's createDirectory fails when another
// process makes one between its check and its mkdir. Here a folder that
// already exists, made by whoever, is success.
inline bool makeFolder (const juce::File& dir)
{
    std::error_code error;
    std::filesystem::create_directories (dir.getFullPathName().toStdString(), error);
    return dir.isDirectory();
}

// The build's test-output folder of that name, made if missing.
inline juce::File outputFolder (const juce::String& name)
{
    const auto dir = juce::File (QZ_TEST_OUTPUT_DIR).getChildFile (name);
    makeFolder (dir);
    return dir;
}
} // namespace qztest
