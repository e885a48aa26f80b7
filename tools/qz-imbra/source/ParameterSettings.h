#pragma once

#include "Options.h"

class ImbraProcessor;

namespace qzcli
{
// The plug-in name under which the window stores its user presets.
inline constexpr const char* userPresetPlugin = "QZ-Imbra";

// Finds a factory preset by index ("4") or by name ("Master sicuro", any case).
bool findFactoryPreset (const juce::String& nameOrIndex, int& index);

// The names of the factory presets as one line: 0 "Default", 1 "Allarga leggero", ...
juce::String listFactoryPresets();

// Brings the processor to the settings the options ask for: the factory preset
// or user preset first, then each parameter option in the order typed, each
// through the parameter's own text-to-value function. Values outside a
// parameter's range are refused rather than clamped. On failure the processor
// may be partly set; the caller then discards it.
bool applySettings (ImbraProcessor& processor, const Options& options, juce::String& error);

// The settings that leave the sound as it comes in (only the crossover's phase
// turns): width 100 %, bass mono off, protection off, 0 dB, bypass off.
void applyNeutralSettings (ImbraProcessor& processor);

// "Width 100 %, Mono Bass Off, Protezione Off, Output 0.0 dB": the neutral
// settings in the parameters' own texts (bypass, off, left out).
juce::String describeNeutralSettings();

// "Width 150 %, Mono Bass On, ..." in host order, from the parameters' own texts.
juce::String describeSettings (ImbraProcessor& processor);
} // namespace qzcli
