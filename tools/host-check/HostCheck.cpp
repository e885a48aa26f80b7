// qz-host-check VST3_BUNDLE LV2_BUNDLE
//
// Loads a VST3 bundle and an LV2 bundle (or an LV2 plug-in URI) through JUCE's
// plug-in hosting and prints what a host sees: name, buses, latency, the
// parameters with their current texts, and the level of one second of a test
// signal after the plug-in. Exit status 0 when both load and process, 1 when
// one fails (with one line on stderr saying why), 2 on wrong usage.
#include "PluginLoading.h"

#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void print (const juce::String& line) { std::cout << line << std::endl; }

juce::String dB (float gain) { return juce::String (qzhost::toDecibels (gain), 2) + " dBFS"; }

// Prints the plug-in's view and runs the signal; returns an error line or "".
juce::String check (const juce::String& format, const qzhost::Loaded& loaded)
{
    if (! loaded)
        return loaded.error;

    auto& plugin = *loaded.plugin;
    print ("name:       " + plugin.getName());
    // JUCE 7's LV2 host reads no version from a bundle.
    const auto version = plugin.getPluginDescription().version;
    print ("version:    " + (version.isNotEmpty() ? version : juce::String ("(not given by the host)")));

    for (const bool isInput : { true, false })
    {
        const int count = plugin.getBusCount (isInput);
        if (count == 0)
            print (juce::String (isInput ? "input:      " : "output:     ") + "none");
        for (int i = 0; i < count; ++i)
            if (const auto* bus = plugin.getBus (isInput, i))
                print (juce::String (isInput ? "input:      " : "output:     ") + "\"" + bus->getName() + "\" "
                       + qzhost::describeBus (*bus));
    }

    const auto& params = plugin.getParameters();
    print ("parameters: " + juce::String (params.size()));
    int index = 0;
    for (const auto* param : params)
        if (param != nullptr)
            print ("  " + juce::String (++index).paddedLeft (' ', 2) + "  "
                   + param->getName (64).paddedRight (' ', 18) + " "
                   + param->getCurrentValueAsText());

    if (! qzhost::prepareStereo (plugin, sampleRate, blockSize))
        return format + ": the plug-in refuses stereo in, stereo out";

    // Latency is only final once the plug-in is prepared.
    print ("latency:    " + juce::String (plugin.getLatencySamples()) + " samples");

    const int n = (int) sampleRate;
    auto input = qzhost::makeSine (sampleRate, 1000.0, 0.5f, 2, n);
    // Right a quarter period later, so the signal has some width.
    for (int i = 0; i < n; ++i)
        input.setSample (1, i, 0.5f * (float) std::cos (juce::MathConstants<double>::twoPi * 1000.0 * i / sampleRate));

    const auto output = qzhost::process (plugin, input, blockSize);
    plugin.releaseResources();

    print ("signal:     1 s of a 1 kHz sine, -6.02 dBFS peak per channel, "
           + juce::String ((int) sampleRate) + " Hz, blocks of " + juce::String (blockSize));

    bool silent = true;
    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        const auto level = qzhost::measure (output, c, 0, n);
        print ("out ch " + juce::String (c + 1) + ":   peak " + dB (level.peak) + ", rms " + dB (level.rms));
        if (! level.finite)
            return format + ": the output holds NaN or infinite samples";
        if (level.peak > 1.0e-6f)
            silent = false;
    }
    if (silent)
        return format + ": the output is silent";

    return {};
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: qz-host-check VST3_BUNDLE LV2_BUNDLE_OR_URI" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const auto vst3 = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto lv2Arg = juce::String::fromUTF8 (argv[2]);
    const bool lv2IsUri = lv2Arg.contains ("://") && ! lv2Arg.startsWith ("file:");
    const auto lv2 = juce::File::getCurrentWorkingDirectory().getChildFile (lv2Arg);

    int failures = 0;
    const auto report = [&failures] (const juce::String& error) {
        if (error.isEmpty())
            return;
        ++failures;
        std::cerr << "qz-host-check: FAILED: " << error << std::endl;
    };

    print ("== VST3 " + vst3.getFullPathName());
    report (check ("VST3", qzhost::loadVst3 (vst3, sampleRate, blockSize)));

    print ("");
    if (lv2IsUri)
    {
        // A bare URI is looked up in the default LV2 folders.
        print ("== LV2 " + lv2Arg);
        juce::LV2PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, lv2Arg);
        qzhost::Loaded loaded;
        if (types.isEmpty())
            loaded.error = "LV2: no plug-in " + lv2Arg + " in " + format.getDefaultLocationsToSearch().toString();
        else if (! (loaded.plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, loaded.error)))
            loaded.error = "LV2: cannot open " + lv2Arg + ": " + loaded.error;
        report (check ("LV2", loaded));
    }
    else
    {
        print ("== LV2 " + lv2.getFullPathName());
        report (check ("LV2", qzhost::loadLv2 (lv2, {}, sampleRate, blockSize)));
    }

    if (failures == 0)
        print ("\nqz-host-check: both plug-ins load and process");
    return failures == 0 ? 0 : 1;
}
