#include "CliApp.h"

#include "AudioFiles.h"
#include "DemoMix.h"
#include "ParameterSettings.h"
#include "PluginProcessor.h"
#include "Progress.h"
#include "Renderer.h"
#include "Snapshot.h"
#include "processor/ParameterTable.h"

namespace qzcli
{
namespace
{
constexpr const char* programName = "qz-imbra";

void printLine (std::FILE* f, const juce::String& text)
{
    std::fputs ((text + "\n").toRawUTF8(), f);
    std::fflush (f);
}

int fail (const Console& c, const juce::String& message, int code)
{
    printLine (c.err, juce::String (programName) + ": " + message);
    return code;
}

juce::File resolve (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String describeFormat (const juce::AudioFormatReader& r)
{
    return r.getFormatName() + ", " + juce::String (r.bitsPerSample) + "-bit"
           + (r.usesFloatingPointData ? " float" : "") + ", " + (r.numChannels == 1 ? "mono" : "stereo") + ", "
           + juce::String (r.sampleRate, 0) + " Hz";
}

juce::String describeOutputFormat (juce::AudioFormat& f, int bits, double rate)
{
    return f.getFormatName() + ", " + juce::String (bits) + "-bit"
           + (bits == 32 && f.getFormatName().startsWith ("WAV") ? " float" : "") + ", stereo, "
           + juce::String (rate, 0) + " Hz";
}

// The parameter help lines, ranges and defaults taken from the parameters.
juce::String parameterHelp()
{
    ImbraProcessor p;
    juce::String text;
    for (const auto& row : ib::parameterTable)
    {
        auto* param = p.apvts.getParameter (row.id);
        if (param == nullptr)
            continue;
        const bool isSwitch = row.kind == ib::ParameterKind::onOff;
        const auto range = isSwitch ? juce::String ("on or off")
                                    : param->getText (0.0f, 64) + " to " + param->getText (1.0f, 64);
        text << "  " << (juce::String (row.option) + " " + row.optionValue).paddedRight (' ', 20)
             << (param->getName (64) + ": " + range).paddedRight (' ', 40) << "(default "
             << param->getText (param->getDefaultValue(), 64) << ")\n";
    }
    return text;
}

bool checkReportPath (const Options& o, const juce::File& in, const juce::File& out, juce::File& report,
                      juce::String& error)
{
    if (o.reportPath.isEmpty())
        return true;
    report = resolve (o.reportPath);
    if (report.isDirectory())
    {
        error = displayName (report) + ": is a folder; give a file name";
        return false;
    }
    if (! report.getParentDirectory().isDirectory())
    {
        error = displayName (report) + ": the folder " + displayName (report.getParentDirectory()) + " does not exist";
        return false;
    }
    if ((in != juce::File() && isSameFile (report, in)) || (out != juce::File() && isSameFile (report, out)))
    {
        error = displayName (report) + ": the report would overwrite an audio file; choose another name";
        return false;
    }
    return true;
}

void fillReport (Report& r, const RenderResult& result, double rate, int block)
{
    r.sampleRate = rate;
    r.samples = result.samples;
    r.blockSize = block;
    r.durationSeconds = rate > 0.0 ? (double) result.samples / rate : 0.0;
    r.input = result.input;
    r.output = result.output;
    r.clippedSamples = result.clippedSamples;
    result.log.fill (r);
}

void printStats (const Console& c, const RenderResult& result, double rate)
{
    const double audioSeconds = rate > 0.0 ? (double) result.samples / rate : 0.0;
    auto speed = [&] (double seconds)
    {
        return seconds > 0.0 ? juce::String (audioSeconds / seconds, 1) + " x real time" : juce::String ("n/a");
    };
    printLine (c.out, "stats: " + juce::String (audioSeconds, 3) + " s of audio in " + juce::String (result.totalSeconds, 3)
                          + " s: " + speed (result.totalSeconds) + " (reading, processing and writing); processBlock alone "
                          + speed (result.processSeconds));
}

bool writeReport (const juce::File& report, const Report& r, juce::String& error)
{
    if (report == juce::File())
        return true;
    return writeTextFile (report, r.toJson(), error);
}

// The end of render and analyse: the report on the console, the speed if
// asked, the JSON file if asked.
int finishReport (Report& r, const RenderResult& result, double rate, const Options& o, const Console& c,
                  const juce::File& report)
{
    fillReport (r, result, rate, o.blockSize);
    std::fputs (r.toText().toRawUTF8(), c.out);
    if (o.stats)
        printStats (c, result, rate);
    juce::String error;
    if (! writeReport (report, r, error))
        return fail (c, error, exitFailure);
    return exitOk;
}

juce::String presetDescription (ImbraProcessor& p, const Options& o)
{
    if (o.hasPreset)
        return "factory " + juce::String (p.getCurrentProgram()) + " \"" + p.getProgramName (p.getCurrentProgram()) + "\"";
    if (o.hasSuono)
        return "user \"" + o.suono + "\"";
    return {};
}

// ---------------------------------------------------------------- commands
int runRender (const Options& o, const Console& c)
{
    juce::String error;
    const auto in = resolve (o.input);
    const auto out = resolve (o.output);

    auto reader = openInput (in, error);
    if (reader == nullptr)
        return fail (c, error, exitFailure);
    if (! checkOutputPath (out, in, error))
        return fail (c, error, exitFailure);
    auto* format = outputFormatFor (out);
    if (format == nullptr)
        return fail (c, displayName (out) + ": unknown output format '" + out.getFileExtension()
                            + "' (use .wav, .aiff or .flac)", exitFailure);
    juce::File report;
    if (! checkReportPath (o, in, out, report, error))
        return fail (c, error, exitFailure);

    auto processor = std::make_unique<ImbraProcessor>();
    if (! applySettings (*processor, o, error))
        return fail (c, error, exitUsage);

    int bits = 0;
    juce::String note;
    if (! chooseBitDepth (*format, (int) reader->bitsPerSample, o.bits, bits, note, error))
        return fail (c, error, exitUsage);
    if (note.isNotEmpty())
        printLine (c.err, juce::String (programName) + ": note: " + note);

    const int inChannels = (int) reader->numChannels;
    const double rate = reader->sampleRate;
    if (! prepareProcessor (*processor, inChannels, rate, o.blockSize))
        return fail (c, displayName (in) + ": the plug-in refuses this channel layout", exitFailure);

    AudioFileWriter writer;
    if (! writer.open (out, *format, rate, 2, bits, error))
        return fail (c, error, exitFailure);

    ProgressBar bar (c.err, c.progress, "rendering");
    RenderJob job;
    job.blockSize = o.blockSize;
    job.writer = &writer;
    job.progress = [&] (long long done, long long total) { bar.update (done, total); };

    RenderResult result;
    const bool rendered = renderThrough (*processor, *reader, job, result, error);
    bar.finish();
    if (! rendered)
        return fail (c, result.writeFailed ? error : displayName (in) + ": " + error, exitFailure);
    if (! writer.close (error))
        return fail (c, error, exitFailure);

    Report r;
    r.command = "render";
    r.inputPath = displayName (in);
    r.outputPath = displayName (out);
    r.inputFormat = describeFormat (*reader);
    r.outputFormat = describeOutputFormat (*format, bits, rate);
    r.settings = describeSettings (*processor);
    r.preset = presetDescription (*processor, o);
    return finishReport (r, result, rate, o, c, report);
}

int runAnalyse (const Options& o, const Console& c)
{
    juce::String error;
    const auto in = resolve (o.input);

    auto reader = openInput (in, error);
    if (reader == nullptr)
        return fail (c, error, exitFailure);
    juce::File report;
    if (! checkReportPath (o, in, {}, report, error))
        return fail (c, error, exitFailure);

    auto processor = std::make_unique<ImbraProcessor>();
    applyNeutralSettings (*processor);

    const double rate = reader->sampleRate;
    if (! prepareProcessor (*processor, (int) reader->numChannels, rate, o.blockSize))
        return fail (c, displayName (in) + ": the plug-in refuses this channel layout", exitFailure);

    ProgressBar bar (c.err, c.progress, "analysing");
    RenderJob job;
    job.blockSize = o.blockSize;
    job.progress = [&] (long long done, long long total) { bar.update (done, total); };

    RenderResult result;
    const bool done = renderThrough (*processor, *reader, job, result, error);
    bar.finish();
    if (! done)
        return fail (c, displayName (in) + ": " + error, exitFailure);

    Report r;
    r.command = "analyse";
    r.inputPath = displayName (in);
    r.inputFormat = describeFormat (*reader);
    r.settings = describeSettings (*processor);
    return finishReport (r, result, rate, o, c, report);
}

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
        demoBuffer = demo::makeBuffer (demo::defaultSampleRate, demo::cycleSeconds);
        reader = std::make_unique<BufferReader> (demoBuffer, demo::defaultSampleRate);
    }

    if (! checkOutputPath (out, in, error))
        return fail (c, error, exitFailure);
    if (! out.hasFileExtension ("png"))
        return fail (c, displayName (out) + ": the picture is written as PNG; give a name ending in .png", exitFailure);
    juce::File report;
    if (! checkReportPath (o, in, out, report, error))
        return fail (c, error, exitFailure);

    auto processor = std::make_unique<ImbraProcessor>();
    if (! applySettings (*processor, o, error))
        return fail (c, error, exitUsage);

    const double rate = reader->sampleRate;
    if (! prepareProcessor (*processor, (int) reader->numChannels, rate, o.blockSize))
        return fail (c, "the plug-in refuses this channel layout", exitFailure);

    juce::Image image;
    RenderResult result;
    if (! renderSnapshot (*processor, *reader, o.scale, o.blockSize, image, result, error))
        return fail (c, (fromFile ? displayName (in) + ": " : juce::String()) + error, exitFailure);
    if (! writePng (image, out, error))
        return fail (c, error, exitFailure);

    printLine (c.out, "window picture: " + displayName (out) + " (" + juce::String (image.getWidth()) + " x "
                          + juce::String (image.getHeight()) + ", after "
                          + juce::String ((double) result.samples / rate, 1) + " s of "
                          + (fromFile ? displayName (in) : juce::String ("the demo mix")) + ")");

    if (report != juce::File())
    {
        Report r;
        r.command = "snapshot";
        r.inputPath = fromFile ? displayName (in) : juce::String ("demo mix");
        r.outputPath = displayName (out);
        r.inputFormat = describeFormat (*reader);
        r.settings = describeSettings (*processor);
        r.preset = presetDescription (*processor, o);
        fillReport (r, result, rate, o.blockSize);
        if (! writeReport (report, r, error))
            return fail (c, error, exitFailure);
    }
    if (o.stats)
        printStats (c, result, rate);
    return exitOk;
}

int runDemo (const Options& o, const Console& c)
{
    juce::String error;
    const auto out = resolve (o.output);
    if (! checkOutputPath (out, {}, error))
        return fail (c, error, exitFailure);
    auto* format = outputFormatFor (out);
    if (format == nullptr)
        return fail (c, displayName (out) + ": unknown output format '" + out.getFileExtension()
                            + "' (use .wav, .aiff or .flac)", exitFailure);

    int bits = 0;
    juce::String note;
    if (! chooseBitDepth (*format, 24, o.bits, bits, note, error))
        return fail (c, error, exitUsage);

    const double rate = demo::defaultSampleRate;
    const double seconds = o.demoSeconds > 0.0 ? o.demoSeconds : demo::cycleSeconds;
    const auto total = (long long) std::llround (rate * seconds);

    AudioFileWriter writer;
    if (! writer.open (out, *format, rate, 2, bits, error))
        return fail (c, error, exitFailure);

    ProgressBar bar (c.err, c.progress, "writing");
    constexpr int chunk = 8192;
    juce::AudioBuffer<float> buffer (2, chunk);
    for (long long pos = 0; pos < total; pos += chunk)
    {
        const int n = (int) juce::jmin ((long long) chunk, total - pos);
        demo::render (buffer.getWritePointer (0), buffer.getWritePointer (1), pos, n, rate);
        if (! writer.write (buffer, n))
            return fail (c, writer.failureMessage(), exitFailure);
        bar.update (pos + n, total);
    }
    bar.finish();
    if (! writer.close (error))
        return fail (c, error, exitFailure);

    printLine (c.out, "demo mix: " + displayName (out) + " (" + juce::String (seconds, 1) + " s, "
                          + describeOutputFormat (*format, bits, rate) + "): wide pad, centred bass, out of phase from "
                          + juce::String (demo::outOfPhaseStart, 1) + " to " + juce::String (demo::outOfPhaseEnd, 1)
                          + " s of every " + juce::String (demo::cycleSeconds, 0) + " s");
    return exitOk;
}
} // namespace

juce::String helpText (const juce::String& topic)
{
    const juce::String p (programName);

    if (topic == "render")
        return "usage: " + p + " render IN OUT [options]\n"
               "\n"
               "Processes IN through QZ-Imbra and writes OUT (.wav, .aiff or .flac) in stereo,\n"
               "at the sample rate and bit depth of IN. A mono IN is copied to both channels.\n"
               "Then prints a report: duration, levels, correlation, limiting, applied width\n"
               "and the phase alarm. OUT appears only when complete.\n"
               "\n"
               "settings (--preset or --suono first, then the parameter options):\n"
               + parameterHelp() +
               "  --preset P          factory preset by number or name:\n"
               "                      " + listFactoryPresets() + "\n"
               "  --suono NAME        user preset saved from the window's SUONI button\n"
               "\n"
               "options:\n"
               "  --block N           samples per processing block, 1 to 65536 (default 512)\n"
               "  --bits B            write 8, 16, 24 or 32 bits (32: float WAV) instead of IN's depth\n"
               "  --report FILE.json  also write the report as JSON\n"
               "  --stats             print the processing speed in x real time\n"
               "\n"
               "examples:\n"
               "  " + p + " render mix.wav wide.wav --width 150% --protect on\n"
               "  " + p + " render stem.flac stem-out.flac --bass-mono on --bass-hz 150\n"
               "  " + p + " render mix.wav master.wav --preset \"Master sicuro\" --output -1.5 --report master.json\n"
               "  " + p + " render mix.aiff out.wav --preset 3 --bits 24 --stats\n";

    if (topic == "analyse")
        return "usage: " + p + " analyse IN [options]\n"
               "\n"
               "Reports on IN without changing it: the plug-in runs at its neutral setting\n"
               "(Width 100 %, Mono Bass Off, Protezione Off, Output 0.0 dB) and only its meters\n"
               "are read: duration, levels, correlation (mean, minimum, time below 0) and\n"
               "whether and when the phase alarm latched.\n"
               "\n"
               "options:\n"
               "  --block N           samples per block, 1 to 65536 (default 512); the meters\n"
               "                      are read once per block\n"
               "  --report FILE.json  also write the report as JSON\n"
               "  --stats             print the processing speed in x real time\n"
               "\n"
               "examples:\n"
               "  " + p + " analyse mix.wav\n"
               "  " + p + " analyse master.flac --report master.json\n";

    if (topic == "snapshot")
        return "usage: " + p + " snapshot OUT.png [settings] [--from IN] [--scale S]\n"
               "\n"
               "Paints the plug-in window, without a screen, after feeding it IN (or the\n"
               "built-in demo mix), so the picture shows that audio's meter history,\n"
               "goniometer, eyes and alarm.\n"
               "\n"
               "options:\n"
               "  --from IN           the audio to feed (default: the demo mix)\n"
               "  --scale S           window size, 0.6 to 2.0 or 60% to 200% of 880 x 660 (default 1.0)\n"
               "  --block N           samples per block (default 512)\n"
               "  --report FILE.json  write the report of the audio fed as JSON\n"
               "  settings            as for render: --width, --bass-mono, --bass-hz, --protect,\n"
               "                      --output, --bypass, --preset, --suono\n"
               "\n"
               "examples:\n"
               "  " + p + " snapshot window.png\n"
               "  " + p + " snapshot wide.png --from mix.wav --width 250% --protect on --scale 1.5\n";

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

    return p + ": the QZ-Imbra stereo imager on the command line\n"
           "\n"
           "usage:\n"
           "  " + p + " render IN OUT [options]      process a file through the plug-in\n"
           "  " + p + " analyse IN [options]         correlation and level report of a file\n"
           "  " + p + " snapshot OUT.png [options]   picture of the plug-in window after some audio\n"
           "  " + p + " demo OUT.wav                 write a short test mix\n"
           "  " + p + " COMMAND --help               help on one command\n"
           "\n"
           "WAV, AIFF and FLAC are read and written, Ogg Vorbis is read. Errors name the\n"
           "file and the reason; output files appear only when complete.\n"
           "Exit codes: 0 done, 1 a file could not be read or written, 2 wrong command line.\n"
           "\n"
           "examples:\n"
           "  " + p + " demo demo.wav\n"
           "  " + p + " render demo.wav safe.wav --preset \"Master sicuro\"\n"
           "  " + p + " analyse safe.wav --report safe.json\n"
           "  " + p + " snapshot window.png --from demo.wav --scale 1.5\n";
}

int run (const juce::StringArray& args, const Console& console)
{
    Options options;
    juce::String error;
    if (! parseArguments (args, options, error))
        return fail (console, error, exitUsage);

    switch (options.command)
    {
        case Command::render:   return runRender (options, console);
        case Command::analyse:  return runAnalyse (options, console);
        case Command::snapshot: return runSnapshot (options, console);
        case Command::demo:     return runDemo (options, console);
        case Command::help:     break;
    }
    std::fputs (helpText (options.helpTopic).toRawUTF8(), console.out);
    return exitOk;
}
} // namespace qzcli
