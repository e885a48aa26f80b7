/*
 * Checks the built LV2 in JUCE's own host: which presets it offers, what choosing one changes, and
 * how a saved state carries over to a second instance. Tests get a prepared plug-in from load()
 * and select presets by name. After an edit or a preset change they call run() so that it is
 * delivered before texts() reads the values back as one string.
 */
#include <gtest/gtest.h>

#include "host/HostedPlugin.h"
#include "host/support/BuiltPlugins.h"

#include <algorithm>
#include <array>

// JUCE's LV2 client offers the factory programs as LV2 presets of the bundle
// (each one selects its program); the state goes through the LV2 state
// interface. An LV2 host shows plain values, in its own order.
namespace
{
// This order fixes the position of each value in the strings that texts() returns and the tests
// expect.
const std::array<const char*, 6> parameterNames { "Width", "Mono Bass", "Mono Bass Freq", "Protezione", "Output", "Bypass" };

class Lv2Host : public ::testing::Test
{
protected:
    // Uses EXPECT because ASSERT cannot return from a function with a result. A failed load
    // therefore returns null, which callers must check.
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        auto loaded = qztest::loadBuilt (qztest::Format::lv2);
        EXPECT_TRUE (loaded) << loaded.error;
        if (loaded)
        {
            EXPECT_TRUE (qzhost::prepareStereo (*loaded.plugin, 48000.0, 512));
        }
        return std::move (loaded.plugin);
    }

    // Parameter changes travel as events of the audio callback in both directions.
    static void run (juce::AudioPluginInstance& p)
    {
        // 2048 samples in blocks of 512 give four audio callbacks.
        qzhost::process (p, qzhost::makeSine (48000.0, 440.0, 0.25f, 2, 2048), 512);
        qzhost::pump (20);
    }

    static juce::String texts (juce::AudioProcessor& p)
    {
        juce::StringArray a;
        for (auto* name : parameterNames)
            a.add (qzhost::textOf (p, name));
        return a.joinIntoString (" | ");
    }

    // The match is exact; -1 means that no preset has the name.
    static int programNamed (juce::AudioProcessor& p, const juce::String& name)
    {
        for (int i = 0; i < p.getNumPrograms(); ++i)
            if (p.getProgramName (i) == name)
                return i;
        return -1;
    }
};
} // namespace

TEST_F (Lv2Host, OffersTheSevenFactoryProgramsAsPresets)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    juce::StringArray names;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        names.add (plugin->getProgramName (i));
    // Both lists are sorted, so only the set of names counts, not the host's order.
    names.sort (false);

    juce::StringArray expected { "Default", "Allarga leggero", "Allarga ampio", "Pad e archi larghissimi",
                                 "Master sicuro", "Controllo mono (0%)", "Stringi (70%)" };
    expected.sort (false);
    EXPECT_EQ (names, expected);
}

TEST_F (Lv2Host, PresetChosenByTheHostSetsItsFourValuesOnly)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    auto* output = qzhost::findParameter (*plugin, "Output");
    auto* bypass = qzhost::findParameter (*plugin, "Bypass");
    ASSERT_NE (output, nullptr);
    ASSERT_NE (bypass, nullptr);
    output->setValueNotifyingHost (0.25f); // -6 dB over the linear range
    bypass->setValueNotifyingHost (1.0f);
    // Delivers both edits before the preset is chosen, so the final check can tell that Output and
    // Bypass survived it.
    run (*plugin);

    const auto index = programNamed (*plugin, "Pad e archi larghissimi");
    ASSERT_GE (index, 0);
    plugin->setCurrentProgram (index);
    run (*plugin);

    EXPECT_EQ (texts (*plugin), "2.4 | On | 200 | On | -6 | On");
}

TEST_F (Lv2Host, StateOfOneInstanceRestoresIntoAFreshInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    first->setCurrentProgram (programNamed (*first, "Master sicuro"));
    // The preset must land before the edits below, as it sets Width too.
    run (*first);
    qzhost::findParameter (*first, "Width")->setValueNotifyingHost (0.5f);
    qzhost::findParameter (*first, "Output")->setValueNotifyingHost (0.75f);
    run (*first);
    // Width at 0.5 reads 1.5 and Output at 0.75 reads 6; the middle three values come from the
    // preset.
    ASSERT_EQ (texts (*first), "1.5 | On | 100 | On | 6 | Off");

    juce::MemoryBlock block;
    first->getStateInformation (block);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (block.getData(), (int) block.getSize());
    run (*second);

    EXPECT_EQ (texts (*second), texts (*first));
}
