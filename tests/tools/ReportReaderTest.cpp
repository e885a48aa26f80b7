// The report format read back, as merge reads its shards: what the writer
// wrote must come back to the same bytes, table and CSVs, or a merged
// catalogue would differ from one run over it.
#include "support/CatalogueRuns.h"

using namespace clitest;
using namespace qzcli;

namespace
{
// A report's document made into a run with its files, as merge does.
RunReport readBack (const juce::var& document)
{
    RunReport run;
    juce::String error;
    EXPECT_TRUE (RunReport::fromJson (document, run, error)) << error;
    if (const auto* files = document["files"].getArray())
        for (const auto& entry : *files)
        {
            FileReport f;
            EXPECT_TRUE (FileReport::fromJson (entry, f, error)) << error;
            run.files.push_back (f);
        }
    return run;
}

juce::String bytesOf (const juce::File& f)
{
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    return juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize());
}
} // namespace

// Reports of the runs that write the most kinds of fields: analyse with both
// gates over good, inverted, mono and unreadable files; render into float
// files (output levels, alarm, over full scale) and into 16 bits.
TEST (ReportReader, WhatRunsWriteReadsBackToTheSameBytes)
{
    ScratchDir dir;
    const ShardCorpus corpus (dir.folder(), true);
    const auto folder = str (corpus.folder);
    struct Row
    {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Row> rows {
        { "analyse", { "analyse", folder, "-r", "--fail-below", "low:-0.4:0.2", "--fail-mono-loss", "-1", "--below", "-0.1" } },
        { "render float", { "render", folder, "-r", "--out-dir", dir.path ("float"), "--bits", "32", "--width", "250%", "--output", "6" } },
        { "render 16 bits", { "render", folder, "-r", "--out-dir", dir.path ("16"), "--bits", "16", "--output", "12", "--protect", "on" } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto args = row.args;
        args.insert (args.end(), { "--report", dir.path ("r.json"), "--csv", dir.path ("r.csv"), "--episodes-csv", dir.path ("e.csv") });
        const auto run = runCli (args);
        ASSERT_TRUE (dir.file ("r.json").existsAsFile()) << run.err;

        const auto text = bytesOf (dir.file ("r.json"));
        juce::var document;
        juce::String error;
        ASSERT_TRUE (parseJson (text.toStdString(), document, error)) << error;
        EXPECT_EQ (jsonText (document) + "\n", text);

        // A file's place in the catalogue is the run's, not the file's.
        const auto again = readBack (document);
        for (auto& entry : *document["files"].getArray())
            for (const char* field : { "index", "key" })
                entry.getDynamicObject()->removeProperty (field);
        EXPECT_EQ (again.toJson(), jsonText (document) + "\n");
        EXPECT_EQ (again.toCsv(), bytesOf (dir.file ("r.csv")));
        EXPECT_EQ (again.toEpisodesCsv(), bytesOf (dir.file ("e.csv")));
        // The table names files by their paths, as a folder given by its
        // full path shows them. A run prints each row as its file ends.
        EXPECT_EQ (sortedLines (again.toTable().toStdString()), sortedLines (run.out));
    }
}

// A file of every odd value by hand: numbers at the edges of a double, a
// band without signal, one that cancels, a count past 32 bits, a mono-loss
// gate and names that need escaping.
TEST (ReportReader, EdgeValuesAndNamesComeBackExactly)
{
    FileReport f;
    f.inputPath = juce::String::fromUTF8 ("/music/\"quoted\"\\ caff\xc3\xa8 \xf0\x9f\x8e\xb5\n\ttab\x01.wav");
    f.inputFormat = "WAV file, 24-bit, stereo, 48000 Hz";
    f.sampleRate = 48000.0;
    f.samples = 5'000'000'000LL;
    f.durationSeconds = 1.0 / 3.0;
    f.input = { { 5e-324, 1e300 }, { 0.1, 0.0 } };
    f.crossoverHz = 120.0;
    auto& w = f.band (Band::whole);
    w.hasSignal = true;
    w.mean = -0.0;
    w.min = -1.0;
    w.hasHeldMin = true;
    w.heldMin = 0.30000000000000004;
    w.signalSeconds = 123456.789;
    w.fold = { 1.0, 1.0, -0.999999999 }; // cancels
    w.episodes = { { 0.1, 0.2, -0.75f, Band::whole } };
    auto& lo = f.band (Band::low);
    lo.hasSignal = true;
    lo.mean = lo.min = 0.5;
    lo.fold = { 2.0, 1.0, 0.3 };
    lo.episodes = { { 1.5, 2.25, -0.125f, Band::low }, { 3.0, 4.0, -0.5f, Band::low } };
    // The high band has no signal: nulls.
    GateRule loss;
    loss.monoLoss = true;
    loss.threshold = -6.0;
    loss.band = Band::low;
    GateRule held;
    held.band = Band::low;
    held.threshold = -0.1;
    held.minDuration = 0.5;
    f.gates = { { loss, {}, false, -1.0 }, { held, lo.episodes, true, 1.5 } };

    FileReport failed;
    failed.inputPath = "/music/broken.wav";
    failed.error = "/music/broken.wav: not an audio file";

    for (const auto* file : { &f, &failed })
    {
        const auto text = jsonText (file->toJson());
        juce::var parsed;
        juce::String error;
        ASSERT_TRUE (parseJson (text.toStdString(), parsed, error)) << error;
        FileReport back;
        ASSERT_TRUE (FileReport::fromJson (parsed, back, error)) << error;
        EXPECT_EQ (jsonText (back.toJson()), text);
        EXPECT_EQ (back.findings(), file->findings());
        EXPECT_EQ (back.verdictKind(), file->verdictKind());
    }
    // The escapes another writer may use read as the characters they stand for.
    juce::var v;
    juce::String error;
    ASSERT_TRUE (parseJson ("[\"caff\\u00e8 \\ud83c\\udfb5 \\/\", 12345678901, -2, 1E2]", v, error)) << error;
    EXPECT_EQ (v[0].toString(), juce::String::fromUTF8 ("caff\xc3\xa8 \xf0\x9f\x8e\xb5 /"));
    EXPECT_TRUE (v[1].isInt64());
    EXPECT_TRUE (v[2].isInt());
    EXPECT_TRUE (v[3].isDouble());
}

TEST (ReportReader, RefusesWhatIsNotAReport)
{
    const char* documents[] = { "", "{", "[1,]", "{\"a\": 1} {}", "\"\\x\"", "{\"\": 1}", "[1.2.3]", "[nul]", "[\"a\nb\"]", "[-]" };
    for (const auto* text : documents)
    {
        SCOPED_TRACE (text);
        juce::var v;
        juce::String error;
        EXPECT_FALSE (parseJson (text, v, error));
        EXPECT_TRUE (error.isNotEmpty());
    }

    // A file entry without its verdicts, or with a text for a number.
    struct Row
    {
        const char* entry;
        const char* says;
    };
    const Row rows[] = {
        { R"({"input": "/a.wav", "output": null, "error": null})", "\"verdicts\" is not a list" },
        { R"({"input": "/a.wav", "output": null, "error": null, "verdicts": ["ok"], "inputFormat": "WAV", "outputFormat": null, "sampleRate": "fast"})",
          "/a.wav: \"sampleRate\" is not a number" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.entry);
        juce::var v;
        juce::String error;
        ASSERT_TRUE (parseJson (row.entry, v, error)) << error;
        FileReport f;
        EXPECT_FALSE (FileReport::fromJson (v, f, error));
        EXPECT_TRUE (error.contains (row.says)) << error;
    }
}
