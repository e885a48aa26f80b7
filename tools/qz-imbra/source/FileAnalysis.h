#pragma once

#include "AnalysisReport.h"
#include "sound/Crossover.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace qzcli
{
// Stretches where a reading stays below a threshold for at least a minimum
// time. Readings come once per block, at the block's end: an episode starts
// at the end of the first block below and ends at the end of the first block
// at or above the threshold (or at the end of the file).
class EpisodeDetector
{
public:
    EpisodeDetector (double threshold, double minDuration);

    void add (float reading, double blockEndSeconds);
    void finish (double endSeconds);

    const std::vector<Episode>& episodes() const noexcept { return list; }

private:
    void close (double endSeconds);

    double threshold, minDuration;
    bool open = false;
    Episode current;
    std::vector<Episode> list;
};

// Mean, minimum and share below zero of a reading, blocks weighted by length.
class ReadingStats
{
public:
    void add (float reading, int numSamples) noexcept;
    CorrelationFigures figures() const noexcept;

private:
    long long total = 0, belowZero = 0;
    double sum = 0.0;
    float minimum = 1.0f;
};

// The correlation below and above the crossover, measured the way the meter
// measures the whole signal (0.3 s power averages), on the plug-in's own kind
// of split: a fourth-order Linkwitz-Riley pair at the plug-in's crossover,
// JUCE's two-output form (high band = allpass less low band).
class BandMeter
{
public:
    void prepare (double sampleRate, float crossoverHz);
    void process (const float* left, const float* right, int numSamples) noexcept;

    float lowCorrelation() const noexcept;
    float highCorrelation() const noexcept;
    float crossoverHz() const noexcept { return hz; }

    // The crossover the engine would use at this rate for the parameter's value.
    static float clampCrossover (float requestedHz, double sampleRate) noexcept;

private:
    ib::Crossover split; // two-output split, the low band the engine's own
    double coeff = 0.0;
    double lowL = 0.0, lowR = 0.0, lowX = 0.0;
    double highL = 0.0, highR = 0.0, highX = 0.0;
    float hz = 120.0f;
};

// The picture's data: per column of time, the range of each reading and the
// level, so the memory of a plot does not grow with the file.
struct TimelineColumn
{
    float corrMin = 1.0f, corrMax = -1.0f;
    float lowMin = 1.0f, lowMax = -1.0f;
    float highMin = 1.0f, highMax = -1.0f;
    float peak = 0.0f; // largest absolute sample of either channel
    double sumSquares = 0.0;
    long long count = 0;
    bool used = false;
};

class Timeline
{
public:
    Timeline() = default;
    Timeline (int numColumns, long long totalSamples);

    void add (long long blockEndSample, const float* left, const float* right, int numSamples,
              float correlation, float low, float high) noexcept;

    bool isEmpty() const noexcept { return columns.empty(); }
    const std::vector<TimelineColumn>& data() const noexcept { return columns; }

private:
    std::vector<TimelineColumn> columns;
    long long total = 0;
};

struct AnalysisRules
{
    double below = 0.0;
    double minDuration = 0.1;
    bool gate = false;
    double failBelow = 0.0;
    int plotColumns = 0; // 0: no timeline
};

// Everything measured of one file beyond the processor's own meters: the
// bands, the episodes, the gate's episodes and the picture's timeline.
class FileAnalysis
{
public:
    FileAnalysis (const AnalysisRules& rules, double sampleRate, float crossoverHz, long long totalSamples);
    ~FileAnalysis();

    // Measures on a thread of its own from here on, so that a lone file
    // takes two cores: the processor's and this. The same arithmetic in the
    // same order, so the same figures. Call before the first block.
    void useHelperThread();

    // One processed block, with the processor's reading after it.
    void addBlock (const float* left, const float* right, int numSamples, const BlockMeasurement& m);
    void finish();

    // Moves the figures into the report (the timeline stays). After finish.
    void fill (FileReport& report);
    Timeline& timeline() noexcept { return line; }

private:
    void measure (const float* left, const float* right, int numSamples, const BlockMeasurement& m);

    double rate;
    long long done = 0;
    bool gate;
    BandMeter bands;
    ReadingStats low, high;
    EpisodeDetector episodes, gateEpisodes;
    Timeline line;

    class Helper;
    std::unique_ptr<Helper> helper;
};
} // namespace qzcli
