#pragma once

#include "AnalysisReport.h"
#include "sound/AnalysisFeed.h"
#include "sound/Crossover.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <deque>
#include <functional>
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
    // A reading without signal: no correlation, so an open episode ends.
    void breakStretch (double blockEndSeconds);
    void finish (double endSeconds);

    const std::vector<Episode>& episodes() const noexcept { return list; }

private:
    void close (double endSeconds);

    double threshold, minDuration;
    bool open = false;
    Episode current;
    std::vector<Episode> list;
};

// The lowest level a reading stayed at or below for at least `minDuration`
// s: the highest reading of the best such stretch. A reading holds from its
// block's end to the next block's end, as an episode counts it, so a file
// has an episode below X exactly when this is below X. Readings without
// signal break a stretch. Memory is that of the readings within
// `minDuration`.
class HeldMinimum
{
public:
    explicit HeldMinimum (double minDuration);

    void add (float reading, double blockEndSeconds);
    void breakStretch (double blockEndSeconds);
    void finish (double endSeconds);

    bool has() const noexcept { return any; }
    float value() const noexcept { return best; }

private:
    void closeUpTo (double endSeconds);

    double minDuration;
    std::deque<std::pair<double, float>> pending;   // (block end, reading) of the stretches still open
    std::deque<std::pair<long long, float>> maxima; // decreasing readings of `pending`, by index
    long long first = 0, next = 0;
    float best = 1.0f;
    bool any = false;
};

// One band's reading, block by block: mean, minimum and time below zero
// over the readings with signal, episodes, the held minimum, the gates on
// this band and the fold-down sums.
class BandReadings
{
public:
    BandReadings (double below, double minDuration);

    // `sums` are of the block's samples of this band.
    void add (float reading, bool signal, int numSamples, double blockEndSeconds, const FoldSums& sums);
    // The gate's result goes to place `index` of the report's list.
    void addGate (const GateRule& rule, size_t index);
    void finish (double endSeconds, double sampleRate);

    void fill (BandFigures& figures, std::vector<GateResult>& gates) const;

private:
    long long signalSamples = 0, belowZero = 0;
    double sum = 0.0;
    float minimum = 1.0f;
    FoldSums fold;
    EpisodeDetector episodes;
    HeldMinimum held;
    struct Gate
    {
        GateRule rule;
        EpisodeDetector detector;
        size_t index;
    };
    std::vector<Gate> gates;
    double rate = 1.0;
};

// The correlation below and above the crossover, measured the way the meter
// measures the whole signal (0.3 s power averages), on the plug-in's own kind
// of split: a fourth-order Linkwitz-Riley pair at the plug-in's crossover,
// JUCE's two-output form (high band = allpass less low band).
class BandMeter
{
public:
    void prepare (double sampleRate, float crossoverHz);
    // Adds the block's sums of each band to `low` and `high`.
    void process (const float* left, const float* right, int numSamples, FoldSums& low, FoldSums& high) noexcept;
    void process (const float* left, const float* right, int numSamples) noexcept;

    ib::CorrelationReading low() const noexcept;
    ib::CorrelationReading high() const noexcept;
    float lowCorrelation() const noexcept { return low().correlation; }
    float highCorrelation() const noexcept { return high().correlation; }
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
struct ReadingRange
{
    float min = 1.0f, max = -1.0f;
    bool signal = false; // some reading of the column had signal; the range is of those
    void add (float reading, bool hasSignal) noexcept;
};

struct TimelineColumn
{
    ReadingRange corr, low, high;
    float peak = 0.0f; // largest absolute sample of either channel
    double sumSquares = 0.0;
    long long count = 0;
    bool used = false;
};

// One block's readings of the three bands.
struct BlockReadings
{
    ib::CorrelationReading whole, low, high;
};

class Timeline
{
public:
    Timeline() = default;
    Timeline (int numColumns, long long totalSamples);

    void add (long long blockEndSample, const float* left, const float* right, int numSamples,
              const BlockReadings& readings) noexcept;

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
    std::vector<GateRule> gates;
    int plotColumns = 0; // 0: no timeline
};

// Everything measured of one file's samples: the whole band through the
// window's own meter (ib::AnalysisFeed), the bands through BandMeter, the
// fold-down sums, episodes, gates and the picture's timeline. analyse gives
// it the input; render the processor's output.
class FileAnalysis
{
public:
    FileAnalysis (const AnalysisRules& rules, double sampleRate, float crossoverHz, long long totalSamples);
    ~FileAnalysis();

    // Measures on a thread of its own from here on, so that a lone file
    // takes two cores: the reading (or processing) and this. The same
    // arithmetic in the same order, so the same figures. Call before the
    // first block.
    void useHelperThread();

    // Also the peak and RMS of `channels` of what it is given (1: the left
    // alone), on its own thread too. Call before the first block.
    void measureLevels (int channels);

    void addBlock (const float* left, const float* right, int numSamples);
    void finish();

    std::vector<ChannelLevel> levels() const;

    // Moves the figures into the report (the timeline stays). After finish.
    void fill (FileReport& report);
    Timeline& timeline() noexcept { return line; }

private:
    void measure (const float* left, const float* right, int numSamples);

    double rate;
    long long done = 0;
    ib::AnalysisFeed feed;
    BandMeter bands;
    BandReadings readings[3];
    size_t gateCount = 0;
    Timeline line;
    int levelChannels = 0;
    double peaks[2] = {}, squares[2] = {};

    class Helper;
    std::unique_ptr<Helper> helper;
};

struct MeasureResult
{
    long long samples = 0; // frames read; fewer than the header's where the audio ends early
    std::vector<ChannelLevel> input;
    double totalSeconds = 0.0; // wall time of reading and measuring
};

// analyse: reads the input through readFrames in blocks of `blockSize`
// and measures its samples as they are (a mono file as both sides). Stops
// where readFrames gives fewer frames than asked.
bool measureInput (juce::AudioFormatReader& reader, int blockSize, FileAnalysis& analysis,
                   const std::function<void (long long done)>& progress, MeasureResult& result, juce::String& error);
} // namespace qzcli
