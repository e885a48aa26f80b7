#pragma once

#include "AnalysisReport.h"
#include "CatalogueShard.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace qzcli
{
enum class Command
{
    help,
    version,
    render,
    analyse,
    snapshot,
    demo,
    merge
};

// One parameter option as typed, kept in command-line order; checked and
// applied against the processor's own parameters later.
struct ParameterOption
{
    juce::String option; // "--width"
    juce::String id;     // "width"
    juce::String text;   // "150%"
};

struct Options
{
    Command command = Command::help;
    juce::String helpTopic; // for Command::help: "", "render", ...

    juce::StringArray inputs; // IN... (render, analyse): files or folders; merge: the shards' reports
    juce::String input;       // the one IN of render IN OUT, or --from (snapshot)
    juce::String output;      // OUT

    std::vector<ParameterOption> parameters;
    juce::String preset; // factory preset name or index
    juce::String suono;  // user preset name
    bool hasPreset = false;
    bool hasSuono = false;

    int blockSize = 512;
    int bits = 0; // 0 keeps the input's depth
    juce::String reportPath;
    bool stats = false;
    double scale = 1.0;
    double demoSeconds = 0.0; // 0: the mix's own length

    // Many files (render and analyse).
    juce::String outDir; // render IN... --out-dir DIR
    bool recursive = false;
    int jobs = 0; // 0: one per core
    juce::String csvPath, episodesCsvPath;
    juce::String plotPath, plotDir;

    // A catalogue: names from a list, a share of the files, a resumed run.
    juce::String filesFrom; // --files-from FILE, or "-" for standard input
    bool nullSeparated = false;
    bool hasShard = false;
    Shard shard;
    bool resume = false;

    // Episodes: the correlation below `below` for at least `minDuration` s.
    double below = 0.0;
    double minDuration = 0.1;
    // --fail-below [BAND:]X[:S] and --fail-mono-loss [BAND:]DB, in the order given.
    std::vector<GateRule> gates;
};

// Exit codes of the program.
enum ExitCode
{
    exitOk = 0,
    exitFailure = 1, // a file could not be read, written or processed
    exitUsage = 2,   // the command line itself is wrong
    exitGate = 3     // a gate failed; with analyse, any fault of a file's verdict
};

inline constexpr int maxJobs = 256;

// Parses the arguments after the program name. On failure returns false and
// sets `error` to one line without the program name.
bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error);

// The options of a command, one per line: "  --block N           samples ...".
juce::String optionsHelp (Command command);

// What a command takes, from the same tables the parser reads: the manual
// page and the shell completion are made from it.
struct OptionName
{
    juce::String name;      // "--jobs"
    juce::String shortName; // "-j", or ""
    juce::String value;     // "N", or "" for a switch
    bool isParameter = false;
    const char* parameterId = nullptr; // for a parameter's option
};
std::vector<OptionName> optionNames (Command command);

// The command words, in the order the help lists them.
inline constexpr Command commandsInOrder[] = { Command::render, Command::analyse, Command::snapshot, Command::demo, Command::merge };
const char* commandWord (Command command);

// Strict numbers for the command line: optional sign, digits with an optional
// point, optional exponent, then only `unit` (ignoring case, optional) and
// white space. "1e3", "-3.0dB", "150 %" pass; "abc", "1.2.3", "nan" do not.
bool parseNumberWithUnit (const juce::String& text, const juce::String& unit, double& value);

// "-0.2", "low:-0.5", "high:-0.3:2s", "low" (the low band's own rule).
// `defaultSeconds` is --min-duration's.
bool parseCorrelationGate (const juce::String& text, double defaultSeconds, GateRule& rule, juce::String& error);
// "-6", "low:-10 dB".
bool parseMonoLossGate (const juce::String& text, GateRule& rule, juce::String& error);

// on/off words: on, off, yes, no, true, false, 1, 0 (any case).
bool parseSwitch (const juce::String& text, bool& value);
} // namespace qzcli
