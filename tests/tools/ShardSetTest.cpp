/*
 * Checks the two steps of a merge: whether a set of shard reports belongs to one run, and whether
 * their entries interleave into list order. Reports are built in memory with a common header and
 * list fingerprint, and the refusal rows change one thing at a time. A set with shares missing is
 * still accepted, with the missing ones listed, while a mismatch or a repeated share is an error.
 * The merge then pulls entries from one reader per shard and passes each on with its index and the
 * shard it came from.
 */
#include <gtest/gtest.h>

#include "ShardSet.h"

#include <map>

using namespace qzcli;

namespace
{
// The order matters: the refusal rows below change these pairs by position, 0 for the version, 1
// for the settings and 2 for the episode rule.
const JournalHeader run = { { "version", "1.4.0" }, { "settings", "bassHz=120" }, { "episode rule", "below 0 for 0.1 s" } };
const std::string list (64, 'a');

// Share k of n, counted from 1. The name comes from k alone, so two reports of the same share need
// a rename to be told apart in an error.
ShardReport share (int k, int n)
{
    return { "shard-" + juce::String (k) + ".json", { k, n }, list, run };
}

// Entries from a table of (index, entry) pairs.
ShardEntries entriesOf (std::vector<std::pair<size_t, std::string>> rows)
{
    // The position lives on the heap because the lambda is not mutable and its captures are const.
    // Copies of the reader share it, so a table can be read through once only.
    auto at = std::make_shared<size_t> (0);
    return [rows = std::move (rows), at] (size_t& index, std::string& entry) {
        // At the end the two output arguments keep their old values; only the return value tells
        // the caller to stop.
        if (*at >= rows.size())
            return false;
        index = rows[*at].first;
        entry = rows[*at].second;
        ++*at;
        return true;
    };
}
} // namespace

TEST (ShardSet, AcceptsTheSharesOfOneRunAndNamesTheMissingOnes)
{
    struct Row
    {
        const char* what;
        std::vector<ShardReport> reports;
        std::vector<int> missing;
    };
    const Row rows[] = {
        { "all of them, in any order", { share (2, 3), share (3, 3), share (1, 3) }, {} },
        { "one run's own report", { share (1, 1) }, {} },
        { "some missing", { share (4, 8), share (1, 8) }, { 2, 3, 5, 6, 7, 8 } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The 99 must be gone afterwards, which proves that the check replaces the list instead of
        // appending to it.
        std::vector<int> missing { 99 };
        juce::String error;
        EXPECT_TRUE (checkShardSet (row.reports, missing, error)) << error;
        EXPECT_EQ (missing, row.missing);
    }
    // One missing share takes the singular, several take commas with "and" before the last.
    EXPECT_EQ (missingSharesText ({ 2 }, 8), "share 2/8 is missing");
    EXPECT_EQ (missingSharesText ({ 2, 5, 7 }, 8), "shares 2/8, 5/8 and 7/8 are missing");
}

TEST (ShardSet, RefusesSharesOfAnotherRunOrListAndAShareTwice)
{
    // The report is taken by value, so a row changes its own copy.
    auto with = [] (ShardReport r, const std::function<void (ShardReport&)>& change) {
        change (r);
        return r;
    };
    struct Row
    {
        const char* what;
        std::vector<ShardReport> reports;
        const char* error;
    };
    // Each text is looked for as part of the message, so a row may give just the piece that sets
    // its case apart.
    const Row rows[] = {
        { "other settings", { share (1, 2), with (share (2, 2), [] (auto& r) { r.run[1].second = "bassHz=80"; }) }, "shard-2.json: written by a run with other settings (\"bassHz=80\") than shard-1.json (\"bassHz=120\")" },
        { "another version", { share (1, 2), with (share (2, 2), [] (auto& r) { r.run[0].second = "1.5.0"; }) }, "other version (\"1.5.0\") than shard-1.json (\"1.4.0\")" },
        { "another episode rule", { share (1, 2), with (share (2, 2), [] (auto& r) { r.run[2].second = "below -0.5 for 1 s"; }) }, "other episode rule" },
        { "another list", { share (1, 2), with (share (2, 2), [] (auto& r) { r.fingerprint = std::string (64, 'b'); }) }, "shard-2.json: a share of another list than shard-1.json (fingerprint bbbbbbbbbbbb... against aaaaaaaaaaaa...)" },
        { "another N", { share (1, 2), share (2, 3) }, "shard-2.json: share 2/3, but shard-1.json is one of 2" },
        { "a share twice", { share (1, 2), with (share (1, 2), [] (auto& r) { r.name = "copy.json"; }) }, "shard-1.json and copy.json are both share 1/2" },
        { "nothing", {}, "merge needs the shards' reports" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        std::vector<int> missing;
        juce::String error;
        EXPECT_FALSE (checkShardSet (row.reports, missing, error));
        EXPECT_TRUE (error.contains (row.error)) << error;
    }
}

TEST (ShardSet, EntriesMergeIntoTheOrderOfOneRun)
{
    // Three shares of a catalogue of 10, as p mod 3 deals them, one of them
    // with no files at all.
    const std::vector<ShardEntries> shards = {
        entriesOf ({ { 0, "a" }, { 3, "d" }, { 6, "g" }, { 9, "j" } }),
        entriesOf ({ { 1, "b" }, { 4, "e" }, { 7, "h" } }),
        entriesOf ({ { 2, "c" }, { 5, "f" }, { 8, "i" } }),
        entriesOf ({}),
    };
    // Every entry is one letter, so the length of the merged text is also the index due next:
    // after "abc" the fourth entry must carry index 3.
    std::string merged;
    std::vector<size_t> from;
    juce::String error;
    ASSERT_TRUE (mergeShardEntries (
        shards, { "1", "2", "3", "4" }, [&] (size_t index, const std::string& e, size_t s) {
            EXPECT_EQ (index, merged.size());
            merged += e;
            from.push_back (s);
            return true;
        },
        error))
        << error;
    EXPECT_EQ (merged, "abcdefghij");
    // The shard number is the position in the vector, from 0. The fourth reader is empty and so
    // never appears.
    EXPECT_EQ (from, (std::vector<size_t> { 0, 1, 2, 0, 1, 2, 0, 1, 2, 0 }));

    struct Row
    {
        const char* what;
        std::vector<ShardEntries> shards;
        const char* error;
    };
    // The first message counts files from 1, so index 2 is "file 3 of the list"; the second gives
    // the indexes as they stand, from 0.
    const Row rows[] = {
        { "a file in two shards", { entriesOf ({ { 0, "a" }, { 2, "c" } }), entriesOf ({ { 1, "b" }, { 2, "c" } }) }, "a.json and b.json both report file 3 of the list" },
        { "out of order", { entriesOf ({ { 4, "e" }, { 2, "c" } }), entriesOf ({}) }, "a.json: its files are out of order (entry 2 after 4); the report is damaged" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Text left from the row before must not reach this row's comparison.
        error.clear();
        EXPECT_FALSE (mergeShardEntries (
            row.shards, { "a.json", "b.json" }, [] (size_t, const std::string&, size_t) { return true; }, error));
        EXPECT_EQ (error, row.error);
    }
}
