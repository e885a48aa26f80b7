/*
 * Runs the qz-host-check program as a child process and judges it by its exit code and printed
 * text alone. Both tests go through one helper, which captures the streams they ask for. The first
 * passes the two built bundles and counts matching lines in the report; the second passes bad
 * arguments and matches the error lines one by one. Arguments go in the order VST3, then LV2, and
 * the swapped case relies on that.
 */
#include <gtest/gtest.h>

#include "host/support/BuiltPlugins.h"

#include <vector>

namespace
{
struct Run
{
    // Stays -1 when the program cannot be started, so a failed launch matches none of the expected
    // codes 0, 1 and 2.
    int exitCode = -1;
    juce::String output;
};

// Runs qz-host-check with HOME isolated (no installed copy to shadow ours).
Run hostCheck (const juce::StringArray& args, int streams)
{
    qztest::isolatedHome();
    juce::StringArray command { QZ_HOST_CHECK };
    command.addArray (args);

    Run run;
    juce::ChildProcess process;
    if (! process.start (command, streams))
        return run;
    // Reading comes before waiting: it drains the pipe until the child closes it, so a long report
    // cannot fill the pipe and block the child.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}
} // namespace

// The main job on good bundles: both load, every part of the report is there.
TEST (HostCheck, ReportsWhatAHostSees)
{
    const auto run = hostCheck ({ qztest::builtVst3().getFullPathName(), qztest::builtLv2().getFullPathName() },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto lines = juce::StringArray::fromLines (run.output);
    // Counts lines that contain the text, not occurrences: a line holding it twice adds 1.
    const auto count = [&lines] (const juce::String& text) {
        int n = 0;
        for (const auto& line : lines)
            n += line.contains (text) ? 1 : 0;
        return n;
    };

    struct Row
    {
        const char* text;
        int times;
    };
    // A count of 2 means one line per plug-in, 1 a line for one format or the closing summary, and
    // 0 that the text must be absent.
    const std::vector<Row> rows {
        { "== VST3 ", 1 },
        { "== LV2 ", 1 },
        { "name:       QZ-Imbra", 2 },
        { "input:      \"Input\" Stereo", 2 },
        { "output:     \"Output\" Stereo", 2 },
        { "latency:    0 samples", 2 },
        { "Mono Bass Freq", 2 },
        { "Protezione", 2 },
        { "out ch 1:   peak", 2 },
        { "out ch 2:   peak", 2 },
        { "both plug-ins load and process", 1 },
        { "FAILED", 0 },
    };
    for (const auto& row : rows)
        EXPECT_EQ (count (row.text), row.times) << row.text << "\n"
                                                << run.output;

    // The VST3 shows our own value texts.
    EXPECT_EQ (count ("Width              100 %"), 1) << run.output;
    EXPECT_EQ (count ("Output             0.0 dB"), 1) << run.output;
}

// Failures exit non-zero with one line on stderr per failing plug-in.
TEST (HostCheck, FailuresAreOneClearLine)
{
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qz-none");
    const auto vst3 = qztest::builtVst3().getFullPathName();
    const auto lv2 = qztest::builtLv2().getFullPathName();

    struct Row
    {
        const char* name;
        juce::StringArray args;
        int exitCode;
        juce::StringArray errorParts; // one stderr line per entry, containing it
    };
    // Exit code 1 means a plug-in failed, 2 a wrong call. With the bundles swapped both fail, so
    // two lines are expected, VST3 first.
    const std::vector<Row> rows {
        { "missing VST3", { missing.withFileExtension (".vst3").getFullPathName(), lv2 }, 1, { "FAILED: VST3: no .vst3 bundle" } },
        { "missing LV2", { vst3, missing.withFileExtension (".lv2").getFullPathName() }, 1, { "FAILED: LV2: no LV2 bundle" } },
        { "bundles swapped", { lv2, vst3 }, 1, { "FAILED: VST3", "FAILED: LV2" } },
        { "URI not installed", { vst3, qztest::lv2Uri() }, 1, { "FAILED: LV2: no plug-in" } },
        { "one argument", { vst3 }, 2, { "usage:" } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Only stderr is captured, so report text on stdout cannot count as an error line.
        const auto run = hostCheck (row.args, juce::ChildProcess::wantStdErr);
        EXPECT_EQ (run.exitCode, row.exitCode) << run.output;

        juce::StringArray errors;
        for (const auto& line : juce::StringArray::fromLines (run.output))
            if (line.startsWith ("qz-host-check") || line.startsWith ("usage"))
                errors.add (line);
        // Stops here on a mismatch, since the loop below pairs line i with expected part i.
        ASSERT_EQ (errors.size(), row.errorParts.size()) << run.output;
        for (int i = 0; i < errors.size(); ++i)
            EXPECT_TRUE (errors[i].contains (row.errorParts[i])) << errors[i];
    }
}
