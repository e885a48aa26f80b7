#include <gtest/gtest.h>

#include "host/support/BuiltPlugins.h"

#include <vector>

namespace
{
struct Port
{
    int index = -1;
    juce::StringArray types;
    juce::String symbol, name;

    bool is (const char* type) const { return types.contains (juce::String ("http://lv2plug.in/ns/lv2core#") + type); }
};

struct Info
{
    int exitCode = -1;
    juce::String text;
    std::vector<Port> ports;

    juce::String field (const juce::String& key) const
    {
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.trim().startsWith (key + ":"))
                return line.fromFirstOccurrenceOf (":", false, false).trim();
        return {};
    }
};

// Runs Debian's lv2info on the built bundle only (LV2_PATH is its folder).
Info runLv2info()
{
    // lilv knows the plug-in classes from the system's LV2 core bundle: that
    // one alone beside ours.
    const auto& home = qztest::isolatedHome();
    const auto spec = home.getChildFile ("lv2-core");
    spec.createDirectory();
    for (const auto* dir : { "/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib/x86_64-linux-gnu/lv2", "/usr/lib/aarch64-linux-gnu/lv2" })
        if (const auto core = juce::File (dir).getChildFile ("core.lv2"); core.isDirectory() && ! spec.getChildFile ("core.lv2").exists())
            core.createSymbolicLink (spec.getChildFile ("core.lv2"), false);
    const auto path = qztest::builtLv2().getParentDirectory().getFullPathName() + ":" + spec.getFullPathName();
    setenv ("LV2_PATH", path.toRawUTF8(), 1);

    Info info;
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "lv2info", qztest::lv2Uri() },
                         juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return info;
    info.text = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    info.exitCode = (int) process.getExitCode();

    Port* current = nullptr;
    juce::String lastKey;
    for (const auto& raw : juce::StringArray::fromLines (info.text))
    {
        const auto line = raw.trim();
        if (line.startsWith ("Port ") && line.endsWithChar (':'))
        {
            info.ports.push_back ({});
            current = &info.ports.back();
            current->index = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
            lastKey = {};
            continue;
        }
        if (current == nullptr || line.isEmpty())
            continue;

        const bool continuation = raw.startsWith ("\t\t\t") || ! line.containsChar (':') || line.startsWith ("http");
        const auto key = continuation ? lastKey : line.upToFirstOccurrenceOf (":", false, false).trim();
        const auto value = continuation ? line : line.fromFirstOccurrenceOf (":", false, false).trim();
        lastKey = key;
        if (key == "Type") current->types.add (value);
        else if (key == "Symbol") current->symbol = value;
        else if (key == "Name") current->name = value;
    }
    return info;
}
} // namespace

// What any LV2 host reads from the bundle's own description.
TEST (Lv2Info, BundleDescribesAStereoEffect)
{
    const auto info = runLv2info();
    ASSERT_EQ (info.exitCode, 0) << "lv2info failed or is missing (lilv-utils):\n"
                                 << info.text;
    // lilv reports problems in the bundle's Turtle as "...(): error: ..." lines.
    EXPECT_FALSE (info.text.contains ("error:")) << info.text;
    EXPECT_FALSE (info.text.contains ("warning:")) << info.text;

    EXPECT_EQ (info.field ("Name"), "QZ-Imbra");
    // Hosts group plug-ins by class; JUCE alone writes none but lv2:Plugin.
    EXPECT_EQ (info.field ("Class"), "Spatial Plugin");
    EXPECT_EQ (juce::URL (info.field ("Bundle")).getLocalFile(), qztest::builtLv2());
    // A maintainer address, not a path resolved against the bundle.
    EXPECT_FALSE (info.field ("Author Email").startsWith ("file:")) << info.field ("Author Email");

    struct Row
    {
        bool input;
        std::vector<std::pair<juce::String, juce::String>> symbolsAndNames;
    };
    const std::vector<Row> rows {
        { true, { { "audio_in_1", "Audio In 1" }, { "audio_in_2", "Audio In 2" } } },
        { false, { { "audio_out_1", "Audio Out 1" }, { "audio_out_2", "Audio Out 2" } } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.input ? "inputs" : "outputs");
        std::vector<std::pair<juce::String, juce::String>> found;
        for (const auto& port : info.ports)
            if (port.is ("AudioPort") && port.is (row.input ? "InputPort" : "OutputPort"))
                found.emplace_back (port.symbol, port.name);
        EXPECT_EQ (found, row.symbolsAndNames);
    }

    // No MIDI: no event or atom port speaks MIDI, and no control port for the
    // parameters (they travel as LV2 parameters through the atom port).
    EXPECT_FALSE (info.text.contains ("midi#MidiEvent"));
    int audio = 0;
    for (const auto& port : info.ports)
        audio += port.is ("AudioPort") ? 1 : 0;
    EXPECT_EQ (audio, 4);
}
