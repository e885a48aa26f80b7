#pragma once

#include "CatalogueShard.h"
#include "Journal.h"

#include <functional>
#include <string>
#include <vector>

namespace qzcli
{
// What a shard's report says of itself, for merge.
struct ShardReport
{
    juce::String name; // the report's path, for messages
    Shard shard;
    std::string fingerprint; // of the whole list (catalogueFingerprint)
    JournalHeader run;       // what its results depend on: version, settings, episode rule
};

// Checks that `reports` are shares of one run over one catalogue: the same
// run values, list and N, no share twice. The shares not given are listed
// in `missing` (merge names them and exits 1) rather than refused, so that
// what is there can still be merged and looked at.
bool checkShardSet (const std::vector<ShardReport>& reports, std::vector<int>& missing, juce::String& error);

// "share 2/8 is missing", "shares 2/8, 5/8 and 7/8 are missing".
juce::String missingSharesText (const std::vector<int>& missing, int count);

// One shard's entries, in its own order: each call gives the next entry and
// its index in the whole catalogue (the place one run over every file would
// report it at), or returns false at the end.
using ShardEntries = std::function<bool (size_t& index, std::string& entry)>;

// Merges the shards' entries into the order of one run: `sink` receives each
// with the number of the shard it came from. Memory is one entry per shard.
// An index given twice (a file in two shards) or out of order (a damaged
// report) stops the merge with an error naming the reports.
bool mergeShardEntries (const std::vector<ShardEntries>& shards, const std::vector<juce::String>& names,
                        const std::function<bool (size_t index, const std::string& entry, size_t shard)>& sink,
                        juce::String& error);
} // namespace qzcli
