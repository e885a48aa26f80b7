/*
 * Gives the commands their console lines, their wording for formats and presets, and an early test
 * of the report path. Output goes through printLine(), which fail() and printStats() build on, and
 * relative paths go through resolve(). The functions keep no state between calls, so the order of
 * calls matters only where an argument, such as the processor, must be set up first.
 */
#include "CliShared.h"

#include "AudioFiles.h"
#include "PluginProcessor.h"

namespace qzcli
{
juce::String programVersion()
{
#ifdef JucePlugin_VersionString
    return JucePlugin_VersionString;
#else
    return "unknown";
#endif
}

void printLine (std::FILE* f, const juce::String& text)
{
    // The joined string is a temporary that lives until the end of this statement, so its UTF-8
    // pointer is valid throughout the call.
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
    // An absolute path comes back as itself; only a relative one is joined to the working
    // directory.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String describeFormat (const juce::AudioFormatReader& r)
{
    // A lossy input's decoder gives floats, not the depth of a file.
    const auto depth = depthText (r);
    return r.getFormatName() + ", " + (depth.isEmpty() ? depth : depth + ", ") + (r.numChannels == 1 ? "mono" : "stereo") + ", "
           + juce::String (r.sampleRate, 0) + " Hz";
}

juce::String describeOutputFormat (juce::AudioFormat& f, int bits, double rate)
{
    return f.getFormatName() + ", " + juce::String (bits) + "-bit"
           + (bits == 32 && f.getFormatName().startsWith ("WAV") ? " float" : "") + ", stereo, "
           + juce::String (rate, 0) + " Hz";
}

bool checkReportPath (const juce::String& path, const juce::Array<juce::File>& audioFiles, juce::File& report,
                      juce::String& error)
{
    // Cleared first, so an empty path succeeds with an empty File, which means no report.
    report = juce::File();
    if (path.isEmpty())
        return true;
    report = resolve (path);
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
    for (const auto& f : audioFiles)
    {
        // Empty entries stand for no file and are skipped.
        if (f != juce::File() && isSameFile (report, f))
        {
            error = displayName (report) + ": the report would overwrite an audio file; choose another name";
            return false;
        }
    }
    // The file is written beside itself and renamed: try that now, before
    // any audio is read, rather than find out at the end of the run.
    AtomicFile probe (report);
    if (probe.open (error) == nullptr)
        return false;
    return true;
}

juce::String presetDescription (ImbraProcessor& p, const Options& o)
{
    // The number and name come from the processor, not the options, so the program must already be
    // selected. A factory preset wins if both flags are set.
    if (o.hasPreset)
        return "factory " + juce::String (p.getCurrentProgram()) + " \"" + p.getProgramName (p.getCurrentProgram()) + "\"";
    if (o.hasSuono)
        return "user \"" + o.suono + "\"";
    return {};
}

void printStats (const Console& c, double audioSeconds, double totalSeconds, double processSeconds)
{
    auto speed = [&] (double seconds) {
        // 60 s of audio in 2 s gives "30.0 x real time"; a zero time gives "n/a" instead of a
        // division by zero.
        return seconds > 0.0 ? juce::String (audioSeconds / seconds, 1) + " x real time" : juce::String ("n/a");
    };
    printLine (c.out, "stats: " + juce::String (audioSeconds, 3) + " s of audio in " + juce::String (totalSeconds, 3)
                          + " s: " + speed (totalSeconds) + " (reading, processing and writing); processBlock alone "
                          + speed (processSeconds));
}
} // namespace qzcli
