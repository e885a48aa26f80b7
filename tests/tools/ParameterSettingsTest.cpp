/*
 * Checks how typed option texts, factory presets and saved user presets become plugin parameter
 * values. Each test fills an Options, passes it to applySettings with a fresh ImbraProcessor, then
 * reads the parameters back or compares the error text. Presets are applied before single options,
 * so a typed value wins over the preset's. The neutral settings are checked through the one-line
 * description of all the parameters.
 */
#include <gtest/gtest.h>

#include "ParameterSettings.h"
#include "PluginProcessor.h"
#include "presets/PresetFiles.h"
#include "presets/PresetTestEnv.h"

using namespace qzcli;

namespace
{
// Gives the value in the parameter's own units, not the host's 0 to 1: a width of 150 % reads 1.5.
// The id must exist, as the pointer is dereferenced unchecked.
float plain (ImbraProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

Options withParameters (std::vector<ParameterOption> params)
{
    Options o;
    o.command = Command::render;
    o.parameters = std::move (params);
    return o;
}
} // namespace

// A unit is optional, may follow a space and ignores case, and switches take words or 0.
// Percentages are stored as ratios, so "150" and "150%" both give 1.5.
TEST (ParameterSettings, TextsReachTheParametersInTheirOwnUnits)
{
    struct Row
    {
        ParameterOption option;
        const char* id;
        float value;
    };
    const Row rows[] = {
        { { "--width", "width", "150%" }, "width", 1.5f },
        { { "--width", "width", "150 %" }, "width", 1.5f },
        { { "--width", "width", "150" }, "width", 1.5f },
        { { "--width", "width", "0" }, "width", 0.0f },
        { { "--width", "width", "300%" }, "width", 3.0f },
        { { "--width", "width", "33.333" }, "width", 0.33f }, // snapped to the 1 % step
        { { "--bass-hz", "bassHz", "150" }, "bassHz", 150.0f },
        { { "--bass-hz", "bassHz", "20 Hz" }, "bassHz", 20.0f },
        { { "--bass-hz", "bassHz", "400hz" }, "bassHz", 400.0f },
        { { "--output", "output", "-3.0" }, "output", -3.0f },
        { { "--output", "output", "12 dB" }, "output", 12.0f },
        { { "--output", "output", "-12" }, "output", -12.0f },
        { { "--bass-mono", "bassMono", "off" }, "bassMono", 0.0f },
        { { "--bass-mono", "bassMono", "ON" }, "bassMono", 1.0f },
        { { "--protect", "protect", "on" }, "protect", 1.0f },
        { { "--protect", "protect", "yes" }, "protect", 1.0f },
        { { "--bypass", "bypass", "on" }, "bypass", 1.0f },
        { { "--bypass", "bypass", "0" }, "bypass", 0.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.option.option + " " + row.option.text);
        // A new processor for each row, so no value carries over from the row before.
        ImbraProcessor p;
        juce::String error;
        // A refusal ends the whole test here, since the value read next would only be the default.
        ASSERT_TRUE (applySettings (p, withParameters ({ row.option }), error)) << error;
        EXPECT_FLOAT_EQ (plain (p, row.id), row.value);
    }
}

// Values past the limits are refused, not clamped. The message quotes the text as typed and gives
// the range in the parameter's units; 300 % passes in the test above, 301 % fails here.
TEST (ParameterSettings, OutOfRangeIsRefusedWithTheRange)
{
    struct Row
    {
        ParameterOption option;
        const char* error;
    };
    // Trailing text that is not the parameter's own unit makes the whole text "not a number", so
    // "3 %" fails for a level in dB although 3 is within its range.
    const Row rows[] = {
        { { "--width", "width", "301%" }, "--width: '301%' is out of range (0 % to 300 %)" },
        { { "--width", "width", "-1" }, "--width: '-1' is out of range (0 % to 300 %)" },
        { { "--width", "width", "1.5x" }, "--width: '1.5x' is not a number (0 % to 300 %)" },
        { { "--bass-hz", "bassHz", "19.4" }, "--bass-hz: '19.4' is out of range (20 Hz to 400 Hz)" },
        { { "--bass-hz", "bassHz", "401" }, "--bass-hz: '401' is out of range (20 Hz to 400 Hz)" },
        { { "--output", "output", "-12.5" }, "--output: '-12.5' is out of range (-12.0 dB to 12.0 dB)" },
        { { "--output", "output", "3 %" }, "--output: '3 %' is not a number (-12.0 dB to 12.0 dB)" },
        { { "--bypass", "bypass", "2" }, "--bypass: '2' is out of range (on or off)" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.option.text);
        ImbraProcessor p;
        juce::String error;
        EXPECT_FALSE (applySettings (p, withParameters ({ row.option }), error));
        EXPECT_EQ (error, row.error);
    }
}

TEST (ParameterSettings, FactoryPresetsByNumberOrNameThenOptions)
{
    struct Row
    {
        const char* preset;
        int index; // -1: unknown
    };
    // Names match whole, ignoring case and outer spaces: "Master" alone finds nothing. Numbers
    // count from 0 and may have leading zeros.
    const Row rows[] = {
        { "0", 0 },
        { "6", 6 },
        { "Master sicuro", 4 },
        { "master sicuro", 4 },
        { " Stringi (70%) ", 6 },
        { "7", -1 },
        { "-1", -1 },
        { "Master", -1 },
        { "", -1 },
        { "04", 4 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.preset);
        // A value no row expects, so a lookup that returns true without setting the index is
        // caught.
        int index = -99;
        EXPECT_EQ (findFactoryPreset (row.preset, index), row.index >= 0);
        if (row.index >= 0)
        {
            EXPECT_EQ (index, row.index);
        }
    }

    // The preset's four values, then the typed option over it; output untouched by the preset.
    ImbraProcessor p;
    auto o = withParameters ({ { "--bass-hz", "bassHz", "180" }, { "--output", "output", "-2" } });
    o.preset = "Pad e archi larghissimi";
    o.hasPreset = true;
    juce::String error;
    ASSERT_TRUE (applySettings (p, o, error)) << error;
    // The program number stays 3 even though a typed option has since changed one of its values.
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (plain (p, "width"), 2.4f);
    EXPECT_FLOAT_EQ (plain (p, "protect"), 1.0f);
    EXPECT_FLOAT_EQ (plain (p, "bassHz"), 180.0f);
    EXPECT_FLOAT_EQ (plain (p, "output"), -2.0f);
    EXPECT_EQ (describeSettings (p),
               "Width 240 %, Mono Bass On, Mono Bass Freq 180 Hz, Protezione On, Output -2.0 dB, Bypass Off");
}

TEST (ParameterSettings, UserPresetsComeFromThePluginsFolder)
{
    ScopedUserFolders folders;

    {
        // This processor is gone before the next one is made, so the values can reach it only
        // through the saved preset.
        ImbraProcessor source;
        source.setCurrentProgram (2);
        // The host call takes 0 to 1, so 4.5 dB is converted through the parameter's own range
        // first.
        source.apvts.getParameter ("output")->setValueNotifyingHost (source.apvts.getParameter ("output")->convertTo0to1 (4.5f));
        ASSERT_TRUE (qzpresets::save (source, userPresetPlugin, juce::String::fromUTF8 ("Voce è larga")));
    }

    ImbraProcessor p;
    Options o = withParameters ({ { "--width", "width", "90%" } });
    o.suono = juce::String::fromUTF8 ("Voce è larga");
    o.hasSuono = true;
    juce::String error;
    EXPECT_TRUE (applySettings (p, o, error)) << error;
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_FLOAT_EQ (plain (p, "output"), 4.5f);
    // Never set by hand: it comes from program 2, which was current when the preset was saved.
    EXPECT_FLOAT_EQ (plain (p, "bassHz"), 150.0f);
    EXPECT_FLOAT_EQ (plain (p, "width"), 0.9f); // typed after the preset

    ImbraProcessor q;
    o.suono = juce::String::fromUTF8 ("voce è larga"); // names are exact, as the window lists them
    EXPECT_FALSE (applySettings (q, o, error));
    EXPECT_TRUE (error.startsWith ("--suono: unknown user preset")) << error;
    // The refusal lists the presets that can be chosen, and below, the folder searched.
    EXPECT_TRUE (error.contains (juce::String::fromUTF8 ("(choose Voce è larga)"))) << error;
    EXPECT_TRUE (error.contains (qzpresets::folderFor (userPresetPlugin).getFullPathName())) << error;
}

TEST (ParameterSettings, NeutralSettingsLeaveTheSoundAsItComes)
{
    ImbraProcessor p;
    // Starts from width 240 % and protection on, with bypass added next, so the neutral settings
    // have something to undo.
    p.setCurrentProgram (3);
    p.apvts.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    applyNeutralSettings (p);
    EXPECT_EQ (describeSettings (p),
               "Width 100 %, Mono Bass Off, Mono Bass Freq 200 Hz, Protezione Off, Output 0.0 dB, Bypass Off");
}
