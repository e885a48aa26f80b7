#pragma once

#include "AnalysisReport.h"
#include "CliApp.h"

#include <juce_audio_formats/juce_audio_formats.h>

class ImbraProcessor;

// Small pieces the commands share: console lines, names and descriptions.
namespace qzcli
{
inline constexpr const char* programName = "qz-imbra";

// The program's version, from the project's.
juce::String programVersion();

void printLine (std::FILE* f, const juce::String& text);

// Prints "qz-imbra: message" on the error stream and returns `code`.
int fail (const Console& c, const juce::String& message, int code);

juce::File resolve (const juce::String& path);

juce::String describeFormat (const juce::AudioFormatReader& r);
juce::String describeOutputFormat (juce::AudioFormat& f, int bits, double rate);

// A report file can be written: its folder exists, it is not a folder, not
// one of `audioFiles`, and a file can be made beside it (tried, then
// removed). An empty path is fine (no report).
bool checkReportPath (const juce::String& path, const juce::Array<juce::File>& audioFiles, juce::File& report,
                      juce::String& error);

juce::String presetDescription (ImbraProcessor& p, const Options& o);

// "stats: ..." for one file: audio seconds, wall time, x real time.
void printStats (const Console& c, double audioSeconds, double totalSeconds, double processSeconds);
} // namespace qzcli
