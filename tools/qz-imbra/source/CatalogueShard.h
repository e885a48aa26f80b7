#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace qzcli
{
// A share of a catalogue (--shard K/N): the K-th of N, K counting from 1.
struct Shard
{
    int index = 1;
    int count = 1;

    juce::String text() const { return juce::String (index) + "/" + juce::String (count); }
    bool operator== (const Shard& other) const noexcept { return index == other.index && count == other.count; }
};

// Reads "K/N" (white space around it allowed). `error` says what is wrong,
// as the option's other messages do: "--shard: '0/4' ...".
bool parseShard (const juce::String& text, Shard& shard, juce::String& error);

// A file's place in the catalogue, the same on every machine whatever its
// mount point: the root it was found under and its path below that root, as
// bytes. A folder argument is a root of its own, numbered by its place among
// the arguments; the files named on the command line or in a list share
// root 0 (see keysUnderCommonFolder). A folder that yields no file keeps its
// error row under its own root with an empty path, so exactly one share
// reports it.
struct CatalogueKey
{
    int root = 0;
    std::string path;
};

// `name` made absolute against `workingFolder` and cleaned lexically: "."
// and empty parts dropped, ".." taking off the part before it. Bytes in,
// bytes out, so a name that is not UTF-8 still gets its place.
std::string absoluteName (const std::string& workingFolder, const std::string& name);

// The keys of loose files (absolute names): each path below the deepest
// folder that holds them all. A list written by `find /mnt/archive` on one
// machine and by `find /data/archive` on another gives the same keys, and
// so does a list of relative names run from the catalogue's folder.
std::vector<std::string> keysUnderCommonFolder (const std::vector<std::string>& absoluteNames);

// Where an input came from, as the run found it: under a folder argument
// (`root` its place among the arguments, from 1) with its path below the
// folder, or loose (root 0) with its absolute name.
struct InputOrigin
{
    int root = 0;
    std::string name;
};

// The keys of a run's inputs, in their order: a folder's files keep their
// path below it; the loose files are keyed below their common folder.
std::vector<CatalogueKey> catalogueKeys (const std::vector<InputOrigin>& inputs);

// The catalogue order: the inputs' indices sorted by root, then by path
// compared byte by byte (no locale), equal keys in input order.
std::vector<size_t> catalogueOrder (const std::vector<CatalogueKey>& keys);

// Which inputs a share takes, by input index: the file at position p of the
// catalogue order belongs to share p mod N + 1. The N shares are disjoint,
// cover every input, and differ in size by one at most.
std::vector<bool> shardSelection (const std::vector<CatalogueKey>& keys, const Shard& shard);

// The fingerprint of a whole catalogue: SHA-256, as 64 hex digits, of its
// keys in catalogue order. Every share of the same list computes the same
// one, so a merge can tell shares of one catalogue from those of another.
std::string catalogueFingerprint (const std::vector<CatalogueKey>& keys);
} // namespace qzcli
