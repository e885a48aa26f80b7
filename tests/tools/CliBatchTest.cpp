// qz-imbra over many files, as a mastering engineer runs it on a delivery
// folder: the rows, the reports and their agreement, the exit codes, the
// gate, parallel runs, the episodes' times, and batch render.
#include "tools/CliTestSupport.h"

#include "AnalysisReport.h"
#include "support/Signals.h"

#include <map>
#include <regex>

using namespace clitest;

namespace
{
const double twoPi = juce::MathConstants<double>::twoPi;
// The meter averages power over 0.3 s: after a clean flip between in phase
// and inverted, its reading crosses 0 this much later, at either end.
const double meterLag = 0.3 * std::log (2.0);
constexpr int block = 512;

const juce::File packagedSound ("/usr/share/sounds/freedesktop/stereo/bell.oga");

// A delivery folder of mixed files: generated ones with known faults, a
// sound from a Debian package (sound-theme-freedesktop, Ogg Vorbis), a file
// that is not audio, and things that are not taken at all.
struct Catalogue
{
    explicit Catalogue (const juce::File& root) : folder (root.getChildFile ("album"))
    {
        folder.getChildFile ("sub").createDirectory();
        EXPECT_TRUE (writeAudio (folder.getChildFile ("01-good.wav"), makeStereoSignal (48000.0, 1.0), 48000.0, 24));
        EXPECT_TRUE (writeAudio (folder.getChildFile ("02-flip.flac"), stretchSignal (44100.0, 3.0, { { 1.0, 2.0 } }), 44100.0, 24));
        EXPECT_TRUE (writeAudio (folder.getChildFile ("sub/03-bass.wav"), bassInverted (48000.0, 2.0), 48000.0, 16));
        EXPECT_TRUE (folder.getChildFile ("04-broken.wav").replaceWithText ("RIFF, but nothing after it"));
        EXPECT_TRUE (packagedSound.existsAsFile()) << "sound-theme-freedesktop is installed by scripts/deps.sh";
        EXPECT_TRUE (packagedSound.copyFileTo (folder.getChildFile ("05-bell.oga")));
        juce::AudioBuffer<float> mono (1, 24000);
        for (int i = 0; i < mono.getNumSamples(); ++i)
            mono.setSample (0, i, 0.25f * (float) std::sin (twoPi * 440.0 * i / 48000.0));
        EXPECT_TRUE (writeAudio (folder.getChildFile ("06-mono.aiff"), mono, 48000.0, 16));
        // Neither is a row: not an audio name, and hidden.
        EXPECT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("mastered 2026"));
        EXPECT_TRUE (writeAudio (folder.getChildFile (".hidden.wav"), makeStereoSignal (48000.0, 0.1), 48000.0, 16));
    }

    juce::File operator() (const char* name) const { return folder.getChildFile (name); }

    juce::File folder;
    // In report order: a folder's files sorted by their path inside it.
    const std::vector<juce::String> rows { "01-good.wav", "02-flip.flac", "04-broken.wav",
                                           "05-bell.oga", "06-mono.aiff", "sub/03-bass.wav" };
};

juce::String csvText (const juce::var& v)
{
    if (v.isVoid() || v.isUndefined())
        return {};
    if (v.isBool())
        return (bool) v ? "true" : "false";
    return v.toString();
}

// Each CSV field is the JSON entry's value at the column's path.
void expectCsvAgreesWithJson (const juce::String& csv, const juce::var& json)
{
    const auto rows = parseCsv (csv);
    ASSERT_EQ ((int) rows.size(), json["files"].size() + 1);
    const auto& header = rows[0];
    for (size_t r = 1; r < rows.size(); ++r)
    {
        const auto entry = json["files"][(int) r - 1];
        ASSERT_EQ (rows[r].size(), header.size());
        for (size_t c = 0; c < header.size(); ++c)
        {
            SCOPED_TRACE (header[c] + " of " + entry["input"].toString());
            auto value = entry;
            for (const auto& key : juce::StringArray::fromTokens (header[c], ".", ""))
            {
                if (! value.isArray())
                    value = value.getProperty (juce::Identifier (key), {});
                else if (key.getIntValue() < value.size())
                    value = value[key.getIntValue()];
                else
                    value = juce::var(); // the second channel of a mono file
            }
            if (value.isArray())
            {
                // A list of words reads as the words; any other list counts.
                juce::StringArray words;
                for (const auto& item : *value.getArray())
                    if (item.isString())
                        words.add (item.toString());
                value = ! words.isEmpty() && words.size() == value.size() ? juce::var (words.joinIntoString ("; "))
                                                                          : juce::var (value.size());
            }
            if (value.isDouble())
                EXPECT_EQ (rows[r][c].getDoubleValue(), (double) value) << rows[r][c];
            else
                EXPECT_EQ (rows[r][c], csvText (value));
        }
    }
}

void expectEpisodesCsvAgreesWithJson (const juce::String& csv, const juce::var& json)
{
    const auto rows = parseCsv (csv);
    ASSERT_FALSE (rows.empty());
    EXPECT_EQ (rows[0], (std::vector<juce::String> { "input", "band", "episode", "start", "end", "duration", "min" }));
    size_t r = 1;
    for (int f = 0; f < json["files"].size(); ++f)
    {
        const auto entry = json["files"][f];
        std::map<juce::String, int> numbers; // per band, from 1
        for (int e = 0; e < entry["episodes"].size(); ++e, ++r)
        {
            ASSERT_LT (r, rows.size());
            const auto episode = entry["episodes"][e];
            EXPECT_EQ (rows[r][0], entry["input"].toString());
            EXPECT_EQ (rows[r][1], episode["band"].toString());
            EXPECT_EQ (rows[r][2], juce::String (++numbers[episode["band"].toString()]));
            EXPECT_EQ (rows[r][3].getDoubleValue(), (double) episode["start"]);
            EXPECT_EQ (rows[r][4].getDoubleValue(), (double) episode["end"]);
            EXPECT_EQ (rows[r][6].getDoubleValue(), (double) episode["min"]);
        }
    }
    EXPECT_EQ (r, rows.size());
}
} // namespace

TEST (CliBatch, ACatalogueFolderGivesARowPerFileAndReportsThatAgree)
{
    ScratchDir dir;
    const Catalogue album (dir.folder());
    const auto run = runCli ({ "analyse", str (album.folder), "--recursive", "--jobs", "3",
                               "--report", dir.path ("r.json"), "--csv", dir.path ("r.csv"),
                               "--episodes-csv", dir.path ("e.csv") });

    // The unreadable file fails the run, after all the others were done.
    EXPECT_EQ (run.exitCode, 1) << run.err;
    const auto lines = tableLines (run.out);
    ASSERT_EQ (lines.size(), (int) album.rows.size() + 2) << run.out;
    EXPECT_TRUE (lines[0].startsWith ("file ")) << lines[0];
    for (size_t i = 0; i < album.rows.size(); ++i)
        EXPECT_TRUE (lines[(int) i + 1].startsWith (album.folder.getFullPathName() + "/" + album.rows[i])) << lines[(int) i + 1];
    EXPECT_TRUE (lines[3].contains ("error: unknown or unsupported audio format")) << lines[3];
    EXPECT_EQ (lines.strings.getLast(), "total: 6 files, 0:06.6 of audio, 2 with episodes, 1 fault, 1 could not be processed");

    const auto json = readJson (dir.file ("r.json"));
    ASSERT_TRUE (json.isObject());
    EXPECT_TRUE (json["reportVersion"].isInt());
    EXPECT_EQ (json["command"].toString(), "analyse");
    EXPECT_EQ ((int) prop (json, "totals.files"), 6);
    EXPECT_EQ ((int) prop (json, "totals.failed"), 1);
    ASSERT_EQ (json["files"].size(), 6);
    for (size_t i = 0; i < album.rows.size(); ++i)
        EXPECT_EQ (json["files"][(int) i]["input"].toString(), album (album.rows[i].toRawUTF8()).getFullPathName());

    const juce::StringArray verdicts { "ok", "episodes", "error", "ok", "mono", "bass out of phase" };
    for (int i = 0; i < verdicts.size(); ++i)
        EXPECT_EQ (json["files"][i]["verdict"].toString(), verdicts[i]) << album.rows[(size_t) i];

    const auto broken = json["files"][2];
    EXPECT_EQ (broken["status"].toString(), "error");
    EXPECT_TRUE (broken["error"].toString().contains ("04-broken.wav"));

    // The packaged sound is read as the Ogg Vorbis file it is.
    EXPECT_TRUE (json["files"][3]["inputFormat"].toString().startsWith ("Vorbis in Ogg file, stereo")) << json["files"][3]["inputFormat"].toString();
    EXPECT_GT ((double) json["files"][3]["durationSeconds"], 0.0);

    // Bass alone inverted: one whole-band figure hides which band it is.
    const auto bass = json["files"][5];
    EXPECT_NEAR ((double) prop (bass, "bands.crossoverHz"), 120.0, 1.0e-9);
    EXPECT_LT ((double) prop (bass, "bands.low.mean"), -0.99);
    EXPECT_NEAR ((double) prop (bass, "bands.low.secondsBelowZero"), 2.0, 1.0e-9);
    EXPECT_GT ((double) prop (bass, "bands.high.mean"), 0.98);
    EXPECT_EQ ((double) prop (bass, "bands.high.secondsBelowZero"), 0.0);
    EXPECT_TRUE (prop (bass, "bands.low.monoLossDb").isVoid()); // the bass cancels in mono
    EXPECT_TRUE ((bool) prop (bass, "bands.low.cancels"));
    const auto good = json["files"][0];
    EXPECT_GT ((double) prop (good, "bands.low.min"), 0.0);
    EXPECT_EQ (good["episodes"].size(), 0);
    EXPECT_EQ (json["files"][4]["levels"]["input"].size(), 1);

    expectCsvAgreesWithJson (dir.file ("r.csv").loadFileAsString(), json);
    expectEpisodesCsvAgreesWithJson (dir.file ("e.csv").loadFileAsString(), json);

    // Without --recursive the subfolder is left out. On a terminal one bar
    // runs over the whole batch, beside the table on standard output.
    qztest::SpawnOptions tty;
    tty.stderrIsTerminal = true;
    const auto flat = runCli ({ "analyse", str (album.folder) }, tty);
    EXPECT_EQ (flat.exitCode, 1);
    EXPECT_FALSE (juce::String (flat.out).contains ("03-bass")) << flat.out;
    EXPECT_TRUE (juce::String (flat.out).contains ("total: 5 files")) << flat.out;
    EXPECT_NE (flat.err.find ("analysing ["), std::string::npos) << flat.err;
    EXPECT_NE (flat.err.find ("100 %"), std::string::npos) << flat.err;
    EXPECT_EQ (run.err.find ('\r'), std::string::npos) << run.err;
}

// "Threaded": the ThreadSanitizer build runs it, and so its program.
TEST (CliBatchThreaded, ParallelRunsAndALoneFileWriteTheSameReportsAsOneJob)
{
    ScratchDir dir;
    const Catalogue album (dir.folder());
    // Nothing in these documents is a timing, so they match byte for byte.
    auto named = [&] (const char* base, const char* jobs, const char* ext) { return dir.file (juce::String (base) + jobs + ext); };
    auto runWith = [&] (const char* jobs) {
        auto r = runCli ({ "analyse", str (album.folder), "-r", "-j", jobs, "--below", "0.5", "--fail-below", "-0.5",
                           "--report", str (named ("r", jobs, ".json")), "--csv", str (named ("r", jobs, ".csv")),
                           "--episodes-csv", str (named ("e", jobs, ".csv")) });
        EXPECT_EQ (r.exitCode, 1) << r.err;
        // Rows print as the files finish; put in order they are the same.
        return tableLines (r.out).joinIntoString ("\n");
    };
    const auto one = runWith ("1");
    ASSERT_TRUE (named ("e", "1", ".csv").existsAsFile());
    for (const char* jobs : { "2", "6" })
    {
        SCOPED_TRACE (jobs);
        EXPECT_EQ (runWith (jobs), one);
        EXPECT_TRUE (named ("r", "1", ".json").hasIdenticalContentTo (named ("r", jobs, ".json")));
        EXPECT_TRUE (named ("r", "1", ".csv").hasIdenticalContentTo (named ("r", jobs, ".csv")));
        EXPECT_TRUE (named ("e", "1", ".csv").hasIdenticalContentTo (named ("e", jobs, ".csv")));
    }

    // A file named alone is measured on a thread beside the processor's: its
    // entry is the one it has in the batch.
    const auto batch = readJson (named ("r", "1", ".json"));
    // The bass file's verdict is a fault of its own: exit 3 without a gate.
    for (const auto& [index, exitCode] : { std::pair { 1, 3 }, std::pair { 5, 3 } })
    {
        const auto entry = batch["files"][index];
        SCOPED_TRACE (entry["input"].toString());
        const auto alone = runCli ({ "analyse", entry["input"].toString().toStdString(), "--below", "0.5",
                                     "--fail-below", "-0.5", "--report", dir.path ("alone.json") });
        EXPECT_EQ (alone.exitCode, exitCode) << alone.err;
        // Its place in the catalogue is the batch's alone.
        auto inBatch = readJson (named ("r", "1", ".json"))["files"][index];
        inBatch.getDynamicObject()->removeProperty ("index");
        inBatch.getDynamicObject()->removeProperty ("key");
        EXPECT_EQ (qzcli::jsonText (readJson (dir.file ("alone.json"))["files"][0]), qzcli::jsonText (inBatch));
    }
}

namespace
{
juce::AudioBuffer<float> stereoOf (const sig::Buffer& l, const sig::Buffer& r)
{
    juce::AudioBuffer<float> b (2, (int) l.size());
    b.copyFrom (0, 0, l.data(), (int) l.size());
    b.copyFrom (1, 0, r.data(), (int) r.size());
    return b;
}

// The verdict and the gates' results of each file of a report, by file name.
std::map<juce::String, juce::var> entriesByName (const juce::var& report)
{
    std::map<juce::String, juce::var> m;
    for (const auto& f : *report["files"].getArray())
        m[juce::File (f["input"].toString()).getFileName()] = f;
    return m;
}
} // namespace

TEST (CliBatch, TheLowBandGateFlagsTheBassFaultAmongWideHealthyFiles)
{
    // Wide mixes fail a whole-band gate as real music does; their bass is
    // close to mono, so the low band's rule passes them and flags the copy
    // whose bass alone is inverted. The faulty copies have verdicts of their own.
    ScratchDir dir;
    const double rate = 44100.0, seconds = 8.0;
    const auto wide = dir.file ("wide"), faults = dir.file ("faults");
    wide.createDirectory();
    faults.createDirectory();
    for (const auto& [name, seed] : { std::pair { "healthy-1.wav", 1 }, std::pair { "healthy-2.flac", 2 }, std::pair { "healthy-3.wav", 3 } })
    {
        const sig::WideMix mix (rate, seconds, seed * 100);
        ASSERT_TRUE (writeAudio (wide.getChildFile (name), stereoOf (mix.left(), mix.right()), rate, 24));
    }
    const sig::WideMix mix (rate, seconds, 400);
    const auto l = mix.left(), r = mix.right();
    const sig::Buffer silent (l.size(), 0.0f);
    ASSERT_TRUE (writeAudio (wide.getChildFile ("bass-inverted.wav"), stereoOf (l, sig::sum (mix.padR, mix.bassR, -1.0f)), rate, 24));
    ASSERT_TRUE (writeAudio (faults.getChildFile ("polarity.wav"), stereoOf (l, sig::scaled (r, -1.0f)), rate, 24));
    ASSERT_TRUE (writeAudio (faults.getChildFile ("dual-mono.wav"), stereoOf (l, l), rate, 24));
    ASSERT_TRUE (writeAudio (faults.getChildFile ("one-silent.wav"), stereoOf (l, silent), rate, 24));
    ASSERT_TRUE (writeAudio (faults.getChildFile ("silence.wav"), stereoOf (silent, silent), rate, 24));
    juce::AudioBuffer<float> mono (1, (int) l.size());
    mono.copyFrom (0, 0, l.data(), (int) l.size());
    ASSERT_TRUE (writeAudio (faults.getChildFile ("mono.wav"), mono, rate, 24));

    // The whole band fails every wide file.
    const auto whole = runCli ({ "analyse", str (wide), "--fail-below", "-0.2", "--report", dir.path ("whole.json") });
    EXPECT_EQ (whole.exitCode, 3) << whole.err;
    for (const auto& [name, entry] : entriesByName (readJson (dir.file ("whole.json"))))
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE ((bool) entry["gates"][0]["failed"]);
    }

    // The low band's rule fails the bass fault alone. Each file's gates
    // come in the order given, whatever their bands.
    const auto low = runCli ({ "analyse", str (wide), str (faults), "--fail-below", "high:-1", "--fail-below", "low", "--report",
                               dir.path ("low.json"), "--episodes-csv", dir.path ("e.csv") });
    EXPECT_EQ (low.exitCode, 3) << low.err;
    const std::map<juce::String, std::pair<const char*, bool>> expected {
        { "healthy-1.wav", { "episodes", false } },
        { "healthy-2.flac", { "episodes", false } },
        { "healthy-3.wav", { "episodes", false } },
        { "bass-inverted.wav", { "bass out of phase", true } },
        { "polarity.wav", { "polarity inverted", true } },
        { "dual-mono.wav", { "dual mono", false } },
        { "one-silent.wav", { "one channel silent", false } },
        { "silence.wav", { "no signal", false } },
        { "mono.wav", { "mono", false } },
    };
    const auto entries = entriesByName (readJson (dir.file ("low.json")));
    ASSERT_EQ (entries.size(), expected.size());
    for (const auto& [name, verdictAndGate] : expected)
    {
        SCOPED_TRACE (name);
        const auto& entry = entries.at (name);
        EXPECT_EQ (entry["verdict"].toString(), verdictAndGate.first);
        EXPECT_EQ ((bool) entry["gates"][1]["failed"], verdictAndGate.second);
        EXPECT_EQ (entry["gates"][1]["band"].toString(), "low");
        EXPECT_EQ (entry["gates"][0]["band"].toString(), "high");
        EXPECT_FALSE ((bool) entry["gates"][0]["failed"]);
    }
    EXPECT_TRUE (entries.at ("silence.wav")["correlation"]["mean"].isVoid());
    EXPECT_LT ((double) entries.at ("bass-inverted.wav")["bands"]["low"]["monoLossDb"], -15.0); // 10 degrees from cancelling
    EXPECT_NEAR ((double) entries.at ("one-silent.wav")["correlation"]["monoLossDb"], -3.0103, 1.0e-3);

    // The low band's episodes are the faults' alone.
    for (const auto& row : parseCsv (dir.file ("e.csv").loadFileAsString()))
    {
        if (row[1] == "low")
        {
            EXPECT_TRUE (row[0].endsWith ("bass-inverted.wav") || row[0].endsWith ("polarity.wav")) << row[0];
        }
    }

    // The table: the worst band of each file, and a dash where there is no signal.
    const auto lines = tableLines (low.out);
    for (const auto& line : lines)
    {
        if (line.contains ("bass-inverted.wav"))
        {
            EXPECT_TRUE (line.contains ("  low  ") && line.endsWith ("bass out of phase")) << line;
        }
        if (line.contains ("silence.wav"))
        {
            EXPECT_TRUE (line.contains (juce::String::fromUTF8 ("\xe2\x80\x93")) && line.endsWith ("no signal")) << line;
        }
    }
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("total: 9 files, 1:12.0 of audio, 5 with episodes, 3 faults, 2 failed a gate (high below -1.00 for 0.100 s; low below -0.50 for 6.000 s)"))
        << low.out;
}

struct GateCase
{
    const char* name;
    std::vector<const char*> files;
    std::vector<std::string> options;
    int exitCode;
    const char* totalSays; // in the total line
};

TEST (CliBatch, FailBelowGateExitsWithThree)
{
    ScratchDir dir;
    const Catalogue album (dir.folder());
    const GateCase cases[] = {
        { "clean files pass", { "01-good.wav", "06-mono.aiff" }, { "--fail-below", "0" }, 0, "0 failed a gate (whole below 0.00 for 0.100 s)" },
        { "an inverted stretch fails", { "01-good.wav", "02-flip.flac" }, { "--fail-below", "0" }, 3, "1 failed a gate" },
        { "a lower line still catches it", { "02-flip.flac" }, { "--fail-below", "-0.9" }, 3, "1 failed a gate (whole below -0.90 for 0.100 s)" },
        { "shorter than the minimum passes", { "02-flip.flac" }, { "--fail-below", "0", "--min-duration", "1.5" }, 0, "0 failed a gate" },
        { "a gate's own duration", { "02-flip.flac" }, { "--fail-below", "whole:0:1.5s", "--min-duration", "0.1" }, 0, "0 failed a gate (whole below 0.00 for 1.500 s)" },
        { "the low band's gate", { "02-flip.flac" }, { "--fail-below", "low:-0.5:0.5" }, 3, "1 failed a gate (low below -0.50 for 0.500 s)" },
        { "the high band alone is in phase", { "02-flip.flac" }, { "--fail-below", "high:0.5:2" }, 0, "0 failed a gate" },
        { "episodes alone do not fail", { "02-flip.flac" }, { "--below", "0" }, 0, "1 with episodes" },
        { "mono loss within the gate", { "02-flip.flac" }, { "--fail-mono-loss", "-6" }, 0, "0 failed a gate (mono loss of whole below -6.0 dB)" },
        { "mono loss beyond it", { "02-flip.flac" }, { "--fail-mono-loss", "-1" }, 3, "1 failed a gate" },
        { "an unreadable file is worse than the gate", { "02-flip.flac", "04-broken.wav" }, { "--fail-below", "0" }, 1, "1 could not be processed" },
        { "render is gated on its output", { "02-flip.flac" }, { "--out-dir", "", "--fail-below", "0" }, 3, "1 failed a gate" },
        { "with protection the output passes", { "02-flip.flac" }, { "--out-dir", "", "--protect", "on", "--fail-below", "0" }, 0, "0 failed a gate" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool render = std::find (c.options.begin(), c.options.end(), "--out-dir") != c.options.end();
        std::vector<std::string> args { render ? "render" : "analyse" };
        for (const auto* f : c.files)
            args.push_back (str (album (f)));
        for (const auto& o : c.options)
            args.push_back (o.empty() ? dir.path ("out") : o);
        args.insert (args.end(), { "--report", dir.path ("r.json") });
        // The total line is the table's, which takes several files: a clean
        // one goes beside a lone file.
        if (c.files.size() == 1)
            args.push_back (str (album ("06-mono.aiff")));

        const auto run = runCli (args);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_TRUE (juce::String (run.out).contains (c.totalSays)) << run.out;
        const auto json = readJson (dir.file ("r.json"));
        const auto flip = json["files"][c.files.size() == 1 ? 0 : 1];
        if (c.exitCode == 3)
        {
            const auto gate = flip["gates"][0];
            EXPECT_EQ (flip["verdict"].toString(), "fail");
            EXPECT_TRUE ((bool) gate["failed"]);
            if (gate["kind"].toString() == "correlation")
            {
                EXPECT_GE ((int) gate["episodes"], 1);
                EXPECT_GT ((double) gate["firstSeconds"], 1.0);
            }
        }
        dir.file ("out").deleteRecursively();
    }
}

TEST (CliBatch, EpisodesOfKnownStretchesAreLateByTheMetersLagOnly)
{
    // The meter's 0.3 s average makes every episode late: after a settled
    // image (1.5 s of one kind) by 0.3 ln 2, at either end, plus up to one
    // block, as the reading comes at a block's end. From an image that has
    // not settled, less: there is less to undo.
    ScratchDir dir;
    const double rate = 48000.0, blockSeconds = block / rate;
    // The report writes every number so that it reads back exactly.
    const std::vector<Stretch> truth { { 1.5, 3.0 }, { 3.5, 4.0 }, { 4.4, 5.0 }, { 6.5, 7.0 } };
    const auto in = dir.file ("stretches.wav");
    ASSERT_TRUE (writeAudio (in, stretchSignal (rate, 7.0, truth), rate, 24));

    const auto run = runCli ({ "analyse", str (in), "--block", std::to_string (block), "--report", dir.path ("r.json") });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    juce::Array<juce::var> list; // the whole band's
    const auto report = readJson (dir.file ("r.json"));
    for (const auto& e : *report["files"][0]["episodes"].getArray())
        if (e["band"].toString() == "whole")
            list.add (e);
    const juce::var episodes (list);
    ASSERT_EQ (episodes.size(), (int) truth.size()) << juce::JSON::toString (episodes);
    for (size_t i = 0; i < truth.size(); ++i)
    {
        SCOPED_TRACE (i);
        const double start = episodes[(int) i]["start"], end = episodes[(int) i]["end"];
        EXPECT_GT (start, truth[i].start);
        EXPECT_LE (start, truth[i].start + meterLag + blockSeconds + 1.0e-3);
        EXPECT_GE (end, truth[i].end);
        EXPECT_LE (end, truth[i].end + meterLag + blockSeconds + 1.0e-3);
        EXPECT_EQ ((double) episodes[(int) i]["duration"], end - start);
        EXPECT_LT ((double) episodes[(int) i]["min"], -0.5);
    }
    // The settled stretch, at both ends.
    EXPECT_NEAR ((double) episodes[0]["start"], truth[0].start + meterLag + 0.5 * blockSeconds, 0.5 * blockSeconds + 2.0e-3);
    EXPECT_NEAR ((double) episodes[0]["end"], truth[0].end + meterLag + 0.5 * blockSeconds, 0.5 * blockSeconds + 1.0e-3);
    // The last runs to the end of the file and closes there.
    EXPECT_DOUBLE_EQ ((double) episodes[3]["end"], 7.0);
}

TEST (CliBatch, EpisodesAgreeWithFfmpegsPhaseMeter)
{
    // ffmpeg's aphasemeter (Debian's ffmpeg) logs a segment while the mean
    // phase of each window is below the cosine of its angle; at 90 degrees
    // that is below 0, our --below 0. Its windows are 10 ms with no average
    // across them, so our episodes are its segments plus the meter's lag.
    const juce::File ffmpeg ("/usr/bin/ffmpeg");
    ASSERT_TRUE (ffmpeg.existsAsFile()) << "ffmpeg is installed by scripts/deps.sh";

    ScratchDir dir;
    const double rate = 48000.0;
    const std::vector<Stretch> inverted { { 0.7, 1.6 }, { 2.4, 2.9 }, { 3.5, 5.0 } };
    const auto in = dir.file ("phase.wav");
    ASSERT_TRUE (writeAudio (in, stretchSignal (rate, 5.5, inverted), rate, 24));

    const auto theirs = qztest::runProgram (ffmpeg.getFullPathName().toStdString(),
                                            { "-hide_banner", "-nostats", "-i", str (in), "-af",
                                              "asetnsamples=n=480:p=0,aphasemeter=video=0:phasing=1:angle=90:duration=0.1",
                                              "-f", "null", "-" });
    ASSERT_EQ (theirs.exitCode, 0) << theirs.err;
    std::vector<Stretch> segments;
    const std::regex startLine (R"(out_phase_start: ([0-9.]+))"), endLine (R"(out_phase_end: ([0-9.]+))");
    for (const auto& line : juce::StringArray::fromLines (juce::String (theirs.err)))
    {
        std::smatch m;
        const auto s = line.toStdString();
        if (std::regex_search (s, m, startLine))
            segments.push_back ({ std::stod (m[1].str()), -1.0 });
        else if (std::regex_search (s, m, endLine) && ! segments.empty())
            segments.back().end = std::stod (m[1].str());
    }
    ASSERT_EQ (segments.size(), inverted.size()) << theirs.err;

    const auto ours = runCli ({ "analyse", str (in), "--below", "0", "--min-duration", "0.1", "--block", std::to_string (block),
                                "--episodes-csv", dir.path ("e.csv") });
    ASSERT_EQ (ours.exitCode, 0) << ours.err;
    std::vector<std::vector<juce::String>> rows;
    for (const auto& row : parseCsv (dir.file ("e.csv").loadFileAsString()))
        if (row[1] == "band" || row[1] == "whole")
            rows.push_back (row);
    ASSERT_EQ (rows.size(), segments.size() + 1);

    const double window = 480 / rate, lagBound = meterLag + block / rate + window + 1.0e-3;
    for (size_t i = 0; i < segments.size(); ++i)
    {
        SCOPED_TRACE (i);
        const double start = rows[i + 1][3].getDoubleValue(), end = rows[i + 1][4].getDoubleValue();
        // Theirs is where the stretch is, to a window; the file's end closes the last.
        EXPECT_NEAR (segments[i].start, inverted[i].start, window + 1.0e-6);
        EXPECT_GE (start - segments[i].start, 0.0);
        EXPECT_LE (start - segments[i].start, lagBound);
        if (segments[i].end >= 0.0)
        {
            EXPECT_GE (end - segments[i].end, -window);
            EXPECT_LE (end - segments[i].end, lagBound);
        }
    }
}

TEST (CliBatch, RenderIntoAFolderKeepsNamesAndOldOutputsOnFailure)
{
    ScratchDir dir;
    const Catalogue album (dir.folder());
    const auto out = dir.file ("out");
    // An output from an earlier run for the file that will fail: it stays.
    ASSERT_TRUE (out.getChildFile ("04-broken.wav").create());
    ASSERT_TRUE (out.getChildFile ("04-broken.wav").replaceWithText ("an earlier render"));

    const auto run = runCli ({ "render", str (album.folder), "--recursive", "--out-dir", str (out), "--preset",
                               "Master sicuro", "--report", dir.path ("r.json"), "-j", "4" });
    EXPECT_EQ (run.exitCode, 1) << run.err;
    EXPECT_EQ (out.getChildFile ("04-broken.wav").loadFileAsString(), "an earlier render");

    // Each input under its own name; Ogg Vorbis, which is not written, as WAV.
    juce::StringArray written;
    for (const auto& f : out.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        written.add (f.getRelativePathFrom (out));
    written.sort (false);
    EXPECT_EQ (written.joinIntoString (" "), "01-good.wav 02-flip.flac 04-broken.wav 05-bell.wav 06-mono.aiff sub/03-bass.wav");

    const auto json = readJson (dir.file ("r.json"));
    ASSERT_EQ (json["files"].size(), 6);
    EXPECT_EQ (json["files"][1]["output"].toString(), out.getChildFile ("02-flip.flac").getFullPathName());
    EXPECT_TRUE (json["files"][2]["output"].isVoid());

    // A file of the batch is the same as that file rendered on its own.
    for (const char* name : { "02-flip.flac", "06-mono.aiff" })
    {
        SCOPED_TRACE (name);
        const auto alone = dir.file (juce::String ("alone-") + name);
        const auto single = runCli ({ "render", str (album (name)), str (alone), "--preset", "Master sicuro" });
        ASSERT_EQ (single.exitCode, 0) << single.err;
        const auto a = readAudio (alone), b = readAudio (out.getChildFile (name));
        ASSERT_TRUE (a.ok && b.ok);
        EXPECT_EQ (a.bits, b.bits);
        EXPECT_TRUE (bitIdentical (a.buffer, b.buffer));
    }

    // A later run writes over the outputs of an earlier one. The bass file's
    // output is still out of phase: its verdict says so, and without a gate
    // render still exits 0.
    const auto again = runCli ({ "render", str (album ("01-good.wav")), str (album ("sub")), "--out-dir", str (out) });
    EXPECT_EQ (again.exitCode, 0) << again.err;
    EXPECT_TRUE (juce::String (again.out).contains ("bass out of phase")) << again.out;
    EXPECT_TRUE (juce::String (again.out).contains ("total: 2 files")) << again.out;
}
