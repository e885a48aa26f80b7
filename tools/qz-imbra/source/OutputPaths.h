#pragma once

#include <juce_core/juce_core.h>

// Where the commands read and write: names as typed, made absolute, and the
// documents' paths tried before any audio is read.
namespace qzcli
{
juce::File resolve (const juce::String& path);

// A report file can be written: its folder exists, it is not a folder, not
// one of `audioFiles`, and a file can be made beside it (tried, then
// removed). An empty path is fine (no report).
bool checkReportPath (const juce::String& path, const juce::Array<juce::File>& audioFiles, juce::File& report,
                      juce::String& error);
} // namespace qzcli
