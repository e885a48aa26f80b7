#pragma once

#include <juce_core/juce_core.h>

namespace qzcli
{
// The manual page qz-imbra(1) in man(7) markup, made from the help texts and
// the option tables, so it says what --help says. `date` is the page's date
// ("2027-01-03"); the version is the program's.
juce::String manualPage (const juce::String& date);

// A bash completion script for qz-imbra, made from the option and parameter
// tables: commands, each command's options, the values of switches and
// factory presets, user preset names from the preset folder, file paths.
juce::String bashCompletion();

// Help text as man(7) markup: blank-line blocks become paragraphs, option
// lines tagged paragraphs, usage and example lines unfilled. Exposed for tests.
juce::String helpToRoff (const juce::String& helpText, const juce::StringArray& optionHeads);
} // namespace qzcli
