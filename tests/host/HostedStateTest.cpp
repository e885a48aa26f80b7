// Saving and restoring the built plug-ins through JUCE's VST3 and LV2 hosting,
// in the orders hosts and the field's validator use: a restore brings back
// exactly what was saved, whatever program was chosen before it, and a
// program chosen after a restore sets its four values over it.
//
// JUCE 7's LV2 host refreshes none of its lv2:Parameter values after a
// restore (it learns plug-in values only from the plug-in's own changes), so
// through the LV2 the checks read the plug-in's own saved block, not the
// host's parameters.
#include <gtest/gtest.h>

#include "host/HostedPlugin.h"
#include "host/support/BuiltPlugins.h"

#include <array>
#include <map>

using qztest::Format;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

const std::array<const char*, 6> ids { "width", "bassMono", "bassHz", "protect", "output", "bypass" };

// One of our values as a host sets it: VST3 through our text, LV2 as the plain
// number (an LV2 host shows plain values); switches by their labels.
struct HostValue
{
    const char* name;
    const char* vst3Text;
    const char* lv2Text;
};

// The session that gets saved and restored: no value of it is a default or
// a value of the factory programs.
const std::array<HostValue, 6> session { { { "Width", "250 %", "2.5" },
                                           { "Mono Bass", "Off", "Off" },
                                           { "Mono Bass Freq", "300 Hz", "300" },
                                           { "Protezione", "On", "On" },
                                           { "Output", "-3.0 dB", "-3" },
                                           { "Bypass", "On", "On" } } };

// "Controllo mono (0%)": width 0, bass mono on at 120 Hz, protection off.
constexpr int monoProgram = 5;

using Stored = std::map<juce::String, juce::String>;

class HostedState : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        auto loaded = qztest::loadBuilt (GetParam(), rate, blockSize);
        EXPECT_TRUE (loaded) << loaded.error;
        if (loaded)
        {
            EXPECT_TRUE (qzhost::prepareStereo (*loaded.plugin, rate, blockSize));
        }
        return std::move (loaded.plugin);
    }

    bool vst3() const { return GetParam() == Format::vst3; }

    // Parameter changes travel with the audio callbacks in both directions.
    static void runAudio (juce::AudioPluginInstance& p)
    {
        qzhost::process (p, qzhost::makeSine (rate, 440.0, 0.25f, 2, 4 * blockSize), blockSize);
    }

    // The plug-in's own values, from its block inside the host's state.
    Stored ownValues (juce::AudioPluginInstance& p) const
    {
        const auto xml = qzhost::ownStateXml (p);
        Stored values;
        if (xml != nullptr)
            for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
                values[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
        return values;
    }

    void setSession (juce::AudioPluginInstance& p) const
    {
        for (const auto& v : session)
            ASSERT_TRUE (qzhost::setFromText (p, v.name, vst3() ? v.vst3Text : v.lv2Text)) << v.name;
    }

    void chooseProgram (juce::AudioPluginInstance& p, int index) const
    {
        if (vst3())
        {
            // As the host's program list does it, through the program parameter.
            auto* program = qzhost::findParameter (p, "Program");
            ASSERT_NE (program, nullptr);
            program->setValueNotifyingHost ((float) index / 6.0f - 0.04f);
            return;
        }
        // The LV2 host lists the factory presets in its own order.
        for (int i = 0; i < p.getNumPrograms(); ++i)
            if (p.getProgramName (i) == "Controllo mono (0%)")
                p.setCurrentProgram (i);
        juce::ignoreUnused (index);
    }

    // Waits until the mono program's Width of 0 shows: in the host through the
    // VST3, whose wrapper applies a program on the plug-in's message thread
    // (a state taken before then would win over it); in the plug-in's own
    // block through the LV2, whose host refreshes nothing.
    bool programShown (juce::AudioPluginInstance& p) const
    {
        auto* width = qzhost::findParameter (p, "Width");
        return qzhost::pumpUntil ([&] {
            return vst3() ? width != nullptr && width->getValue() == 0.0f
                          : ownValues (p).at ("width").getDoubleValue() == 0.0;
        });
    }

    static std::vector<float> hostValues (juce::AudioPluginInstance& p)
    {
        std::vector<float> values;
        for (auto* param : qzhost::ownParameters (p))
            values.push_back (param->getValue());
        return values;
    }

    // The saved session in the host's block, and the plug-in's values in it.
    struct Saved
    {
        juce::MemoryBlock block;
        Stored values;
        std::vector<float> hostValues;
    };

    Saved savedSession()
    {
        Saved saved;
        auto source = load();
        if (source == nullptr)
            return saved;
        setSession (*source);
        runAudio (*source);
        EXPECT_TRUE (qzhost::pumpUntil ([&] { return ownValues (*source).at ("width").getDoubleValue() == 2.5; }));
        source->getStateInformation (saved.block);
        saved.values = ownValues (*source);
        saved.hostValues = hostValues (*source);
        return saved;
    }
};

// The hosted VST3 reports its parameters' steps, not whether they are switches.
bool isSwitch (juce::AudioProcessorParameter& param)
{
    return juce::StringArray { "Mono Bass", "Protezione", "Bypass" }.contains (param.getName (100));
}

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return qztest::formatName (info.param);
}

juce::String describe (const Stored& values)
{
    juce::StringArray a;
    for (const auto* id : ids)
        a.add (juce::String (id) + "=" + (values.count (id) != 0 ? values.at (id) : "?"));
    return a.joinIntoString (" ");
}
} // namespace

// A program chosen through the host, with or without audio after it, then a
// restore and audio: the session comes back and stays, in the plug-in and in
// what the host shows. JUCE's VST3 wrapper keeps a change raised away from the
// message thread for its next audio callback, where it would replace the
// restored values.
TEST_P (HostedState, RestoreWinsOverAProgramChosenBefore)
{
    const auto saved = savedSession();
    ASSERT_EQ (saved.values.size(), 6u);

    for (const bool audioBetween : { false, true })
    {
        SCOPED_TRACE (audioBetween ? "program, audio, restore, audio" : "program, restore, audio");
        auto p = load();
        ASSERT_NE (p, nullptr);
        chooseProgram (*p, monoProgram);
        if (audioBetween)
            runAudio (*p);
        ASSERT_TRUE (programShown (*p));

        p->setStateInformation (saved.block.getData(), (int) saved.block.getSize());
        for (int round = 0; round < 3; ++round)
        {
            runAudio (*p);
            qzhost::pump (20);
            EXPECT_EQ (describe (ownValues (*p)), describe (saved.values)) << "round " << round;
        }
        if (vst3())
        {
            const auto shown = hostValues (*p);
            ASSERT_EQ (shown.size(), saved.hostValues.size());
            for (size_t i = 0; i < shown.size(); ++i)
                EXPECT_NEAR (shown[i], saved.hostValues[i], 1.0e-6f) << session[i].name;
        }
    }
}

// A restore, then a program: the program sets its four values, output and
// bypass stay as restored, and the host shows it (first: the VST3 host's
// view is what says the program has arrived).
TEST_P (HostedState, ProgramChosenAfterARestoreSetsItsFourValues)
{
    const auto saved = savedSession();
    ASSERT_EQ (saved.values.size(), 6u);

    auto p = load();
    ASSERT_NE (p, nullptr);
    p->setStateInformation (saved.block.getData(), (int) saved.block.getSize());
    chooseProgram (*p, monoProgram);
    runAudio (*p);

    if (vst3())
    {
        const juce::StringArray shown { "0 %", "On", "120 Hz", "Off", "-3.0 dB", "On" };
        const auto texts = [&] {
            juce::StringArray a;
            for (auto* param : qzhost::ownParameters (*p))
                a.add (param->getCurrentValueAsText());
            return a;
        };
        EXPECT_TRUE (qzhost::pumpUntil ([&] { return texts() == shown; })) << texts().joinIntoString (" | ");
    }

    auto expected = saved.values;
    expected["width"] = "0.0";
    expected["bassMono"] = "1.0";
    expected["bassHz"] = "120.0";
    expected["protect"] = "0.0";
    EXPECT_TRUE (qzhost::pumpUntil ([&] { return describe (ownValues (*p)) == describe (expected); }))
        << describe (ownValues (*p));
}

// The field validator's state test over many seeds: every parameter random
// (the program among them), state, every parameter random again with the
// program last, restore. The plug-in then holds exactly the saved values, and
// each value the VST3 host shows is the saved one: a switch exactly 0 or 1,
// and every value within 0.1 of what the host had set.
TEST_P (HostedState, RandomValuesRoundTripOverManySeeds)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    auto* program = qzhost::findParameter (*p, "Program");
    const auto own = qzhost::ownParameters (*p);
    ASSERT_EQ (own.size(), 6u);

    for (int seed = 1; seed <= 16; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        juce::Random random (seed);

        if (program != nullptr)
        {
            // The host passes its edits to the plug-in's controller on a
            // timer, or when it takes or restores a state: the program is
            // chosen before the values below.
            program->setValueNotifyingHost (random.nextFloat());
            runAudio (*p);
            juce::MemoryBlock flushed;
            p->getStateInformation (flushed);
            qzhost::pump (20);
        }
        std::vector<float> set;
        for (auto* param : own)
        {
            set.push_back (random.nextFloat());
            param->setValueNotifyingHost (set.back());
        }
        // JUCE's LV2 host sends its edits with the next audio callback, and
        // sends them then even when a restore came in between.
        if (! vst3())
            runAudio (*p);
        juce::MemoryBlock block;
        p->getStateInformation (block);
        const auto stored = ownValues (*p);

        for (auto* param : own)
            param->setValueNotifyingHost (random.nextFloat());
        if (program != nullptr)
            program->setValueNotifyingHost (random.nextFloat());
        if (seed % 2 == 0 || ! vst3())
            runAudio (*p);

        p->setStateInformation (block.getData(), (int) block.getSize());
        runAudio (*p);
        qzhost::pump (20);
        runAudio (*p);

        EXPECT_EQ (describe (ownValues (*p)), describe (stored));
        if (vst3())
        {
            for (size_t i = 0; i < own.size(); ++i)
            {
                SCOPED_TRACE (own[i]->getName (100).toStdString());
                const auto value = own[i]->getValue();
                if (isSwitch (*own[i]))
                {
                    EXPECT_EQ (value, set[i] >= 0.5f ? 1.0f : 0.0f);
                }
                else
                {
                    EXPECT_NEAR (value, set[i], 0.1f);
                }
            }
        }
        if (testing::Test::HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedState, testing::Values (Format::vst3, Format::lv2), formatName);
