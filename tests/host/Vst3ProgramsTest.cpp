#include <gtest/gtest.h>

#include "host/HostedPlugin.h"
#include "host/support/BuiltPlugins.h"

#include <array>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
// Our six parameters as the host names them, in host order.
const std::array<const char*, 6> parameterNames { "Width", "Mono Bass", "Mono Bass Freq", "Protezione", "Output", "Bypass" };

std::array<juce::String, 6> textsOf (juce::AudioProcessor& p)
{
    std::array<juce::String, 6> texts;
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] = qzhost::textOf (p, parameterNames[i]);
    return texts;
}

juce::String joined (const std::array<juce::String, 6>& texts)
{
    juce::StringArray a;
    for (const auto& t : texts)
        a.add (t);
    return a.joinIntoString (" | ");
}

class Vst3Host : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        auto loaded = qztest::loadBuilt (qztest::Format::vst3);
        EXPECT_TRUE (loaded) << loaded.error;
        return std::move (loaded.plugin);
    }

    // Sets the six parameters through the host and waits until they read back.
    static void setTexts (juce::AudioProcessor& p, const std::array<juce::String, 6>& texts)
    {
        for (size_t i = 0; i < texts.size(); ++i)
            ASSERT_TRUE (qzhost::setFromText (p, parameterNames[i], texts[i])) << parameterNames[i];
        ASSERT_TRUE (qzhost::pumpUntil ([&] { return textsOf (p) == texts; })) << joined (textsOf (p));
    }

    static qzhost::Vst3State hostStateOf (juce::AudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return qzhost::Vst3State::from (block);
    }

    // pluginval's parameters: every automatable one but the host's bypass, in
    // host order, the program among them.
    static std::vector<juce::AudioProcessorParameter*> validatorParameters (juce::AudioProcessor& p)
    {
        std::vector<juce::AudioProcessorParameter*> params;
        for (auto* param : p.getParameters())
            if (param->isAutomatable() && param != p.getBypassParameter())
                params.push_back (param);
        return params;
    }

    // The validator's own thread: JUCE's host keeps edits made away from its
    // message thread for the next audio callback and for the next time it
    // passes them to the plug-in's controller (its timer, or a saved or
    // restored state).
    static void onValidatorThread (const std::function<void()>& work) { std::thread (work).join(); }

    // The host's edits reach the plug-in's own state asynchronously; a block
    // taken before they arrive would still carry the old values.
    static bool pluginHoldsWidth (juce::AudioPluginInstance& p, double width)
    {
        return qzhost::pumpUntil ([&] {
            auto now = qzhost::ownStateXml (p);
            auto* param = now != nullptr ? now->getChildByAttribute ("id", "width") : nullptr;
            return param != nullptr && std::abs (param->getDoubleAttribute ("value") - width) < 1e-6;
        });
    }
};
} // namespace

TEST_F (Vst3Host, ListsTheSevenFactoryProgramsByName)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const char* names[] = { "Default", "Allarga leggero", "Allarga ampio", "Pad e archi larghissimi",
                            "Master sicuro", "Controllo mono (0%)", "Stringi (70%)" };
    ASSERT_EQ (plugin->getNumPrograms(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (plugin->getProgramName (i), juce::String (names[i])) << "program " << i;
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
}

// A program chosen through the host's program parameter must show up in the
// host's own parameter values, not only inside the plug-in.
TEST_F (Vst3Host, ProgramChosenByTheHostReachesTheHostsParameterValues)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    setTexts (*plugin, { "100 %", "Off", "120 Hz", "Off", "-6.0 dB", "On" });

    plugin->setCurrentProgram (3);

    const std::array<juce::String, 6> expected { "240 %", "On", "200 Hz", "On", "-6.0 dB", "On" };
    EXPECT_TRUE (qzhost::pumpUntil ([&] { return textsOf (*plugin) == expected; })) << joined (textsOf (*plugin));
    EXPECT_EQ (plugin->getCurrentProgram(), 3);

    // And the plug-in itself holds the program.
    auto xml = qzhost::ownStateXml (*plugin);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("program", -1), 3);
}

TEST_F (Vst3Host, StateOfOneInstanceRestoresIntoAFreshInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    setTexts (*first, { "35 %", "Off", "333 Hz", "On", "-4.5 dB", "On" });
    ASSERT_TRUE (pluginHoldsWidth (*first, 0.35));

    // The stored program goes into the block by hand: choosing it through the
    // host would race JUCE's host-side parameter cache, which may send the
    // program's own values again after the edits above.
    const auto state = hostStateOf (*first);
    auto stored = state.pluginXml();
    ASSERT_NE (stored, nullptr);
    stored->setAttribute ("program", 5);
    const auto block = state.withPluginXml (*stored);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_TRUE (qzhost::pumpUntil ([&] { return textsOf (*second) == textsOf (*first); }))
        << joined (textsOf (*second)) << " instead of " << joined (textsOf (*first));

    const auto& a = first->getParameters();
    const auto& b = second->getParameters();
    ASSERT_EQ (a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
    {
        if (a[i]->getName (100) == "Program") // first never chose one; second holds 5
            continue;
        EXPECT_FLOAT_EQ (b[i]->getValue(), a[i]->getValue()) << a[i]->getName (100).toStdString();
    }
    auto* program = qzhost::findParameter (*second, "Program");
    ASSERT_NE (program, nullptr);
    EXPECT_FLOAT_EQ (program->getValue(), 5.0f / 6.0f);

    EXPECT_EQ (second->getCurrentProgram(), 5);
    auto xml = qzhost::ownStateXml (*second);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("program", -1), 5);
}

// A stored program index outside the list is kept by the plug-in, and the
// restored parameters stay as stored: no program is applied on the way in,
// and the host's program parameter stays inside its range.
TEST_F (Vst3Host, StoredProgramOutsideTheListKeepsTheRestoredParameters)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    setTexts (*source, { "50 %", "On", "200 Hz", "On", "0.0 dB", "Off" });
    ASSERT_TRUE (pluginHoldsWidth (*source, 0.5));

    const auto state = hostStateOf (*source);
    auto xml = state.pluginXml();
    ASSERT_NE (xml, nullptr);

    for (const char* stored : { "42", "-4" })
    {
        SCOPED_TRACE (stored);
        xml->setAttribute ("program", stored);
        const auto edited = state.withPluginXml (*xml);

        auto target = load();
        ASSERT_NE (target, nullptr);
        target->setStateInformation (edited.getData(), (int) edited.getSize());
        qzhost::pump (300);

        EXPECT_EQ (joined (textsOf (*target)), joined (textsOf (*source)));

        auto* program = qzhost::findParameter (*target, "Program");
        ASSERT_NE (program, nullptr);
        EXPECT_GE (program->getValue(), 0.0f);
        EXPECT_LE (program->getValue(), 1.0f);

        auto restored = qzhost::ownStateXml (*target);
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->getStringAttribute ("program"), juce::String (stored));
    }
}

// pluginval's "Automation" (up to ten random values before each 32-sample
// sub-block, the program among them), its "Audio processing" (blocks), then
// its "Plugin state restoration": for each parameter, read the host's value,
// set a random one, restore the saved state, read again. The two readings
// must agree. This thread plays the host's message thread and is not
// dispatched from the automation to the end of the loop, so JUCE's host
// passes the program to the plug-in's controller only inside the first saved
// state, after the edits that followed it. Within 0.02: the first value
// compared is the host's unrounded Width against the plug-in's, at most half
// a step apart (0.014 near 0 %).
TEST_F (Vst3Host, ProgramAmongAutomatedValuesLeavesTheHostAndThePluginAgreeing)
{
    constexpr int blockSize = 512, subBlock = 32;
    for (int seed : { 0x34d06c4, 1, 2, 3 })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (qzhost::prepareStereo (*plugin, 44100.0, blockSize));
        const auto params = validatorParameters (*plugin);
        auto* program = qzhost::findParameter (*plugin, "Program");
        auto* width = qzhost::findParameter (*plugin, "Width");
        ASSERT_EQ (params.size(), 6u);
        ASSERT_TRUE (program != nullptr && width != nullptr);
        juce::Random random (seed);

        onValidatorThread ([&] {
            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            for (int start = 0; start < blockSize; start += subBlock)
            {
                for (int i = 0; i < 10; ++i)
                    params[(size_t) random.nextInt ((int) params.size())]->setValue (random.nextFloat());
                // Last, "Controllo mono (0%)", then a Width it does not hold.
                if (start == blockSize - subBlock)
                {
                    program->setValue (5.5f / 7.0f);
                    width->setValue (0.25f + 0.75f * random.nextFloat());
                }
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = start; i < start + subBlock; ++i)
                        audio.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
                juce::AudioBuffer<float> sub (audio.getArrayOfWritePointers(), 2, start, subBlock);
                plugin->processBlock (sub, midi);
            }
            for (int block = 0; block < 4; ++block)
                plugin->processBlock (audio, midi);
        });

        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        for (auto* param : params)
        {
            SCOPED_TRACE (param->getName (100).toStdString());
            const auto before = param->getValue();
            onValidatorThread ([&] { param->setValue (random.nextFloat()); });
            plugin->setStateInformation (saved.getData(), (int) saved.getSize());
            EXPECT_NEAR (param->getValue(), before, 0.02f);
        }
        juce::MemoryBlock again;
        plugin->getStateInformation (again);
        EXPECT_TRUE (again == saved) << "the state returned differs from the one restored";
        if (testing::Test::HasFailure())
            break;
    }
}
