#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace qzcli
{
// The version of the report documents (JSON and CSV); raised when a field
// changes meaning or goes away, not when one is added.
inline constexpr int reportVersion = 2;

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

// A stretch where the correlation stayed below a threshold, in seconds of
// the file, as the meter showed it (so late by the meter's integration).
struct Episode
{
    double start = 0.0;
    double end = 0.0;
    float minimum = 0.0f;
};

// Mean, minimum and time below zero of one correlation reading.
struct CorrelationFigures
{
    double mean = 1.0;
    double min = 1.0;
    double shareBelowZero = 0.0;
};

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

    std::vector<ChannelLevel> input, output;

    CorrelationFigures correlation;
    double limitingShare = 0.0;
    double guardHeldShare = 0.0; // the guard held the width below 90 % of the set value
    double signalShare = 0.0;
    double widthMean = 1.0;
    double widthMin = 1.0;
    bool alarmLatched = false;
    double alarmFirstSeconds = -1.0; // end of the first block that latched
    long long clippedSamples = 0;
    bool floatOutput = false; // a float file keeps samples over full scale

    double crossoverHz = 0.0; // the split of the bands
    CorrelationFigures low, high;

    std::vector<Episode> episodes;
    bool gateChecked = false;
    std::vector<Episode> gateEpisodes;

    bool failed() const { return error.isNotEmpty(); }
    // "ok", "episodes", "fail" (the gate) or "error".
    juce::String verdict() const;
    juce::var toJson() const;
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
    bool gate = false;
    double failBelow = 0.0;

    std::vector<FileReport> files;

    int failedCount() const;
    int gateFailedCount() const;

    // The whole document: see the README's "Report files".
    juce::var toJsonVar() const;
    juce::String toJson() const;
    // One row per file; the columns are paths into a file's JSON entry.
    juce::String toCsv() const;
    // One row per episode.
    juce::String toEpisodesCsv() const;
    // The detailed report of one file.
    juce::String toText (const FileReport& file) const;
    // One row per file and a total line.
    juce::String toTable() const;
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

// Statistics of the per-block measurements, each block weighted by its length.
class MeasurementLog
{
public:
    void add (const BlockMeasurement& m, int numSamples, double sampleRate);
    void fill (FileReport& report) const;

private:
    long long total = 0, belowZero = 0, limiting = 0, signal = 0, guardHeld = 0;
    double corrSum = 0.0, widthSum = 0.0;
    double corrMin = 1.0, widthMin = 1.0;
    bool any = false;
    bool latched = false;
    double latchedAt = -1.0;
};

// 0.5 -> "-6.0 dBFS"; 0 -> "-inf dBFS".
juce::String dbfsText (double linear);

// 75.25 -> "1:15.3"; 3725 -> "1:02:05.0".
juce::String clockText (double seconds);
} // namespace qzcli
