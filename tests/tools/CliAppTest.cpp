// The qz-imbra program run as a user runs it: a child process with an
// argument vector, files in a scratch folder.
#include "tools/CliTestSupport.h"
#include "editor/MeterMath.h"
#include "editor/PanelLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

using namespace clitest;

namespace
{
// In Hz. The format round trips loop over rates of their own instead.
constexpr double rate = 48000.0;

// The entry of the one file of a report.
juce::var onlyFile (const juce::var& report)
{
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_EQ (report["files"].size(), 1);
    return report["files"][0];
}
} // namespace

// ---------------------------------------------------------------- bit-exact render
struct ExactCase
{
    const char* name;
    // As typed after the file names and --block. It has to ask for the same thing as settings and
    // program together, since the test compares the two routes.
    std::vector<std::string> options;
    // The same request in the parameters' own units: "150%" is 1.5, on is 1.0 and off is 0.0,
    // while Hz and dB stand as they are.
    Settings settings;
    // The factory preset for the direct run, or -1 in the rows without --preset. settings then
    // holds just what is typed on top of the preset.
    int program;
    // Samples handed over per call. Both routes get the same value, so the comparison does not
    // depend on results being equal across block sizes.
    int blockSize;
    // Channels of the input file; the output is expected to have two in either case.
    int channels;
};

// Renders a file through the program and the same samples through the processor inside the test,
// then compares them bit for bit. A difference therefore lies in what the program adds: reading,
// option parsing, splitting into blocks or writing.
TEST (CliRender, OutputEqualsTheProcessorRunDirectlyAtTheSameBlockSize)
{
    // 0.6 s at 48 kHz are 28800 samples. Blocks of 64 and 480 divide that evenly, 1000 leaves a
    // last block of 800 and 333 one of 162, so short last blocks are covered too.
    const ExactCase cases[] = {
        { "defaults", {}, {}, -1, 512, 2 },
        { "wide and protected", { "--width", "150%", "--protect", "on" }, { { "width", 1.5f }, { "protect", 1.0f } }, -1, 64, 2 },
        { "preset by name, then gain", { "--preset", "Master sicuro", "--output", "-3.0" }, { { "output", -3.0f } }, 4, 1000, 2 },
        { "preset by number", { "--preset", "3" }, {}, 3, 480, 2 },
        { "crossover, bass mono off", { "--bass-hz", "150", "--bass-mono", "off" }, { { "bassHz", 150.0f }, { "bassMono", 0.0f } }, -1, 4096, 2 },
        { "bypass with width", { "--width=250 %", "--bypass", "on" }, { { "width", 2.5f }, { "bypass", 1.0f } }, -1, 1, 2 },
        { "mono in, narrowed", { "--width", "0" }, { { "width", 0.0f } }, -1, 256, 1 },
        { "all six", { "--width", "120%", "--bass-mono", "on", "--bass-hz", "80", "--protect", "on", "--output", "2.5", "--bypass", "off" }, { { "width", 1.2f }, { "bassMono", 1.0f }, { "bassHz", 80.0f }, { "protect", 1.0f }, { "output", 2.5f }, { "bypass", 0.0f } }, -1, 333, 2 },
    };

    ScratchDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = makeStereoSignal (rate, 0.6, c.channels);
        const auto in = dir.file ("in.wav");
        const auto out = dir.file ("out.wav");
        ASSERT_TRUE (writeAudio (in, input, rate, 32));

        // --block stands before the row's own options, which may be empty.
        std::vector<std::string> args { "render", str (in), str (out), "--block", std::to_string (c.blockSize) };
        args.insert (args.end(), c.options.begin(), c.options.end());
        const auto run = runCli (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        // The direct run starts from the file as decoded, not from the generated buffer, so
        // anything the writer changed is the same on both sides.
        const auto decoded = readAudio (in);
        const auto expected = processDirectly (decoded.buffer, rate, c.blockSize, c.settings, c.program);
        const auto got = readAudio (out);
        ASSERT_TRUE (got.ok);
        // The 32-bit depth of the input carries over to the output as float. Integer samples would
        // be rounded and could not equal the processor's output bit for bit.
        EXPECT_TRUE (got.isFloat);
        EXPECT_EQ (got.buffer.getNumChannels(), 2);
        EXPECT_TRUE (bitIdentical (got.buffer, expected)) << "largest difference " << largestDifference (got.buffer, expected);
    }
}

// The settings line must be the same text on the console and in the JSON. The preset is typed in
// another letter case to show that names match regardless of it, and both outputs must show the
// values after the options have been applied.
TEST (CliRender, SettingsAreReportedInThePluginsOwnTexts)
{
    ScratchDir dir;
    const auto in = dir.file ("in.wav");
    ASSERT_TRUE (writeAudio (in, makeStereoSignal (rate, 0.2), rate, 24));

    const auto run = runCli ({ "render", str (in), dir.path ("out.wav"), "--preset", "master SICURO", "--width", "150%",
                               "--output", "-3", "--report", dir.path ("r.json") });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // The preset sets four parameters; the options typed after it win.
    EXPECT_NE (run.out.find ("Width 150 %, Mono Bass On, Mono Bass Freq 100 Hz, Protezione On, Output -3.0 dB, Bypass Off"),
               std::string::npos)
        << run.out;
    EXPECT_NE (run.out.find ("\"Master sicuro\""), std::string::npos) << run.out;

    // settings and blockSize belong to the whole report, samples to the entry of one file.
    const auto json = readJson (dir.file ("r.json"));
    EXPECT_EQ (prop (json, "settings").toString(),
               "Width 150 %, Mono Bass On, Mono Bass Freq 100 Hz, Protezione On, Output -3.0 dB, Bypass Off");
    // 0.2 s at 48 kHz are 9600 samples; rounding keeps a product just below that from being cut to
    // 9599.
    EXPECT_EQ ((int) prop (onlyFile (json), "samples"), (int) std::lround (rate * 0.2));
    // No --block was given, so this pins the default. Other tests rely on it when they pass 512 to
    // processDirectly.
    EXPECT_EQ ((int) prop (json, "blockSize"), 512);
}

// ---------------------------------------------------------------- report figures
struct FigureCase
{
    const char* name;
    // Called once for each sample, with t in seconds. It must set each channel at i, because the
    // buffer is not cleared first.
    std::function<void (juce::AudioBuffer<float>&, int i, double t)> fill;
    double seconds;
    int channels;
    // The first word picks the command and decides whether an output name is added; the rest goes
    // after the file names.
    std::vector<std::string> command; // before the file names; "analyse" or "render"
    // Gets the report entry of the one file, not the whole report.
    std::function<void (const juce::var&)> check;
};

// Each signal is simple enough for its figures to be worked out by hand. The program measures it,
// and the check reads the JSON report.
TEST (CliReport, FiguresOnSignalsWithKnownAnswers)
{
    const double twoPi = juce::MathConstants<double>::twoPi;
    // Passed as --block, and also used below as the tolerance for when an episode may start.
    const int block = 512;
    // With a 0.3 s power average, an image that flips from mono to inverted
    // at T crosses zero correlation at T + 0.3 ln 2.
    const double flipAt = 1.0;
    // After the flip the average is 2 exp(-t / 0.3) - 1, which is zero at t = 0.3 ln 2 = 0.208 s,
    // so the crossing lies at about 1.208 s.
    const double zeroCrossing = flipAt + 0.3 * std::log (2.0);

    const FigureCase cases[] = {
        { "identical channels",
          [&] (auto& b, int i, double t) { const float x = 0.5f * (float) std::sin (twoPi * 1000.0 * t); b.setSample (0, i, x); b.setSample (1, i, x); },
          2.0,
          2,
          { "analyse" },
          [] (const juce::var& j) {
              EXPECT_GT ((double) prop (j, "correlation.mean"), 0.999);
              EXPECT_GT ((double) prop (j, "correlation.min"), 0.999);
              EXPECT_EQ ((double) prop (j, "correlation.secondsBelowZero"), 0.0);
              // The tone never pauses, so the whole file counts as signal.
              EXPECT_NEAR ((double) prop (j, "correlation.signalSeconds"), 2.0, 1.0e-9);
              EXPECT_EQ ((double) prop (j, "correlation.monoLossDb"), 0.0);
              EXPECT_EQ (j["verdict"].toString(), "dual mono");
              // Measured as it is: no processor, so none of its figures.
              EXPECT_FALSE (j.hasProperty ("alarm"));
              EXPECT_TRUE (prop (j, "levels.output").isVoid());
          } },
        { "mono file",
          [&] (auto& b, int i, double t) { b.setSample (0, i, 0.25f * (float) std::sin (twoPi * 440.0 * t)); },
          1.0,
          1,
          { "analyse" },
          [] (const juce::var& j) {
              EXPECT_GT ((double) prop (j, "correlation.min"), 0.999);
              // Guards the [0] in the next lines. Inside a lambda ASSERT leaves just the lambda,
              // and the test goes on with the next case.
              ASSERT_EQ (prop (j, "levels.input").size(), 1);
              EXPECT_NEAR ((double) prop (j, "levels.input")[0].getProperty ("peak", 0), 0.25, 1.0e-3);
              // A sine's RMS is its peak divided by the square root of 2: 0.25 gives 0.177, or
              // about -15.05 dBFS. The default of 0 makes a missing property fail.
              EXPECT_NEAR ((double) prop (j, "levels.input")[0].getProperty ("rmsDbfs", 0), 20.0 * std::log10 (0.25 / std::sqrt (2.0)), 0.05);
              // One channel is mono, not a fault.
              EXPECT_EQ ((int) j["channels"], 1);
              EXPECT_EQ (j["verdict"].toString(), "mono");
          } },
        { "mono, then inverted",
          [&] (auto& b, int i, double t) { const float x = 0.5f * (float) std::sin (twoPi * 1000.0 * t); b.setSample (0, i, x); b.setSample (1, i, t < flipAt ? x : -x); },
          4.0,
          2,
          { "analyse" },
          [&] (const juce::var& j) {
              // Three seconds after the flip are ten time constants, so the average has all but
              // reached -1.
              EXPECT_LT ((double) prop (j, "correlation.min"), -0.99);
              const double first = j["episodes"][0]["start"];
              // The start may be late by up to one block, 512 / 48000 = 0.0107 s, plus 5 ms of
              // slack, but hardly early: the window runs from about 1.203 to 1.224 s.
              EXPECT_GE (first, zeroCrossing - 0.005);
              EXPECT_LE (first, zeroCrossing + block / rate + 0.005);
              // The image stays inverted to the end of the file, so the time below zero is what
              // remains after the crossing, about 2.79 s.
              EXPECT_NEAR ((double) prop (j, "correlation.secondsBelowZero"), 4.0 - zeroCrossing, 0.04);
          } },
        { "silence",
          [] (auto& b, int i, double) { b.setSample (0, i, 0.0f); b.setSample (1, i, 0.0f); },
          1.0,
          2,
          { "analyse" },
          [] (const juce::var& j) {
              // No signal: no correlation, not +1.
              EXPECT_TRUE (prop (j, "correlation.mean").isVoid());
              EXPECT_TRUE (prop (j, "correlation.min").isVoid());
              EXPECT_TRUE (prop (j, "correlation.monoLossDb").isVoid());
              EXPECT_EQ ((double) prop (j, "correlation.signalSeconds"), 0.0);
              EXPECT_EQ (j["verdict"].toString(), "no signal");
              // The default of -1 tells a missing peak from a measured peak of zero.
              EXPECT_EQ ((double) prop (j, "levels.input")[0].getProperty ("peak", -1), 0.0);
              // Zero has no level in dB, so the value must be there but null. A missing property
              // would give the default 0, which is not void, and fail.
              EXPECT_TRUE (prop (j, "levels.input")[0].getProperty ("peakDbfs", 0).isVoid());
          } },
        { "inverted with protection",
          [&] (auto& b, int i, double t) { const float x = 0.5f * (float) std::sin (twoPi * 2000.0 * t); b.setSample (0, i, x); b.setSample (1, i, -x); },
          2.0,
          2,
          { "render", "--protect", "on" },
          [] (const juce::var& j) {
              // The channels are exact opposites, so the guard has to act for nearly the whole
              // file.
              EXPECT_GT ((double) prop (j, "limitingShare"), 0.9);
              EXPECT_GT ((double) prop (j, "guardHeldShare"), 0.9);
              // The minimum shows where the width ends up. The mean has a looser limit because it
              // includes the time the width takes to come down.
              EXPECT_LT ((double) prop (j, "width.min"), 0.05);
              EXPECT_LT ((double) prop (j, "width.mean"), 0.2);
              // What is left of the side still cancels in mono: a fault,
              // reported; render exits 3 only for a gate.
              EXPECT_EQ (j["verdict"].toString(), "channels cancel");
          } },
        { "wider without protection",
          [&] (auto& b, int i, double t) { b.setSample (0, i, 0.4f * (float) std::sin (twoPi * 1500.0 * t)); b.setSample (1, i, 0.4f * (float) std::cos (twoPi * 1500.0 * t)); },
          2.0,
          2,
          { "render", "--width", "300%" },
          [] (const juce::var& j) {
              // The applied width rises slowly from 100 % towards 300 %: it
              // lags for a while (counted as limiting) and ends near 3.
              EXPECT_GT ((double) prop (j, "limitingShare"), 0.05);
              // Without protection that lag is not the guard.
              EXPECT_EQ ((double) prop (j, "guardHeldShare"), 0.0);
              // The smallest width is the one at the start, before the rise from 100 % has got
              // anywhere.
              EXPECT_NEAR ((double) prop (j, "width.min"), 1.0, 0.05);
              EXPECT_GT ((double) prop (j, "width.mean"), 2.0);
          } },
    };

    ScratchDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int n = (int) std::lround (rate * c.seconds);
        // The constructor leaves the samples undefined; the loop below fills each of them.
        juce::AudioBuffer<float> b (c.channels, n);
        for (int i = 0; i < n; ++i)
            c.fill (b, i, i / rate);
        const auto in = dir.file ("in.wav");
        ASSERT_TRUE (writeAudio (in, b, rate, 32));
        // The name is used again for each case. Without this a run that wrote no report would be
        // judged by the previous one.
        dir.file ("r.json").deleteFile();

        // The order is command, input, output for render, the case's options, then the options
        // common to all cases.
        std::vector<std::string> args { c.command[0], str (in) };
        if (c.command[0] == "render")
            args.push_back (dir.path ("out.wav"));
        args.insert (args.end(), c.command.begin() + 1, c.command.end());
        args.insert (args.end(), { "--block", std::to_string (block), "--report", dir.path ("r.json") });

        const auto run = runCli (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto json = onlyFile (readJson (dir.file ("r.json")));
        ASSERT_TRUE (json.isObject()) << dir.file ("r.json").loadFileAsString();
        // The duration comes from the sample count, so it has to be right to a nanosecond and not
        // merely to a block.
        EXPECT_NEAR ((double) prop (json, "durationSeconds"), c.seconds, 1.0e-9);
        c.check (json);
    }
}

// Takes the figures from the JSON, formats them as the text report should, and looks for them
// there. The two outputs can then not drift apart in value or in rounding.
TEST (CliReport, TextReportMatchesTheJsonOne)
{
    ScratchDir dir;
    const auto in = dir.file ("in.wav");
    juce::AudioBuffer<float> b (2, 48000);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const float x = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate);
        b.setSample (0, i, x);
        // The flip at sample 24000 is at 0.5 s, so the correlation crosses zero near 0.71 s and
        // the episode lasts to the end of the file.
        b.setSample (1, i, i < 24000 ? x : -x);
    }
    ASSERT_TRUE (writeAudio (in, b, rate, 16));

    const auto run = runCli ({ "analyse", str (in), "--report", dir.path ("r.json") });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto json = onlyFile (readJson (dir.file ("r.json")));
    const juce::String text (run.out);
    // Three decimals for the start, with the end of the file at 1.000 s as the episode's end.
    EXPECT_TRUE (text.contains (juce::String ((double) json["episodes"][0]["start"], 3) + " to 1.000 s")) << run.out;
    EXPECT_TRUE (text.contains ("min " + juce::String ((double) prop (json, "correlation.min"), 2))) << run.out;
    // Time below 0 in seconds, as in the JSON and the table.
    EXPECT_TRUE (text.contains ("below 0 for " + juce::String ((double) prop (json, "correlation.secondsBelowZero"), 1) + " s")) << run.out;
    // A peak of 0.5 is -6.02 dBFS. The run of spaces belongs to the column layout, so a change of
    // the column widths fails here too.
    EXPECT_TRUE (text.contains ("input L       peak -6.0 dBFS")) << run.out;
    EXPECT_TRUE (text.contains ("1.000 s (48000 samples at 48000 Hz")) << run.out;
}

// ---------------------------------------------------------------- bad input
struct BadCase
{
    const char* name;
    // A function, because the paths exist only once the scratch folder does. It is called with
    // that folder just before the run.
    std::function<std::vector<std::string> (const ScratchDir&)> args;
    const char* message; // must appear in the one line on stderr
    // Written out for each row because it can't be told from the kind of mistake: a .jpg name
    // gives 1 for snapshot and 2 for --plot.
    int exitCode;
};

// Runs each mistake through the real program and checks the exit code, the message and that the
// folder's listing is unchanged. The message must name the file or option at fault, so that a
// script's log is enough to find it.
TEST (CliErrors, BadInputGivesOneLineNamingTheFileAndLeavesNoOutput)
{
    ScratchDir dir;
    const auto good = dir.file ("good.wav");
    ASSERT_TRUE (writeAudio (good, makeStereoSignal (rate, 0.1), rate, 24));
    const auto six = dir.file ("six.wav");
    {
        // A sound file that is valid apart from its channel count, so that the count is what gets
        // refused.
        juce::AudioBuffer<float> b (6, 4800);
        b.clear();
        ASSERT_TRUE (writeAudio (six, b, rate, 16));
    }
    // The extension is right and the content is not, so the message has to come from looking into
    // the file.
    dir.file ("notes.wav").replaceWithText ("these are not sound waves, only words in a file with a .wav name");
    dir.file ("notes.mp3").replaceWithText ("nor are these, in a file that calls itself MP3\n");
    // create() leaves a file of zero bytes, which gets its own message instead of "unknown
    // format".
    dir.file ("empty.flac").create();
    // Serves three rows: as an input, as an output, and as a step in a path that leads back to
    // good.wav.
    dir.file ("folder.wav").createDirectory();
    {
        // A header that promises far more audio than the file holds.
        juce::MemoryBlock bytes;
        // Keeping the first third preserves the header, which still announces the full length.
        good.loadFileAsData (bytes);
        bytes.setSize (bytes.getSize() / 3);
        dir.file ("cut.wav").replaceWithData (bytes.getData(), bytes.getSize());
    }
    const auto goodPath = str (good);
    // Never created by the set-up, so its appearance after a run shows up in the listing.
    const auto out = dir.path ("out.wav");

    // On Linux nobody, root included, can create a file directly in /proc, so those rows fail
    // wherever the tests run. "-10" after --width has to be read as its value and not as another
    // option, or the message would be a different one.
    const BadCase cases[] = {
        { "missing input", [&] (auto& d) { return std::vector<std::string> { "render", d.path ("nothing.wav"), out }; }, "nothing.wav: no such file", 1 },
        { "input is a folder", [&] (auto& d) { return std::vector<std::string> { "render", d.path ("folder.wav"), out }; }, "folder.wav: is a folder", 1 },
        { "not audio", [&] (auto& d) { return std::vector<std::string> { "render", d.path ("notes.wav"), out }; }, "notes.wav: unknown or unsupported audio format", 1 },
        { "empty file", [&] (auto& d) { return std::vector<std::string> { "analyse", d.path ("empty.flac") }; }, "empty.flac: is empty", 1 },
        { "truncated", [&] (auto& d) { return std::vector<std::string> { "render", d.path ("cut.wav"), out }; }, "cut.wav: is truncated", 1 },
        { "six channels", [&] (auto& d) { return std::vector<std::string> { "render", d.path ("six.wav"), out }; }, "six.wav: has 6 channels; only mono and stereo", 1 },
        { "output folder missing", [&] (auto& d) { return std::vector<std::string> { "render", goodPath, d.path ("no/such/dir/out.wav") }; }, "out.wav: the folder", 1 },
        { "output is a folder", [&] (auto& d) { return std::vector<std::string> { "render", goodPath, d.path ("folder.wav") }; }, "folder.wav: is a folder", 1 },
        { "output format read but not written", [&] (auto&) { return std::vector<std::string> { "render", goodPath, dir.path ("out.mp3") }; }, "out.mp3: cannot write '.mp3' files (use .wav, .aiff or .flac)", 2 },
        { "unknown output format", [&] (auto&) { return std::vector<std::string> { "render", goodPath, dir.path ("out.xyz") }; }, "out.xyz: cannot write '.xyz' files", 2 },
        { "text named .mp3", [&] (auto& d) { return std::vector<std::string> { "analyse", d.path ("notes.mp3") }; }, "notes.mp3: unknown or unsupported audio format (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3", 1 },
        { "output equals input", [&] (auto&) { return std::vector<std::string> { "render", goodPath, goodPath }; }, "good.wav: is the input file", 1 },
        { "output equals input by another path", [&] (auto& d) { return std::vector<std::string> { "render", goodPath, d.path ("folder.wav/../good.wav") }; }, "is the input file", 1 },
        { "unknown preset", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--preset", "Loud" }; }, "--preset: unknown factory preset 'Loud' (choose 0 \"Default\"", 2 },
        { "preset number too big", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--preset", "7" }; }, "unknown factory preset '7'", 2 },
        { "unknown user preset", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--suono", "Nobody" }; }, "--suono: unknown user preset 'Nobody'", 2 },
        { "width too wide", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--width", "400%" }; }, "--width: '400%' is out of range (0 % to 300 %)", 2 },
        { "width negative", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--width", "-10" }; }, "out of range (0 % to 300 %)", 2 },
        { "width not a number", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--width", "wide" }; }, "--width: 'wide' is not a number (0 % to 300 %)", 2 },
        { "crossover too low", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--bass-hz", "10" }; }, "--bass-hz: '10' is out of range (20 Hz to 400 Hz)", 2 },
        { "crossover wrong unit", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--bass-hz", "150 dB" }; }, "'150 dB' is not a number (20 Hz to 400 Hz)", 2 },
        { "gain too high", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--output", "+13" }; }, "--output: '+13' is out of range (-12.0 dB to 12.0 dB)", 2 },
        { "switch word", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--protect", "maybe" }; }, "--protect: 'maybe' is out of range (on or off)", 2 },
        { "block zero", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--block", "0" }; }, "--block: '0' is out of range (a whole number of samples from 1 to 65536)", 2 },
        { "bits the format lacks", [&] (auto& d) { return std::vector<std::string> { "render", goodPath, d.path ("out.flac"), "--bits", "32" }; }, "--bits 32: FLAC file stores 16, 24 bits", 2 },
        { "missing option value", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--width" }; }, "--width needs a value", 2 },
        { "unknown option", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--louder" }; }, "unknown option --louder for render", 2 },
        { "preset and user preset", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--preset", "1", "--suono", "x" }; }, "--preset and --suono cannot be combined", 2 },
        { "missing output name", [&] (auto&) { return std::vector<std::string> { "render", goodPath }; }, "render needs an input and an output file", 2 },
        { "unknown command", [&] (auto&) { return std::vector<std::string> { "mix", goodPath }; }, "unknown command 'mix'", 2 },
        { "snapshot not png", [&] (auto& d) { return std::vector<std::string> { "snapshot", d.path ("window.jpg") }; }, "window.jpg: the picture is written as PNG", 1 },
        { "snapshot scale", [&] (auto& d) { return std::vector<std::string> { "snapshot", d.path ("w.png"), "--scale", "3" }; }, "--scale: '3' is out of range (0.6 to 2.0", 2 },
        { "report over the input", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--report", goodPath }; }, "the report would overwrite an audio file", 1 },
        { "report folder missing", [&] (auto& d) { return std::vector<std::string> { "analyse", goodPath, "--report", d.path ("nope/r.json") }; }, "r.json: the folder", 1 },
        // Found before any audio is read, not after the run.
        { "report cannot be written", [&] (auto&) { return std::vector<std::string> { "analyse", goodPath, "--report", "/proc/qz-r.json" }; }, "qz-r.json: cannot be written", 1 },
        { "csv cannot be written", [&] (auto&) { return std::vector<std::string> { "analyse", goodPath, goodPath, "--csv", "/proc/qz-r.csv" }; }, "qz-r.csv: cannot be written", 1 },
        { "episodes csv cannot be written", [&] (auto&) { return std::vector<std::string> { "render", goodPath, out, "--episodes-csv", "/proc/qz-e.csv" }; }, "qz-e.csv: cannot be written", 1 },
        { "plot cannot be written", [&] (auto&) { return std::vector<std::string> { "analyse", goodPath, "--plot", "/proc/qz-p.png" }; }, "qz-p.png: cannot be written", 1 },
        { "plot not png", [&] (auto& d) { return std::vector<std::string> { "analyse", goodPath, "--plot", d.path ("x.jpg") }; }, "x.jpg: the picture is written as PNG", 2 },
    };

    // Taken after the set-up, so the prepared files count as present. Each run must leave the
    // folder's listing exactly like this, which also keeps the rows independent of each other.
    const auto before = dir.names();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runCli (c.args (dir));
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
        // One line, starting with the program's name.
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // rfind with position 0 looks for the prefix at the very start and nowhere else.
        EXPECT_EQ (run.err.rfind ("qz-imbra: ", 0), 0u) << run.err;
        // Errors belong on stderr alone, so that a reader of standard output never takes one for a
        // report.
        EXPECT_TRUE (run.out.empty()) << run.out;
        // Nothing written: no output, no temporary file, the input untouched.
        EXPECT_EQ (dir.names(), before);
    }
}

// The output may be replaced only by a complete file. One row fails before writing starts and the
// other in the middle of it; the old content must survive both, with no temporary file left
// behind.
TEST (CliErrors, AFailedRunLeavesTheOldOutputInPlace)
{
    ScratchDir dir;
    const auto in = dir.file ("in.wav");
    // 2 s of 24-bit stereo are 96000 * 6 = 576000 bytes, well over the limit of 100000 set below.
    // A much shorter signal would fit, and the write would succeed.
    ASSERT_TRUE (writeAudio (in, makeStereoSignal (rate, 2.0), rate, 24));
    const auto out = dir.file ("out.wav");
    // Plain text, so that any audio written over it is noticed at once.
    out.replaceWithText ("previous result");

    struct Row
    {
        const char* name;
        // Goes before the program's path; empty means that the program is started directly.
        std::vector<std::string> prefix; // a program that runs qz-imbra under a limit
        std::vector<std::string> options;
        int exitCode;
        const char* message;
    };
    // A write past the file size limit fails, and the kernel also sends SIGXFSZ, which by default
    // ends the process. The row expects exit code 1 and a message, so the program has to outlive
    // that signal.
    const Row rows[] = {
        { "refused before writing", {}, { "--bits", "7" }, 2, "--bits: '7' is out of range" },
        // The disk "fills up" after 100 kB: the write fails halfway through.
        { "write fails halfway", { "/usr/bin/prlimit", "--fsize=100000" }, {}, 1, "out.wav: writing failed (" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::vector<std::string> args = row.prefix;
        args.push_back (QZ_CLI_BINARY);
        args.insert (args.end(), { "render", str (in), str (out) });
        args.insert (args.end(), row.options.begin(), row.options.end());
        // The first word is the program to start, either qz-imbra or prlimit. It is copied before
        // erase removes it from the arguments.
        const auto program = args.front();
        args.erase (args.begin());
        // runProgram and not runCli, since the child may be prlimit, which passes its limit on to
        // qz-imbra.
        const auto run = qztest::runProgram (program, args);
        EXPECT_EQ (run.exitCode, row.exitCode) << run.err;
        EXPECT_NE (run.err.find (row.message), std::string::npos) << run.err;
        EXPECT_EQ (out.loadFileAsString(), "previous result");
        // A listing with exactly these two names rules out a partial file under another name.
        EXPECT_EQ (dir.names(), (juce::StringArray { "in.wav", "out.wav" }));
    }

    // A good run replaces it whole.
    const auto ok = runCli ({ "render", str (in), str (out) });
    // Without this the test would also pass with a program that never replaces an existing file.
    ASSERT_EQ (ok.exitCode, 0) << ok.err;
    EXPECT_TRUE (readAudio (out).ok);
    EXPECT_EQ (dir.names(), (juce::StringArray { "in.wav", "out.wav" }));
}

// ---------------------------------------------------------------- formats
struct FormatCase
{
    const char* extension;
    int bits;
    // The name the reader reports after opening the output, which shows the real container and not
    // just the extension.
    const char* formatName;
};

// For each format, depth and rate the output must keep what the input had, and its samples must be
// the processor's output rounded once to that depth. A second rounding, or a pass through a
// smaller depth, would show up as mismatches.
TEST (CliFormats, RoundTripsKeepRateDepthAndSamples)
{
    // 32-bit float appears for WAV alone; DepthAndMonoRules covers what happens to such input in
    // the other two formats.
    const FormatCase formatsToTry[] = {
        { ".wav", 16, "WAV file" },
        { ".wav", 24, "WAV file" },
        { ".wav", 32, "WAV file" },
        { ".aiff", 16, "AIFF file" },
        { ".aiff", 24, "AIFF file" },
        { ".flac", 16, "FLAC file" },
        { ".flac", 24, "FLAC file" },
    };
    const double rates[] = { 44100.0, 48000.0, 96000.0 };

    ScratchDir dir;
    for (const auto& f : formatsToTry)
        for (const double r : rates)
        {
            SCOPED_TRACE (juce::String (f.extension) + " " + juce::String (f.bits) + "-bit " + juce::String (r));
            const auto in = dir.file (juce::String ("in") + f.extension);
            const auto out = dir.file (juce::String ("out") + f.extension);
            ASSERT_TRUE (writeAudio (in, makeStereoSignal (r, 0.3), r, f.bits));

            const auto run = runCli ({ "render", str (in), str (out), "--width", "130%" });
            ASSERT_EQ (run.exitCode, 0) << run.err;

            // Read back from the file, so that the rounding in the test's own writer is part of
            // the input on both sides. The direct run uses blocks of 512, the program's default.
            const auto source = readAudio (in);
            const auto got = readAudio (out);
            ASSERT_TRUE (got.ok);
            EXPECT_EQ (got.format, f.formatName);
            EXPECT_EQ (got.rate, r);
            EXPECT_EQ (got.bits, f.bits);
            EXPECT_EQ (got.isFloat, f.bits == 32);
            // Has to stop the test, because the loop below reads both buffers at the same
            // positions.
            ASSERT_EQ (got.buffer.getNumSamples(), source.buffer.getNumSamples());

            // The processed samples, rounded to the nearest step of the depth.
            const auto expected = processDirectly (source.buffer, r, 512, { { "width", 1.3f } });
            // Steps per unit of amplitude: 32768 for 16 bits, 8388608 for 24. Zero marks float,
            // where the samples must be equal as they are.
            const double steps = f.bits == 32 ? 0.0 : std::ldexp (1.0, f.bits - 1);
            // Counted rather than checked one by one, so a broken format gives a single failure
            // instead of tens of thousands.
            int mismatches = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < expected.getNumSamples(); ++i)
                {
                    const float e = expected.getSample (ch, i);
                    const float g = got.buffer.getSample (ch, i);
                    // At 16 bits 0.5 becomes step 16384. A sample of 1.2 would be step 39322 and
                    // is held at 32767, the highest there is, while the lowest is -32768. The sums
                    // are done in double, which holds 24-bit steps exactly.
                    const bool same = steps == 0.0 ? e == g
                                                   : (double) g * steps == juce::jlimit (-steps, steps - 1.0, std::nearbyint ((double) e * steps));
                    mismatches += same ? 0 : 1;
                }
            EXPECT_EQ (mismatches, 0);
        }
}

// Without --bits the output takes the depth of the input, or 24 bits where the format cannot store
// that. Such a change must be announced on stderr, and a run without one must say nothing there.
TEST (CliFormats, DepthAndMonoRules)
{
    ScratchDir dir;
    const auto mono = dir.file ("mono.wav");
    ASSERT_TRUE (writeAudio (mono, makeStereoSignal (rate, 0.2, 1), rate, 24));
    const auto floatIn = dir.file ("float.wav");
    ASSERT_TRUE (writeAudio (floatIn, makeStereoSignal (rate, 0.2), rate, 32));
    const auto ogg = dir.file ("in.ogg");
    // Vorbis does not store samples of a fixed depth, so the 16 given here is not expected to come
    // back in the output.
    ASSERT_TRUE (writeAudio (ogg, makeStereoSignal (rate, 0.2), rate, 16));

    struct Row
    {
        const char* name;
        juce::File input;
        // A different name in each row, because b32.wav is read again after the loop.
        const char* output;
        std::vector<std::string> options;
        int bits;
        int channels;
        const char* note; // expected on stderr, or ""
    };
    // The notes go with the two rows where float input meets a format without it. Narrowing
    // through --bits was asked for, so it gives no note.
    const Row rows[] = {
        { "mono in gives stereo out", mono, "m.wav", {}, 24, 2, "" },
        { "--bits narrows", floatIn, "b16.wav", { "--bits", "16" }, 16, 2, "" },
        { "--bits widens to float", mono, "b32.wav", { "--bits", "32" }, 32, 2, "" },
        { "float into FLAC becomes 24-bit", floatIn, "f.flac", {}, 24, 2, "FLAC file cannot store 32-bit samples; writing 24-bit" },
        { "float into AIFF becomes 24-bit", floatIn, "f.aiff", {}, 24, 2, "AIFF file cannot store 32-bit samples; writing 24-bit" },
        { "mono 24-bit WAV into FLAC keeps 24", mono, "x.flac", {}, 24, 2, "" },
        { "Ogg Vorbis, lossy, renders at 24 bits", ogg, "from-ogg.wav", {}, 24, 2, "" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::vector<std::string> args { "render", str (row.input), dir.path (row.output) };
        args.insert (args.end(), row.options.begin(), row.options.end());
        const auto run = runCli (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // An empty note means that stderr itself must be empty, which is stricter than the absence
        // of one text.
        if (*row.note != 0)
        {
            EXPECT_NE (run.err.find (row.note), std::string::npos) << run.err;
        }
        else
        {
            EXPECT_TRUE (run.err.empty()) << run.err;
        }
        const auto got = readAudio (dir.file (row.output));
        ASSERT_TRUE (got.ok);
        EXPECT_EQ (got.bits, row.bits);
        EXPECT_EQ (got.buffer.getNumChannels(), row.channels);
    }

    // A mono input's two output channels are the processor's, not a copy made afterwards.
    const auto m = readAudio (dir.file ("b32.wav"));
    const auto source = readAudio (mono);
    // b32.wav was rendered from the mono file with no settings, so the direct run gets none
    // either. Its float samples allow an exact comparison.
    const auto expected = processDirectly (source.buffer, rate, 512, {});
    EXPECT_TRUE (bitIdentical (m.buffer, expected)) << largestDifference (m.buffer, expected);
}

// Checks the bytes on disk as well as the decoded result: a FLAC file starts with the four letters
// fLaC, which a WAV file under that name would not.
TEST (CliFormats, FlacFilesAreRealFlac)
{
    ScratchDir dir;
    const auto run = runCli ({ "demo", dir.path ("demo.flac"), "--seconds", "2" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    juce::MemoryBlock bytes;
    ASSERT_TRUE (dir.file ("demo.flac").loadFileAsData (bytes));
    // memcmp reads four bytes, so the file has to hold at least that many.
    ASSERT_GT (bytes.getSize(), 4u);
    EXPECT_EQ (std::memcmp (bytes.getData(), "fLaC", 4), 0);
    const auto got = readAudio (dir.file ("demo.flac"));
    ASSERT_TRUE (got.ok);
    EXPECT_EQ (got.format, "FLAC file");
    // 2 s at 48 kHz.
    EXPECT_EQ (got.buffer.getNumSamples(), 96000);
    // Lossless: smaller than the same samples as plain 24-bit PCM.
    EXPECT_LT (bytes.getSize(), (size_t) (96000 * 2 * 3));
}

// ---------------------------------------------------------------- terminal, help, stats
TEST (CliConsole, ProgressBarOnlyOnATerminal)
{
    ScratchDir dir;
    const auto in = dir.file ("in.wav");
    ASSERT_TRUE (writeAudio (in, makeStereoSignal (rate, 1.0), rate, 16));

    // Apart from the output name, this flag is all that differs between the two runs, so the
    // progress bar must depend on it.
    qztest::SpawnOptions tty;
    tty.stderrIsTerminal = true;
    const auto onTerminal = runCli ({ "render", str (in), dir.path ("a.wav") }, tty);
    ASSERT_EQ (onTerminal.exitCode, 0) << onTerminal.err;
    EXPECT_NE (onTerminal.err.find ("rendering ["), std::string::npos) << onTerminal.err;
    EXPECT_NE (onTerminal.err.find ("100 %"), std::string::npos) << onTerminal.err;

    const auto redirected = runCli ({ "render", str (in), dir.path ("b.wav") });
    ASSERT_EQ (redirected.exitCode, 0) << redirected.err;
    EXPECT_TRUE (redirected.err.empty()) << redirected.err;
    // The report goes to standard output either way, without control characters.
    EXPECT_NE (redirected.out.find ("correlation"), std::string::npos);
    // A carriage return would mean that progress output had reached the report.
    EXPECT_EQ (redirected.out.find ('\r'), std::string::npos);
}

// Help is not an error however it is asked for: exit code 0, text on standard output and nothing
// on stderr. Running the program without arguments counts as asking.
TEST (CliConsole, HelpForEachCommandHasExamples)
{
    const std::vector<std::vector<std::string>> asks = {
        { "--help" },
        {},
        { "help", "render" },
        { "render", "--help" },
        { "analyse", "-h" },
        { "snapshot", "--help" },
        { "demo", "--help" },
    };
    for (const auto& args : asks)
    {
        // Joined into one line to label failures; it stays empty for the run without arguments.
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        SCOPED_TRACE (line);
        const auto run = runCli (args);
        EXPECT_EQ (run.exitCode, 0);
        EXPECT_NE (run.out.find ("usage"), std::string::npos) << run.out;
        EXPECT_NE (run.out.find ("examples:"), std::string::npos) << run.out;
        EXPECT_TRUE (run.err.empty());
    }
    // The render help shows the parameters' own ranges and the preset names.
    const auto render = runCli ({ "render", "--help" });
    // These texts are the same as in the error messages tested above, so help and errors must
    // agree on the ranges.
    EXPECT_NE (render.out.find ("0 % to 300 %"), std::string::npos);
    EXPECT_NE (render.out.find ("-12.0 dB to 12.0 dB"), std::string::npos);
    EXPECT_NE (render.out.find ("4 \"Master sicuro\""), std::string::npos);
}

// Speed depends on the machine, so just the fixed words and the length of the audio are compared,
// not the time or the factor.
TEST (CliConsole, StatsPrintTheSpeed)
{
    ScratchDir dir;
    const auto in = dir.file ("in.wav");
    ASSERT_TRUE (writeAudio (in, makeStereoSignal (rate, 1.0), rate, 16));
    const auto run = runCli ({ "render", str (in), dir.path ("o.wav"), "--stats" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_NE (run.out.find ("stats: 1.000 s of audio in "), std::string::npos) << run.out;
    EXPECT_NE (run.out.find (" x real time"), std::string::npos) << run.out;
}

// ---------------------------------------------------------------- demo and snapshot
TEST (CliDemo, TheMixShowsWhatThePluginDoes)
{
    // The demo file goes through analyse as it is, then through render with the protecting preset,
    // and the two reports are compared. The limits are wide because they describe the mix, not
    // exact values.
    ScratchDir dir;
    const auto demo = runCli ({ "demo", dir.path ("demo.wav") });
    ASSERT_EQ (demo.exitCode, 0) << demo.err;
    const auto mix = readAudio (dir.file ("demo.wav"));
    ASSERT_TRUE (mix.ok);
    EXPECT_EQ (mix.rate, 48000.0);
    EXPECT_EQ (mix.bits, 24);
    // 12 s is the length without --seconds.
    EXPECT_EQ (mix.buffer.getNumSamples(), 12 * 48000);
    // Below full scale, so nothing in the mix itself is clipped before the plug-in gets it.
    EXPECT_LT (mix.buffer.getMagnitude (0, mix.buffer.getNumSamples()), 1.0f);

    // As it is, the out-of-phase passage reads below 0 soon after 4 s.
    const auto analyse = runCli ({ "analyse", dir.path ("demo.wav"), "--report", dir.path ("a.json") });
    ASSERT_EQ (analyse.exitCode, 0) << analyse.err;
    const auto a = onlyFile (readJson (dir.file ("a.json")));
    EXPECT_GT ((double) a["episodes"][0]["start"], 4.0);
    EXPECT_LT ((double) a["episodes"][0]["start"], 5.0);
    EXPECT_LT ((double) prop (a, "correlation.min"), -0.3);
    // Together with the next line this means between 1.2 and 3.6 s: a passage that is clearly out
    // of phase, in a mix that mostly is not.
    EXPECT_GT ((double) prop (a, "correlation.secondsBelowZero"), 0.1 * 12.0);
    EXPECT_LT ((double) prop (a, "correlation.secondsBelowZero"), 0.3 * 12.0);

    // Through the protecting preset the image stays (nearly) in phase.
    const auto safe = runCli ({ "render", dir.path ("demo.wav"), dir.path ("safe.wav"), "--preset", "Master sicuro",
                                "--report", dir.path ("s.json") });
    ASSERT_EQ (safe.exitCode, 0) << safe.err;
    const auto s = onlyFile (readJson (dir.file ("s.json")));
    // Shows that the improvement comes from the guard at work, and that it brings the width to
    // under half at some point.
    EXPECT_GT ((double) prop (s, "limitingShare"), 0.1);
    EXPECT_LT ((double) prop (s, "width.min"), 0.5);
    // The detector follows the mid energy with some lag, so brief dips remain.
    EXPECT_LT ((double) prop (s, "correlation.secondsBelowZero"), 0.2 * (double) prop (a, "correlation.secondsBelowZero"));
    // The dips that remain must also be shallow; the unprocessed mix goes below -0.3.
    EXPECT_GT ((double) prop (s, "correlation.min"), -0.2);
}

// Checks the picture's size, that something is painted, and that the guard's band is coloured just
// when protection holds the width down.
TEST (CliSnapshot, PaintsTheWindowAtTheAskedScale)
{
    ScratchDir dir;
    struct Row
    {
        const char* name;
        // An empty text stands for the path of the input file, which isn't known until the scratch
        // folder exists.
        std::vector<std::string> options;
        int width, height;
        bool guarded; // protection holds the width down: the meter shows the guard's trace
    };
    // The sizes follow from 880 x 660 at scale 1: 1.5 gives 1320 x 990 and 60% gives 528 x 396.
    // The scale may be typed as a factor or in percent.
    const Row rows[] = {
        { "demo signal, default size", {}, 880, 660, false },
        { "scaled up", { "--scale", "1.5" }, 1320, 990, false },
        { "scaled down in percent", { "--scale", "60%" }, 528, 396, false },
        { "from a file with settings", { "--from", "", "--width", "250%", "--protect", "on" }, 880, 660, true },
    };
    const auto in = dir.file ("in.wav");
    ASSERT_TRUE (writeAudio (in, makeStereoSignal (rate, 2.0), rate, 24));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto png = dir.file ("w.png");
        // The rows share one name, so a picture left by the previous row could otherwise pass for
        // this one's.
        png.deleteFile();
        std::vector<std::string> args { "snapshot", str (png) };
        for (const auto& o : row.options)
            args.push_back (o.empty() ? str (in) : o);
        const auto run = runCli (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_NE (run.out.find ("window picture: " + str (png)), std::string::npos) << run.out;

        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), row.width);
        EXPECT_EQ (image.getHeight(), row.height);

        // Painted, not blank: more than a handful of distinct colours.
        std::set<juce::uint32> colours;
        // Each seventh pixel both ways is enough to tell painted from blank, about 12000 pixels at
        // the default size instead of 580800.
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                colours.insert (image.getPixelAt (x, y).getARGB());
        EXPECT_GT (colours.size(), 20u);

        // The guard's band along the bottom of the correlation history.
        const auto meter = ibl::meterIn (ibl::corrBox).toFloat();
        // Picture pixels per layout unit, so the band is looked for in the right place at each
        // size.
        const float scale = (float) row.width / (float) ibl::canvasWidth;
        // The band is given relative to the meter. Adding the meter's position makes it relative
        // to the window, and scaling comes last because both are in layout units. Rounding
        // outwards keeps pixels that are partly covered.
        const auto band = ((ibdisp::meterLayout (meter.getWidth(), meter.getHeight()).guardBand() + meter.getPosition()) * scale)
                              .getSmallestIntegerContainer();
        int yellow = 0;
        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // A range rather than one colour, since smoothed edges and blending shift the
                // shade. Strong red and green with little blue is yellow.
                yellow += c.getRed() > 150 && c.getGreen() > 110 && c.getBlue() < 90 ? 1 : 0;
            }
        if (row.guarded) // two seconds: 60 readings, the left seventh of the history
        {
            // The count grows with the area, hence the scale squared: at 1.5 the limit would be
            // 562 pixels.
            EXPECT_GT ((float) yellow, 250.0f * scale * scale);
        }
        else
        {
            // Exactly none, so the layout must paint nothing else in such a yellow inside the
            // band.
            EXPECT_EQ (yellow, 0);
        }

        // Kept outside the scratch folder for looking at. The name holds just the width, so the
        // last row's picture replaces the first one's, both being 880 wide.
        png.copyFileTo (juce::File (QZ_TEST_OUTPUT_DIR).getChildFile ("cli-snapshot-" + juce::String (row.width) + ".png"));
    }
}
