#pragma once

// A small catalogue analysed once and as shards, for the tests of merge and
// of the multi-machine recipes: the folder, the shards' runs, and the
// reports compared apart from what a shard or the clock changes.
#include "tools/CliTestSupport.h"

#include "AnalysisReport.h"
#include "CatalogueShard.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace clitest
{
// Generated files of known kinds under one folder, in catalogue order (the
// path below the folder, byte by byte): healthy ones at two rates, one with
// an inverted stretch (episodes, and the one a gate fails), a mono one, a
// subfolder and a non-ASCII name; with `broken`, a file that cannot be read.
struct ShardCorpus
{
    ShardCorpus (const juce::File& root, bool broken, const char* folderName = "catalogue") : folder (root.getChildFile (folderName))
    {
        folder.getChildFile ("b side").createDirectory();
        const auto write = [this] (const char* name, const juce::AudioBuffer<float>& b, double rate, int bits) {
            EXPECT_TRUE (writeAudio (folder.getChildFile (juce::String::fromUTF8 (name)), b, rate, bits)) << name;
            names.push_back (juce::String::fromUTF8 (name));
        };
        write ("01-wide.wav", makeStereoSignal (48000.0, 0.6), 48000.0, 24);
        write ("02-flip.flac", stretchSignal (44100.0, 3.0, { { 0.8, 2.2 } }), 44100.0, 16);
        write ("03-wide.wav", makeStereoSignal (44100.0, 0.5), 44100.0, 16);
        write ("04-mono.aiff", makeStereoSignal (48000.0, 0.4, 1), 48000.0, 16);
        if (broken)
        {
            EXPECT_TRUE (folder.getChildFile ("05-broken.wav").replaceWithText ("RIFF, and nothing after it"));
            names.push_back ("05-broken.wav");
        }
        write ("b side/06-wide.flac", makeStereoSignal (96000.0, 0.3), 96000.0, 24);
        write ("b side/07-caff\xc3\xa8.wav", makeStereoSignal (48000.0, 0.5), 48000.0, 16);
    }

    std::string fingerprint() const
    {
        std::vector<qzcli::CatalogueKey> keys;
        for (const auto& n : names)
            keys.push_back ({ 1, n.toStdString() });
        return qzcli::catalogueFingerprint (keys);
    }

    juce::File folder;
    std::vector<juce::String> names; // below the folder, in catalogue order
};

// The lines of a text, sorted: a table whose rows print as files finish.
inline std::vector<std::string> sortedLines (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    std::sort (lines.begin(), lines.end());
    return lines;
}

inline juce::var parsedFile (const juce::File& f)
{
    juce::var v;
    juce::String error;
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    EXPECT_TRUE (qzcli::parseJson (bytes.toString().toStdString(), v, error)) << f.getFullPathName() << ": " << error;
    return v;
}

inline void writeDocument (const juce::File& f, const juce::var& document)
{
    EXPECT_TRUE (f.replaceWithText (qzcli::jsonText (document) + "\n"));
}

// analyse's share K/N of the corpus, its report at `report`.
inline qztest::ProcessResult analyseShare (const ShardCorpus& corpus, int k, int n, const juce::File& report,
                                           const std::vector<std::string>& extra = {})
{
    std::vector<std::string> args { "analyse", str (corpus.folder), "--recursive", "--shard",
                                    std::to_string (k) + "/" + std::to_string (n), "--report", str (report) };
    args.insert (args.end(), extra.begin(), extra.end());
    return runCli (args);
}

// A report as merge and one run must agree on it: without the share it was
// (the catalogue's "shard", and "missing"), and without the fields that a
// shard adds to what one run of this qz-imbra writes.
inline juce::String comparable (const juce::var& document, const juce::var& singleRun)
{
    juce::var copy;
    juce::String error;
    EXPECT_TRUE (qzcli::parseJson (qzcli::jsonText (document).toStdString(), copy, error));
    auto* root = copy.getDynamicObject();
    if (root == nullptr || ! singleRun.isObject())
        return {};
    if (! singleRun.hasProperty ("catalogue"))
        root->removeProperty ("catalogue");
    else if (auto* catalogue = copy["catalogue"].getDynamicObject())
    {
        catalogue->removeProperty ("shard");
        catalogue->removeProperty ("missing");
    }
    const auto first = singleRun["files"][0];
    if (auto* files = copy["files"].getArray())
        for (auto& entry : *files)
            for (const char* field : { "index", "key" })
                if (! first.hasProperty (field))
                    entry.getDynamicObject()->removeProperty (field);
    return qzcli::jsonText (copy);
}
} // namespace clitest
