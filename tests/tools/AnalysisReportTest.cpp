/*
 * Checks how measured blocks and levels become report figures, and how those figures are written
 * as JSON, text, CSV and a table. The first tests feed blocks of known length to a MeasurementLog,
 * or samples to a LevelMeter, and compare the results with sums done by hand. The later ones
 * measure nothing: sampleFile builds a finished FileReport, which they alter and pass through
 * RunReport's writers. Changing a value in sampleFile therefore moves expectations in several
 * tests at once. The CSV test takes the parsed JSON as its reference, so the two outputs cannot
 * drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include "AnalysisReport.h"
#include "tools/CliTestSupport.h"

using namespace qzcli;

// A block counts by its number of samples, not as one reading. The correlation figures cover the
// 400 samples with signal, the limiting share and the width figures all 1000.
TEST (AnalysisReport, BlocksWeighByTheirLength)
{
    MeasurementLog log;
    const double rate = 1000.0;
    // 300 samples at +1, then 100 at -0.5 (latching), then 600 at 0.25
    // while limiting, without signal.
    log.add ({ 1.0f, 1.0f, false, false, true }, 300, rate);
    // The one block with signal below zero: 100 samples at 1000 Hz are the 0.1 s expected below,
    // and its -0.5 is the expected minimum. It ends at sample 400, hence the alarm time of 0.4 s.
    log.add ({ -0.5f, 0.6f, false, true, true }, 100, rate);
    // Without signal, its -0.75 must stay out of the correlation's mean, minimum and time below
    // zero. Its width and its limiting still count: 600 of 1000 samples give the limiting share of
    // 0.6.
    log.add ({ -0.75f, 0.2f, true, true, false }, 600, rate);
    // Its width of 0 would replace 0.2 as the minimum if the block were not skipped.
    log.add ({ 0.0f, 0.0f, true, true, true }, 0, rate); // empty blocks count for nothing

    FileReport r;
    log.fill (r);
    // The correlation over the blocks with signal only.
    EXPECT_NEAR (r.whole().mean, (300.0 - 50.0) / 400.0, 1e-12);
    EXPECT_FLOAT_EQ ((float) r.whole().min, -0.5f);
    EXPECT_NEAR (r.whole().secondsBelowZero, 0.1, 1e-12);
    EXPECT_NEAR (r.whole().signalSeconds, 0.4, 1e-12);
    EXPECT_NEAR (r.limitingShare, 0.6, 1e-12);
    // 480 / 1000 = 0.48. The tolerance is wider than for the other figures because 0.6f and 0.2f
    // are not exact and their error shows up in a double.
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
        // Names the row in the failure trace; held is the expected outcome, the other fields go
        // into the block.
        const char* name;
        float applied, set;
        bool guarding;
        bool held;
    };
    // 1.79 / 2.0 is 0.895 and counts; 1.8 / 2.0 is on the line and does not. 1.8f equals 2.0f
    // times 0.9f exactly in float, but as a double it lies just under 1.8, so a comparison made in
    // double could tip that row over.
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
        // The guard is at work here too, but the applied width equals the set one, so this block
        // only enlarges the total. A held row then gives 300 / 1000 = 0.3, any other 0.
        BlockMeasurement free { 1.0f, 1.0f, false, false, true, 1.0f, true };
        log.add (held, 300, 1000.0);
        log.add (free, 700, 1000.0);
        FileReport r;
        log.fill (r);
        EXPECT_NEAR (r.guardHeldShare, row.held ? 0.3 : 0.0, 1e-12);
    }
}

// An empty log must not divide by its zero length. The width then reads 1, and -1 seconds, which
// no real time can be, stands for an alarm that did not latch.
TEST (AnalysisReport, NothingMeasuredHasNoSignal)
{
    FileReport r;
    MeasurementLog().fill (r);
    EXPECT_FALSE (r.whole().hasSignal);
    EXPECT_EQ (r.verdict(), "no signal");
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
    // A second call adds to the same running sums, so the result covers six samples, not the last
    // block or a mean of the two blocks' levels.
    meter.add (b, 2, 2); // the first two again
    const auto levels = meter.result();
    ASSERT_EQ (levels.size(), 2u);
    EXPECT_DOUBLE_EQ (levels[0].peak, 0.5);
    EXPECT_DOUBLE_EQ (levels[0].rms, 0.5);
    // The peak goes by magnitude, so the sample at -1.0 gives 1.0. Its square is the only one on
    // this channel that is not zero, which makes the RMS sqrt (1 / 6).
    EXPECT_DOUBLE_EQ (levels[1].peak, 1.0);
    EXPECT_DOUBLE_EQ (levels[1].rms, std::sqrt (1.0 / 6.0));

    // The scale is 20 log10 of the linear value: 0.5 is -6.02 dB, shown with one decimal. Zero has
    // no finite logarithm and gets a text of its own.
    const std::pair<double, const char*> texts[] = { { 1.0, "0.0 dBFS" }, { 0.5, "-6.0 dBFS" }, { 0.0, "-inf dBFS" }, { 0.001, "-60.0 dBFS" } };
    for (const auto& [linear, text] : texts)
        EXPECT_EQ (dbfsText (linear), text);
}

namespace
{
// Fills a band as if it had been measured with one second of signal. Callers choose values that
// are exact in binary, such as 0.125 and 0.375, so that the tests can compare with == after a trip
// through text.
BandFigures figures (double mean, double min, double belowZero, FoldSums fold, std::vector<Episode> episodes = {})
{
    BandFigures f;
    f.hasSignal = true;
    f.mean = mean;
    f.min = min;
    f.hasHeldMin = true;
    // A fixed distance above the minimum keeps the two apart in the output: a minimum of -0.25
    // gives -0.125 held.
    f.heldMin = min + 0.125;
    f.secondsBelowZero = belowZero;
    f.signalSeconds = 1.0;
    f.fold = fold;
    f.episodes = std::move (episodes);
    return f;
}

// A rendered file with a mono input and a stereo output whose right channel is silent. Bands 0, 1
// and 2 are the whole signal, the low and the high band. An episode is start, end, minimum and
// band.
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
    r.channels = 2;
    r.processed = true;
    // One entry, although channels is 2: the reports label a single input channel M.
    r.input = { { 0.5, 0.25 } };
    r.output = { { 0.5, 0.25 }, { 0.0, 0.0 } };
    // Fold-down sums: equal powers, half shared: a ratio of 3/4.
    r.bands[0] = figures (0.5, -0.25, 0.125, { 2.0, 2.0, 1.0 }, { { 0.25, 0.5, -0.25f, Band::whole }, { 0.75, 1.0, -0.125f, Band::whole } });
    // Fully shared power, so folding to mono loses nothing: (1 + 1 + 2 x 1) / (2 x (1 + 1)) = 1,
    // or 0 dB.
    r.bands[1] = figures (0.75, 0.5, 0.0, { 1.0, 1.0, 1.0 });
    // Nothing shared: (1 + 1 + 0) / 4 = 0.5, the -3.0 dB seen in the text report. This band also
    // has the lowest held minimum, which makes it the worst one in the table.
    r.bands[2] = figures (0.25, -0.5, 0.375, { 1.0, 1.0, 0.0 }, { { 0.5, 0.875, -0.5f, Band::high } });
    r.crossoverHz = 120.0;
    r.limitingShare = 0.75;
    r.guardHeldShare = 0.625;
    r.widthMean = 1.5;
    r.widthMin = 0.5;
    r.alarmLatched = true;
    r.alarmFirstSeconds = 0.625;
    return r;
}
} // namespace

TEST (AnalysisReport, JsonCarriesEveryFigure)
{
    RunReport run;
    run.command = "render";
    run.version = "9.8.7";
    run.blockSize = 256;
    const GateRule gate { Band::high, false, -0.2, 0.25 };
    run.gates = { gate };
    run.files.push_back (sampleFile());
    // The gate's result is set by hand, with its episodes, the failed flag and the time of the
    // first one. The report only writes it out; nothing is evaluated here.
    run.files.back().gates = { { gate, { { 0.5, 0.875, -0.5f, Band::high } }, true, 0.5 } };
    FileReport broken;
    broken.inputPath = "/music/b.wav";
    broken.error = "/music/b.wav: is empty";
    run.files.push_back (broken);

    // Parsing the output again proves that it is valid JSON and lets the checks below go by key
    // instead of by layout.
    const auto doc = juce::JSON::parse (run.toJson());
    ASSERT_TRUE (doc.isObject());
    EXPECT_EQ ((int) doc["reportVersion"], 3);
    EXPECT_EQ (doc["version"].toString(), "9.8.7");
    EXPECT_EQ ((int) doc["blockSize"], 256);
    EXPECT_EQ (doc["gates"][0]["band"].toString(), "high");
    EXPECT_EQ ((double) doc["gates"][0]["threshold"], -0.2);
    EXPECT_EQ ((double) doc["gates"][0]["minDurationSeconds"], 0.25);
    ASSERT_EQ (doc["files"].size(), 2);

    const auto j = doc["files"][0];
    EXPECT_EQ (j["verdict"].toString(), "fail");
    // The single verdict is the first of the findings, while the list keeps the others as well.
    EXPECT_EQ (juce::JSON::toString (j["verdicts"], true), "[\"fail\", \"episodes\"]");
    EXPECT_EQ ((double) j["sampleRate"], 44100.0);
    EXPECT_EQ ((int) j["samples"], 44100);
    EXPECT_EQ (j["levels"]["input"].size(), 1);
    EXPECT_EQ (j["levels"]["input"][0]["channel"].toString(), "M");
    // 20 log10 (0.25) = -12.041.
    EXPECT_NEAR ((double) j["levels"]["input"][0]["rmsDbfs"], -12.041, 0.001);
    EXPECT_EQ (j["levels"]["output"][1]["channel"].toString(), "R");
    EXPECT_TRUE (j["levels"]["output"][1]["peakDbfs"].isVoid()); // silent: no finite dB figure
    EXPECT_EQ ((double) j["correlation"]["min"], -0.25);
    EXPECT_EQ ((double) j["correlation"]["heldMin"], -0.125);
    EXPECT_EQ ((double) j["correlation"]["secondsBelowZero"], 0.125);
    // Computed, not a round figure, hence a comparison within a few units in the last place
    // instead of ==.
    EXPECT_DOUBLE_EQ ((double) j["correlation"]["monoLossDb"], 10.0 * std::log10 (0.75));
    EXPECT_EQ ((double) j["bands"]["low"]["monoLossDb"], 0.0);
    EXPECT_EQ ((double) j["bands"]["high"]["min"], -0.5);
    EXPECT_EQ ((double) j["bands"]["high"]["longestEpisodeSeconds"], 0.375);
    EXPECT_EQ ((double) j["bands"]["crossoverHz"], 120.0);
    // Every band's episodes in one list, each naming its band.
    ASSERT_EQ (j["episodes"].size(), 3);
    EXPECT_EQ (j["episodes"][2]["band"].toString(), "high");
    // The list runs whole, whole, high, so index 1 is the second episode of the whole signal: 1.0
    // - 0.75 = 0.25.
    EXPECT_EQ ((double) j["episodes"][1]["duration"], 0.25);
    EXPECT_TRUE ((bool) j["gates"][0]["failed"]);
    EXPECT_EQ ((int) j["gates"][0]["episodes"], 1);
    EXPECT_EQ ((double) j["gates"][0]["firstSeconds"], 0.5);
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
    // Two from the whole signal and one from the high band; the file that failed adds none.
    EXPECT_EQ ((int) doc["totals"]["episodes"], 3);
    EXPECT_EQ ((int) doc["totals"]["failedGate"], 1);
    EXPECT_EQ ((int) doc["totals"]["faults"], 1);

    // The processor's figures belong to render; analyse measures no processor.
    auto unprocessed = sampleFile();
    unprocessed.processed = false;
    const auto a = unprocessed.toJson();
    // hasProperty is needed to show that the key is absent. isVoid would also accept a key written
    // as null.
    for (const auto* gone : { "limitingShare", "guardHeldShare", "width", "alarm", "clippedSamples" })
        EXPECT_FALSE (a.hasProperty (gone)) << gone;
    EXPECT_TRUE (a["levels"]["output"].isVoid());

    const auto text = run.toText (run.files[0]);
    EXPECT_TRUE (text.contains ("input M")) << text;
    EXPECT_TRUE (text.contains ("output R      peak -inf dBFS")) << text;
    EXPECT_TRUE (text.contains ("verdict       fail (also episodes)")) << text;
    // The held minimum of -0.125 lies exactly between two decimals and is shown as -0.12, while
    // -0.375 in the next check becomes -0.38: such ties go to the even digit.
    EXPECT_TRUE (text.contains ("correlation   mean 0.50, min -0.25, held -0.12 for 0.100 s, below 0 for 0.1 s, mono loss -1.2 dB")) << text;
    EXPECT_TRUE (text.contains ("above 120 Hz  mean 0.25, min -0.50, held -0.38 for 0.100 s, below 0 for 0.4 s, mono loss -3.0 dB")) << text;
    EXPECT_TRUE (text.contains ("latched, first at 0.625 s")) << text;
    EXPECT_TRUE (text.contains ("guard         held the width below 90 % of the set value 62.5 % of the time")) << text;
    EXPECT_TRUE (text.contains ("whole: 2 below 0.00 for 0.100 s or more, longest 0.2 s: 0.250 to 0.500 s (min -0.25)")) << text;
    EXPECT_TRUE (text.contains ("gate          high below -0.20 for 0.250 s: FAILED, 1, first at 0.500 s")) << text;
}

TEST (AnalysisReport, FindingsTakeTheirOrderAndTheirExit)
{
    // The order is documented: errors, then no signal, then the faults,
    // then what is information only.
    juce::StringArray names;
    for (const auto& f : findingOrder())
        names.add (f.name);
    EXPECT_EQ (names.joinIntoString ("|"), "error|no signal|one channel silent|channels cancel|polarity inverted|bass out of phase|fail|mono|dual mono|episodes|ok");

    // make alters a fresh sampleFile; findings and kind are what must come out of it.
    struct Row
    {
        const char* name;
        std::function<void (FileReport&)> make;
        const char* findings;
        FindingKind kind;
    };
    // The lines to keep are a low band mean of -0.3, which is a fault while -0.29 is not, and a
    // power ratio of 1.0e-6, which is 60 dB. A negative high band turns the bass finding into an
    // inverted polarity, and one channel turns dual mono into mono. No signal and errors stand
    // alone, hiding the failed gate and the episodes.
    const Row rows[] = {
        { "healthy", [] (FileReport&) {}, "fail, episodes", FindingKind::fault },
        { "no gate", [] (FileReport& r) { r.gates.clear(); }, "episodes", FindingKind::information },
        { "quiet", [] (FileReport& r) { r.bands[0].hasSignal = false; }, "no signal", FindingKind::information },
        { "broken", [] (FileReport& r) { r.error = "x: is empty"; }, "error", FindingKind::error },
        { "low band inverted, high positive", [] (FileReport& r) { r.bands[1].mean = -0.3; }, "bass out of phase, fail, episodes", FindingKind::fault },
        { "low band inverted with the rest", [] (FileReport& r) { r.bands[1].mean = -0.9; r.bands[2].mean = -0.1; r.bands[0].mean = -0.2; }, "polarity inverted, fail, episodes", FindingKind::fault },
        { "low band just above the line", [] (FileReport& r) { r.bands[1].mean = -0.29; r.gates.clear(); }, "episodes", FindingKind::information },
        { "a channel 60 dB down", [] (FileReport& r) { r.bands[0].fold = { 1.0, 1.0e-6, 0.0 }; r.gates.clear(); }, "one channel silent, episodes", FindingKind::fault },
        { "identical", [] (FileReport& r) { r.bands[0].fold = { 1.0, 1.0, 1.0 }; for (auto& b : r.bands) b.episodes.clear(); r.gates.clear(); }, "dual mono", FindingKind::information },
        { "a mono file", [] (FileReport& r) { r.channels = 1; r.bands[0].fold = { 1.0, 1.0, 1.0 }; r.gates.clear(); }, "mono, episodes", FindingKind::information },
        { "opposed", [] (FileReport& r) { r.bands[0].fold = { 1.0, 1.0, -1.0 }; r.gates.clear(); }, "channels cancel, episodes", FindingKind::fault },
        // The processor's meters alone (snapshot) have no sums: no channel findings.
        { "no sums", [] (FileReport& r) { r.bands[0].fold = {}; r.gates.clear(); }, "episodes", FindingKind::information },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto r = sampleFile();
        // A failed gate without episodes of its own. It is set before make runs, so that a row can
        // clear it to leave the fault out.
        r.gates = { { {}, {}, true, 0.5 } };
        row.make (r);
        EXPECT_EQ (r.findings().joinIntoString (", "), row.findings);
        // The kind does not follow from the place in the order: no signal comes before the faults
        // but is information only.
        EXPECT_EQ (r.verdictKind(), row.kind);
    }
}

TEST (AnalysisReport, NumbersAreWrittenInOneFormatThatReadsBackExactly)
{
    // A whole number keeps its ".0", so it reads back as a double, and 1/3 gets as many digits as
    // it needs to return unchanged. JSON has no infinity or NaN, so both become null.
    const std::pair<double, const char*> rows[] = {
        { 0.1, "0.1" },
        { 1.0, "1.0" },
        { -0.25, "-0.25" },
        { 1.0e-7, "1e-07" },
        { 48000.0, "48000.0" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { -0.0, "-0.0" },
        { 1.0e300, "1e+300" },
        { std::numeric_limits<double>::infinity(), "null" },
        { std::nan (""), "null" },
    };
    for (const auto& [value, text] : rows)
        EXPECT_EQ (numberText (value), text) << value;

    // The fixed seed repeats the same thousand values on each run, so a failure can be reproduced.
    juce::Random random (7);
    for (int i = 0; i < 1000; ++i)
    {
        // The range leaves out its end, so the exponent runs from -12 to 11, and the values take
        // both signs.
        const double x = (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt ({ -12, 12 }));
        // Compared with ==, since a figure that is off by one bit would already break the promise
        // of an exact return.
        EXPECT_EQ (std::strtod (numberText (x).toRawUTF8(), nullptr), x);
    }

    // Strings, nesting and types survive JUCE's own parser.
    auto* o = new juce::DynamicObject();
    // The quote, the backslash, the tab, the newline and the control byte are all characters that
    // JSON does not allow bare inside a string.
    o->setProperty ("name", "a \"quoted\"\\ name\twith\ncontrol \x01 and \xc3\xa9");
    o->setProperty ("list", juce::Array<juce::var> { 1, 2.5, juce::var(), true, juce::Array<juce::var>() });
    // Too large for 32 bits, so it shows that the value is not narrowed on the way.
    o->setProperty ("big", (juce::int64) 1 << 40);
    // The var takes over the object by reference count and frees it; the raw pointer must not be
    // deleted.
    const juce::var doc (o);
    const auto text = jsonText (doc);
    const auto back = juce::JSON::parse (text);
    EXPECT_EQ (back["name"].toString(), doc["name"].toString());
    EXPECT_EQ (juce::JSON::toString (back), juce::JSON::toString (doc));
    // Checks the type as well as the value, which the comparison of texts above does not do by
    // itself.
    EXPECT_TRUE (back["list"][1].isDouble());
    EXPECT_EQ ((juce::int64) back["big"], (juce::int64) 1 << 40);
}

TEST (AnalysisReport, CsvColumnsAreTheJsonFiguresDigitForDigit)
{
    RunReport run;
    run.command = "analyse";
    run.files = { sampleFile(), sampleFile() };
    run.files[1].inputPath = "/music/c.wav";
    // A stereo input beside the mono one of the first file, so that the second channel's columns
    // are filled in one row and empty in the other.
    run.files[1].input = { { 0.1, 0.05 }, { 0.2, 0.1 } };

    const auto doc = juce::JSON::parse (run.toJson());
    const auto rows = clitest::parseCsv (run.toCsv());
    ASSERT_EQ (rows.size(), 3u);
    ASSERT_EQ ((int) rows[0].size(), csvColumns().size());
    for (size_t r = 1; r < rows.size(); ++r)
    {
        ASSERT_EQ (rows[r].size(), rows[0].size());
        // Row 0 holds the titles, so row r belongs to file r - 1.
        const auto entry = doc["files"][(int) r - 1];
        for (size_t col = 0; col < rows[0].size(); ++col)
        {
            SCOPED_TRACE (rows[0][col]);
            // A column's title is the path of its figure in the JSON, so a new column is checked
            // here without a new expectation.
            const auto value = valueAtPath (entry, rows[0][col]);
            if (value.isVoid())
                EXPECT_TRUE (rows[r][col].isEmpty()) << rows[r][col];
            else if (value.isString())
                EXPECT_EQ (rows[r][col], value.toString());
            else
                EXPECT_EQ (rows[r][col], jsonText (value));
        }
    }
    EXPECT_EQ (rows[1][0], "/music/a, \"live\".wav");
    // A mono input has no second input channel; a stereo one has.
    const int second = csvColumns().indexOf ("levels.input.1.peakDbfs");
    EXPECT_TRUE (rows[1][(size_t) second].isEmpty());
    EXPECT_FALSE (rows[2][(size_t) second].isEmpty());
    // An array in the JSON is one cell here: the episodes as their number, 2 + 1 = 3, the verdicts
    // as text.
    EXPECT_EQ (rows[1][(size_t) csvColumns().indexOf ("episodes")], "3");
    EXPECT_EQ (rows[1][(size_t) csvColumns().indexOf ("verdicts")], "episodes");

    const auto episodes = clitest::parseCsv (run.toEpisodesCsv());
    // The titles and three episodes for each of the two files. The episode number starts again at
    // 1 with each band, as rows 2 and 3 show.
    ASSERT_EQ (episodes.size(), 7u);
    EXPECT_EQ (episodes[0], (std::vector<juce::String> { "input", "band", "episode", "start", "end", "duration", "min" }));
    EXPECT_EQ (episodes[2], (std::vector<juce::String> { "/music/a, \"live\".wav", "whole", "2", "0.75", "1.0", "0.25", "-0.125" }));
    EXPECT_EQ (episodes[3], (std::vector<juce::String> { "/music/a, \"live\".wav", "high", "1", "0.5", "0.875", "0.375", "-0.5" }));
}

TEST (AnalysisReport, TableHasARowPerFileAndATotal)
{
    RunReport run;
    run.command = "analyse";
    run.gates = { { Band::low, false, -0.5, 6.0 } };
    run.files = { sampleFile() };
    // Only this file gets a gate result, so the total counts one failed gate and one fault.
    run.files[0].gates = { { run.gates[0], { { 0.25, 0.5, -0.25f } }, true, 0.25 } };
    FileReport broken;
    broken.shownName = "music/b.wav";
    broken.inputPath = "/music/b.wav";
    broken.error = "/music/b.wav: is empty";
    run.files.push_back (broken);
    run.files.push_back (sampleFile());
    run.files[2].shownName = "c.wav";
    // 3600 + 120 + 5 seconds, long enough to need the hours that the other rows leave out.
    run.files[2].durationSeconds = 3725.0;
    for (auto& b : run.files[2].bands)
        b.episodes.clear();
    FileReport quiet = sampleFile();
    quiet.shownName = "quiet.wav";
    for (auto& b : quiet.bands)
        b = {};
    run.files.push_back (quiet);

    // The titles, four files and the total. In the first file's row the minimum, held and episode
    // columns are those of its worst band, but the mono loss of -1.2 dB is the whole signal's; the
    // high band's own would be -3.0 dB.
    const auto lines = juce::StringArray::fromLines (run.toTable().trimEnd());
    ASSERT_EQ (lines.size(), 6);
    EXPECT_TRUE (lines[0].startsWith ("file ")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("music/a.wav")) << lines[1];
    EXPECT_TRUE (lines[1].contains ("0:01.0")) << lines[1];
    // The worst band is the high one (held -0.38): its figures follow it.
    EXPECT_TRUE (lines[1].contains (" 0.50   0.75   0.25  high   -0.50     -0.38    0.4 s         1    0.4 s    -1.2 dB  fail")) << lines[1];
    // The row names the file; its reason does not again.
    EXPECT_TRUE (lines[2].endsWith ("  error: is empty")) << lines[2];
    EXPECT_TRUE (lines[3].contains ("1:02:05.0")) << lines[3];
    EXPECT_TRUE (lines[3].endsWith ("ok")) << lines[3];
    // No signal: no figures, a dash for each.
    EXPECT_EQ (lines[4].retainCharacters (juce::String::fromUTF8 ("\xe2\x80\x93")).length(), 8) << lines[4];
    EXPECT_TRUE (lines[4].endsWith ("no signal")) << lines[4];
    // The duration is 1 + 3725 + 1 = 3727 s: the quiet file counts, and the broken one has no
    // length to add but is still one of the 4 files.
    EXPECT_EQ (lines[5], "total: 4 files, 1:02:07.0 of audio, 1 with episodes, 1 fault, 1 failed a gate (low below -0.50 for 6.000 s), 1 could not be processed");
    // The columns line up: every row's duration ends where the title does.
    const int end = lines[0].indexOf ("duration") + 8;
    // The figures are aligned to the right, so the width of each text, 6 and 9 characters, is
    // counted back from the end of the title.
    EXPECT_EQ (lines[1].substring (end - 6, end), "0:01.0");
    EXPECT_EQ (lines[3].substring (end - 9, end), "1:02:05.0");
}
