/*
 * Ties a batch's journal to its inputs: it builds the header a resumed run is compared by and
 * replays the journal's records into the output. Each record is matched to an input by key text,
 * then checked against the file's present size and modification time, and only then spooled and
 * marked in `done`. A record that does not fit is passed over, which leaves its input to be
 * processed again. `output` must be open and `done` must have a slot per input before
 * openJournal() resumes.
 */
#include "RunJournal.h"

#include "Options.h"

#include <unordered_map>

namespace qzcli
{
namespace
{
// The seconds of audio of a spooled entry, for the progress line.
double entrySeconds (const std::string& entry)
{
    // An entry that does not parse counts as 0 seconds, since the figure only feeds the progress.
    juce::var v;
    if (! juce::JSON::parse (juce::String::fromUTF8 (entry.data(), (int) entry.size()), v).wasOk())
        return 0.0;
    return v["seconds"].toString().getDoubleValue();
}
} // namespace

JournalHeader journalHeader (const RunReport& run)
{
    juce::StringArray gates;
    for (const auto& g : run.gates)
        gates.add (g.exactText());
    return { { "version", run.version },
             { "command", run.command },
             { "settings", run.settings },
             { "preset", run.preset },
             { "blockSize", juce::String (run.blockSize) },
             { "episodeRule", "below " + numberText (run.below) + " for " + numberText (run.minDuration) + " s" },
             { "gates", gates.joinIntoString ("; ") } };
}

void removeLeftTemporaries (const juce::File& target)
{
    if (target == juce::File())
        return;
    // The pattern matches the temporaries of any process, this one included, so this has to run
    // before the run opens its own for `target`.
    for (const auto& f : target.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                     "." + target.getFileName() + ".qz-*.part",
                                                                     juce::File::FollowSymlinks::no))
        f.deleteFile();
}

bool openJournal (JournalWriter& journal, const juce::File& file, const JournalHeader& header, bool resume,
                  const std::vector<Input>& inputs, RunOutput& output, std::vector<bool>& done, RunProgress& progress,
                  int& code, juce::String& error)
{
    code = exitFailure;
    if (! resume)
        return journal.start (file, header, error);

    std::unordered_map<std::string, size_t> positions;
    positions.reserve (inputs.size());
    // Inputs with an error are left out, so no record can mark them as done. Of two equal keys the
    // first position stays.
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].error.isEmpty())
            positions.emplace (keyText (inputs[i].key).toStdString(), i);
    JournalScan scan;
    // Kept apart from `error`, which is also handed to resume(), so that a spool failure is the
    // reason reported.
    juce::String spoolError;
    const bool resumed = journal.resume (file, header, scan, error, [&] (const JournalRecord& r) {
        const auto it = positions.find (r.key.toStdString());
        // The `done` test makes a key recorded twice count once; the spool would refuse a second
        // entry for the same index.
        if (it == positions.end() || done[it->second])
            return true;
        // The same contents as when it was done: the same size and modification time.
        int64_t size = 0, modified = 0;
        if (! stampOf (inputs[it->second].file, size, modified) || size != r.size || modified != r.modifiedNanoseconds)
            return true;
        const auto entry = r.entry.toStdString();
        if (! output.addDone (it->second, entry, spoolError))
            return false;
        done[it->second] = true;
        ++progress.filesResumed;
        progress.audioResumed += entrySeconds (entry);
        return true;
    });
    if (resumed)
        return true;
    if (spoolError.isNotEmpty())
        error = spoolError;
    else if (juce::String name, inJournal, inRun; scan.hasHeader && firstDifference (scan.header, header, name, inJournal, inRun))
        code = exitUsage; // another run's settings: the command line does not match
    return false;
}
} // namespace qzcli
