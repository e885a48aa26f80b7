#pragma once

// The plug-in binaries of this build, loaded the way a host loads them.
#include "PluginLoading.h"

#include <cstdlib>
#include <string>

namespace qztest
{
enum class Format
{
    vst3,
    lv2
};

inline const char* formatName (Format f) { return f == Format::vst3 ? "VST3" : "LV2"; }

inline juce::File builtVst3() { return juce::File (QZ_VST3_BUNDLE); }
inline juce::File builtLv2() { return juce::File (QZ_LV2_BUNDLE); }
inline juce::String lv2Uri() { return QZ_LV2_URI; }

// Points HOME at a fresh empty folder, once per process: an installed copy in
// ~/.lv2 would otherwise shadow the built bundle (same URI), and the plug-in's
// own user folders stay out of the real home. LV2_PATH, which lilv-based
// programs started by a test read instead of the default folders, names the
// build's LV2 folder alone. Every host test runs with it (HostEnvironment.cpp).
inline const juce::File& isolatedHome()
{
    struct Home
    {
        juce::File dir;
        Home()
        {
            // mkdtemp: the tests run as parallel processes.
            auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("qz-host-home-XXXXXX")
                               .getFullPathName()
                               .toStdString();
            if (mkdtemp (pattern.data()) == nullptr)
                return;
            dir = juce::File (pattern);
            setenv ("HOME", pattern.c_str(), 1);
            setenv ("XDG_DATA_HOME", dir.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_CONFIG_HOME", dir.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
            setenv ("LV2_PATH", builtLv2().getParentDirectory().getFullPathName().toRawUTF8(), 1);
        }
        ~Home() { dir.deleteRecursively(); }
    };
    static const Home home;
    return home.dir;
}

// Our built VST3 or LV2 as a host sees it.
inline qzhost::Loaded loadBuilt (Format f, double sampleRate = 48000.0, int blockSize = 512)
{
    isolatedHome();
    return f == Format::vst3 ? qzhost::loadVst3 (builtVst3(), sampleRate, blockSize)
                             : qzhost::loadLv2 (builtLv2(), lv2Uri(), sampleRate, blockSize);
}
} // namespace qztest
