/*
 * Works out which inputs of a run belong to one share, and a digest of the whole list, from names
 * alone: no disk is read and no state is kept. Input names become keys, loose ones cut to the part
 * below their common folder, and the keys are sorted into one order. Both the selection and the
 * fingerprint walk that order, so machines with equal keys agree without talking to each other.
 */
#include "CatalogueShard.h"

#include "Sha256.h"

#include <algorithm>
#include <numeric>

namespace qzcli
{
namespace
{
bool parseCount (const juce::String& text, int& value)
{
    // Nine digits at most keep the value within int (999999999 is below 2147483647), and the digit
    // test rules out signs and inner spaces.
    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return false;
    value = text.getIntValue();
    return true;
}

std::vector<std::string> partsOf (const std::string& path)
{
    // n slashes give n + 1 parts, empty ones kept: "a//b" is "a", "", "b". The <= in the loop
    // makes even an empty path one empty part, so the result has a last element and size() - 1
    // cannot wrap below 0.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size())
    {
        auto stop = path.find ('/', start);
        if (stop == std::string::npos)
            stop = path.size();
        parts.push_back (path.substr (start, stop - start));
        start = stop + 1;
    }
    return parts;
}
} // namespace

bool parseShard (const juce::String& text, Shard& shard, juce::String& error)
{
    const auto t = text.trim();
    const auto slash = t.indexOfChar ('/');
    int k = 0, n = 0;
    // The split is at the first slash, so in "2/8/3" the second half is "8/3" and fails as a
    // number.
    if (slash < 0 || ! parseCount (t.substring (0, slash).trim(), k) || ! parseCount (t.substring (slash + 1).trim(), n))
    {
        error = "--shard: '" + text + "' is not K/N (for example 2/8, the second of 8 shares)";
        return false;
    }
    if (n < 1)
    {
        error = "--shard: '" + text + "': N, the number of shares, is at least 1";
        return false;
    }
    if (k < 1 || k > n)
    {
        error = "--shard: '" + text + "': K counts from 1 to " + juce::String (n)
                + (k == 0 ? "; an index that counts from 0, such as Kubernetes' JOB_COMPLETION_INDEX, needs 1 added" : "");
        return false;
    }
    shard = { k, n };
    return true;
}

std::string absoluteName (const std::string& workingFolder, const std::string& name)
{
    std::vector<std::string> kept;
    const auto whole = name.size() > 0 && name[0] == '/' ? name : workingFolder + "/" + name;
    for (auto& part : partsOf (whole))
    {
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            // At the root there is nothing to take off: "/../a" becomes "/a".
            if (! kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back (std::move (part));
    }
    std::string out;
    for (const auto& part : kept)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

std::vector<std::string> keysUnderCommonFolder (const std::vector<std::string>& absoluteNames)
{
    if (absoluteNames.empty())
        return {};

    // The common folder, as a count of leading parts: never the whole of any
    // name, so each key keeps at least its file name.
    std::vector<std::vector<std::string>> split;
    split.reserve (absoluteNames.size());
    // Each name must begin with '/', as absoluteName's results do: the first character is cut off
    // unchecked.
    for (const auto& name : absoluteNames)
        split.push_back (partsOf (name.substr (1)));
    // For /a/b/x.wav and /a/c/y.wav common starts at 2, the parts at index 1 differ, so it drops
    // to 1 and the keys are b/x.wav and c/y.wav. Setting common to i also ends the inner loop.
    size_t common = split.front().size() - 1;
    for (const auto& parts : split)
    {
        common = std::min (common, parts.size() - 1);
        for (size_t i = 0; i < common; ++i)
            if (parts[i] != split.front()[i])
                common = i;
    }

    std::vector<std::string> keys;
    keys.reserve (split.size());
    for (const auto& parts : split)
    {
        std::string key;
        for (size_t i = common; i < parts.size(); ++i)
            key += (i > common ? "/" : "") + parts[i];
        keys.push_back (std::move (key));
    }
    return keys;
}

std::vector<CatalogueKey> catalogueKeys (const std::vector<InputOrigin>& inputs)
{
    std::vector<CatalogueKey> keys (inputs.size());
    std::vector<std::string> loose;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        keys[i].root = inputs[i].root;
        if (inputs[i].root == 0)
            loose.push_back (inputs[i].name);
        else
            keys[i].path = inputs[i].name;
    }
    auto looseKeys = keysUnderCommonFolder (loose);
    // next moves on only at root 0 inputs, the same test and order that filled loose.
    for (size_t i = 0, next = 0; i < inputs.size(); ++i)
        if (inputs[i].root == 0)
            keys[i].path = std::move (looseKeys[next++]);
    return keys;
}

std::vector<size_t> catalogueOrder (const std::vector<CatalogueKey>& keys)
{
    std::vector<size_t> order (keys.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    // std::string compares its bytes as unsigned char: code point order for UTF-8.
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) {
        if (keys[a].root != keys[b].root)
            return keys[a].root < keys[b].root;
        return keys[a].path < keys[b].path;
    });
    return order;
}

std::vector<bool> shardSelection (const std::vector<CatalogueKey>& keys, const Shard& shard)
{
    std::vector<bool> taken (keys.size(), false);
    const auto order = catalogueOrder (keys);
    // Share 2/3 of seven files takes positions 1 and 4. Index and count must be at least 1, as
    // parseShard ensures: a count of 0 would not advance p.
    for (size_t p = (size_t) (shard.index - 1); p < order.size(); p += (size_t) shard.count)
        taken[order[p]] = true;
    return taken;
}

std::string catalogueFingerprint (const std::vector<CatalogueKey>& keys)
{
    // Each key as its root in decimal and its path, each ended by a NUL,
    // which no path holds: no two lists give the same bytes.
    Sha256 digest;
    digest.add (std::string ("qz-imbra catalogue\n"));
    for (const auto i : catalogueOrder (keys))
    {
        digest.add (std::to_string (keys[i].root));
        digest.add ("", 1);
        digest.add (keys[i].path);
        digest.add ("", 1);
    }
    return digest.finishHex();
}
} // namespace qzcli
