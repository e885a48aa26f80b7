#pragma once

#include "CatalogueShard.h"
#include "FileAnalysis.h"

#include "sound/Engine.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

class ImbraProcessor;

namespace qzcli
{
struct Options;

// One input of a batch: a file to open, or an error row that stands in the
// table and the report where a file could not be taken.
struct Input
{
    juce::File file;
    juce::String path;     // in messages and the report: the full name, odd bytes as \xNN
    juce::String shown;    // in the table: as typed, or the folder as typed and the path inside it
    juce::String relative; // the name under an output folder
    juce::String error;    // not empty: an error row
    CatalogueKey key;
    size_t index = 0; // the place in the whole catalogue's order
};

// A key as the report and the journal write it: "2:rock/a.flac", its root,
// a colon and its path, odd bytes as \xNN.
juce::String keyText (const CatalogueKey& key);

// Every input a batch names, in no particular order: the files and folders
// given (a folder's audio files, with `recursive` those of its subfolders;
// hidden names and the folders in `skip` left out) and the names of
// --files-from. False with `error` set only when the list cannot be read.
bool collectInputs (const Options& options, const std::vector<juce::File>& skip, std::vector<Input>& inputs,
                    juce::String& error);

// The inputs of a run in catalogue order, each with its index; with
// --shard only the share's.
struct Catalogue
{
    std::vector<Input> inputs;
    size_t wholeCount = 0;   // the inputs of every share
    std::string fingerprint; // of the whole list
};

// Orders `all` (catalogueOrder) and takes the share: the input at place p
// belongs to share p mod N + 1.
Catalogue takeShare (std::vector<Input> all, const Options& options);
// Everything of one run that does not change from file to file: what it
// does, its inputs (its share's, in catalogue order) and where each goes.
struct RunPlan
{
    explicit RunPlan (const Options& o) : options (o) {}

    const Options& options;
    bool rendering = false;
    bool single = false; // one file named on its own: errors end the run as one line
    juce::File outDir, plotDir, plotFile;
    AnalysisRules rules;
    int plotColumns = 0;
    float crossoverHz = ib::Engine::defaultCrossoverHz; // analyse's split, from the settings
    Catalogue catalogue;
    std::vector<juce::File> outputs, plots; // by input; juce::File() for none
};

// Plans the run: its folders, its inputs and their outputs, two inputs
// never writing one file (checked over the whole list, before the share is
// taken, so that shares on other machines cannot collide either). False
// with the exit `code` and `error` when the run cannot start.
bool planRun (RunPlan& plan, int& code, juce::String& error);

// Brings a processor to the run's settings: analyse's from neutral.
bool setUpProcessor (ImbraProcessor& p, const RunPlan& plan, juce::String& error);
} // namespace qzcli
