/*
 * Checks that shard reports belong together and merges their entries back into one ordered stream.
 * checkShardSet compares each report with the first and collects the absent shares, which
 * missingSharesText turns into a sentence. mergeShardEntries is a k-way merge: a heap holds at
 * most one head per shard, and taking the smallest index sends that entry to the sink and pulls
 * the next one from the same shard. The functions share no state and report what they refuse
 * through `error`.
 */
#include "ShardSet.h"

#include <algorithm>
#include <map>
#include <queue>

namespace qzcli
{
namespace
{
juce::String shortPrint (const std::string& fingerprint)
{
    return juce::String (fingerprint.substr (0, 12));
}
} // namespace

bool checkShardSet (const std::vector<ShardReport>& reports, std::vector<int>& missing, juce::String& error)
{
    missing.clear();
    if (reports.empty())
    {
        error = "merge needs the shards' reports";
        return false;
    }
    const auto& first = reports.front();
    std::map<int, const ShardReport*> byShare;
    for (const auto& r : reports)
    {
        if (r.shard.count != first.shard.count)
        {
            error = r.name + ": share " + r.shard.text() + ", but " + first.name + " is one of " + juce::String (first.shard.count);
            return false;
        }
        if (r.fingerprint != first.fingerprint)
        {
            error = r.name + ": a share of another list than " + first.name + " (fingerprint " + shortPrint (r.fingerprint)
                    + "... against " + shortPrint (first.fingerprint) + "...); merge the shares of one list";
            return false;
        }
        juce::String name, here, there;
        if (firstDifference (r.run, first.run, name, here, there))
        {
            error = r.name + ": written by a run with other " + name + " (" + quotedValue (here) + ") than "
                    + first.name + " (" + quotedValue (there) + ")";
            return false;
        }
        // On a duplicate, emplace keeps the earlier report, so `at` supplies the first name for
        // the message.
        const auto [at, added] = byShare.emplace (r.shard.index, &r);
        if (! added)
        {
            error = at->second->name + " and " + r.name + " are both share " + r.shard.text();
            return false;
        }
    }
    // With a count of 4 and shares 1 and 3 given, `missing` becomes 2, 4, in ascending order.
    for (int k = 1; k <= first.shard.count; ++k)
        if (byShare.count (k) == 0)
            missing.push_back (k);
    return true;
}

juce::String missingSharesText (const std::vector<int>& missing, int count)
{
    juce::StringArray names;
    for (const auto k : missing)
        names.add (Shard { k, count }.text());
    if (names.size() == 1)
        return "share " + names[0] + " is missing";
    const auto last = names[names.size() - 1];
    names.remove (names.size() - 1);
    return "shares " + names.joinIntoString (", ") + " and " + last + " are missing";
}

bool mergeShardEntries (const std::vector<ShardEntries>& shards, const std::vector<juce::String>& names,
                        const std::function<bool (size_t, const std::string&, size_t)>& sink, juce::String& error)
{
    struct Head
    {
        size_t index;
        size_t shard;
        // With std::greater the queue yields the smallest index first; equal indices come out by
        // shard number, which fixes the order of names in the duplicate error.
        bool operator> (const Head& other) const { return index != other.index ? index > other.index : shard > other.shard; }
    };
    std::vector<std::string> entries (shards.size());
    std::vector<size_t> last (shards.size(), 0);
    std::vector<bool> started (shards.size(), false);
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;

    auto pull = [&] (size_t s) {
        size_t index = 0;
        // A shard at its end is no error: nothing is pushed for it, and the merge goes on with the
        // others.
        if (! shards[s](index, entries[s]))
            return true;
        // Indices must rise strictly within a shard. `started` lets a first entry with index 0
        // pass, which would otherwise equal the initial `last`.
        if (started[s] && index <= last[s])
        {
            error = names[s] + ": its files are out of order (entry " + juce::String ((juce::int64) index) + " after "
                    + juce::String ((juce::int64) last[s]) + "); the report is damaged";
            return false;
        }
        started[s] = true;
        last[s] = index;
        heads.push ({ index, s });
        return true;
    };

    for (size_t s = 0; s < shards.size(); ++s)
        if (! pull (s))
            return false;
    bool any = false;
    size_t previous = 0, previousShard = 0;
    while (! heads.empty())
    {
        const auto head = heads.top();
        heads.pop();
        // Each shard's indices rise, so two shards with the same index leave the heap one directly
        // after the other, and comparing with the previous one is enough.
        if (any && head.index == previous)
        {
            error = names[previousShard] + " and " + names[head.shard] + " both report file "
                    + juce::String ((juce::int64) head.index + 1) + " of the list";
            return false;
        }
        any = true;
        previous = head.index;
        previousShard = head.shard;
        // The sink must run before pull, which overwrites this shard's only entry buffer. When the
        // sink returns false, the merge stops and `error` is left as it was.
        if (! sink (head.index, entries[head.shard], head.shard) || ! pull (head.shard))
            return false;
    }
    return true;
}
} // namespace qzcli
