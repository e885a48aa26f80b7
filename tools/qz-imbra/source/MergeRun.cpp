#include "MergeRun.h"

#include "AnalysisReport.h"
#include "AtomicFile.h"
#include "AudioFiles.h"
#include "ConsoleOutput.h"
#include "OutputPaths.h"
#include "ShardSet.h"
#include "WorkQueue.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <thread>

namespace qzcli
{
namespace
{
// One shard's report: its text mapped from the disk, its document without
// the files, where each file's entry lies, and what the set check needs.
// Memory holds a few numbers per file; the entries are read one at a time.
struct ShardFile
{
    juce::File file;
    std::unique_ptr<juce::MemoryMappedFile> map;
    juce::var document;
    std::vector<ReportEntrySpan> entries;
    RunReport run; // its run values, not its files
    ShardReport shard;

    const char* text() const { return (const char*) map->getData(); }
};

// What a shard's results depend on, by name, as the messages say it.
JournalHeader runValues (const RunReport& r)
{
    juce::StringArray gates;
    for (const auto& g : r.gates)
        gates.add (g.exactText());
    return { { "version", r.version },
             { "command", r.command },
             { "settings", r.settings },
             { "preset", r.preset },
             { "block size", juce::String (r.blockSize) },
             { "episode rule", "below " + numberText (r.below) + " for " + numberText (r.minDuration) + " s" },
             { "gates", gates.isEmpty() ? juce::String ("none") : gates.joinIntoString ("; ") },
             { "number of files in the list", juce::String (r.catalogueInputs) } };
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
    s.map = std::make_unique<juce::MemoryMappedFile> (s.file, juce::MemoryMappedFile::readOnly);
    if (s.file.getSize() > 0 && s.map->getData() == nullptr)
    {
        error = name + ": cannot be read";
        return false;
    }
    if (! parseReportOutline (s.text(), s.map->getSize(), s.document, s.entries, error))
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
    // RunReport::fromJson has read the catalogue (texts, a whole number of inputs).
    if (! s.run.hasCatalogue)
    {
        error = name + ": not a report of a catalogue run (it has no \"catalogue\", as a lone file's); give the reports of analyse --shard K/N --report";
        return false;
    }
    juce::String shardError;
    if (s.document["catalogue"]["shard"].isVoid())
        s.shard.shard = { 1, 1 }; // a run over the whole list
    else if (! parseShard (s.run.shard, s.shard.shard, shardError))
    {
        error = name + ": its \"catalogue\" has no share K/N";
        return false;
    }
    if (! isHex64 (s.run.fingerprint) || s.run.catalogueInputs < 0)
    {
        error = name + ": its \"catalogue\" has no fingerprint or number of inputs";
        return false;
    }
    s.shard.fingerprint = s.run.fingerprint.toStdString();
    s.shard.run = runValues (s.run);
    return true;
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

// The merged document around its files: the first shard's, with the
// totals of them all and the whole list's catalogue.
juce::var mergedDocument (const ShardFile& first, const juce::var& totals, const std::vector<int>& missing)
{
    auto* root = new juce::DynamicObject();
    juce::var document (root);
    for (const auto& property : first.document.getDynamicObject()->getProperties())
    {
        if (property.name == juce::Identifier ("totals"))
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
// An entry of the merge: which shard, and where in its list.
struct EntryAt
{
    size_t shard;
    size_t position;
};

// One file's part of each output, made apart from the others.
struct EntryPieces
{
    juce::String json, csv, episodes, row, error;
    ReportTally tally;
};

EntryPieces piecesOf (const ShardFile& shard, const ReportEntrySpan& span, const RunReport& run, const TableLayout& layout)
{
    EntryPieces p;
    juce::var entry;
    FileReport file;
    if (! parseJson (shard.text() + span.begin, span.end - span.begin, entry, p.error)
        || ! FileReport::fromJson (entry, file, p.error))
    {
        p.error = shard.shard.name + ": " + p.error;
        return p;
    }
    p.json = jsonText (entry, 2);
    p.csv = RunReport::csvLine (entry);
    p.episodes = RunReport::episodesCsvLines (file);
    p.row = run.tableRow (file, layout);
    p.tally = ReportTally::of (file);
    return p;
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

    size_t held = 0;
    int longest = 0;
    for (const auto& s : shards)
    {
        held += s.entries.size();
        for (const auto& e : s.entries)
            longest = juce::jmax (longest, e.nameLength);
    }
    const auto inputs = shards.front().run.catalogueInputs;

    // Each shard lists its files in the catalogue's order; merged by that
    // place, they come out as one run over the whole list gives them.
    std::vector<ShardEntries> readers;
    std::vector<juce::String> names;
    std::vector<size_t> next (shards.size(), 0);
    for (size_t s = 0; s < shards.size(); ++s)
    {
        names.push_back (shards[s].shard.name);
        readers.push_back ([&, s] (size_t& index, std::string& entry) {
            const auto& list = shards[s].entries;
            if (next[s] >= list.size())
                return false;
            const auto at = list[next[s]].index;
            // A file without its place stops the merge in the sink, with its name.
            index = at < 0 ? std::numeric_limits<size_t>::max() : (size_t) at;
            entry = std::to_string (next[s]++);
            return true;
        });
    }
    // The places first, before anything is written: a file in two shards,
    // or one past the list, is a damaged set.
    std::vector<EntryAt> order;
    order.reserve (held);
    const auto place = [&] (size_t index, const std::string& position, size_t s) {
        if (index < (size_t) inputs)
        {
            order.push_back ({ s, (size_t) std::stoull (position) });
            return true;
        }
        error = names[s] + ": a file without its place in the list (\"index\" missing or past " + juce::String (inputs)
                + "); the report is damaged";
        return false;
    };
    if (! mergeShardEntries (readers, names, place, error))
        return fail (c, error, exitUsage);
    if (missing.empty() && held != (size_t) inputs)
        return fail (c, "the shards hold " + juce::String ((juce::int64) held) + " files of a list of " + juce::String (inputs) + "; a report is damaged",
                     exitUsage);


    AtomicText report (reportFile), csv (csvFile), episodes (episodesCsvFile);
    if (! report.open (error) || ! csv.open (error) || ! episodes.open (error))
        return fail (c, error, exitFailure);

    // The document around its files, as one run writes it: the head now,
    // the tail with the totals at the end.
    const RunReport& run = shards.front().run;
    const juce::String listMark ("\"files\": []");
    auto text = jsonText (mergedDocument (shards.front(), run.totalsJson ({}), missing));
    report.write (text.substring (0, text.indexOf (listMark)) + "\"files\": [");
    csv.write (RunReport::csvHeader());
    episodes.write (RunReport::episodesCsvHeader());
    const auto layout = TableLayout::forNames (longest);
    std::fputs (run.tableHeader (layout).toRawUTF8(), c.out);

    // The entries are read and written out on every core, a window of them
    // at a time, and their pieces go to the documents in the catalogue's
    // order: memory is that of the window.
    const int threads = juce::jlimit (1, 16, (int) std::thread::hardware_concurrency());
    constexpr size_t chunk = 256;
    WorkQueue queue (threads);
    std::vector<EntryPieces> pieces;
    ReportTally tally;
    size_t written = 0;
    for (size_t start = 0; start < order.size(); start += pieces.size())
    {
        pieces.assign (juce::jmin (order.size() - start, chunk * (size_t) threads), {});
        for (size_t from = 0; from < pieces.size(); from += chunk)
            queue.submit ([&, from] {
                for (size_t i = from; i < juce::jmin (from + chunk, pieces.size()); ++i)
                {
                    const auto& at = order[start + i];
                    pieces[i] = piecesOf (shards[at.shard], shards[at.shard].entries[at.position], run, layout);
                }
            });
        queue.drain();
        for (const auto& p : pieces)
        {
            if (p.error.isNotEmpty())
                return fail (c, p.error, exitUsage);
            report.write ((written++ == 0 ? "\n    " : ",\n    ") + p.json);
            csv.write (p.csv);
            episodes.write (p.episodes);
            std::fputs (p.row.toRawUTF8(), c.out);
            tally.add (p.tally);
        }
    }

    text = jsonText (mergedDocument (shards.front(), run.totalsJson (tally), missing));
    report.write ((written > 0 ? juce::String ("\n  ]") : juce::String ("]"))
                  + text.substring (text.indexOf (listMark) + listMark.length()) + "\n");
    std::fputs (run.totalLine (tally).toRawUTF8(), c.out);
    std::fflush (c.out);
    if (! report.commit (error) || ! csv.commit (error) || ! episodes.commit (error))
        return fail (c, error, exitFailure);

    if (! missing.empty())
        return fail (c, missingSharesText (missing, shards.front().shard.shard.count) + " (the outputs hold the others)",
                     exitFailure);
    if (tally.failed > 0)
        return exitFailure;
    // As the run itself decides: analyse's faults, render's gates.
    if ((run.command == "render" ? tally.failedGate : tally.faults) > 0)
        return exitGate;
    return exitOk;
}
} // namespace qzcli
