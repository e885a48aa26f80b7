/*
 * Writes the program's text to the console, one flushed line at a time, with errors prefixed by
 * the program name and speeds worked out from audio and elapsed seconds.
 */
#include "ConsoleOutput.h"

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
    std::fputs ((text + "\n").toRawUTF8(), f);
    std::fflush (f);
}

int fail (const Console& c, const juce::String& message, int code)
{
    // The code is handed back unchanged, so a caller can report and return in one statement.
    printLine (c.err, juce::String (programName) + ": " + message);
    return code;
}

void printStats (const Console& c, double audioSeconds, double totalSeconds, double processSeconds)
{
    auto speed = [&] (double seconds) {
        // 90 s in 4 s gives 22.5.
        return seconds > 0.0 ? juce::String (audioSeconds / seconds, 1) + " x real time" : juce::String ("n/a");
    };
    printLine (c.out, "stats: " + juce::String (audioSeconds, 3) + " s of audio in " + juce::String (totalSeconds, 3)
                          + " s: " + speed (totalSeconds) + " (reading, processing and writing); processBlock alone "
                          + speed (processSeconds));
}
} // namespace qzcli
