#include "OutputPaths.h"

#include "AtomicFile.h"
#include "AudioFiles.h"

namespace qzcli
{
juce::File resolve (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

bool checkReportPath (const juce::String& path, const juce::Array<juce::File>& audioFiles, juce::File& report,
                      juce::String& error)
{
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
} // namespace qzcli
