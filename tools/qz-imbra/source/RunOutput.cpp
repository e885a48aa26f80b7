/*
 * Prints a batch's table and builds its report and CSV documents from spooled entries. add() turns
 * a finished file into a compact JSON entry holding its ready-made report text, CSV lines and
 * counts; addDone() spools such an entry unchanged. finish() then reads them back by position,
 * sums the counts and splices the stored texts into the documents, so no FileReport is needed
 * again. open() has to come before any entry is added, and finish() after the last.
 */
#include "RunOutput.h"

#include "AtomicFile.h"

#include <charconv>
#include <memory>

namespace qzcli
{
namespace
{
// The text of one file's entry at the depth of the report's list, and its
// CSV lines. Its place (index, key) is not in it: a list that grew between
// a run and its resume moves the places, not the entries.
juce::var entryVar (const FileReport& f)
{
    // The report text is made here at its final depth, so finish() only has to insert it.
    const auto json = f.toJson();
    const auto t = ReportTally::of (f);
    auto* o = new juce::DynamicObject();
    o->setProperty ("json", jsonText (json, 2));
    o->setProperty ("csv", RunReport::csvLine (json));
    o->setProperty ("episodes", RunReport::episodesCsvLines (f));
    // tallyOf() reads these seven by position, so their order and number must stay the same in
    // both places.
    juce::Array<juce::var> counts { (juce::int64) t.failed, (juce::int64) t.faults, (juce::int64) t.failedGate,
                                    (juce::int64) t.withEpisodes, (juce::int64) t.episodes, (juce::int64) t.clipped,
                                    (juce::int64) t.over };
    o->setProperty ("counts", counts);
    // Exact: the shortest text that reads back as the same double.
    o->setProperty ("seconds", numberText (t.seconds));
    return juce::var (o);
}

bool tallyOf (const juce::var& entry, ReportTally& t)
{
    const auto* counts = entry["counts"].getArray();
    if (counts == nullptr || counts->size() != 7)
        return false;
    long long* fields[] = { &t.failed, &t.faults, &t.failedGate, &t.withEpisodes, &t.episodes, &t.clipped, &t.over };
    for (int i = 0; i < 7; ++i)
        *fields[i] = (long long) (juce::int64) (*counts)[i];
    // An entry stands for one file, so this count is not stored.
    t.files = 1;
    const auto text = entry["seconds"].toString().toStdString();
    const auto result = std::from_chars (text.data(), text.data() + text.size(), t.seconds);
    // The whole text has to be a number: "12.5x" would stop at the x and be refused, and so is an
    // empty text.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

} // namespace

// Only references to the run and the console are kept, so both must outlive this object. The
// layout is fixed here once, so the header and the rows share it.
RunOutput::RunOutput (RunReport& r, const Console& c, int longestName)
    : run (r), console (c), layout (TableLayout::forNames (longestName))
{
}

bool RunOutput::open (const juce::File& folder, size_t count, juce::String& error)
{
    return spool.open (folder, count, error);
}

void RunOutput::printHeader()
{
    std::fputs (run.tableHeader (layout).toRawUTF8(), console.out);
    std::fflush (console.out);
}

std::string RunOutput::entryOf (const FileReport& file)
{
    return juce::JSON::toString (entryVar (file), true).toStdString();
}

bool RunOutput::add (size_t position, const FileReport& file, std::string& entry, juce::String& error)
{
    // The row is printed before the entry is spooled, so a file whose spooling fails has already
    // been shown. The flush makes it appear at once even when the output is a pipe.
    std::fputs (run.tableRow (file, layout).toRawUTF8(), console.out);
    std::fflush (console.out);
    entry = entryOf (file);
    return spool.add (position, entry, error);
}

bool RunOutput::addDone (size_t position, const std::string& entry, juce::String& error)
{
    return spool.add (position, entry, error);
}

bool RunOutput::finish (const std::function<Place (size_t)>& placeOf, const juce::File& reportFile,
                        const juce::File& csvFile, const juce::File& episodesFile, ReportTally& tally,
                        juce::String& error)
{
    // All three are opened before the spool is read, so one that cannot be opened ends the call
    // before the pass over the entries.
    AtomicText report (reportFile), csv (csvFile), episodes (episodesFile);
    if (! report.open (error) || ! csv.open (error) || ! episodes.open (error))
        return false;

    // The document around its list of files: the head now, the tail with the totals at the end.
    auto root = run.toJsonVar();
    const juce::String listMark ("\"files\": []");
    auto text = jsonText (root);
    // The run's own list must be empty here, since the text is cut at the literal `"files": []`:
    // what stands before it is written now, what follows it at the end.
    const auto mark = text.indexOf (listMark);
    report.write (text.substring (0, mark) + "\"files\": [");
    csv.write (RunReport::csvHeader());
    episodes.write (RunReport::episodesCsvHeader());

    tally = {};
    size_t written = 0;
    const bool read = spool.forEachInOrder (
        [&] (size_t position, const std::string& bytes) {
            juce::var entry;
            ReportTally one;
            // The reason is set in the visitor, as the spool leaves `error` untouched when a visit
            // returns false.
            if (! juce::JSON::parse (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()), entry).wasOk()
                || ! tallyOf (entry, one))
            {
                error = "the run's spool is damaged";
                return false;
            }
            // In catalogue order, so the sums are the same whatever the order the files finished in.
            tally.add (one);
            if (report.isWriting())
            {
                const auto place = placeOf (position);
                auto json = entry["json"].toString();
                // Index and key go in right after the entry's first line, ahead of its other
                // properties. A place of 4 and "live/a.flac" adds `"index": 4,` and `"key":
                // "live/a.flac",`; jsonText does the quoting of the key.
                const auto firstLine = json.indexOfChar ('\n') + 1;
                json = json.substring (0, firstLine) + "      \"index\": " + juce::String ((juce::int64) place.index)
                       + ",\n      \"key\": " + jsonText (juce::var (place.key)) + ",\n" + json.substring (firstLine);
                // The comma goes before each entry but the first, because the last one is not
                // known until the spool ends.
                report.write ((written == 0 ? "\n    " : ",\n    ") + json);
            }
            csv.write (entry["csv"].toString());
            episodes.write (entry["episodes"].toString());
            ++written;
            return true;
        },
        error);
    if (! read)
        return false;

    // The document is made into text a second time, now with totals, and only the part after the
    // list is used. Properties that stand before the list are already written, so changing them
    // here would have no effect.
    root.getDynamicObject()->setProperty ("totals", run.totalsJson (tally));
    text = jsonText (root);
    // Without entries a bare "]" closes the bracket from the head and gives `"files": []`.
    report.write ((written > 0 ? juce::String ("\n  ]") : juce::String ("]"))
                  + text.substring (text.indexOf (listMark) + listMark.length()) + "\n");

    std::fputs (run.totalLine (tally).toRawUTF8(), console.out);
    std::fflush (console.out);
    // Committed in this order; the first failure leaves the later ones uncommitted.
    return report.commit (error) && csv.commit (error) && episodes.commit (error);
}
} // namespace qzcli
