/*
 * Turns readers, output formats and the chosen preset into short phrases for reports, reading its
 * arguments and keeping nothing.
 */
#include "Descriptions.h"

#include "AudioFiles.h"
#include "PluginProcessor.h"

namespace qzcli
{
juce::String describeFormat (const juce::AudioFormatReader& r)
{
    // A lossy input's decoder gives floats, not the depth of a file.
    const auto depth = depthText (r);
    // An empty depth drops its comma too, so no gap shows in the text.
    return r.getFormatName() + ", " + (depth.isEmpty() ? depth : depth + ", ") + (r.numChannels == 1 ? "mono" : "stereo") + ", "
           + juce::String (r.sampleRate, 0) + " Hz";
}

juce::String describeOutputFormat (juce::AudioFormat& f, int bits, double rate)
{
    return f.getFormatName() + ", " + juce::String (bits) + "-bit"
           + (bits == 32 && f.getFormatName().startsWith ("WAV") ? " float" : "") + ", stereo, "
           + juce::String (rate, 0) + " Hz";
}

juce::String presetDescription (ImbraProcessor& p, const Options& o)
{
    // Asks the processor for its current program, so call this after the preset is loaded.
    if (o.hasPreset)
        return "factory " + juce::String (p.getCurrentProgram()) + " \"" + p.getProgramName (p.getCurrentProgram()) + "\"";
    if (o.hasSuono)
        return "user \"" + o.suono + "\"";
    return {};
}
} // namespace qzcli
