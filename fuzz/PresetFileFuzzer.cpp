// A preset file is whatever lies in the user's folder: written by us, edited
// by hand, damaged, or made by someone else. Loading must never bring the
// host down, must leave the processor alone when it fails, and must leave it
// with sound parameters when it succeeds.
#include "FuzzSupport.h"

#include "PluginProcessor.h"
#include "presets/PresetFiles.h"

#include <cmath>
#include <cstdlib>

namespace
{
const juce::String pluginName ("QZ-Imbra");
const juce::String presetName ("fuzzed");

juce::File presetFile()
{
    return qzpresets::folderFor (pluginName).getChildFile (presetName + qzpresets::fileSuffix);
}

void checkParameters (ImbraProcessor& p)
{
    for (auto* id : ib::ids::all)
    {
        auto* param = p.apvts.getParameter (id);
        const float v = p.apvts.getRawParameterValue (id)->load();
        const auto& range = param->getNormalisableRange();
        qzfuzz::check (std::isfinite (v) && v >= range.start && v <= range.end,
                       "loaded parameter not finite or out of range");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Keep the real user's folders out of it: a private data home and home.
    char pattern[] = "/tmp/qz-fuzz-presets-XXXXXX";
    if (const char* dir = ::mkdtemp (pattern))
    {
        const juce::String root (dir);
        ::setenv ("XDG_DATA_HOME", (root + "/data").toRawUTF8(), 1);
        ::setenv ("HOME", (root + "/home").toRawUTF8(), 1);
        juce::File (root + "/home").createDirectory();
    }
    qzfuzz::initialiseJuce();
    qzfuzz::check (qzpresets::folderFor (pluginName).createDirectory().wasOk(), "cannot make the preset folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    qzfuzz::check (presetFile().replaceWithData (data, size), "cannot write the preset file");

    ImbraProcessor p;
    p.setCurrentProgram (4);
    p.apvts.getParameter (ib::ids::output)->setValueNotifyingHost (0.25f);
    juce::MemoryBlock before;
    p.getStateInformation (before);

    const bool loaded = qzpresets::load (p, pluginName, presetName);

    juce::MemoryBlock after;
    p.getStateInformation (after);
    if (! loaded)
        qzfuzz::check (after == before, "a refused preset changed the processor");

    checkParameters (p);
    qzfuzz::check (qzpresets::currentName (p).isEmpty(), "load changed the current preset name");
    return 0;
}
