// What JUCE's LV2 host reads from the bundle's Turtle, which the build's
// post-processing (cmake/Lv2Class.cmake) edits: the on/off parameters keep
// the lv2:portProperty that lv2_validate objects to, because this host
// reads switches from it, and the window is resizable because the stray
// ui:noUserResize is gone from the UI's extension data.
#include <gtest/gtest.h>

#include "host/HostedPlugin.h"
#include "host/support/BuiltPlugins.h"

#include <vector>

using qztest::Format;

TEST (Lv2Metadata, JuceHostSeesSwitchesAsSwitches)
{
    auto loaded = qztest::loadBuilt (Format::lv2);
    ASSERT_TRUE (loaded) << loaded.error;
    auto& plugin = *loaded.plugin;

    struct Row
    {
        const char* name;
        bool isSwitch;
    };
    const std::vector<Row> rows {
        { "Mono Bass", true },
        { "Protezione", true },
        { "Bypass", true },
        { "Width", false },
        { "Mono Bass Freq", false },
        { "Output", false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto* param = qzhost::findParameter (plugin, row.name);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->isBoolean(), row.isSwitch);
        EXPECT_EQ (param->isDiscrete(), row.isSwitch);
    }
}

TEST (Lv2Metadata, JuceHostLetsTheWindowResize)
{
    auto loaded = qztest::loadBuilt (Format::lv2);
    ASSERT_TRUE (loaded) << loaded.error;
    auto& plugin = *loaded.plugin;
    ASSERT_TRUE (qzhost::prepareStereo (plugin, 48000.0, 512));

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isResizable());
    editor.reset();
    plugin.releaseResources();
}
