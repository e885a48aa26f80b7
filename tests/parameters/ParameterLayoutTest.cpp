/*
 * Pins down what a host reads from the processor's parameters: identity, order, range, default and
 * text, and what typed text turns into. Most tests walk a table of rows and go through a freshly
 * built processor, looking parameters up by ID; the rounding test calls the text functions
 * directly. Hosts speak in normalised values from 0 to 1, while the tables hold plain values such
 * as 120 Hz, so the tests keep converting between the two.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "parameters/HostParameters.h"
#include "parameters/ParameterText.h"

#include <regex>
#include <stdexcept>
#include <vector>

namespace
{
// Throws on an unknown ID instead of returning null, so a mistyped row fails its test with the ID
// in the message and callers can use the reference unchecked.
juce::RangedAudioParameter& param (ImbraProcessor& p, const char* id)
{
    auto* found = p.apvts.getParameter (id);
    if (found == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *found;
}

// Plain value the parameter holds after the host sets normalised value v.
float plainAfterNormalised (juce::RangedAudioParameter& p, float v)
{
    // The value is read back from the parameter rather than converted from v, so any snapping done
    // while setting it shows in the result.
    p.setValueNotifyingHost (v);
    return p.convertFrom0to1 (p.getValue());
}
} // namespace

// The host sees exactly these six parameters, in this order, and saved
// sessions and presets depend on every field.
TEST (ParameterLayout, TableAsTheHostSeesIt)
{
    // One expected parameter. The default is a plain value, with 1 for on and 0 for off; range and
    // skew are compared for the continuous rows only.
    struct Row
    {
        const char* id;
        const char* name;
        bool isBool;
        float start, end, interval, skew;
        float defaultValue;
        const char* defaultText;
    };
    // The parameters line up in columns: kept by hand.
    // clang-format off
    const std::vector<Row> table {
        { "width",    "Width",          false,   0.0f,   3.0f, 0.01f, 0.63092977f,   1.0f, "100 %" },
        { "bassMono", "Mono Bass",      true,    0.0f,   1.0f, 1.0f,  1.0f,          1.0f, "On" },
        { "bassHz",   "Mono Bass Freq", false,  20.0f, 400.0f, 1.0f,  0.51921099f, 120.0f, "120 Hz" },
        { "protect",  "Protezione",     true,    0.0f,   1.0f, 1.0f,  1.0f,          0.0f, "Off" },
        { "output",   "Output",         false, -12.0f,  12.0f, 0.1f,  1.0f,          0.0f, "0.0 dB" },
        { "bypass",   "Bypass",         true,    0.0f,   1.0f, 1.0f,  1.0f,          0.0f, "Off" },
    };
    // clang-format on

    ImbraProcessor p;
    const auto& params = p.getParameters();
    // The loop below indexes the parameters by table row, so a different count has to end the test
    // here.
    ASSERT_EQ (params.size(), (int) table.size());

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.id);

        // The ID and version hint belong to this derived class, not to the base pointers that
        // getParameters returns.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[(int) i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), row.id);
        EXPECT_EQ (withId->getVersionHint(), 1);
        // The 100 is a length limit, well above the longest name, so nothing is cut off.
        EXPECT_EQ (withId->getName (100), row.name);
        EXPECT_EQ (withId->getLabel(), "");
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_FALSE (withId->isOrientationInverted());
        EXPECT_EQ (withId->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (withId->getCurrentValueAsText(), row.defaultText);

        if (row.isBool)
        {
            auto* b = dynamic_cast<juce::AudioParameterBool*> (withId);
            ASSERT_NE (b, nullptr);
            // The value is read through our type: JUCE's get() is not virtual.
            auto* ours = dynamic_cast<ib::SwitchParameter*> (withId);
            ASSERT_NE (ours, nullptr);
            EXPECT_EQ (ours->get(), row.defaultValue > 0.5f);
            // Called through the base class because JUCE's parameter classes make their override
            // of getDefaultValue private.
            EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (b)->getDefaultValue(), row.defaultValue);
        }
        else
        {
            auto* f = dynamic_cast<juce::AudioParameterFloat*> (withId);
            ASSERT_NE (f, nullptr);
            EXPECT_FLOAT_EQ (f->range.start, row.start);
            EXPECT_FLOAT_EQ (f->range.end, row.end);
            EXPECT_FLOAT_EQ (f->range.interval, row.interval);
            EXPECT_FLOAT_EQ (f->range.skew, row.skew);
            EXPECT_FALSE (f->range.symmetricSkew);
            auto* ours = dynamic_cast<ib::FloatParameter*> (withId);
            ASSERT_NE (ours, nullptr);
            EXPECT_FLOAT_EQ (ours->get(), row.defaultValue);
            // The default is kept normalised, so it is turned back into a plain value first: for
            // bassHz, 0.5 has to come back as 120.
            EXPECT_FLOAT_EQ (f->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (f)->getDefaultValue()),
                             row.defaultValue);
        }

        // The audio thread reads the same value as a plain atomic.
        auto* raw = p.apvts.getRawParameterValue (row.id);
        // This atomic holds the plain value, not the normalised one: 120 for bassHz, not 0.5.
        ASSERT_NE (raw, nullptr);
        EXPECT_FLOAT_EQ (raw->load(), row.defaultValue);
    }

    EXPECT_TRUE (p.getParameterTree().getSubgroups (false).isEmpty());
    EXPECT_EQ (p.apvts.state.getType().toString(), "QZImbra");
    // IDs are case-sensitive.
    EXPECT_EQ (p.apvts.getParameter ("Width"), nullptr);
    EXPECT_EQ (p.apvts.getParameter ("basshz"), nullptr);
}

// Both skews put the stated centre at the middle of the knob.
TEST (ParameterLayout, NormalisedMiddleIsTheCentreValue)
{
    struct Row
    {
        const char* id;
        float plain;
        const char* text;
    };
    // JUCE maps a normalised n to start + (end - start) * n^(1/skew). For width,
    // 0.5^(1/0.63092977) is 1/3, and a third of 0 to 3 is 1. For bassHz it is about 0.263, and 20
    // + 380 * 0.263 is 120. Output has skew 1, so the middle is simply 0.
    const std::vector<Row> rows {
        { "width", 1.0f, "100 %" },
        { "bassHz", 120.0f, "120 Hz" },
        { "output", 0.0f, "0.0 dB" },
    };

    ImbraProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto& prm = param (p, row.id);
        // This sets the parameter, and the current text on the next line depends on it. The
        // getText call after that is given its own value and does not.
        EXPECT_FLOAT_EQ (plainAfterNormalised (prm, 0.5f), row.plain);
        EXPECT_EQ (prm.getCurrentValueAsText(), row.text);
        EXPECT_EQ (prm.getText (0.5f, 100), row.text);
    }
}

// What a host shows for a plain value, through the parameter objects.
TEST (ParameterLayout, ValueTexts)
{
    struct Row
    {
        const char* id;
        float plain;
        const char* text;
    };
    const std::vector<Row> rows {
        { "width", 1.0f, "100 %" },
        { "width", 0.7f, "70 %" },
        { "width", 3.0f, "300 %" },
        { "width", 0.0f, "0 %" },
        { "width", 1.37f, "137 %" },
        { "bassHz", 120.0f, "120 Hz" },
        { "bassHz", 20.0f, "20 Hz" },
        { "bassHz", 400.0f, "400 Hz" },
        { "bassHz", 257.0f, "257 Hz" },
        { "output", 0.0f, "0.0 dB" },
        { "output", -12.0f, "-12.0 dB" },
        { "output", 6.0f, "6.0 dB" },
        { "output", 12.0f, "12.0 dB" },
        { "output", -0.3f, "-0.3 dB" },
        { "bassMono", 1.0f, "On" },
        { "bassMono", 0.0f, "Off" },
        { "protect", 1.0f, "On" },
        { "bypass", 0.0f, "Off" },
    };

    ImbraProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " " + juce::String (row.plain));
        auto& prm = param (p, row.id);
        // The text comes from the value passed in; the parameter itself is not changed, so the
        // rows cannot affect each other.
        EXPECT_EQ (prm.getText (prm.convertTo0to1 (row.plain), 100), row.text);
    }
}

// The text functions alone, including values between the steps a host can
// still ask about, and exact halves (which go to the even neighbour).
TEST (ParameterLayout, TextFunctionsRoundAsDocumented)
{
    struct Row
    {
        // Takes the plain value directly. No parameter snaps it to a step first, which is how
        // 120.5 Hz can reach the rounding.
        juce::String (*fn) (float);
        float value;
        const char* text;
    };
    // The halves here are exact in binary, so they are true ties: 0.125 is 12.5 % and gives 12,
    // 0.375 is 37.5 % and gives 38, and -3.25 gives -3.2. The other rows lie off the tie and go to
    // the nearest step, as 99.7 goes to 100.
    const std::vector<Row> rows {
        { ib::text::widthToText, 0.125f, "12 %" },
        { ib::text::widthToText, 0.375f, "38 %" },
        { ib::text::widthToText, 0.999f, "100 %" },
        { ib::text::widthToText, 2.994f, "299 %" },
        { ib::text::hertzToText, 120.5f, "120 Hz" },
        { ib::text::hertzToText, 121.5f, "122 Hz" },
        { ib::text::hertzToText, 99.7f, "100 Hz" },
        { ib::text::decibelsToText, 6.0f, "6.0 dB" },
        { ib::text::decibelsToText, -3.25f, "-3.2 dB" },
        { ib::text::decibelsToText, 0.06f, "0.1 dB" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        EXPECT_EQ (row.fn (row.value), row.text);
    }
}

// Typed text: width reads a percentage, the others their own units, all
// clamped and snapped by the parameter.
TEST (ParameterLayout, TextToValue)
{
    struct Row
    {
        const char* id;
        const char* text;
        float plain;
    };
    // Width "500" means 5.0 and is clamped to 3.0, while "33.333" means 0.33333 and snaps to the
    // 0.01 step at 0.33. Text without a number counts as 0, which each range then clamps: 20 for
    // bassHz, but 0 for output, where it is a legal value.
    const std::vector<Row> rows {
        { "width", "150", 1.5f },
        { "width", "150 %", 1.5f },
        { "width", "200 %", 2.0f },
        { "width", "500", 3.0f },
        { "width", "-10", 0.0f },
        { "width", "abc", 0.0f },
        { "width", "  75%", 0.75f },
        { "width", "33.333", 0.33f },
        { "width", "1e2", 1.0f },
        { "bassHz", "200", 200.0f },
        { "bassHz", "200 Hz", 200.0f },
        { "bassHz", "99.6", 100.0f },
        { "bassHz", "1000", 400.0f },
        { "bassHz", "abc", 20.0f },
        { "output", "-3", -3.0f },
        { "output", "6 dB", 6.0f },
        { "output", "20", 12.0f },
        { "output", "-99", -12.0f },
        { "output", "abc", 0.0f },
        { "bassMono", "Off", 0.0f },
        { "bassMono", "on", 1.0f },
        { "protect", "yes", 1.0f },
        { "protect", "false", 0.0f },
        { "bypass", "1", 1.0f },
        { "bypass", "0", 0.0f },
    };

    ImbraProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " \"" + row.text + "\"");
        auto& prm = param (p, row.id);
        // The whole path of a typed value: text to normalised, into the parameter, and back to
        // plain. Each row sets the parameter before reading it, so one processor serves them all.
        EXPECT_FLOAT_EQ (plainAfterNormalised (prm, prm.getValueForText (row.text)), row.plain);
    }
}

// Every value a host can reach reads as a whole percentage or frequency with
// its unit, and the gain always shows one decimal; none shows a negative zero.
TEST (ParameterLayout, EveryReachableValueHasAWellFormedText)
{
    ImbraProcessor p;
    struct Row
    {
        const char* id;
        const char* pattern; // the whole text, as a regular expression
    };
    // The patterns also refuse leading zeros, and a frequency may not begin with 0 at all since
    // its range starts at 20.
    const std::vector<Row> rows {
        { "width", "^(0|[1-9][0-9]*) %$" },
        { "bassHz", "^[1-9][0-9]* Hz$" },
        { "output", "^-?(0|[1-9][0-9]*)\\.[0-9] dB$" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto& prm = param (p, row.id);
        const std::regex pattern (row.pattern);
        int bad = 0;
        // 4001 points are dense enough to miss no step. Even at the top, where the skewed ranges
        // climb fastest, one point adds about 0.0012 to width and 0.18 Hz to bassHz, against steps
        // of 0.01 and 1. The loop gives up after five bad texts to keep the output short.
        for (int i = 0; i <= 4000 && bad < 5; ++i)
        {
            const float v = (float) i / 4000.0f;
            const auto text = prm.getText (v, 100);
            // The output pattern accepts a minus sign before any number, so negative zero needs
            // its own check.
            if (! std::regex_match (text.toStdString(), pattern) || text == "-0.0 dB")
            {
                ADD_FAILURE() << "normalised " << v << " reads \"" << text << "\"";
                ++bad;
            }
        }
    }
}
