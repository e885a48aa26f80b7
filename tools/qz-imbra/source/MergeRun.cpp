#include "MergeRun.h"

#include "AnalysisReport.h"
#include "AtomicFile.h"
#include "AudioFiles.h"
#include "CliShared.h"
#include "ShardSet.h"

#include <memory>

namespace qzcli
{
namespace
{
// One shard's report as read: its document, and what the set check needs.
struct ShardFile
{
    juce::File file;
    juce::var document;
    const juce::Array<juce::var>* entries = nullptr;
    RunReport run; // its run values, not its files
    ShardReport shard;
    long long inputs = 0;
};

juce::String ruleText (const GateRule& g)
{
    return juce::String (bandName (g.band)) + (g.monoLoss ? " mono loss below " : " below ") + numberText (g.threshold)
           + (g.monoLoss ? juce::String() : " for " + numberText (g.minDuration) + " s");
}

// What a shard's results depend on, by name, as the messages say it.
JournalHeader runValues (const RunReport& r, long long inputs)
{
    juce::StringArray gates;
    for (const auto& g : r.gates)
        gates.add (ruleText (g));
    return { { "version", r.version },
             { "command", r.command },
             { "settings", r.settings },
             { "preset", r.preset },
             { "block size", juce::String (r.blockSize) },
             { "episode rule", "below " + numberText (r.below) + " for " + numberText (r.minDuration) + " s" },
             { "gates", gates.isEmpty() ? juce::String ("none") : gates.joinIntoString ("; ") },
             { "number of files in the list", juce::String (inputs) } };
}

bool isHex64 (const juce::String& s)
{
    return s.length() == 64 && s.containsOnly ("0123456789abcdef");
}

// Reads one shard's report. A file that cannot be read or parsed is exit 1;
// a readable report that is not a catalogue shard is a wrong argument, exit 2.
bool readShard (const juce::String& path, ShardFile& s, juce::String& error, int& code)
{
    s.file = resolve (path);
    const auto name = displayName (s.file);
    s.shard.name = name;
    code = exitFailure;
    if (! s.file.existsAsFile())
    {
        error = name + ": " + (s.file.isDirectory() ? "is a folder, not a report" : "no such report");
        return false;
    }
    juce::MemoryBlock bytes;
    if (! s.file.loadFileAsData (bytes))
    {
        error = name + ": cannot be read";
        return false;
    }
    if (! parseJson (bytes.toString().toStdString(), s.document, error))
    {
        error = name + ": not a JSON report (" + error + ")";
        return false;
    }
    code = exitUsage;
    if (! RunReport::fromJson (s.document, s.run, error))
    {
        error = name + ": " + error;
        return false;
    }
    const auto catalogue = s.document["catalogue"];
    if (! catalogue.isObject())
    {
        error = name + ": not a report of a catalogue run (it has no \"catalogue\"); write the shards with a qz-imbra that has --shard";
        return false;
    }
    const auto shardText = catalogue["shard"];
    juce::String shardError;
    if (shardText.isVoid())
        s.shard.shard = { 1, 1 }; // a run over the whole list
    else if (! shardText.isString() || ! parseShard (shardText.toString(), s.shard.shard, shardError))
    {
        error = name + ": its \"catalogue\" has no share K/N";
        return false;
    }
    const auto fingerprint = catalogue["fingerprint"].toString();
    const auto& count = catalogue["inputs"];
    if (! isHex64 (fingerprint) || ! (count.isInt() || count.isInt64()) || (juce::int64) count < 0)
    {
        error = name + ": its \"catalogue\" has no fingerprint or number of inputs";
        return false;
    }
    s.shard.fingerprint = fingerprint.toStdString();
    s.inputs = (juce::int64) count;
    s.shard.run = runValues (s.run, s.inputs);
    s.entries = s.document["files"].getArray();
    if (s.entries == nullptr)
    {
        error = name + ": has no list of files";
        return false;
    }
    return true;
}

// The catalogue place of an entry, or -1.
long long entryIndex (const juce::var& entry)
{
    const auto& v = entry["index"];
    return v.isInt() || v.isInt64() ? (long long) (juce::int64) v : -1;
}

// A new object with the properties of `v` (JUCE's clone differs by version).
juce::DynamicObject* copyOf (const juce::var& v)
{
    auto* copy = new juce::DynamicObject();
    if (auto* o = v.getDynamicObject())
        for (const auto& p : o->getProperties())
            copy->setProperty (p.name, p.value);
    return copy;
}

// The merged document: the first shard's, with every shard's files in the
// catalogue's order, the totals of them all and the whole list's catalogue.
juce::var mergedDocument (const ShardFile& first, const juce::Array<juce::var>& entries, const RunReport& run,
                          const std::vector<int>& missing)
{
    auto* root = new juce::DynamicObject();
    juce::var document (root);
    const auto totals = run.toJsonVar()["totals"];
    for (const auto& property : first.document.getDynamicObject()->getProperties())
    {
        if (property.name == juce::Identifier ("files"))
            root->setProperty (property.name, entries);
        else if (property.name == juce::Identifier ("totals"))
        {
            // The shard's own order, with the figures of the whole.
            auto* merged = copyOf (property.value);
            for (const auto& t : totals.getDynamicObject()->getProperties())
                merged->setProperty (t.name, t.value);
            root->setProperty (property.name, juce::var (merged));
        }
        else if (property.name == juce::Identifier ("catalogue"))
        {
            auto* catalogue = copyOf (property.value);
            catalogue->setProperty ("shard", juce::var());
            if (! missing.empty())
            {
                juce::Array<juce::var> shares;
                for (const auto k : missing)
                    shares.add (Shard { k, first.shard.shard.count }.text());
                catalogue->setProperty ("missing", shares);
            }
            root->setProperty (property.name, juce::var (catalogue));
        }
        else
            root->setProperty (property.name, property.value);
    }
    return document;
}
} // namespace

int runMerge (const Options& o, const Console& c)
{
    std::vector<ShardFile> shards (o.inputs.size());
    for (int i = 0; i < o.inputs.size(); ++i)
    {
        juce::String error;
        int code = exitFailure;
        if (! readShard (o.inputs[i], shards[(size_t) i], error, code))
            return fail (c, error, code);
        for (int j = 0; j < i; ++j)
            if (isSameFile (shards[(size_t) j].file, shards[(size_t) i].file))
                return fail (c, shards[(size_t) i].shard.name + ": given twice", exitUsage);
    }

    std::vector<ShardReport> set;
    for (const auto& s : shards)
        set.push_back (s.shard);
    std::vector<int> missing;
    juce::String error;
    if (! checkShardSet (set, missing, error))
        return fail (c, error, exitUsage);

    // The outputs must not overwrite a shard's report: a merge run again on
    // shard-*.json would otherwise lose one.
    juce::File reportFile, csvFile, episodesCsvFile;
    for (const auto* path : { &o.reportPath, &o.csvPath, &o.episodesCsvPath })
        for (const auto& s : shards)
            if (path->isNotEmpty() && isSameFile (resolve (*path), s.file))
                return fail (c, displayName (resolve (*path)) + ": is one of the shards' reports; choose another name", exitUsage);
    if (! checkReportPath (o.reportPath, {}, reportFile, error) || ! checkReportPath (o.csvPath, {}, csvFile, error)
        || ! checkReportPath (o.episodesCsvPath, {}, episodesCsvFile, error))
        return fail (c, error, exitFailure);

    // Each shard lists its files in the catalogue's order; merged by that
    // place, they come out as one run over the whole list gives them.
    std::vector<ShardEntries> readers;
    std::vector<juce::String> names;
    std::vector<size_t> next (shards.size(), 0);
    for (size_t s = 0; s < shards.size(); ++s)
    {
        names.push_back (shards[s].shard.name);
        readers.push_back ([&, s] (size_t& index, std::string& entry) {
            const auto& list = *shards[s].entries;
            if ((int) next[s] >= list.size())
                return false;
            const auto at = entryIndex (list[(int) next[s]]);
            // A damaged entry stops the merge in the sink, with its name.
            index = at < 0 ? std::numeric_limits<size_t>::max() : (size_t) at;
            entry = std::to_string (next[s]++);
            return true;
        });
    }
    const auto inputs = shards.front().inputs;
    juce::Array<juce::var> entries;
    RunReport run = shards.front().run;
    const bool merged = mergeShardEntries (
        readers, names,
        [&] (size_t index, const std::string& position, size_t s) {
            if (index >= (size_t) inputs)
            {
                error = names[s] + ": a file without its place in the list (\"index\" missing or past "
                        + juce::String (inputs) + "); the report is damaged";
                return false;
            }
            const auto entry = (*shards[s].entries)[std::stoi (position)];
            FileReport file;
            if (! FileReport::fromJson (entry, file, error))
            {
                error = names[s] + ": " + error;
                return false;
            }
            entries.add (entry);
            run.files.push_back (std::move (file));
            return true;
        },
        error);
    if (! merged)
        return fail (c, error, exitUsage);
    if (missing.empty() && entries.size() != inputs)
        return fail (c, "the shards hold " + juce::String (entries.size()) + " files of a list of " + juce::String (inputs) + "; a report is damaged",
                     exitUsage);

    std::fputs (run.toTable().toRawUTF8(), c.out);
    std::fflush (c.out);

    if ((reportFile != juce::File()
         && ! writeTextFile (reportFile, jsonText (mergedDocument (shards.front(), entries, run, missing)) + "\n", error))
        || (csvFile != juce::File() && ! writeTextFile (csvFile, run.toCsv(), error))
        || (episodesCsvFile != juce::File() && ! writeTextFile (episodesCsvFile, run.toEpisodesCsv(), error)))
        return fail (c, error, exitFailure);

    if (! missing.empty())
        return fail (c, missingSharesText (missing, shards.front().shard.shard.count) + " (the outputs hold the others)",
                     exitFailure);
    if (run.failedCount() > 0)
        return exitFailure;
    // As the run itself decides: analyse's faults, render's gates.
    if ((run.command == "render" ? run.gateFailedCount() : run.faultCount()) > 0)
        return exitGate;
    return exitOk;
}
} // namespace qzcli
