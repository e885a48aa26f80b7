#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "parameters/ParameterTable.h"

#include <cmath>
#include <set>
#include <string>

// The knobs' skews reach the host bit for bit: a host stores automation as
// normalised values, and one bit of skew moves where they land.
TEST (ParameterTable, SkewsAreBitExact)
{
    struct Row
    {
        const char* id;
        float skew;
    };
    const Row rows[] = { { "width", 0.63092977f }, { "bassHz", 0.51921099f }, { "output", 1.0f } };

    ImbraProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (p.apvts.getParameter (row.id));
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (f->range.skew, row.skew);
        EXPECT_EQ (ib::skewOf (ib::parameterFacts (row.id)), row.skew);
    }
}

// The ranges map to normalised values exactly as JUCE's skewed range does,
// and every step of a knob comes back from its normalised value exactly:
// the parameter tree's first value, and so a fresh session's, is the
// default itself on any JUCE.
TEST (ParameterTable, RangesAreJucesAndStepsComeBackExactly)
{
    for (const auto& facts : ib::parameterTable)
    {
        if (facts.kind != ib::ParameterKind::continuous)
            continue;
        SCOPED_TRACE (facts.id);
        const auto ours = ib::rangeOf (facts);
        const juce::NormalisableRange<float> juces (facts.start, facts.end, facts.interval, ib::skewOf (facts));
        EXPECT_EQ (ours.interval, juces.interval);
        EXPECT_EQ (ours.skew, juces.skew);

        const int steps = (int) std::lround ((facts.end - facts.start) / facts.interval);
        for (int k = 0; k <= steps; ++k)
        {
            const float plain = juces.snapToLegalValue (facts.start + (float) k * facts.interval);
            ASSERT_EQ (ours.convertTo0to1 (plain), juces.convertTo0to1 (plain)) << plain;
            ASSERT_EQ (ours.convertFrom0to1 (ours.convertTo0to1 (plain)), plain);
        }
        EXPECT_EQ (ours.convertFrom0to1 (ours.convertTo0to1 (facts.defaultValue)), facts.defaultValue);
        for (int k = 0; k <= 1000; ++k)
        {
            const float normalised = (float) k / 1000.0f;
            ASSERT_EQ (ours.convertFrom0to1 (normalised), juces.snapToLegalValue (juces.convertFrom0to1 (normalised)))
                << normalised;
        }
    }
}

// The unit and scale the command line types a number in must be the ones
// the value text shows, and each text must read back as its value.
TEST (ParameterTable, TextsCarryTheUnitAndScaleOfTheirRow)
{
    for (const auto& facts : ib::parameterTable)
    {
        if (facts.kind != ib::ParameterKind::continuous)
            continue;
        ASSERT_NE (facts.toText, nullptr) << facts.id;
        ASSERT_NE (facts.fromText, nullptr) << facts.id;

        for (const float plain : { facts.start, facts.middle, facts.defaultValue, facts.end })
        {
            SCOPED_TRACE (juce::String (facts.id) + " " + juce::String (plain));
            const auto text = facts.toText (plain);
            EXPECT_TRUE (text.endsWith (juce::String (" ") + facts.unit)) << text;
            EXPECT_NEAR (text.getFloatValue(), plain * facts.textScale, 1.0e-4f) << text;
            EXPECT_NEAR (facts.fromText (text), plain, 1.0e-6f) << text;
        }
    }
}

TEST (ParameterTable, LookUpByIdIsExact)
{
    for (const auto& facts : ib::parameterTable)
        EXPECT_EQ (ib::findParameter (facts.id), &facts) << facts.id;

    for (const char* other : { "", "Width", "basshz", "width ", "drive" })
        EXPECT_EQ (ib::findParameter (other), nullptr) << '"' << other << '"';

    static_assert (ib::parameterFacts (ib::ids::bassHz).defaultValue == 120.0f);
    EXPECT_THROW ((void) ib::parameterFacts ("drive"), std::invalid_argument);
}

// Each parameter has its own command-line option.
TEST (ParameterTable, CommandLineOptionsAreDistinct)
{
    std::set<std::string> options;
    for (const auto& facts : ib::parameterTable)
    {
        const std::string option (facts.option);
        EXPECT_EQ (option.rfind ("--", 0), 0u) << option;
        EXPECT_TRUE (options.insert (option).second) << option;
        EXPECT_NE (std::string (facts.optionValue), "") << option;
    }
}
