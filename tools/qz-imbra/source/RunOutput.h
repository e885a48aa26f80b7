#pragma once

#include "AnalysisReport.h"
#include "CliApp.h"
#include "ReportSpool.h"

#include <string>

namespace qzcli
{
// What a batch prints and writes. Each file's row goes to the console when
// the file is done, in the order the files finish; its report entry goes to
// a spool on disk. At the end the report, the CSV and the episodes CSV are
// written from the spool in one pass in catalogue order, and the total line
// printed, so they are the same whatever the number of jobs and whether the
// run was resumed. What stays in memory is one offset per file.
class RunOutput
{
public:
    RunOutput (RunReport& run, const Console& console, int longestName);

    // A spool for `count` files in `folder` (the report's, not a tmpfs).
    bool open (const juce::File& folder, size_t count, juce::String& error);

    // The table's header, before any row.
    void printHeader();

    // A file done by this run: prints its row and spools its entry, given
    // back in `entry` for the journal.
    bool add (size_t position, const FileReport& file, std::string& entry, juce::String& error);

    // A file taken from the journal: spooled, not printed.
    bool addDone (size_t position, const std::string& entry, juce::String& error);

    // The entry of a file as add() makes it.
    static std::string entryOf (const FileReport& file);

    // `index` and `key` of each position, for the report's entries.
    struct Place
    {
        size_t index;
        juce::String key;
    };

    // Writes the documents named (any may be juce::File()) and prints the
    // total line; `tally` is the run's. Reads the spool once.
    bool finish (const std::function<Place (size_t position)>& placeOf, const juce::File& report, const juce::File& csv,
                 const juce::File& episodesCsv, ReportTally& tally, juce::String& error);

private:
    RunReport& run;
    const Console& console;
    TableLayout layout;
    ReportSpool spool;
};
} // namespace qzcli
