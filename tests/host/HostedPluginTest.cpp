#include <gtest/gtest.h>

#include "host/HostedPlugin.h"
#include "host/support/BuiltPlugins.h"
#include "support/Buses.h"
#include "support/RealtimeCheck.h"

#include <algorithm>
#include <vector>

using qztest::Format;

namespace
{
const juce::StringArray ourParameterNames { "Width", "Mono Bass", "Mono Bass Freq", "Protezione", "Output", "Bypass" };

class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        loaded = qztest::loadBuilt (GetParam());
        // A host that cannot load the bundle is a failure, never a skip.
        ASSERT_TRUE (loaded) << loaded.error;
    }

    juce::AudioPluginInstance& plugin() { return *loaded.plugin; }

    // The parameters that are ours, in the host's order: without the host
    // bypass switch and the program selector the wrappers add.
    std::vector<juce::AudioProcessorParameter*> ownParameters() { return qzhost::ownParameters (plugin()); }

    qzhost::Loaded loaded;
};

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return qztest::formatName (info.param);
}
} // namespace

TEST_P (HostedPlugin, IdentityBusesAndLatency)
{
    EXPECT_EQ (plugin().getName(), "QZ-Imbra");
    EXPECT_FALSE (plugin().acceptsMidi());
    EXPECT_FALSE (plugin().producesMidi());

    ASSERT_NO_FATAL_FAILURE (qztest::expectOneStereoBusEachWay (plugin()));

    ASSERT_TRUE (qzhost::prepareStereo (plugin(), 48000.0, 512));
    EXPECT_EQ (plugin().getLatencySamples(), 0);
    plugin().releaseResources();

    if (GetParam() == Format::vst3)
    {
        // The VST3 host asks the plug-in itself about other layouts.
        struct Row
        {
            const char* name;
            juce::AudioChannelSet in, out;
            bool accepted;
        };
        const std::vector<Row> rows {
            { "mono -> stereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true },
            { "stereo -> mono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
            { "5.1 -> 5.1", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
            { "stereo -> stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        };
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (row.in);
            layout.outputBuses.add (row.out);
            EXPECT_EQ (plugin().setBusesLayout (layout), row.accepted);
        }
    }
}

// Every parameter of ours reaches the host, with its default.
TEST_P (HostedPlugin, ParameterList)
{
    const auto own = ownParameters();
    juce::StringArray names;
    for (auto* p : own)
        names.add (p->getName (100));

    if (GetParam() == Format::vst3)
    {
        // VST3 keeps our order and shows our texts.
        EXPECT_EQ (names, ourParameterNames) << names.joinIntoString (", ");
        const juce::StringArray texts { "100 %", "On", "120 Hz", "Off", "0.0 dB", "Off" };
        for (int i = 0; i < std::min (names.size(), texts.size()); ++i)
            EXPECT_EQ (own[(size_t) i]->getCurrentValueAsText(), texts[i]) << names[i];
    }
    else
    {
        // An LV2 host lists parameters in its own order and over a linear
        // min...max range, so compare the set and the normalised defaults.
        auto sorted = names, expected = ourParameterNames;
        sorted.sort (false);
        expected.sort (false);
        EXPECT_EQ (sorted, expected) << names.joinIntoString (", ");

        const std::vector<std::pair<juce::String, float>> defaults {
            { "Width", 1.0f / 3.0f },
            { "Mono Bass", 1.0f },
            { "Mono Bass Freq", 100.0f / 380.0f },
            { "Protezione", 0.0f },
            { "Output", 0.5f },
            { "Bypass", 0.0f },
        };
        for (const auto& [name, value] : defaults)
        {
            const auto it = std::find_if (own.begin(), own.end(), [&] (auto* p) { return p->getName (100) == name; });
            ASSERT_NE (it, own.end()) << name;
            EXPECT_NEAR ((*it)->getValue(), value, 1.0e-5f) << name;
        }
    }

    // Beyond ours, a host sees only the program list and, under LV2, its own
    // bypass switch.
    EXPECT_LE (plugin().getParameters().size(), (int) own.size() + (GetParam() == Format::vst3 ? 1 : 2));
}

// At the neutral defaults the level of a steady tone stays where it was. This
// holds for a pass-through block as well as for the full engine.
TEST_P (HostedPlugin, NeutralDefaultsKeepTheLevel)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;

    struct Row
    {
        const char* name;
        bool monoIn;
    };
    std::vector<Row> rows { { "stereo in", false } };
    // LV2 ports are fixed; the VST3 host can ask for a mono input.
    if (GetParam() == Format::vst3)
        rows.push_back ({ "mono in", true });

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ASSERT_TRUE (qzhost::prepareStereo (plugin(), rate, block, row.monoIn));

        auto input = qzhost::makeSine (rate, 1000.0, 0.5f, 2, (int) rate);
        // Right channel a quarter period later: a signal with some width.
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (1, i, 0.5f * (float) std::cos (juce::MathConstants<double>::twoPi * 1000.0 * i / rate));

        const auto output = qzhost::process (plugin(), input, block);
        ASSERT_EQ (output.getNumChannels(), 2);

        // Compare after the smoothers have settled: the last half second.
        const int from = (int) rate / 2, num = (int) rate / 2;
        for (int c = 0; c < 2; ++c)
        {
            SCOPED_TRACE ("channel " + std::to_string (c));
            const int source = row.monoIn ? 0 : c;
            const auto in = qzhost::measure (input, source, from, num);
            const auto out = qzhost::measure (output, c, from, num);
            EXPECT_TRUE (out.finite);
            EXPECT_NEAR (qzhost::toDecibels (out.rms), qzhost::toDecibels (in.rms), 0.5f);
        }
        plugin().releaseResources();
    }
}

// One Bypass. The VST3 host takes ours as its bypass and lists no other. The
// LV2 host's bypass is the bundle's "enabled" port, and it must leave our
// Bypass as it was set: JUCE's LV2 client writes that port into the bypass
// parameter it is given at every block, connected or not.
TEST_P (HostedPlugin, OneBypassThatHoldsWhatWasSet)
{
    auto* ours = qzhost::findParameter (plugin(), "Bypass");
    ASSERT_NE (ours, nullptr);
    int named = 0;
    for (auto* p : plugin().getParameters())
        named += p->getName (100) == "Bypass" ? 1 : 0;

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (named, 1);
        EXPECT_EQ (plugin().getBypassParameter(), ours);
    }
    else
    {
        auto* hosts = plugin().getBypassParameter();
        ASSERT_NE (hosts, nullptr);
        EXPECT_NE (hosts, ours);
        EXPECT_EQ (hosts->getValue(), 0.0f) << "the host's bypass is off";
    }

    // Bypassed, the output gain does not apply.
    constexpr double rate = 48000.0;
    ASSERT_TRUE (qzhost::setFromText (plugin(), "Output", GetParam() == Format::vst3 ? "-12.0 dB" : "-12"));
    ours->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (qzhost::prepareStereo (plugin(), rate, 480));
    const auto input = qzhost::makeSine (rate, 1000.0, 0.5f, 2, (int) rate);
    const auto output = qzhost::process (plugin(), input, 480);
    qzhost::pump (20);

    EXPECT_EQ (ours->getValue(), 1.0f);
    EXPECT_EQ (qzhost::ownStoredValue (plugin(), "bypass").getDoubleValue(), 1.0);
    const auto in = qzhost::measure (input, 0, (int) rate / 2, (int) rate / 2);
    const auto out = qzhost::measure (output, 0, (int) rate / 2, (int) rate / 2);
    EXPECT_NEAR (qzhost::toDecibels (out.rms), qzhost::toDecibels (in.rms), 0.1f);
    plugin().releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::Values (Format::vst3, Format::lv2), formatName);

// Our processing inside the LV2 wrapper allocates nothing and waits for
// nothing. The wrapper itself takes the processor's (uncontended) callback
// lock once per block; the VST3 wrapper also copies a small vector per block,
// so our own processBlock is checked directly in the unit tests.
TEST (HostedLv2, ProcessingIsRealtimeSafe)
{
    auto loaded = qztest::loadBuilt (Format::lv2);
    ASSERT_TRUE (loaded) << loaded.error;
    auto& plugin = *loaded.plugin;

    ASSERT_TRUE (qzhost::prepareStereo (plugin, 48000.0, 256));
    auto buffer = qzhost::makeSine (48000.0, 440.0, 0.5f, 2, 256);
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi); // the first block may set things up
    for (int i = 0; i < 8; ++i)
    {
        rt::Counts counts;
        {
            rt::ScopedCheck check;
            plugin.processBlock (buffer, midi);
            counts = check.counts();
        }
        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.frees, 0);
        EXPECT_EQ (counts.sleeps, 0);
        EXPECT_LE (counts.locks, 1) << "more than the wrapper's callback lock";
    }
    plugin.releaseResources();
}

// The loader itself refuses what is not our bundle, with a reason.
TEST (PluginLoading, MissingOrWrongBundlesFailWithAReason)
{
    qztest::isolatedHome();
    const auto nowhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qz-no-such-bundle");

    struct Row
    {
        const char* name;
        std::function<qzhost::Loaded()> load;
    };
    const std::vector<Row> rows {
        { "missing VST3", [&] { return qzhost::loadVst3 (nowhere.withFileExtension (".vst3")); } },
        { "LV2 bundle given as VST3", [] { return qzhost::loadVst3 (qztest::builtLv2()); } },
        { "missing LV2", [&] { return qzhost::loadLv2 (nowhere.withFileExtension (".lv2")); } },
        { "VST3 bundle given as LV2", [] { return qzhost::loadLv2 (qztest::builtVst3()); } },
        { "unknown URI in our LV2 bundle", [] { return qzhost::loadLv2 (qztest::builtLv2(), "urn:qz:nothing"); } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto result = row.load();
        EXPECT_FALSE (result);
        EXPECT_TRUE (result.error.isNotEmpty());
        EXPECT_FALSE (result.error.containsChar ('\n'));
    }

    // Without a URI the manifest names the plug-in.
    EXPECT_EQ (qzhost::lv2PluginUris (qztest::builtLv2()), juce::StringArray (qztest::lv2Uri()));
}

// A copy with the same URI in ~/.lv2 is what lilv finds first: loading the
// built bundle then must fail rather than test the other copy, and the copy
// itself loads from the default folder.
TEST (PluginLoading, ShadowedLv2BundleIsReported)
{
    const auto home = qztest::isolatedHome();
    ASSERT_TRUE (home.isDirectory());
    const auto copy = home.getChildFile (".lv2").getChildFile (qztest::builtLv2().getFileName());
    ASSERT_TRUE (copy.getParentDirectory().createDirectory());
    ASSERT_TRUE (qztest::builtLv2().copyDirectoryTo (copy));

    const auto shadowed = qzhost::loadLv2 (qztest::builtLv2(), qztest::lv2Uri());
    EXPECT_FALSE (shadowed);
    EXPECT_TRUE (shadowed.error.contains ("shadowed")) << shadowed.error;
    EXPECT_TRUE (shadowed.error.contains (copy.getFullPathName())) << shadowed.error;

    const auto installed = qzhost::loadLv2 (copy);
    EXPECT_TRUE (installed) << installed.error;
    EXPECT_TRUE (qzhost::isLoadedFrom (copy));

    copy.getParentDirectory().deleteRecursively();
}

// The manifest reader finds plug-in subjects in the usual ways of writing them,
// and nothing else.
TEST (PluginLoading, ManifestReaderFindsPluginSubjects)
{
    struct Row
    {
        const char* name;
        const char* manifest;
        juce::StringArray uris;
    };
    const juce::String lv2 = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n";
    const std::vector<Row> rows {
        { "prefixed type", "<urn:a>\n\ta lv2:Plugin ;\n\tlv2:binary <a.so> .\n", { "urn:a" } },
        { "full IRI type", "<urn:b> a <http://lv2plug.in/ns/lv2core#Plugin> .", { "urn:b" } },
        { "rdf:type", "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n<urn:c> rdf:type lv2:Plugin .", { "urn:c" } },
        { "several types", "<urn:d> a lv2:Plugin , lv2:DelayPlugin .", { "urn:d" } },
        { "UI and presets ignored",
          "<urn:e> a lv2:Plugin .\n<urn:e:UI> a <http://lv2plug.in/ns/extensions/ui#X11UI> .\n"
          "<urn:e:p1> a <http://lv2plug.in/ns/ext/presets#Preset> ; lv2:appliesTo <urn:e> ;\n"
          "  <urn:x> [ <urn:y> \"a lv2:Plugin . ;\" ] .",
          { "urn:e" } },
        { "comment ignored", "# <urn:f> a lv2:Plugin .\n<urn:g> a lv2:Plugin .", { "urn:g" } },
        { "two plug-ins", "<urn:h> a lv2:Plugin .\n<urn:i>\n a lv2:Plugin .", { "urn:h", "urn:i" } },
        { "other prefix name", "@prefix core: <http://lv2plug.in/ns/lv2core#> .\n<urn:j> a core:Plugin .", { "urn:j" } },
        { "no plug-in", "<urn:k> a lv2:Specification .", {} },
    };

    const auto dir = qztest::isolatedHome().getChildFile ("manifests.lv2");
    ASSERT_TRUE (dir.createDirectory());
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ASSERT_TRUE (dir.getChildFile ("manifest.ttl").replaceWithText (lv2 + row.manifest));
        EXPECT_EQ (qzhost::lv2PluginUris (dir), row.uris) << qzhost::lv2PluginUris (dir).joinIntoString (" ");
    }
    dir.deleteRecursively();
    EXPECT_TRUE (qzhost::lv2PluginUris (dir).isEmpty());
}
