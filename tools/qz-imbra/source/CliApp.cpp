/*
 * Takes the program from its arguments to its exit status. The arguments are parsed into one
 * Options value, and the command in it picks what runs: snapshot and demo are carried out here,
 * render, analyse and merge are handed on, and help is put together as text. Snapshot and demo
 * check paths and options before the long work, stop at the first error through fail and return
 * its status. The setting lines of the render help are read from a live processor, so their names,
 * ranges and defaults follow the plug-in.
 */
#include "CliApp.h"

#include "AudioFiles.h"
#include "BatchRun.h"
#include "ConsoleOutput.h"
#include "DemoMix.h"
#include "Descriptions.h"
#include "MergeRun.h"
#include "OutputPaths.h"
#include "ParameterSettings.h"
#include "PluginProcessor.h"
#include "Progress.h"
#include "Renderer.h"
#include "Snapshot.h"
#include "parameters/ParameterTable.h"

namespace qzcli
{
namespace
{
// The parameter help lines, ranges and defaults taken from the parameters.
juce::String parameterHelp()
{
    // A whole processor is made just to be asked for its parameters, and goes away on return; the
    // table gives the order and the option names.
    ImbraProcessor p;
    juce::String text;
    for (const auto& row : ib::parameterTable)
    {
        auto* param = p.apvts.getParameter (row.id);
        if (param == nullptr)
            continue;
        // getText takes a normalised value, so 0 and 1 are the two ends of the range whatever its
        // unit. A switch gets fixed words instead.
        const bool isSwitch = row.kind == ib::ParameterKind::onOff;
        const auto range = isSwitch ? juce::String ("on or off")
                                    : param->getText (0.0f, 64) + " to " + param->getText (1.0f, 64);
        // paddedRight fills up to the width but does not cut: an option of more than 20 characters
        // pushes its description to the right, and nothing is lost.
        text << "  " << (juce::String (row.option) + " " + row.optionValue).paddedRight (' ', 20)
             << (param->getName (64) + ": " + range).paddedRight (' ', 40) << "(default "
             << param->getText (param->getDefaultValue(), 64) << ")\n";
    }
    return text;
}

// The help line of one parameter's option, from the parameter itself.
juce::String parameterLine (const char* id, const juce::String& what)
{
    ImbraProcessor p;
    const auto& facts = ib::parameterFacts (id);
    auto* param = p.apvts.getParameter (id);
    if (param == nullptr)
        return {};
    // Same layout as parameterHelp's rows, but the caller gives the words, since analyse uses the
    // value for its own bands and not as a plug-in setting.
    return "  " + (juce::String (facts.option) + " " + facts.optionValue).paddedRight (' ', 20) + what + ", "
           + param->getText (0.0f, 64) + " to " + param->getText (1.0f, 64) + " (default "
           + param->getText (param->getDefaultValue(), 64) + ")\n";
}

// Words filled into lines of at most `width` characters.
juce::String wrapped (const juce::String& text, int width = 79)
{
    juce::String out, line;
    for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
    {
        // The 1 is the space that joins the word on: a line of 70 takes a word of 8 (79 in all)
        // and sends one of 9 to the next line. An empty line is not flushed, so a word longer than
        // the width stands on a line of its own.
        if (line.isNotEmpty() && line.length() + 1 + word.length() > width)
        {
            out << line << "\n";
            line.clear();
        }
        line << (line.isEmpty() ? "" : " ") << word;
    }
    // The loop leaves the last line unwritten, so it is added here.
    return out + line + "\n";
}

// Feeds audio through the processor, pictures the window and writes it as PNG. Paths and settings
// are checked before renderSnapshot, so a mistake in them costs no rendering. Rejected settings
// give the usage status, the other errors the failure status.
int runSnapshot (const Options& o, const Console& c)
{
    juce::String error;
    const auto out = resolve (o.output);
    const bool fromFile = o.input.isNotEmpty();
    const auto in = fromFile ? resolve (o.input) : juce::File();

    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> demoBuffer;
    if (fromFile)
    {
        reader = openInput (in, error);
        if (reader == nullptr)
            return fail (c, error, exitFailure);
    }
    else
    {
        // With no --from the input is one cycle of the demo mix, behind the same reader interface
        // as a file, so the steps below need no second path.
        demoBuffer = demo::makeBuffer (demo::defaultSampleRate, demo::cycleSeconds);
        reader = std::make_unique<BufferReader> (demoBuffer, demo::defaultSampleRate);
    }

    if (! checkOutputPath (out, in, error))
        return fail (c, error, exitFailure);
    if (! out.hasFileExtension ("png"))
        return fail (c, displayName (out) + ": the picture is written as PNG; give a name ending in .png", exitFailure);
    juce::File report;
    // The report's path is checked together with the input and the picture. A report left as an
    // empty File means there is none to write, which the test further down relies on.
    if (! checkReportPath (o.reportPath, { in, out }, report, error))
        return fail (c, error, exitFailure);

    auto processor = std::make_unique<ImbraProcessor>();
    if (! applySettings (*processor, o, error))
        return fail (c, error, exitUsage);

    const double rate = reader->sampleRate;
    // A JUCE processor must be prepared for the largest block it will be fed, so the same
    // o.blockSize goes here and to renderSnapshot.
    if (! prepareProcessor (*processor, (int) reader->numChannels, rate, o.blockSize))
        return fail (c, "the plug-in refuses this channel layout", exitFailure);

    juce::Image image;
    RenderResult result;
    // The input's name is put before the error only when there is a file to name; the demo mix
    // gives the bare reason.
    if (! renderSnapshot (*processor, *reader, o.scale, o.blockSize, image, result, error))
        return fail (c, (fromFile ? displayName (in) + ": " : juce::String()) + error, exitFailure);
    if (! writePng (image, out, error))
        return fail (c, error, exitFailure);

    printLine (c.out, "window picture: " + displayName (out) + " (" + juce::String (image.getWidth()) + " x "
                          + juce::String (image.getHeight()) + ", after "
                          + juce::String ((double) result.samples / rate, 1) + " s of "
                          + (fromFile ? displayName (in) : juce::String ("the demo mix")) + ")");

    // The picture is already written here, so a report that cannot be written ends the run with
    // the failure status but leaves the picture.
    if (report != juce::File())
    {
        RunReport run;
        run.command = "snapshot";
        run.version = programVersion();
        run.settings = describeSettings (*processor);
        run.preset = presetDescription (*processor, o);
        run.blockSize = o.blockSize;
        FileReport r;
        r.inputPath = fromFile ? displayName (in) : juce::String ("demo mix");
        r.shownName = fromFile ? o.input : juce::String ("demo mix");
        r.outputPath = displayName (out);
        r.inputFormat = describeFormat (*reader);
        r.sampleRate = rate;
        r.samples = result.samples;
        r.durationSeconds = (double) result.samples / rate;
        r.input = result.input;
        r.output = result.output;
        // Must come before push_back, which copies r: what fill adds later would miss the report.
        result.log.fill (r);
        run.files.push_back (r);
        if (! writeTextFile (report, run.toJson(), error))
            return fail (c, error, exitFailure);
    }
    if (o.stats)
        printStats (c, (double) result.samples / rate, result.totalSeconds, result.processSeconds);
    return exitOk;
}

// Makes the mix block by block and passes each block straight to the writer, so only one block of
// audio is held here at a time.
int runDemo (const Options& o, const Console& c)
{
    juce::String error;
    const auto out = resolve (o.output);
    if (! checkOutputPath (out, {}, error))
        return fail (c, error, exitFailure);
    auto* format = outputFormatFor (out);
    if (format == nullptr)
        return fail (c, displayName (out) + ": unknown output format '" + out.getFileExtension() + "' (use .wav, .aiff or .flac)", exitFailure);

    int bits = 0;
    juce::String note;
    // 24 is the depth when --bits is not given; the demo help states it too, so the two change
    // together. A depth that is refused counts as a wrong command line, not as a file failure.
    if (! chooseBitDepth (*format, 24, o.bits, bits, note, error))
        return fail (c, error, exitUsage);

    const double rate = demo::defaultSampleRate;
    // Zero or less stands for a length not given and means one cycle.
    const double seconds = o.demoSeconds > 0.0 ? o.demoSeconds : demo::cycleSeconds;
    // Rounded, not cut, since rate times a decimal length can land just under a whole number. At
    // the longest length the help allows, 3600 s at 48 kHz, it is 172800000 samples.
    const auto total = (long long) std::llround (rate * seconds);

    AudioFileWriter writer;
    if (! writer.open (out, *format, rate, 2, bits, error))
        return fail (c, error, exitFailure);

    ProgressBar bar (c.err, c.progress, "writing");
    constexpr int chunk = 8192;
    juce::AudioBuffer<float> buffer (2, chunk);
    for (long long pos = 0; pos < total; pos += chunk)
    {
        // The last block is the remainder: 1 s at 48 kHz is five blocks of 8192 and one of 7040.
        // The minimum is taken as long long and only then narrowed, when it is at most 8192.
        const int n = (int) juce::jmin ((long long) chunk, total - pos);
        // pos is the place in the whole mix, not in the buffer, so each block goes on where the
        // one before it ended.
        demo::render (buffer.getWritePointer (0), buffer.getWritePointer (1), pos, n, rate);
        if (! writer.write (buffer, n))
            return fail (c, writer.failureMessage(), exitFailure);
        bar.update (pos + n, total);
    }
    bar.finish();
    // Closing can fail too, so the summary and the good status come only after it.
    if (! writer.close (error))
        return fail (c, error, exitFailure);

    printLine (c.out, "demo mix: " + displayName (out) + " (" + juce::String (seconds, 1) + " s, "
                          + describeOutputFormat (*format, bits, rate) + "): wide pad, centred bass, out of phase from "
                          + juce::String (demo::outOfPhaseStart, 1) + " to " + juce::String (demo::outOfPhaseEnd, 1)
                          + " s of every " + juce::String (demo::cycleSeconds, 0) + " s");
    return exitOk;
}
} // namespace

// Each source line is one line of the help: kept by hand.
// clang-format off
juce::String helpText (const juce::String& topic)
{
    // A juce::String and not a bare literal, so that + joins: the compiler merges neighbouring
    // literals, and a + is needed only on each side of a String. A topic that matches none of the
    // tests falls through to the general help.
    const juce::String p (programName);

    // The settings are made afresh from the parameters and the preset list from
    // listFactoryPresets, but the examples are typed: a renamed option or preset must be changed
    // there by hand.
    if (topic == "render")
        return "usage: " + p + " render IN OUT [options]\n"
               "       " + p + " render IN... --out-dir DIR [options]\n"
               "\n"
               "Processes IN through QZ-Imbra and writes OUT (.wav, .aiff or .flac) in stereo,\n"
               "at the sample rate and bit depth of IN. A mono IN is copied to both channels.\n"
               "Then prints a report: duration, levels, correlation (whole, below and above\n"
               "the crossover), limiting, applied width, how long the protection held the\n"
               "width below 90 % of the set value, the phase alarm, the episodes and the\n"
               "verdict of the output, as analyse gives them.\n"
               "OUT appears only when complete; a failed or interrupted run leaves the old one.\n"
               "\n"
               "With --out-dir, every IN (files, or folders of audio files) is rendered into\n"
               "DIR under its own name (Ogg Vorbis as .wav), on all cores, with one row per\n"
               "file as for analyse.\n"
               "\n"
               "settings (--preset or --suono first, then the parameter options):\n"
               + parameterHelp() +
               "  --preset P          factory preset by number or name:\n"
               "                      " + listFactoryPresets() + "\n"
               "  --suono NAME        user preset saved from the window's SUONI button\n"
               "\n"
               "options:\n"
               + optionsHelp (Command::render) +
               "\n"
               "examples:\n"
               "  " + p + " render mix.wav wide.wav --width 150% --protect on\n"
               "  " + p + " render stem.flac stem-out.flac --bass-mono on --bass-hz 150\n"
               "  " + p + " render mix.wav master.wav --preset \"Master sicuro\" --output -1.5 --report master.json\n"
               "  " + p + " render mix.aiff out.wav --preset 3 --bits 24 --stats\n"
               "  " + p + " render album/ --out-dir safe/ --preset \"Master sicuro\" --csv safe.csv\n";

    // The delay in the text worked out: after a jump from +1 to -1 an average with a 0.3 s time
    // constant follows 2 exp(-t / 0.3) - 1, which reaches 0 at 0.3 x 0.693 = 0.208 s. The verdicts
    // and exit statuses are typed here, apart from the code that gives them.
    if (topic == "analyse")
        return "usage: " + p + " analyse IN... [options]\n"
               "       " + p + " analyse --files-from LIST [-0] [--shard K/N] [options]\n"
               "\n"
               + wrapped ("Reports on each IN (a file, or a folder of audio files) as it is, without the plug-in: "
                          "duration, levels, correlation (mean, minimum, the minimum held for --min-duration, time "
                          "below 0, mono fold-down loss) of the whole signal and below and above the crossover "
                          "(--bass-hz, the plug-in's own split), the episodes of each band (each stretch where its "
                          "correlation stays below --below for at least --min-duration seconds) and a verdict.") +
               "\n"
               "The correlation is the plug-in meter's, which averages power over 0.3 s: a\n"
               "sudden change shows about 0.2 s late (0.3 s x ln 2 at the threshold 0), plus\n"
               "up to one block. Where that power is below -70 dBFS there is no signal and no\n"
               "correlation; such stretches count for nothing.\n"
               "\n"
               "Verdicts, most severe first: error, no signal, one channel silent, channels\n"
               "cancel, polarity inverted, bass out of phase, fail (a gate), mono, dual mono,\n"
               "episodes, ok. The table shows the first, the JSON all.\n"
               "\n"
               "One file gives the full report; several files (a folder, a list) a table of\n"
               "one row per file, printed as each is done, and a total, on all cores. A file\n"
               "that cannot be read is a row with its reason, and the run goes on. With\n"
               "--report, a journal beside it lets --resume go on after a crash.\n"
               "\n"
               "options:\n"
               + parameterLine (ib::ids::bassHz, "the crossover of the bands")
               + optionsHelp (Command::analyse) +
               "\n"
               "exit status: 0 done, 1 some file could not be read or a report written,\n"
               "2 wrong command line, 3 some file's verdict is a fault: a gate failed, one\n"
               "channel silent, channels cancel, polarity inverted or bass out of phase.\n"
               "The JSON and CSV fields are described in the README (\"Report files\").\n"
               "\n"
               "examples:\n"
               "  " + p + " analyse mix.wav\n"
               "  " + p + " analyse master.flac --report master.json --plot master.png\n"
               "  " + p + " analyse album/ --recursive --csv album.csv --episodes-csv episodes.csv\n"
               "  " + p + " analyse deliveries/ -j 8 --fail-below low --fail-mono-loss -6 --report qc.json\n";

    // Here the settings are named by hand, unlike in the render help, so a new parameter has to be
    // added to this list.
    if (topic == "snapshot")
        return "usage: " + p + " snapshot OUT.png [settings] [--from IN] [--scale S]\n"
               "\n"
               "Paints the plug-in window, without a screen, after feeding it IN (or the\n"
               "built-in demo mix), so the picture shows that audio's meter history,\n"
               "goniometer, eyes and alarm.\n"
               "\n"
               "options:\n"
               + optionsHelp (Command::snapshot) +
               "  settings            as for render: --width, --bass-mono, --bass-hz, --protect,\n"
               "                      --output, --bypass, --preset, --suono\n"
               "\n"
               "examples:\n"
               "  " + p + " snapshot window.png\n"
               "  " + p + " snapshot wide.png --from mix.wav --width 250% --protect on --scale 1.5\n";

    // The mix's times are read from the demo constants, but the options are typed here, without
    // optionsHelp: the length limits and the default depth must match what the parser and runDemo
    // use.
    if (topic == "demo")
        return "usage: " + p + " demo OUT.wav [--seconds S] [--bits B]\n"
               "\n"
               "Writes a test mix at 48 kHz: a wide pad, a centred bass, and from "
               + juce::String (demo::outOfPhaseStart, 0) + " s to " + juce::String (demo::outOfPhaseEnd, 0) + " s\n"
               "an out-of-phase lead (right = -left) that sets off the phase alarm. Longer\n"
               "mixes repeat the " + juce::String (demo::cycleSeconds, 0) + " s cycle.\n"
               "\n"
               "options:\n"
               "  --seconds S         length, 1 to 3600 (default " + juce::String (demo::cycleSeconds, 0) + ")\n"
               "  --bits B            16, 24 (default) or 32\n"
               "\n"
               "examples:\n"
               "  " + p + " demo demo.wav\n"
               "  " + p + " demo long.flac --seconds 600\n";

    // A wrapped paragraph already ends in a newline, so the "\n" after it makes the blank line.
    // Paragraphs in plain literals are broken by hand and need refilling when edited.
    if (topic == "merge")
        return "usage: " + p + " merge REPORT.json... [options]\n"
               "\n"
               + wrapped ("Makes one report of the shards' reports of a catalogue (analyse or render with "
                          "--shard K/N and --report): the table, JSON report, CSV and episodes CSV, in the order "
                          "and with the exit status that one run over all the files gives.") +
               "\n"
               + wrapped ("The gates are the shards' own, as their reports hold them: a gate needs the audio, "
                          "which a report does not keep. The table names each file by its path in the report.") +
               "\n"
               + wrapped ("The reports must be shares of one list (the same fingerprint and N) written by one "
                          "version with the same settings, episode rule and gates; two reports of one share, or a "
                          "file in two shares, are refused. A share that is missing is named, and what the others "
                          "hold is still written, its JSON listing the missing shares under \"catalogue\".") +
               "\n"
               "options:\n"
               + optionsHelp (Command::merge) +
               "\n"
               "exit status: 0 done, 1 a share is missing, a report cannot be read or written,\n"
               "or some file could not be read by its shard, 2 wrong command line (reports that\n"
               "are not shares of one run over one list), 3 as analyse (render: a gate failed).\n"
               "\n"
               "examples:\n"
               "  " + p + " merge shard-*.json --report qc.json --csv qc.csv\n"
               "  " + p + " merge reports/shard-*.json --episodes-csv episodes.csv\n";

    // Shown for an empty topic and for one not matched above. The exit codes here sum up the lists
    // in the topics and must agree with them.
    return p + ": the QZ-Imbra stereo imager on the command line\n"
           "\n"
           "usage:\n"
           "  " + p + " render IN OUT [options]      process a file through the plug-in\n"
           "  " + p + " render IN... --out-dir DIR   process many files, on all cores\n"
           "  " + p + " analyse IN... [options]      phase and level report of files or folders\n"
           "  " + p + " snapshot OUT.png [options]   picture of the plug-in window after some audio\n"
           "  " + p + " demo OUT.wav                 write a short test mix\n"
           "  " + p + " merge REPORT.json...         one report of a catalogue's shards\n"
           "  " + p + " COMMAND --help               help on one command\n"
           "  " + p + " --version                    the program's version\n"
           "\n"
           "WAV, AIFF and FLAC are read and written, Ogg Vorbis is read. Errors name the\n"
           "file and the reason; output files appear only when complete.\n"
           "Exit codes: 0 done, 1 a file could not be read or written, 2 wrong command line,\n"
           "3 a gate failed (analyse, render), or analyse found a fault in a file.\n"
           "\n"
           "examples:\n"
           "  " + p + " demo demo.wav\n"
           "  " + p + " render demo.wav safe.wav --preset \"Master sicuro\"\n"
           "  " + p + " analyse safe.wav --report safe.json\n"
           "  " + p + " analyse album/ --recursive --fail-below low --csv album.csv\n"
           "  " + p + " snapshot window.png --from demo.wav --scale 1.5\n";
}
// clang-format on

int run (const juce::StringArray& args, const Console& console)
{
    Options options;
    juce::String error;
    if (! parseArguments (args, options, error))
        return fail (console, error, exitUsage);

    // No default case, so a compiler that checks enum switches can point out a new Command left
    // unhandled. help leaves the switch for the printing below it.
    switch (options.command)
    {
        case Command::version:
            printLine (console.out, juce::String (programName) + " " + programVersion());
            return exitOk;
        case Command::render:
        case Command::analyse: return runFiles (options, console);
        case Command::snapshot: return runSnapshot (options, console);
        case Command::demo: return runDemo (options, console);
        case Command::merge: return runMerge (options, console);
        case Command::help: break;
    }
    // The text ends in its own newline, so it goes out through fputs as it is. The temporary
    // String lives until the call is over, which keeps the pointer valid.
    std::fputs (helpText (options.helpTopic).toRawUTF8(), console.out);
    return exitOk;
}
} // namespace qzcli
