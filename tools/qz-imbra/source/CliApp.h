#pragma once

#include "Options.h"

#include <cstdio>

namespace qzcli
{
struct Console
{
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool progress = false; // draw a progress bar on err
};

// Runs one command line (the arguments after the program name) and returns
// the exit code. Errors go to `err` as one line "qz-imbra: ...".
int run (const juce::StringArray& args, const Console& console);

// The help text of a command ("" for the overview).
juce::String helpText (const juce::String& topic);
} // namespace qzcli
