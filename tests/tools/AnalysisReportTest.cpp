#include <gtest/gtest.h>

#include "AnalysisReport.h"
#include "tools/CliTestSupport.h"

using namespace qzcli;

TEST (AnalysisReport, BlocksWeighByTheirLength)
{
    MeasurementLog log;
    const double rate = 1000.0;
    // 300 samples at +1, then 100 at -0.5 (latching), then 600 at 0.25 while limiting.
    log.add ({ 1.0f, 1.0f, false, false, true }, 300, rate);
    log.add ({ -0.5f, 0.6f, false, true, true }, 100, rate);
    log.add ({ 0.25f, 0.2f, true, true, false }, 600, rate);
    log.add ({ 0.0f, 0.0f, true, true, true }, 0, rate); // empty blocks count for nothing

    FileReport r;
    log.fill (r);
    EXPECT_NEAR (r.correlation.mean, (300.0 - 50.0 + 150.0) / 1000.0, 1e-12);
    EXPECT_FLOAT_EQ ((float) r.correlation.min, -0.5f);
    EXPECT_NEAR (r.correlation.shareBelowZero, 0.1, 1e-12);
    EXPECT_NEAR (r.limitingShare, 0.6, 1e-12);
    EXPECT_NEAR (r.signalShare, 0.4, 1e-12);
    EXPECT_NEAR (r.widthMean, (300.0 + 60.0 + 120.0) / 1000.0, 1e-6);
    EXPECT_FLOAT_EQ ((float) r.widthMin, 0.2f);
    EXPECT_TRUE (r.alarmLatched);
    // Published at the end of the block that latched first.
    EXPECT_DOUBLE_EQ (r.alarmFirstSeconds, 0.4);
}

// The guard holds the width down while it is at work and the applied width
// is below 90 % of the set one; a lag without protection, bypass, a width on
// its way down and a set width of 0 are not the guard.
TEST (AnalysisReport, GuardHeldShareCountsOnlyTheGuardBelowNinetyPercent)
{
    struct Row
    {
        const char* name;
        float applied, set;
        bool guarding;
        bool held;
    };
    const Row rows[] = {
        { "held to mono", 0.0f, 2.0f, true, true },
        { "just below 90 %", 1.79f, 2.0f, true, true },
        { "at 90 %", 1.8f, 2.0f, true, false },
        { "applied above set, on its way down", 1.5f, 1.0f, true, false },
        { "set to 0", 0.0f, 0.0f, true, false },
        { "lagging without the guard", 1.0f, 3.0f, false, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        MeasurementLog log;
        BlockMeasurement held { 1.0f, row.applied, false, false, true, row.set, row.guarding };
        BlockMeasurement free { 1.0f, 1.0f, false, false, true, 1.0f, true };
        log.add (held, 300, 1000.0);
        log.add (free, 700, 1000.0);
        FileReport r;
        log.fill (r);
        EXPECT_NEAR (r.guardHeldShare, row.held ? 0.3 : 0.0, 1e-12);
    }
}

TEST (AnalysisReport, NothingMeasuredReadsNeutral)
{
    FileReport r;
    MeasurementLog().fill (r);
    EXPECT_EQ (r.correlation.mean, 1.0);
    EXPECT_EQ (r.correlation.min, 1.0);
    EXPECT_EQ (r.widthMean, 1.0);
    EXPECT_FALSE (r.alarmLatched);
    EXPECT_EQ (r.alarmFirstSeconds, -1.0);
}

TEST (AnalysisReport, LevelsPerChannel)
{
    LevelMeter meter (2);
    juce::AudioBuffer<float> b (2, 4);
    const float left[] = { 0.5f, -0.5f, 0.5f, -0.5f };
    const float right[] = { 0.0f, 0.0f, -1.0f, 0.0f };
    b.copyFrom (0, 0, left, 4);
    b.copyFrom (1, 0, right, 4);
    meter.add (b, 2, 4);
    meter.add (b, 2, 2); // the first two again
    const auto levels = meter.result();
    ASSERT_EQ (levels.size(), 2u);
    EXPECT_DOUBLE_EQ (levels[0].peak, 0.5);
    EXPECT_DOUBLE_EQ (levels[0].rms, 0.5);
    EXPECT_DOUBLE_EQ (levels[1].peak, 1.0);
    EXPECT_DOUBLE_EQ (levels[1].rms, std::sqrt (1.0 / 6.0));

    const std::pair<double, const char*> texts[] = { { 1.0, "0.0 dBFS" }, { 0.5, "-6.0 dBFS" }, { 0.0, "-inf dBFS" }, { 0.001, "-60.0 dBFS" } };
    for (const auto& [linear, text] : texts)
        EXPECT_EQ (dbfsText (linear), text);
}

namespace
{
FileReport sampleFile()
{
    FileReport r;
    r.inputPath = "/music/a, \"live\".wav"; // a name that needs CSV quoting
    r.shownName = "music/a.wav";
    r.outputPath = "/b.wav";
    r.inputFormat = "WAV file, 24-bit, mono, 44100 Hz";
    r.sampleRate = 44100.0;
    r.samples = 44100;
    r.durationSeconds = 1.0;
    r.input = { { 0.5, 0.25 } };
    r.output = { { 0.5, 0.25 }, { 0.0, 0.0 } };
    r.correlation = { 0.5, -0.25, 0.125 };
    r.low = { 0.75, 0.5, 0.0 };
    r.high = { 0.25, -0.5, 0.375 };
    r.crossoverHz = 120.0;
    r.limitingShare = 0.75;
    r.guardHeldShare = 0.625;
    r.widthMean = 1.5;
    r.widthMin = 0.5;
    r.alarmLatched = true;
    r.alarmFirstSeconds = 0.625;
    r.episodes = { { 0.25, 0.5, -0.25f }, { 0.75, 1.0, -0.125f } };
    return r;
}
} // namespace

TEST (AnalysisReport, JsonCarriesEveryFigure)
{
    RunReport run;
    run.command = "render";
    run.version = "9.8.7";
    run.blockSize = 256;
    run.gate = true;
    run.failBelow = -0.2;
    run.files.push_back (sampleFile());
    run.files.back().gateChecked = true;
    run.files.back().gateEpisodes = { { 0.25, 0.5, -0.25f } };
    FileReport broken;
    broken.inputPath = "/music/b.wav";
    broken.error = "/music/b.wav: is empty";
    run.files.push_back (broken);

    const auto doc = juce::JSON::parse (run.toJson());
    ASSERT_TRUE (doc.isObject());
    EXPECT_EQ ((int) doc["reportVersion"], reportVersion);
    EXPECT_EQ (doc["version"].toString(), "9.8.7");
    EXPECT_EQ ((int) doc["blockSize"], 256);
    EXPECT_EQ ((double) doc["gate"]["failBelow"], -0.2);
    ASSERT_EQ (doc["files"].size(), 2);

    const auto j = doc["files"][0];
    EXPECT_EQ (j["verdict"].toString(), "fail");
    EXPECT_EQ ((double) j["sampleRate"], 44100.0);
    EXPECT_EQ ((int) j["samples"], 44100);
    EXPECT_EQ (j["levels"]["input"].size(), 1);
    EXPECT_EQ (j["levels"]["input"][0]["channel"].toString(), "M");
    EXPECT_NEAR ((double) j["levels"]["input"][0]["rmsDbfs"], -12.041, 0.001);
    EXPECT_EQ (j["levels"]["output"][1]["channel"].toString(), "R");
    EXPECT_TRUE (j["levels"]["output"][1]["peakDbfs"].isVoid()); // silent: no finite dB figure
    EXPECT_EQ ((double) j["correlation"]["min"], -0.25);
    EXPECT_EQ ((double) j["correlation"]["shareBelowZero"], 0.125);
    EXPECT_EQ ((double) j["bands"]["high"]["min"], -0.5);
    EXPECT_EQ ((double) j["bands"]["crossoverHz"], 120.0);
    EXPECT_EQ (j["episodes"].size(), 2);
    EXPECT_EQ ((double) j["episodes"][1]["duration"], 0.25);
    EXPECT_EQ ((int) j["gate"]["episodes"], 1);
    EXPECT_EQ ((double) j["limitingShare"], 0.75);
    EXPECT_EQ ((double) j["guardHeldShare"], 0.625);
    EXPECT_EQ ((double) j["width"]["mean"], 1.5);
    EXPECT_TRUE ((bool) j["alarm"]["latched"]);
    EXPECT_EQ ((double) j["alarm"]["firstSeconds"], 0.625);
    EXPECT_TRUE (j["outputFormat"].isVoid());

    // A file that failed carries its reason and no figures.
    const auto b = doc["files"][1];
    EXPECT_EQ (b["status"].toString(), "error");
    EXPECT_EQ (b["error"].toString(), "/music/b.wav: is empty");
    EXPECT_TRUE (b["correlation"].isVoid());
    EXPECT_EQ ((int) doc["totals"]["failed"], 1);
    EXPECT_EQ ((int) doc["totals"]["episodes"], 2);
    EXPECT_EQ ((int) doc["totals"]["failedGate"], 1);

    const auto text = run.toText (run.files[0]);
    EXPECT_TRUE (text.contains ("input M")) << text;
    EXPECT_TRUE (text.contains ("output R      peak -inf dBFS")) << text;
    EXPECT_TRUE (text.contains ("below 0 for 12.5 % of the time")) << text;
    EXPECT_TRUE (text.contains ("above 120 Hz  mean 0.25, min -0.50, below 0 for 37.5 %")) << text;
    EXPECT_TRUE (text.contains ("latched, first at 0.625 s")) << text;
    EXPECT_TRUE (text.contains ("guard         held the width below 90 % of the set value 62.5 % of the time")) << text;
    EXPECT_TRUE (text.contains ("2 below 0.00 for 0.100 s or more: 0.250 to 0.500 s (min -0.25)")) << text;
    EXPECT_TRUE (text.contains ("FAILED: 1 below -0.20, first at 0.250 s")) << text;
}

TEST (AnalysisReport, CsvColumnsAreTheJsonFiguresDigitForDigit)
{
    RunReport run;
    run.command = "analyse";
    run.files = { sampleFile(), sampleFile() };
    run.files[1].inputPath = "/music/c.wav";
    run.files[1].input = { { 0.1, 0.05 }, { 0.2, 0.1 } };

    const auto doc = juce::JSON::parse (run.toJson());
    const auto rows = clitest::parseCsv (run.toCsv());
    ASSERT_EQ (rows.size(), 3u);
    ASSERT_EQ ((int) rows[0].size(), csvColumns().size());
    for (size_t r = 1; r < rows.size(); ++r)
    {
        ASSERT_EQ (rows[r].size(), rows[0].size());
        const auto entry = doc["files"][(int) r - 1];
        for (size_t col = 0; col < rows[0].size(); ++col)
        {
            SCOPED_TRACE (rows[0][col]);
            const auto value = valueAtPath (entry, rows[0][col]);
            if (value.isVoid())
                EXPECT_TRUE (rows[r][col].isEmpty()) << rows[r][col];
            else if (value.isString())
                EXPECT_EQ (rows[r][col], value.toString());
            else
                EXPECT_EQ (juce::JSON::fromString (rows[r][col]), value) << rows[r][col];
        }
    }
    EXPECT_EQ (rows[1][0], "/music/a, \"live\".wav");
    // A mono input has no second input channel; a stereo one has.
    const int second = csvColumns().indexOf ("levels.input.1.peakDbfs");
    EXPECT_TRUE (rows[1][(size_t) second].isEmpty());
    EXPECT_FALSE (rows[2][(size_t) second].isEmpty());
    EXPECT_EQ (rows[1][(size_t) csvColumns().indexOf ("episodes")], "2");

    const auto episodes = clitest::parseCsv (run.toEpisodesCsv());
    ASSERT_EQ (episodes.size(), 5u);
    EXPECT_EQ (episodes[0], (std::vector<juce::String> { "input", "episode", "start", "end", "duration", "min" }));
    EXPECT_EQ (episodes[2], (std::vector<juce::String> { "/music/a, \"live\".wav", "2", "0.75", "1.0", "0.25", "-0.125" }));
}

TEST (AnalysisReport, TableHasARowPerFileAndATotal)
{
    RunReport run;
    run.command = "analyse";
    run.gate = true;
    run.failBelow = 0.0;
    run.files = { sampleFile() };
    run.files[0].gateChecked = true;
    run.files[0].gateEpisodes = run.files[0].episodes;
    FileReport broken;
    broken.shownName = "music/b.wav";
    broken.inputPath = "/music/b.wav";
    broken.error = "/music/b.wav: is empty";
    run.files.push_back (broken);
    run.files.push_back (sampleFile());
    run.files[2].shownName = "c.wav";
    run.files[2].durationSeconds = 3725.0;
    run.files[2].episodes.clear();

    const auto lines = juce::StringArray::fromLines (run.toTable().trimEnd());
    ASSERT_EQ (lines.size(), 5);
    EXPECT_TRUE (lines[0].startsWith ("file ")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("music/a.wav")) << lines[1];
    EXPECT_TRUE (lines[1].contains ("0:01.0")) << lines[1];
    EXPECT_TRUE (lines[1].endsWith ("0.625 s  fail")) << lines[1];
    // The row names the file; its reason does not again.
    EXPECT_TRUE (lines[2].endsWith ("  error: is empty")) << lines[2];
    EXPECT_TRUE (lines[3].contains ("1:02:05.0")) << lines[3];
    EXPECT_TRUE (lines[3].endsWith ("ok")) << lines[3];
    EXPECT_EQ (lines[4], "total: 3 files, 1:02:06.0 of audio, 1 with episodes, 1 failed the gate (below 0.00), 1 could not be processed");
    // The columns line up: every row's duration ends where the title does.
    const int end = lines[0].indexOf ("duration") + 8;
    EXPECT_EQ (lines[1].substring (end - 6, end), "0:01.0");
    EXPECT_EQ (lines[3].substring (end - 9, end), "1:02:05.0");
}
