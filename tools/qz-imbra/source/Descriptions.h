#pragma once

#include "Options.h"

#include <juce_audio_formats/juce_audio_formats.h>

class ImbraProcessor;

// How the reports name formats and presets.
namespace qzcli
{
// "FLAC file, 24-bit, stereo, 48000 Hz".
juce::String describeFormat (const juce::AudioFormatReader& r);
juce::String describeOutputFormat (juce::AudioFormat& f, int bits, double rate);

// The preset a run chose: "factory 3 \"Master sicuro\"", "user \"Mio\"", or "".
juce::String presetDescription (ImbraProcessor& p, const Options& o);
} // namespace qzcli
