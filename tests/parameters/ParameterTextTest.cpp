#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "parameters/ParameterText.h"

#include <cmath>

// Typed text reaches the parameters from the host and from the window. JUCE's
// number reader accepts "nan" and "inf"; NaN slips through the parameter's
// clamping, so it must be stopped at the text.
TEST (ParameterText, NonNumbersAndInfinitiesGiveFiniteClampedValues)
{
    ImbraProcessor p;

    struct Row
    {
        const char* id;
        const char* text;
        float plain; // expected plain value after clamping
    };
    const Row rows[] = {
        { ib::ids::width, "nan", 0.0f },
        { ib::ids::width, "-NaN %", 0.0f },
        { ib::ids::width, "inf", 3.0f },
        { ib::ids::width, "-inf %", 0.0f },
        { ib::ids::width, "1e39", 3.0f },
        { ib::ids::bassHz, "nan", 20.0f },
        { ib::ids::bassHz, "NAN Hz", 20.0f },
        { ib::ids::bassHz, "inf", 400.0f },
        { ib::ids::bassHz, "-inf", 20.0f },
        { ib::ids::output, "nan dB", 0.0f },
        { ib::ids::output, "inf", 12.0f },
        { ib::ids::output, "-inf dB", -12.0f },
        // JUCE's reader overflows an int on a long exponent.
        { ib::ids::bassHz, "1e99999999999", 400.0f },
        { ib::ids::output, "-5e-99999999999 dB", 0.0f },
        { ib::ids::width, "2e0000000000000000000002 %", 2.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string (row.id) + " <- \"" + row.text + "\"");
        auto* param = p.apvts.getParameter (row.id);
        ASSERT_NE (param, nullptr);

        const float v = param->getValueForText (row.text);
        ASSERT_TRUE (std::isfinite (v));
        EXPECT_GE (v, 0.0f);
        EXPECT_LE (v, 1.0f);
        EXPECT_NEAR (param->convertFrom0to1 (v), row.plain, 1.0e-4f);

        // Set the way a host does after parsing: the audio thread's value stays finite.
        param->setValueNotifyingHost (v);
        EXPECT_TRUE (std::isfinite (p.apvts.getRawParameterValue (row.id)->load()));
    }
}

TEST (ParameterText, NumberReaderKeepsOrdinaryTexts)
{
    const std::pair<const char*, float> rows[] = {
        { "150 %", 150.0f },
        { "  -3.5 dB", -3.5f },
        { "2e2", 200.0f },
        { "abc", 0.0f },
        { "", 0.0f },
    };
    for (const auto& [text, value] : rows)
    {
        SCOPED_TRACE (text);
        EXPECT_FLOAT_EQ (ib::text::numberFromText (text), value);
    }
}
