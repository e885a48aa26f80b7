#pragma once

#include "AnalysisReport.h"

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

// The fourth-order Linkwitz-Riley split of juce::dsp::LinkwitzRileyFilter,
// the plug-in's crossover, for two channels at once: the same arithmetic in
// the same order, so the same samples, but inline with its state in
// registers (JUCE's own is an out-of-line call per sample and channel, which
// took a third of the time of a whole analysis).
class BandSplit
{
public:
    void prepare (double sampleRate, float cutoffHz) noexcept;
    void reset() noexcept;

    // Low and high band of one sample of each channel.
    inline void process (float left, float right, float& lowLeft, float& highLeft, float& lowRight,
                         float& highRight) noexcept
    {
        step (left, l, lowLeft, highLeft);
        step (right, r, lowRight, highRight);
    }

private:
    struct State
    {
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    };

    inline void step (float x, State& s, float& low, float& high) const noexcept
    {
        const float yH = (x - (R2 + g) * s.s1 - s.s2) * h;
        const float yB = g * yH + s.s1;
        s.s1 = g * yH + yB;
        const float yL = g * yB + s.s2;
        s.s2 = g * yB + yL;
        const float yH2 = (yL - (R2 + g) * s.s3 - s.s4) * h;
        const float yB2 = g * yH2 + s.s3;
        s.s3 = g * yH2 + yB2;
        const float yL2 = g * yB2 + s.s4;
        s.s4 = g * yB2 + yL2;
        low = yL2;
        high = yL - R2 * yB + yH - yL2;
    }

    float g = 0.0f, R2 = 0.0f, h = 0.0f;
    State l, r;
};

// The correlation below and above the crossover, measured the way the meter
// measures the whole signal (0.3 s power averages), on the plug-in's own kind
// of split: a fourth-order Linkwitz-Riley pair at the plug-in's crossover.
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
    BandSplit split;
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
    float peak = 0.0f;     // largest absolute sample of either channel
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
