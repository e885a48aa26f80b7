// qz-imbra merge, as a catalogue split over machines ends: the shards'
// reports made into the report, CSVs, table and exit code of one run over
// every file, and the shard sets it must refuse.
#include "support/CatalogueRuns.h"

using namespace clitest;

namespace
{
// A gate with threshold -0.5 and a least duration of 0.3 s. Of three shares of the corpus, only
// the second fails it, which is why the refusal test expects exit codes 0, 3, 0.
const std::vector<std::string> failsTheFlip { "--fail-below", "-0.5:0.3" };

struct Outputs
{
    // Empty until the caller stores the result of its run here; outputsIn only chooses the file
    // names.
    qztest::ProcessResult run;
    juce::File report, csv, episodes;
};

Outputs outputsIn (const ScratchDir& dir, const juce::String& name)
{
    return { {}, dir.file (name + ".json"), dir.file (name + ".csv"), dir.file (name + "-episodes.csv") };
}

// The same three options serve analyse and merge, so both write the same kinds of file and can be
// compared pair by pair.
std::vector<std::string> outputArgs (const Outputs& o)
{
    return { "--report", str (o.report), "--csv", str (o.csv), "--episodes-csv", str (o.episodes) };
}

// Shares 1/N ... N/N of the corpus, their reports in `dir`.
std::vector<juce::File> analyseShares (const ScratchDir& dir, const ShardCorpus& corpus, int n,
                                       const std::vector<std::string>& extra, const std::vector<int>& expectedCodes = {})
{
    std::vector<juce::File> reports;
    for (int k = 1; k <= n; ++k)
    {
        // Share k is at index k - 1. Tests pick shares by that position, so good[1] is share 2/3
        // and shares[3] is share 4/4.
        reports.push_back (dir.file ("shard-" + juce::String (k) + ".json"));
        const auto run = analyseShare (corpus, k, n, reports.back(), extra);
        // Without expected codes the exit code is left unchecked, as a gate or an unreadable file
        // may rightly make a share fail. When codes are given, there must be one for each share.
        if (! expectedCodes.empty())
        {
            EXPECT_EQ (run.exitCode, expectedCodes[(size_t) k - 1]) << "share " << k << ": " << run.err;
        }
        // A report is required whatever the exit code: a share that fails its gate with code 3
        // must still leave one to merge.
        EXPECT_TRUE (reports.back().existsAsFile()) << run.err;
    }
    return reports;
}

qztest::ProcessResult merge (const std::vector<juce::File>& reports, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> args { "merge" };
    for (const auto& r : reports)
        args.push_back (str (r));
    args.insert (args.end(), extra.begin(), extra.end());
    return runCli (args);
}
} // namespace

// Each row: the shares, whether a gate fails the inverted stretch, whether a
// file cannot be read, and the exit code one run gives.
struct MergeCase
{
    int shares;
    bool gate;
    bool broken;
    // The last row has both a failing gate and an unreadable file and expects 1, so the unreadable
    // file takes precedence over the gate's 3.
    int exitCode;
};

class MergeEqualsOneRunThreaded : public testing::TestWithParam<MergeCase>
{
};

// Analyses the corpus once in a single run and once in shares, merges the shares' reports, then
// compares each output of the two ways. The single run is the reference, so no expected text is
// kept here.
TEST_P (MergeEqualsOneRunThreaded, InReportCsvsTableAndExitCode)
{
    const auto& c = GetParam();
    ScratchDir dir;
    const ShardCorpus corpus (dir.folder(), c.broken);
    const auto extra = c.gate ? failsTheFlip : std::vector<std::string> {};

    auto one = outputsIn (dir, "one");
    auto args = std::vector<std::string> { "analyse", str (corpus.folder), "--recursive" };
    for (const auto& list : { outputArgs (one), extra })
        args.insert (args.end(), list.begin(), list.end());
    one.run = runCli (args);
    // A wrong reference would make the comparisons below meaningless, so the test stops here.
    ASSERT_EQ (one.run.exitCode, c.exitCode) << one.run.err;

    const auto reports = analyseShares (dir, corpus, c.shares, extra);
    auto merged = outputsIn (dir, "merged");
    // The gate options went to the shares only, not to merge. An exit code of 3 must therefore
    // come from what the reports themselves carry.
    merged.run = merge (reports, outputArgs (merged));

    EXPECT_EQ (merged.run.exitCode, c.exitCode) << merged.run.err;
    // A run prints each row as its file ends, an unreadable one first:
    // the same lines, merge's in the catalogue's order.
    EXPECT_EQ (sortedLines (merged.run.out), sortedLines (one.run.out));
    const auto single = parsedFile (one.report), whole = parsedFile (merged.report);
    EXPECT_EQ (comparable (whole, single), comparable (single, single));
    // Unlike the printed table, the CSVs are compared unsorted: merge has to write the rows in the
    // order of the single run.
    EXPECT_EQ (merged.csv.loadFileAsString(), one.csv.loadFileAsString());
    EXPECT_EQ (merged.episodes.loadFileAsString(), one.episodes.loadFileAsString());
    // Two files without any episode would be equal too; this makes sure the comparison above had
    // something to compare.
    EXPECT_TRUE (merged.episodes.loadFileAsString().contains ("02-flip.flac")) << "the episodes are merged too";

    // The merged report is the whole list's, each file at its place.
    EXPECT_TRUE (whole["catalogue"]["shard"].isVoid());
    // Fingerprint and number of inputs describe the full list, not one share's part, so they must
    // equal the corpus's own.
    EXPECT_EQ (whole["catalogue"]["fingerprint"].toString(), juce::String (corpus.fingerprint()));
    EXPECT_EQ ((int) whole["catalogue"]["inputs"], (int) corpus.names.size());
    // The loop below uses the position in the report to index corpus.names, so the sizes must
    // agree first.
    ASSERT_EQ (whole["files"].size(), (int) corpus.names.size());
    for (int i = 0; i < whole["files"].size(); ++i)
    {
        EXPECT_EQ ((int) whole["files"][i]["index"], i);
        EXPECT_EQ (whole["files"][i]["key"].toString(), "1:" + corpus.names[(size_t) i]);
    }
}

INSTANTIATE_TEST_SUITE_P (Shares, MergeEqualsOneRunThreaded,
                          testing::Values (MergeCase { 2, false, false, 0 }, MergeCase { 3, true, false, 3 },
                                           MergeCase { 2, true, false, 3 }, MergeCase { 3, true, true, 1 }),
                          [] (const testing::TestParamInfo<MergeCase>& row) {
                              // Builds names such as "2Shares" and "3SharesGateBroken". Test names
                              // must be unique and the exit code is not part of them, so two rows
                              // that differ only in that would clash.
                              return std::to_string (row.param.shares) + "Shares" + (row.param.gate ? "Gate" : "")
                                     + (row.param.broken ? "Broken" : "");
                          });

// Three good shares; each row spoils the second one as a wrong command line
// would give it (a share of another run, list or split), or a damaged one.
TEST (MergeRun, RefusesShardsThatAreNotOneRunOverOneList)
{
    ScratchDir dir;
    const ShardCorpus corpus (dir.folder(), false);
    const auto good = analyseShares (dir, corpus, 3, failsTheFlip, { 0, 3, 0 });
    // Kept in memory because each row overwrites shard-2.json with its own spoilt version.
    const auto pristine = parsedFile (good[1]);

    using Edit = std::function<void (juce::var & second, const juce::var& first)>;
    // Makes an edit that sets the property at a dotted path: "catalogue.shard" steps into
    // catalogue and sets shard there. The objects on the way must already exist.
    const auto set = [] (const char* path, juce::var value) {
        return Edit ([path, value] (juce::var& doc, const juce::var&) {
            auto parts = juce::StringArray::fromTokens (path, ".", "");
            juce::var at = doc;
            for (int i = 0; i + 1 < parts.size(); ++i)
                at = at[juce::Identifier (parts[i])];
            // Copies of a juce::var share the object they refer to, so setting the property
            // through this copy changes the document itself.
            at.getDynamicObject()->setProperty (juce::Identifier (parts[parts.size() - 1]), value);
        });
    };
    struct Row
    {
        const char* name;
        Edit edit;
        const char* says;
    };
    // Most rows change one property of an otherwise good report. The duplicate replaces the whole
    // document with share 1, and the last row adds a file that share 1 already reports; its
    // message counts from 1, while the report's index starts at 0.
    const std::vector<Row> rows {
        { "other settings", set ("settings", "Width 150 %, Mono Bass Off"), "other settings" },
        { "other version", set ("version", "0.9.0"), "other version" },
        { "other episode rule", set ("episodeRule.below", -0.2), "other episode rule" },
        { "other gates", set ("gates", juce::Array<juce::var>()), "other gates" },
        { "other list", set ("catalogue.fingerprint", juce::String::repeatedString ("0", 64)), "a share of another list" },
        { "other N", set ("catalogue.shard", "2/4"), "but " },
        { "other report version", set ("reportVersion", 2), "a report of version 2" },
        { "a share that is not K/N", set ("catalogue.shard", "half"), "has no share K/N" },
        { "a fingerprint that is not one", set ("catalogue.fingerprint", "abc"), "has no fingerprint or number of inputs" },
        { "a negative number of inputs", set ("catalogue.inputs", -1), "has no fingerprint or number of inputs" },
        { "not a catalogue run", [] (juce::var& doc, const juce::var&) { doc.getDynamicObject()->removeProperty ("catalogue"); },
          "not a report of a catalogue run" },
        { "a duplicate shard", [] (juce::var& doc, const juce::var& first) { doc = first; }, "are both share 1/3" },
        { "a file in two shards",
          [] (juce::var& doc, const juce::var& first) {
              // The first file again, where its place puts it: first.
              doc["files"].getArray()->insert (0, first["files"][0]);
          },
          "both report file 1 of the list" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::var spoilt;
        juce::String error;
        // Writing the report out and parsing it again gives a deep copy. A plain copy would share
        // its objects with pristine, and one row's edit would carry over into the next.
        ASSERT_TRUE (qzcli::parseJson (qzcli::jsonText (pristine).toStdString(), spoilt, error));
        row.edit (spoilt, parsedFile (good[0]));
        writeDocument (good[1], spoilt);

        const auto out = dir.file ("merged.json");
        // Removed before each run, so that finding no file afterwards says something about this
        // row.
        out.deleteFile();
        const auto run = merge (good, { "--report", str (out) });
        EXPECT_EQ (run.exitCode, 2) << run.err;
        EXPECT_NE (run.err.find (row.says), std::string::npos) << run.err;
        EXPECT_NE (run.err.find ("shard-2.json"), std::string::npos) << "names the report: " << run.err;
        EXPECT_FALSE (out.existsAsFile()) << "nothing is written";
    }
}

TEST (MergeRun, NamesMissingSharesAndStillWritesTheOthers)
{
    ScratchDir dir;
    const ShardCorpus corpus (dir.folder(), false);
    const auto shares = analyseShares (dir, corpus, 4, {});
    auto merged = outputsIn (dir, "merged");

    // All four shares were analysed, but only the first and the last are given to merge.
    merged.run = merge ({ shares[0], shares[3] }, outputArgs (merged));
    // Missing shares give exit code 1 and not the 2 of a refused set, since the outputs are still
    // written.
    EXPECT_EQ (merged.run.exitCode, 1);
    EXPECT_NE (merged.run.err.find ("shares 2/4 and 3/4 are missing"), std::string::npos) << merged.run.err;

    const auto whole = parsedFile (merged.report);
    ASSERT_EQ (whole["catalogue"]["missing"].size(), 2);
    EXPECT_EQ (whole["catalogue"]["missing"][0].toString(), "2/4");
    // Shares 1 and 4 hold places 0, 3, 4 of the 6 files, in that order.
    ASSERT_EQ (whole["files"].size(), 3);
    // The totals count the files at hand, not the six of the list.
    EXPECT_EQ ((int) whole["totals"]["files"], 3);
    const int places[] = { 0, 3, 4 };
    // The index remains the place in the full list, so the gaps at 1, 2 and 5 show where the
    // missing files belong.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ ((int) whole["files"][i]["index"], places[i]);
    // Three files and the header row.
    EXPECT_EQ (parseCsv (merged.csv.loadFileAsString()).size(), 4u);
    EXPECT_NE (merged.run.out.find ("total: 3 files"), std::string::npos) << merged.run.out;
}

TEST (MergeRun, ReportsThatCannotBeReadOrWouldBeOverwritten)
{
    ScratchDir dir;
    const ShardCorpus corpus (dir.folder(), false);
    const auto shares = analyseShares (dir, corpus, 2, {});
    // The text before any merge, compared again after the last row to show that the report was
    // left alone.
    const auto before = shares[0].loadFileAsString();

    struct Row
    {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    // Half of the text leaves the JSON object unclosed, as an interrupted copy would.
    ASSERT_TRUE (dir.file ("torn.json").replaceWithText (before.substring (0, before.length() / 2)));
    // Exit code 1 stands for a report that cannot be read, and 2 for a command line that is wrong
    // in itself, whatever the files hold.
    const std::vector<Row> rows {
        { "no reports", { "merge" }, 2, "merge needs the shards' reports" },
        { "a report that is not there", { "merge", str (shares[0]), dir.path ("none.json") }, 1, "none.json: no such report" },
        { "a torn report", { "merge", str (shares[0]), dir.path ("torn.json") }, 1, "torn.json: not a JSON report" },
        { "one report twice", { "merge", str (shares[0]), str (shares[1]), str (shares[0]) }, 2, "given twice" },
        { "the output over a shard", { "merge", str (shares[0]), str (shares[1]), "--report", str (shares[0]) }, 2, "is one of the shards' reports" },
        { "an option of analyse", { "merge", str (shares[0]), "--fail-below", "-0.5" }, 2, "--fail-below is not an option of merge" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto run = runCli (row.args);
        EXPECT_EQ (run.exitCode, row.exitCode) << run.err;
        // Only a part of the message is looked for, because the scratch folder's path differs from
        // run to run.
        EXPECT_NE (run.err.find (row.says), std::string::npos) << run.err;
    }
    EXPECT_EQ (shares[0].loadFileAsString(), before) << "a shard's report is never overwritten";
}
