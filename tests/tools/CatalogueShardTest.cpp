/*
 * Checks how a catalogue of file names is split into K-of-N shares, and that machines holding the
 * same files in another order or folder agree on the split. Names pass through absoluteName and
 * then keysUnderCommonFolder, or through catalogueKeys, and become root-and-path keys;
 * catalogueOrder, shardSelection and catalogueFingerprint work on those keys. The tests feed in
 * literal names and compare the results with written-out answers or with a second run on
 * rearranged input. No state passes from one test to the next. The SHA-256 class is checked
 * separately against known digests.
 */
#include <gtest/gtest.h>

#include "CatalogueShard.h"
#include "Sha256.h"

#include <algorithm>
#include <random>
#include <set>

using namespace qzcli;

namespace
{
// A catalogue with what real ones hold: two folder roots and loose files,
// the same relative path under two roots, a file listed twice, names with
// spaces and non-ASCII, and one that is not UTF-8.
std::vector<CatalogueKey> sampleCatalogue (size_t size)
{
    std::vector<CatalogueKey> keys;
    const char* names[] = { "rock/a.flac", "rock/b c.flac", "jazz/\xc3\xa9t\xc3\xa9.ogg", "Z.wav", "a.wav",
                            "old/caf\xe9.wav", "deep/er/x.aiff" };
    // i % 7 picks the name and i / 7 its suffix, so no two rounds make the same path: i = 8 gives
    // root 2 and "rock/b c.flac-1".
    for (size_t i = 0; keys.size() < size; ++i)
        keys.push_back ({ (int) (i % 3), std::string (names[i % 7]) + "-" + std::to_string (i / 7) });
    // From size 6 up the result is one key longer than asked: 97 gives 98 keys, while 5 stays 5.
    // Use keys.size() afterwards, not the size passed in.
    if (keys.size() > 5)
    {
        const auto twice = keys[5]; // listed twice
        keys.push_back (twice);
    }
    return keys;
}

// The share as "root:path" strings. A multiset forgets the input order, which differs between
// machines, but still counts a file listed twice as two.
std::multiset<std::string> keysOfShare (const std::vector<CatalogueKey>& keys, const Shard& s)
{
    std::multiset<std::string> out;
    const auto taken = shardSelection (keys, s);
    for (size_t i = 0; i < keys.size(); ++i)
        if (taken[i])
            out.insert (std::to_string (keys[i].root) + ":" + keys[i].path);
    return out;
}
} // namespace

// SHA-256 works on 64-byte blocks, so feeding 1, 63 or 64 bytes at a time exercises a part-filled,
// a nearly full and an exactly full block. The 56-byte message leaves no room for its padding in
// the first block and needs a second.
TEST (Sha256, KnownDigestsWhateverThePieces)
{
    struct Row
    {
        std::string message;
        const char* digest;
    };
    const Row rows[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { std::string (1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.message.substr (0, 20));
        // The last size is larger than the message, so the whole of it goes in with one call. For
        // the empty message the inner loop never runs and finishHex works on a fresh object.
        for (const size_t piece : { (size_t) 1, (size_t) 63, (size_t) 64, (size_t) 1000, row.message.size() + 1 })
        {
            SCOPED_TRACE (piece);
            Sha256 h;
            for (size_t at = 0; at < row.message.size(); at += piece)
                h.add (row.message.data() + at, std::min (piece, row.message.size() - at));
            EXPECT_EQ (h.finishHex(), row.digest);
        }
    }
}

// Each row is either a pair that parses or a part of the message expected; a null error marks the
// first kind.
TEST (CatalogueShard, ParsesKOfNAndExplainsWhatIsWrong)
{
    struct Row
    {
        const char* text;
        int k, n;          // when it parses
        const char* error; // a part of the message otherwise
    };
    // "08" has to be read as decimal, since as octal it would be no number. A sign is refused even
    // when it is a plus, and an N too large for a 32-bit int counts as malformed text.
    const Row rows[] = {
        { "1/1", 1, 1, nullptr },
        { "3/8", 3, 8, nullptr },
        { " 2 / 4 ", 2, 4, nullptr },
        { "08/10", 8, 10, nullptr },
        { "3/2", 0, 0, "--shard: '3/2': K counts from 1 to 2" },
        { "0/4", 0, 0, "--shard: '0/4': K counts from 1 to 4; an index that counts from 0, such as Kubernetes' JOB_COMPLETION_INDEX, needs 1 added" },
        { "1/0", 0, 0, "N, the number of shares, is at least 1" },
        { "a/b", 0, 0, "--shard: 'a/b' is not K/N" },
        { "", 0, 0, "is not K/N" },
        { "4", 0, 0, "is not K/N" },
        { "1/", 0, 0, "is not K/N" },
        { "/4", 0, 0, "is not K/N" },
        { "-1/4", 0, 0, "is not K/N" },
        { "+1/4", 0, 0, "is not K/N" },
        { "1.5/4", 0, 0, "is not K/N" },
        { "1/4/2", 0, 0, "is not K/N" },
        { "1/9999999999", 0, 0, "is not K/N" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        // No row parses to 7/7, so this start value shows both that success writes the result and
        // that failure leaves it alone.
        Shard s { 7, 7 };
        juce::String error;
        const bool ok = parseShard (row.text, s, error);
        if (row.error == nullptr)
        {
            EXPECT_TRUE (ok) << error;
            EXPECT_EQ (s, (Shard { row.k, row.n }));
        }
        else
        {
            EXPECT_FALSE (ok);
            EXPECT_TRUE (error.contains (row.error)) << error;
            EXPECT_EQ (s, (Shard { 7, 7 })) << "left as it was";
        }
    }
}

// Evenness means that share sizes differ by at most one: 98 files in 3 shares have to come out as
// 33, 33 and 32 in some order.
TEST (CatalogueShard, SharesAreDisjointCoverEverythingAndAreEven)
{
    for (const size_t size : { (size_t) 0, (size_t) 1, (size_t) 5, (size_t) 97 })
    {
        const auto keys = sampleCatalogue (size);
        // 200 is more than the largest catalogue here, so some shares must be empty, and an empty
        // share is a valid answer.
        for (const int n : { 1, 2, 3, 4, 7, 16, 200 })
        {
            SCOPED_TRACE (juce::String (keys.size()) + " files in " + juce::String (n) + " shares");
            std::vector<int> owners (keys.size(), 0);
            // smallest starts at the highest count possible and largest at the lowest, so the
            // first share sets both. With no files both stay 0.
            size_t smallest = keys.size(), largest = 0;
            for (int k = 1; k <= n; ++k)
            {
                const auto taken = shardSelection (keys, { k, n });
                // One flag for each input, in input order. The loop below indexes by it, so a
                // wrong length has to stop the test here.
                ASSERT_EQ (taken.size(), keys.size());
                const auto count = (size_t) std::count (taken.begin(), taken.end(), true);
                smallest = std::min (smallest, count);
                largest = std::max (largest, count);
                for (size_t i = 0; i < keys.size(); ++i)
                    owners[i] += taken[i] ? 1 : 0;
            }
            for (size_t i = 0; i < keys.size(); ++i)
                EXPECT_EQ (owners[i], 1) << "input " << i << " (" << keys[i].path << ")";
            EXPECT_LE (largest - smallest, 1u);
        }
    }
}

// The same files are named in two ways and orders. Keys must hold nothing of the mount point, or
// two machines would choose overlapping shares.
TEST (CatalogueShard, MachinesAgreeWhateverTheirInputOrderAndMountPoint)
{
    const std::vector<std::string> relative = { "rock/a.flac", "rock/b c.flac", "jazz/\xc3\xa9t\xc3\xa9.ogg",
                                                "Z.wav", "a.wav", "old/caf\xe9.wav", "deep/er/x.aiff" };
    // Resolves the names against the mount, then cuts off their common folder. Z.wav and a.wav lie
    // directly in the catalogue's folder, so the cut falls exactly there.
    auto catalogueAt = [&] (const std::string& mount, const std::vector<std::string>& names) {
        std::vector<std::string> absolute;
        for (const auto& name : names)
            absolute.push_back (absoluteName (mount, name));
        std::vector<CatalogueKey> keys;
        for (const auto& key : keysUnderCommonFolder (absolute))
            keys.push_back ({ 0, key });
        return keys;
    };

    auto shuffled = relative;
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937 random (5);
    std::shuffle (shuffled.begin(), shuffled.end(), random);
    // One machine lists absolute names from its mount point, another
    // relative names from the catalogue's folder on its own.
    const auto here = catalogueAt ("/mnt/share/archive", relative);
    // These names start with '/', so the folder /home/someone plays no part in them, and the "./"
    // has to vanish before the common folder is found.
    std::vector<std::string> absoluteThere;
    for (const auto& name : shuffled)
        absoluteThere.push_back ("/data/archive/./" + name);
    const auto there = catalogueAt ("/home/someone", absoluteThere);

    EXPECT_EQ (catalogueFingerprint (here), catalogueFingerprint (there));
    for (const int n : { 2, 3 })
        for (int k = 1; k <= n; ++k)
        {
            SCOPED_TRACE (Shard ({ k, n }).text());
            EXPECT_EQ (keysOfShare (here, { k, n }), keysOfShare (there, { k, n }));
        }
}

// catalogueOrder returns input positions, not keys. Bytes must compare as unsigned: as signed
// chars 0xc3 and 0xff would sort before 'a'.
TEST (CatalogueShard, TheOrderIsByRootThenBytesWithTiesInInputOrder)
{
    const std::vector<CatalogueKey> keys = {
        { 1, "b.wav" },
        { 0, "\xff.wav" },     // not UTF-8: after every valid name
        { 0, "\xc3\xa9.wav" }, // é, U+00E9
        { 0, "a.wav" },
        { 0, "Z.wav" }, // capitals first: bytes, not a locale
        { 1, "a.wav" },
        { 0, "a.wav" },   // listed twice: after the first
        { 0, "a/b.wav" }, // '/' (0x2f) sorts after '.' (0x2e)
    };
    // Root 0 comes first: Z (0x5a), the two a.wav at 3 and 6, a/b.wav, then 0xc3 and 0xff. Root 1
    // follows with a.wav at 5 and b.wav at 0.
    const std::vector<size_t> expected = { 4, 3, 6, 7, 2, 1, 5, 0 };
    EXPECT_EQ (catalogueOrder (keys), expected);
}

TEST (CatalogueShard, TheFingerprintChangesWithAnyKeyAndOnlyThen)
{
    const auto keys = sampleCatalogue (20);
    const auto print = catalogueFingerprint (keys);
    // 64 hex digits are the 32 bytes of a SHA-256 digest.
    EXPECT_EQ (print.size(), 64u);

    auto reversed = keys;
    std::reverse (reversed.begin(), reversed.end());
    EXPECT_EQ (catalogueFingerprint (reversed), print);

    struct Row
    {
        const char* what;
        std::function<void (std::vector<CatalogueKey>&)> change;
    };
    // There are 21 keys here, the last a copy of key 5. Erasing key 5 leaves that copy, so the
    // fingerprint has to depend on how often a file is listed, not just on which files are.
    const Row rows[] = {
        { "a path changed", [] (auto& k) { k[3].path += "x"; } },
        { "a root changed", [] (auto& k) { k[3].root = 9; } },
        { "a file added", [] (auto& k) { k.push_back ({ 0, "new.wav" }); } },
        { "a file left out", [] (auto& k) { k.pop_back(); } },
        { "a duplicate dropped", [] (auto& k) { k.erase (k.begin() + 5); } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto changed = keys;
        row.change (changed);
        EXPECT_NE (catalogueFingerprint (changed), print);
    }
    // The separators keep the boundaries between keys.
    EXPECT_NE (catalogueFingerprint ({ { 0, "a" }, { 0, "bc" } }), catalogueFingerprint ({ { 0, "ab" }, { 0, "c" } }));
    // Root and path written without a boundary would both read "10a".
    EXPECT_NE (catalogueFingerprint ({ { 1, "0a" } }), catalogueFingerprint ({ { 10, "a" } }));
}

TEST (CatalogueShard, LooseFilesAreKeyedBelowTheirCommonFolder)
{
    struct Row
    {
        std::vector<std::string> names;
        std::vector<std::string> keys;
    };
    // Keys come back in input order and keep duplicates. A single file is keyed by its bare name,
    // because its own folder is then the common one.
    const Row rows[] = {
        { { "/mnt/a/x.wav" }, { "x.wav" } },
        { { "/mnt/a/x.wav", "/mnt/a/y.wav" }, { "x.wav", "y.wav" } },
        { { "/mnt/a/r/x.wav", "/mnt/a/j/y.wav" }, { "r/x.wav", "j/y.wav" } },
        { { "/mnt/a/x.wav", "/mnt/a/j/y.wav" }, { "x.wav", "j/y.wav" } },
        // A folder named like the start of another is not its parent.
        { { "/mnt/ab/x.wav", "/mnt/a/x.wav" }, { "ab/x.wav", "a/x.wav" } },
        { { "/x.wav", "/mnt/y.wav" }, { "x.wav", "mnt/y.wav" } },
        { { "/mnt/a/x.wav", "/mnt/a/x.wav" }, { "x.wav", "x.wav" } },
        { {}, {} },
    };
    for (const auto& row : rows)
    {
        // front() on an empty vector is undefined, so the row without names needs its own label.
        SCOPED_TRACE (row.names.empty() ? std::string ("none") : row.names.front());
        EXPECT_EQ (keysUnderCommonFolder (row.names), row.keys);
    }

    struct Name
    {
        const char* cwd;
        const char* name;
        const char* absolute;
    };
    // Going up from "/" stays at "/". Spaces at either end and a leading '-' belong to the name
    // and must survive.
    const Name names[] = {
        { "/w", "a.wav", "/w/a.wav" },
        { "/w", "./a.wav", "/w/a.wav" },
        { "/w/", "d//a.wav", "/w/d/a.wav" },
        { "/w/x", "../a.wav", "/w/a.wav" },
        { "/w", "/abs/./b/../a.wav", "/abs/a.wav" },
        { "/", "../../a.wav", "/a.wav" },
        { "/w", " spaced name .wav", "/w/ spaced name .wav" },
        { "/w", "-0x.wav", "/w/-0x.wav" },
    };
    for (const auto& n : names)
    {
        SCOPED_TRACE (n.name);
        EXPECT_EQ (absoluteName (n.cwd, n.name), n.absolute);
    }
}

// Root 0 marks loose files. They are keyed below the folder they share, whereas paths under
// another root are taken over as given, even an empty one.
TEST (CatalogueShard, AFolderArgumentKeepsItsOwnPathsAndLooseFilesShareOneRoot)
{
    // analyse /mnt/a/one.wav /mnt/a/rock --files-from list: the named file
    // and the listed ones are loose, the folder's files are under root 2.
    const std::vector<InputOrigin> inputs = {
        { 0, "/mnt/a/one.wav" },
        { 2, "x.flac" },
        { 2, "sub/y.flac" },
        { 2, "" },
        { 0, "/mnt/a/jazz/two.wav" },
    };
    // The loose names share /mnt/a, which gives one.wav and jazz/two.wav. Root 2 must not
    // influence that folder.
    const auto keys = catalogueKeys (inputs);
    ASSERT_EQ (keys.size(), inputs.size());
    const std::vector<std::pair<int, std::string>> expected = {
        { 0, "one.wav" },
        { 2, "x.flac" },
        { 2, "sub/y.flac" },
        { 2, "" },
        { 0, "jazz/two.wav" },
    };
    for (size_t i = 0; i < keys.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (keys[i].root, expected[i].first);
        EXPECT_EQ (keys[i].path, expected[i].second);
    }
    // Root 0 first, with jazz/two.wav before one.wav; then root 2, where the empty path sorts
    // before sub/y.flac and x.flac.
    EXPECT_EQ (catalogueOrder (keys), (std::vector<size_t> { 4, 0, 3, 2, 1 }));
}
