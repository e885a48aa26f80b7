#include "FileAnalysis.h"

#include "sound/AnalysisFeed.h"
#include "sound/Engine.h"
#include "sound/OnePole.h"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qzcli
{
// ---------------------------------------------------------------- episodes
EpisodeDetector::EpisodeDetector (double thresholdValue, double minimumSeconds)
    : threshold (thresholdValue), minDuration (minimumSeconds)
{
}

void EpisodeDetector::add (float reading, double blockEndSeconds)
{
    if ((double) reading < threshold)
    {
        if (! open)
        {
            open = true;
            current = { blockEndSeconds, blockEndSeconds, reading };
        }
        current.minimum = juce::jmin (current.minimum, reading);
    }
    else if (open)
    {
        close (blockEndSeconds);
    }
}

void EpisodeDetector::finish (double endSeconds)
{
    if (open)
        close (endSeconds);
}

void EpisodeDetector::close (double endSeconds)
{
    open = false;
    current.end = endSeconds;
    // A hair of tolerance: block ends are sums of sample counts over the rate.
    if (current.end - current.start >= minDuration - 1.0e-9)
        list.push_back (current);
}

// ---------------------------------------------------------------- statistics
void ReadingStats::add (float reading, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    minimum = total == 0 ? reading : juce::jmin (minimum, reading);
    total += numSamples;
    sum += (double) reading * numSamples;
    if (reading < 0.0f)
        belowZero += numSamples;
}

CorrelationFigures ReadingStats::figures() const noexcept
{
    CorrelationFigures f;
    if (total > 0)
    {
        f.mean = sum / (double) total;
        f.min = minimum;
        f.shareBelowZero = (double) belowZero / (double) total;
    }
    return f;
}

// ---------------------------------------------------------------- bands
float BandMeter::clampCrossover (float requestedHz, double sampleRate) noexcept
{
    // As the engine keeps its cutoff below Nyquist at very low rates.
    const float maxHz = (float) juce::jmin (400.0, 0.45 * sampleRate);
    if (! std::isfinite (requestedHz))
        return juce::jmin (ib::Engine::defaultCrossoverHz, maxHz);
    return juce::jlimit (juce::jmin (20.0f, maxHz), maxHz, requestedHz);
}

void BandMeter::prepare (double sampleRate, float crossoverHz)
{
    hz = clampCrossover (crossoverHz, sampleRate);
    split.setCutoff (hz, sampleRate);
    split.reset();
    coeff = ib::onePoleCoefficient (0.3, sampleRate);
    lowL = lowR = lowX = highL = highR = highX = 0.0;
}

void BandMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    // Two passes over short chunks: the split, then the power averages with
    // their state in locals. Together they need more registers than there
    // are, and the filter state would otherwise go through memory per sample.
    constexpr int chunk = 256;
    float split4[4 * chunk]; // lowL, lowR, highL, highR per sample
    const double c = coeff;
    for (int done = 0; done < numSamples; done += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - done);
        split.splitTwoOutput (left + done, right + done, n, split4);

        double lL = lowL, lR = lowR, lX = lowX, hL = highL, hR = highR, hX = highX;
        for (int i = 0; i < n; ++i)
        {
            const double a = split4[4 * i], b = split4[4 * i + 1], p = split4[4 * i + 2], q = split4[4 * i + 3];
            lL += c * (a * a - lL);
            lR += c * (b * b - lR);
            lX += c * (a * b - lX);
            hL += c * (p * p - hL);
            hR += c * (q * q - hR);
            hX += c * (p * q - hX);
        }
        lowL = lL, lowR = lR, lowX = lX, highL = hL, highR = hR, highX = hX;
    }
}

float BandMeter::lowCorrelation() const noexcept
{
    return ib::readCorrelation ({ lowL, lowR, lowX }).correlation;
}

float BandMeter::highCorrelation() const noexcept
{
    return ib::readCorrelation ({ highL, highR, highX }).correlation;
}

// ---------------------------------------------------------------- timeline
Timeline::Timeline (int numColumns, long long totalSamples)
    : columns ((size_t) juce::jmax (1, numColumns)), total (juce::jmax (1LL, totalSamples))
{
}

void Timeline::add (long long blockEndSample, const float* left, const float* right, int numSamples,
                    float correlation, float low, float high) noexcept
{
    if (columns.empty() || numSamples <= 0)
        return;
    // The block belongs to the column of its last sample, as its reading does.
    const auto index = (size_t) juce::jlimit (0LL, (long long) columns.size() - 1,
                                              (blockEndSample - 1) * (long long) columns.size() / total);
    auto& c = columns[index];
    c.used = true;
    c.corrMin = juce::jmin (c.corrMin, correlation);
    c.corrMax = juce::jmax (c.corrMax, correlation);
    c.lowMin = juce::jmin (c.lowMin, low);
    c.lowMax = juce::jmax (c.lowMax, low);
    c.highMin = juce::jmin (c.highMin, high);
    c.highMax = juce::jmax (c.highMax, high);
    float peak = c.peak;
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        peak = juce::jmax (peak, std::abs (left[i]), std::abs (right[i]));
        sum += (double) left[i] * left[i] + (double) right[i] * right[i];
    }
    c.peak = peak;
    c.sumSquares += 0.5 * sum;
    c.count += numSamples;
}

// ---------------------------------------------------------------- helper thread
// Blocks go to the helper in chunks of many, so that handing them over costs
// next to nothing; a few chunks circulate, so memory stays that of a few.
class FileAnalysis::Helper
{
public:
    struct Chunk
    {
        std::vector<float> left, right;
        std::vector<std::pair<int, BlockMeasurement>> blocks;
        int used = 0;
    };

    explicit Helper (FileAnalysis& owner) : analysis (owner)
    {
        for (auto& c : chunks)
        {
            c.left.resize (chunkSamples);
            c.right.resize (chunkSamples);
            spare.push_back (&c);
        }
        filling = takeSpare();
        thread = std::thread ([this] { work(); });
    }

    ~Helper() { stop(); }

    void add (const float* left, const float* right, int n, const BlockMeasurement& m)
    {
        if (filling->used + n > (int) filling->left.size())
        {
            submit (filling);
            filling = takeSpare();
            if (n > (int) filling->left.size())
            {
                filling->left.resize ((size_t) n);
                filling->right.resize ((size_t) n);
            }
        }
        std::copy (left, left + n, filling->left.begin() + filling->used);
        std::copy (right, right + n, filling->right.begin() + filling->used);
        filling->blocks.push_back ({ n, m });
        filling->used += n;
    }

    // Waits until every block given has been measured.
    void stop()
    {
        if (! thread.joinable())
            return;
        if (filling != nullptr)
            submit (filling);
        filling = nullptr;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            closing = true;
        }
        changed.notify_all();
        thread.join();
    }

private:
    static constexpr size_t chunkSamples = 16384;

    Chunk* takeSpare()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return ! spare.empty(); });
        auto* c = spare.back();
        spare.pop_back();
        c->used = 0;
        c->blocks.clear();
        return c;
    }

    void submit (Chunk* c)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ready.push_back (c);
        }
        changed.notify_all();
    }

    void work()
    {
        for (;;)
        {
            Chunk* c = nullptr;
            {
                std::unique_lock<std::mutex> lock (mutex);
                changed.wait (lock, [this] { return closing || ! ready.empty(); });
                if (ready.empty())
                    return;
                c = ready.front();
                ready.pop_front();
            }
            int offset = 0;
            for (const auto& [n, m] : c->blocks)
            {
                analysis.measure (c->left.data() + offset, c->right.data() + offset, n, m);
                offset += n;
            }
            {
                const std::lock_guard<std::mutex> lock (mutex);
                spare.push_back (c);
            }
            changed.notify_all();
        }
    }

    FileAnalysis& analysis;
    Chunk chunks[4];
    Chunk* filling = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Chunk*> spare;
    std::deque<Chunk*> ready;
    bool closing = false;
    std::thread thread;
};

// ---------------------------------------------------------------- one file
FileAnalysis::FileAnalysis (const AnalysisRules& rules, double sampleRate, float crossoverHz, long long totalSamples)
    : rate (sampleRate), gate (rules.gate),
      episodes (rules.below, rules.minDuration), gateEpisodes (rules.failBelow, rules.minDuration)
{
    bands.prepare (sampleRate, crossoverHz);
    if (rules.plotColumns > 0)
        line = Timeline (rules.plotColumns, totalSamples);
}

FileAnalysis::~FileAnalysis() = default;

void FileAnalysis::useHelperThread()
{
    if (helper == nullptr && done == 0)
        helper = std::make_unique<Helper> (*this);
}

void FileAnalysis::addBlock (const float* left, const float* right, int numSamples, const BlockMeasurement& m)
{
    if (numSamples <= 0)
        return;
    if (helper != nullptr)
        helper->add (left, right, numSamples, m);
    else
        measure (left, right, numSamples, m);
}

void FileAnalysis::measure (const float* left, const float* right, int numSamples, const BlockMeasurement& m)
{
    bands.process (left, right, numSamples);
    done += numSamples;

    const float lowReading = bands.lowCorrelation();
    const float highReading = bands.highCorrelation();
    low.add (lowReading, numSamples);
    high.add (highReading, numSamples);

    const double end = (double) done / rate;
    episodes.add (m.correlation, end);
    if (gate)
        gateEpisodes.add (m.correlation, end);
    line.add (done, left, right, numSamples, m.correlation, lowReading, highReading);
}

void FileAnalysis::finish()
{
    if (helper != nullptr)
        helper->stop();
    helper.reset();
    const double end = (double) done / rate;
    episodes.finish (end);
    gateEpisodes.finish (end);
}

void FileAnalysis::fill (FileReport& r)
{
    r.crossoverHz = bands.crossoverHz();
    r.low = low.figures();
    r.high = high.figures();
    r.episodes = episodes.episodes();
    r.gateChecked = gate;
    r.gateEpisodes = gate ? gateEpisodes.episodes() : std::vector<Episode>();
}
} // namespace qzcli
