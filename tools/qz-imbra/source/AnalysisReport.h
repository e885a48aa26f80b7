#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <string_view>
#include <vector>

namespace qzcli
{
// The version of the report documents (JSON and CSV); raised when a field
// changes meaning or goes away, not when one is added.
inline constexpr int reportVersion = 3;

// Peak and RMS of one channel.
struct ChannelLevel
{
    double peak = 0.0; // linear, absolute
    double rms = 0.0;  // linear
};

// What the processor published at the end of one block.
struct BlockMeasurement
{
    float correlation = 1.0f;
    float effectiveWidth = 1.0f;
    bool limiting = false;
    bool latched = false;
    bool signal = false;
    float setWidth = 1.0f; // the width parameter during the block
    bool guarding = false; // protection on and bypass off: the guard at work
};

// The guard counts as holding the width down below this share of the set value.
inline constexpr float guardHeldFraction = 0.9f;

// The whole signal, and the two sides of the crossover.
enum class Band
{
    whole,
    low,
    high
};
inline constexpr Band allBands[] = { Band::whole, Band::low, Band::high };
const char* bandName (Band band) noexcept; // "whole", "low", "high"
bool parseBand (const juce::String& word, Band& band);

// A stretch where a band's correlation stayed below a threshold, in seconds
// of the file, as the meter showed it (so late by the meter's integration).
struct Episode
{
    double start = 0.0;
    double end = 0.0;
    float minimum = 0.0f;
    Band band = Band::whole;
};

// Sums over the samples of the readings with signal, for the mono fold-down.
struct FoldSums
{
    double ll = 0.0, rr = 0.0, lr = 0.0;
};

// Fold-down figures of one band: power of (L + R) / 2 over the mean of the
// powers of L and R, and side over mid. Below this the channels cancel.
inline constexpr double cancelDb = -60.0;

// The figures of one band's correlation over the readings with signal.
struct BandFigures
{
    bool hasSignal = false; // some reading had signal; else the figures mean nothing
    double mean = 1.0, min = 1.0;
    bool hasHeldMin = false;
    double heldMin = 1.0; // the lowest level it stayed at or below for the episode rule's duration
    double secondsBelowZero = 0.0;
    double signalSeconds = 0.0;
    FoldSums fold;
    std::vector<Episode> episodes;

    // A band read back from a report holds its fold-down figures as written:
    // the report keeps no sums to work them out again.
    struct ReadBack
    {
        bool has = false;
        bool hasMonoLoss = false;
        double monoLossDb = 0.0;
        bool cancels = false;
    } readBack;

    double longestEpisode() const noexcept;
    // Signal, and the sums of its samples (the processor's meters alone have none).
    bool hasFold() const noexcept;
    // 10 log10 of the fold-down ratio; false without signal or where the
    // channels cancel (below cancelDb).
    bool monoLossDb (double& db) const noexcept;
    bool cancels() const noexcept;
    // Side power over mid power in dB (-inf: identical channels).
    double sideToMidDb() const noexcept;
};

// A gate: exit 3 when a band's correlation stays below `threshold` for at
// least `minDuration` s, or (monoLoss) when its fold-down loss is below
// `threshold` dB or the channels cancel.
struct GateRule
{
    Band band = Band::whole;
    bool monoLoss = false;
    double threshold = 0.0;
    double minDuration = 0.1;

    juce::String describe() const; // "low below -0.50 for 1.000 s", "mono loss of whole below -6.0 dB"
    // With its numbers exact, for telling runs apart: "low below -0.504 for 1 s".
    juce::String exactText() const;
};

struct GateResult
{
    GateRule rule;
    std::vector<Episode> episodes; // correlation gates
    bool failed = false;
    double firstSeconds = -1.0;
};

// Whole-file findings, most severe first: the order the verdict takes.
// Each is an error (exit 1), a fault (exit 3) or information (exit 0).
enum class FindingKind
{
    error,
    fault,
    information
};
struct Finding
{
    const char* name;
    FindingKind kind;
};
const std::vector<Finding>& findingOrder();

// The thresholds of the whole-file findings, chosen on real music (README).
namespace thresholds
{
inline constexpr double invertedLow = -0.3;      // low-band mean at or below: polarity or bass
inline constexpr double invertedWhole = -0.9;    // whole-band mean of a file without bass
inline constexpr double dualMonoDb = -60.0;      // side over mid at or below: dual mono
inline constexpr double silentChannelDb = -60.0; // a channel's power under the other's
inline constexpr double lowGateBelow = -0.5;     // --fail-below low
inline constexpr double lowGateSeconds = 6.0;
} // namespace thresholds

struct FileReport
{
    juce::String inputPath;   // in messages and the JSON
    juce::String shownName;   // in the table: the path as typed
    juce::String outputPath;  // empty for analyse
    juce::String inputFormat; // "WAV file, 24-bit, stereo, 48000 Hz"
    juce::String outputFormat;
    juce::String error; // not empty: the file failed, and why

    double sampleRate = 0.0;
    long long samples = 0;
    double durationSeconds = 0.0;
    int channels = 2; // of what was measured: 1 is a mono file

    std::vector<ChannelLevel> input, output; // output empty for analyse

    // The processor's own figures: render and snapshot only.
    bool processed = false;
    double limitingShare = 0.0;
    double guardHeldShare = 0.0; // the guard held the width below 90 % of the set value
    double widthMean = 1.0;
    double widthMin = 1.0;
    bool alarmLatched = false;
    double alarmFirstSeconds = -1.0; // end of the first block that latched
    long long clippedSamples = 0;
    bool floatOutput = false; // a float file keeps samples over full scale

    double crossoverHz = 0.0; // the split of the bands
    BandFigures bands[3];     // by Band

    std::vector<GateResult> gates;

    // A file read back from a report: its findings as written, since the
    // channel findings need sums the report does not keep.
    juce::StringArray readFindings;

    const BandFigures& band (Band b) const noexcept { return bands[(int) b]; }
    BandFigures& band (Band b) noexcept { return bands[(int) b]; }
    const BandFigures& whole() const noexcept { return bands[0]; }

    bool failed() const { return error.isNotEmpty(); }
    // Every finding that applies, most severe first; never empty.
    juce::StringArray findings() const;
    // The most severe finding.
    juce::String verdict() const;
    FindingKind verdictKind() const;
    // The band whose held minimum is lowest (the whole band on a tie).
    Band worstBand() const noexcept;
    juce::var toJson() const;
    // The reverse of toJson: toJson of what it reads gives the same document.
    // The table's name is the input's path.
    static bool fromJson (const juce::var& entry, FileReport& file, juce::String& error);
};

// What the totals count of some files: one file's share of them, or a run's.
struct ReportTally
{
    long long files = 0, failed = 0, faults = 0, failedGate = 0;
    long long withEpisodes = 0, episodes = 0, clipped = 0, over = 0;
    double seconds = 0.0; // of the files that did not fail

    static ReportTally of (const FileReport& file);
    void add (const ReportTally& other) noexcept;
};

// The widths of the table's columns. Rows are printed as files finish, so
// the widths are fixed before: the file column's by the longest name, the
// others by what their figures can hold.
struct TableLayout
{
    static constexpr int columnCount = 13;
    int widths[columnCount] {};

    static TableLayout forNames (int longestName);
};

// One run of render or analyse over one or many files.
struct RunReport
{
    juce::String command;  // "render", "analyse", "snapshot"
    juce::String version;  // the program's
    juce::String settings; // the parameters' own texts
    juce::String preset;   // factory preset or user preset, if chosen
    int blockSize = 0;
    double below = 0.0;
    double minDuration = 0.1;
    std::vector<GateRule> gates;

    // A run over a catalogue: its share, the whole list's fingerprint and size.
    bool hasCatalogue = false;
    juce::String shard; // "K/N", or empty: every file
    juce::String fingerprint;
    long long catalogueInputs = 0;

    std::vector<FileReport> files;

    int failedCount() const;
    // Files whose verdict is a fault: a gate failed or a finding (analyse's exit 3).
    int faultCount() const;
    // Files that failed a gate (render's exit 3).
    int gateFailedCount() const;

    // The whole document: see the README's "Report files".
    juce::var toJsonVar() const;
    juce::String toJson() const;
    // The run's own values (not its files) from a report's document.
    static bool fromJson (const juce::var& document, RunReport& run, juce::String& error);
    // One row per file; the columns are paths into a file's JSON entry.
    juce::String toCsv() const;
    // One row per episode.
    juce::String toEpisodesCsv() const;
    // The detailed report of one file.
    juce::String toText (const FileReport& file) const;
    // One row per file and a total line.
    juce::String toTable() const;

    // The same pieces one file or one line at a time, for a run that writes
    // them as its files finish.
    juce::String tableHeader (const TableLayout& layout) const;
    juce::String tableRow (const FileReport& file, const TableLayout& layout) const;
    juce::String totalLine (const ReportTally& tally) const;
    juce::var totalsJson (const ReportTally& tally) const;
    static juce::String csvHeader();
    static juce::String csvLine (const juce::var& entry);
    static juce::String episodesCsvHeader();
    static juce::String episodesCsvLines (const FileReport& file);
};

// The CSV columns: paths into a file's JSON entry ("correlation.mean",
// "levels.output.0.peakDbfs"); an array counts as its size.
const juce::StringArray& csvColumns();
juce::var valueAtPath (const juce::var& root, const juce::String& path);

// Peak and mean square per channel, fed block by block.
class LevelMeter
{
public:
    explicit LevelMeter (int numChannels = 2);
    void add (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    std::vector<ChannelLevel> result() const;

private:
    std::vector<double> peaks, sums;
    long long count = 0;
};

// Statistics of the processor's per-block measurements, each block weighted
// by its length; the correlation over the blocks with signal.
class MeasurementLog
{
public:
    void add (const BlockMeasurement& m, int numSamples, double sampleRate);
    void fill (FileReport& report) const;

private:
    long long total = 0, belowZero = 0, limiting = 0, signal = 0, guardHeld = 0;
    double rate = 0.0;
    double corrSum = 0.0, widthSum = 0.0;
    double corrMin = 1.0, widthMin = 1.0;
    bool any = false;
    bool latched = false;
    double latchedAt = -1.0;
};

// Numbers as the report files write them: the shortest text that reads
// back as the same double (std::to_chars), with ".0" on whole numbers so
// they stay real; null for non-finite ones.
juce::String numberText (double value);
// A JSON string of UTF-8 text, appended to `out`: quotes, backslashes and
// control characters escaped, everything else as it is.
void appendJsonString (std::string& out, std::string_view utf8);
// A JSON document in that format, two spaces per level; `depth` is the
// level it starts at, as an entry of a list written piece by piece.
juce::String jsonText (const juce::var& value, int depth = 0);
// Reads a JSON document; what jsonText wrote reads back to the same values
// (doubles to the bit, integers as integers, keys in order).
bool parseJson (const std::string& text, juce::var& value, juce::String& error);
bool parseJson (const char* text, size_t size, juce::var& value, juce::String& error);

// Where one file's entry lies in a report's text, with what a merge needs
// before it reads the entry: its place in the catalogue (-1 if it has none)
// and the length of its name in characters.
struct ReportEntrySpan
{
    size_t begin = 0, end = 0;
    long long index = -1;
    int nameLength = 0;
};
// Reads a report's document without its files: `document` has "files"
// empty, and `files` says where each entry is, so a catalogue's report is
// merged one entry at a time.
bool parseReportOutline (const char* text, size_t size, juce::var& document, std::vector<ReportEntrySpan>& files,
                         juce::String& error);

// 0.5 -> "-6.0 dBFS"; 0 -> "-inf dBFS".
juce::String dbfsText (double linear);

// 75.25 -> "1:15.3"; 3725 -> "1:02:05.0".
juce::String clockText (double seconds);
} // namespace qzcli
