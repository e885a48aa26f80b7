#include <gtest/gtest.h>

#include "PluginProcessor.h"

#include <cmath>
#include <limits>
#include <vector>

// What a host reads back through the parameters after it restores a state or
// chooses a program, and what it cannot store in them. The host sets
// normalised values and reads getValue(), as a validator does.
namespace
{
juce::RangedAudioParameter& parameter (ImbraProcessor& p, const char* id)
{
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param); ranged != nullptr && ranged->paramID == id)
            return *ranged;
    throw std::runtime_error (std::string ("no parameter ") + id);
}

bool isSwitch (const juce::AudioProcessorParameter& param) { return param.isBoolean(); }

std::vector<float> normalisedValues (ImbraProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

void setRandomValues (ImbraProcessor& p, juce::Random& random)
{
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (random.nextFloat());
}

juce::MemoryBlock stateOf (ImbraProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (ImbraProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

void runAudio (ImbraProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, 0.3f * std::sin (0.05f * (float) i));
        buffer.setSample (1, i, 0.3f * std::cos (0.07f * (float) i));
    }
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// The plain values the processor itself stores, by parameter ID.
juce::StringPairArray storedValues (const juce::MemoryBlock& block)
{
    juce::StringPairArray values;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            values.set (child->getStringAttribute ("id"), child->getStringAttribute ("value"));
    return values;
}
} // namespace

// The round trip of the field's validator: random values, state, other random
// values, restore. Each parameter then reads back exactly what it read before
// the state was taken, and a switch reads exactly 0 or 1.
TEST (StateRestore, RandomValuesComeBackExactlyOverManySeeds)
{
    ImbraProcessor p;
    p.prepareToPlay (48000.0, 512);
    for (int seed = 1; seed <= 500; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        juce::Random random (seed);

        setRandomValues (p, random);
        const auto expected = normalisedValues (p);
        const auto block = stateOf (p);

        setRandomValues (p, random);
        if (seed % 2 == 0)
            runAudio (p);
        restore (p, block);

        const auto& params = p.getParameters();
        for (int i = 0; i < params.size(); ++i)
        {
            SCOPED_TRACE (params[i]->getName (100).toStdString());
            EXPECT_EQ (params[i]->getValue(), expected[(size_t) i]);
            if (isSwitch (*params[i]))
            {
                EXPECT_TRUE (expected[(size_t) i] == 0.0f || expected[(size_t) i] == 1.0f) << expected[(size_t) i];
            }
        }
        EXPECT_EQ (stateOf (p), block) << "the restored processor saves the same block";
        if (testing::Test::HasFailure())
            break;
    }
}

// A program chosen, audio, then a restore: the restore wins. A restore, then a
// program: the program's four values win, and output and bypass stay restored.
TEST (StateRestore, RestoreAndProgramChangeInEitherOrder)
{
    ImbraProcessor source;
    for (const auto& [id, plain] : { std::pair { ib::ids::width, 2.5f }, { ib::ids::bassMono, 0.0f }, { ib::ids::bassHz, 300.0f }, { ib::ids::protect, 1.0f }, { ib::ids::output, -3.0f }, { ib::ids::bypass, 1.0f } })
        parameter (source, id).setValueNotifyingHost (parameter (source, id).convertTo0to1 (plain));
    const auto session = stateOf (source);
    const auto sessionValues = storedValues (session);

    struct Row
    {
        const char* what;
        bool programFirst;
    };
    for (const auto& row : { Row { "program, audio, restore, audio", true }, Row { "restore, program, audio", false } })
    {
        SCOPED_TRACE (row.what);
        ImbraProcessor p;
        p.prepareToPlay (48000.0, 512);
        if (row.programFirst)
        {
            p.setCurrentProgram (5); // "Controllo mono (0%)": width 0
            runAudio (p);
            restore (p, session);
        }
        else
        {
            restore (p, session);
            p.setCurrentProgram (5);
        }
        runAudio (p);

        auto expected = sessionValues;
        if (! row.programFirst)
        {
            expected.set (ib::ids::width, "0.0");
            expected.set (ib::ids::bassMono, "1.0");
            expected.set (ib::ids::bassHz, "120.0");
            expected.set (ib::ids::protect, "0.0");
        }
        const auto now = storedValues (stateOf (p));
        for (const auto* id : ib::ids::all)
        {
            SCOPED_TRACE (id);
            EXPECT_EQ (now[id].getDoubleValue(), expected[id].getDoubleValue());
            auto& param = parameter (p, id);
            EXPECT_EQ (param.getValue(), param.convertTo0to1 ((float) expected[id].getDoubleValue()));
        }
        EXPECT_EQ (p.getCurrentProgram(), row.programFirst ? 0 : 5);
    }
}

// A value a host sends must be one the parameter can hold: a non-finite one
// changes nothing, and a switch takes exactly 0 or 1.
TEST (HostValues, NonFiniteValuesAreRefusedAndSwitchesHoldZeroOrOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    ImbraProcessor p;
    for (const auto* id : ib::ids::all)
    {
        SCOPED_TRACE (id);
        auto& param = parameter (p, id);
        param.setValueNotifyingHost (0.75f);
        const auto before = param.getValue();

        for (const float sent : { nan, inf, -inf })
        {
            SCOPED_TRACE (sent);
            param.setValueNotifyingHost (sent);
            EXPECT_EQ (param.getValue(), before);
        }
    }
    const auto saved = juce::String::fromUTF8 (static_cast<const char*> (stateOf (p).getData()) + 8);
    EXPECT_FALSE (saved.containsIgnoreCase ("nan")) << saved;
    EXPECT_FALSE (saved.containsIgnoreCase ("inf")) << saved;

    struct Row
    {
        float sent, held;
    };
    for (const auto& row : { Row { 0.8f, 1.0f }, Row { 0.5f, 1.0f }, Row { 0.49999f, 0.0f }, Row { 0.2f, 0.0f },
                             Row { 1.0f, 1.0f }, Row { 0.0f, 0.0f } })
    {
        SCOPED_TRACE (row.sent);
        for (const auto* id : { ib::ids::bassMono, ib::ids::protect, ib::ids::bypass })
        {
            auto& param = parameter (p, id);
            param.setValueNotifyingHost (row.sent);
            EXPECT_EQ (param.getValue(), row.held) << id;
            EXPECT_EQ (p.apvts.getRawParameterValue (id)->load(), row.held) << id;
        }
    }
}
