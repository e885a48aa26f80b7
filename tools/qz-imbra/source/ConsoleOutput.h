#pragma once

#include "CliApp.h"

#include <juce_core/juce_core.h>

#include <cstdio>

// What the commands print: the program's name and version, lines, errors
// and the speed.
namespace qzcli
{
inline constexpr const char* programName = "qz-imbra";

// The program's version, from the project's.
juce::String programVersion();

void printLine (std::FILE* f, const juce::String& text);

// Prints "qz-imbra: message" on the error stream and returns `code`.
int fail (const Console& c, const juce::String& message, int code);

// "stats: ..." for one file: audio seconds, wall time, x real time.
void printStats (const Console& c, double audioSeconds, double totalSeconds, double processSeconds);
} // namespace qzcli
