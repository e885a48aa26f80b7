/*
 * Measures correlation, level and fold-down sums of one file's samples, over the whole band and on
 * both sides of a crossover. measureInput passes blocks to FileAnalysis::addBlock, which measures
 * them at once or hands them to a helper thread; either way measure sees them in order. It turns
 * each block into three readings, one per BandReadings, and gives all three to the plot's
 * Timeline. Block times are the running sample count over the rate. Setup calls belong before the
 * first block, and finish before levels and fill: it waits for the helper and closes stretches
 * still open.
 */
#include "FileAnalysis.h"

#include "AudioFiles.h"
#include "WorkQueue.h"

#include "sound/Engine.h"
#include "sound/OnePole.h"

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace qzcli
{
// ---------------------------------------------------------------- episodes
EpisodeDetector::EpisodeDetector (double thresholdValue, double minimumSeconds)
    : threshold (thresholdValue), minDuration (minimumSeconds)
{
}

// With threshold 0 and a minimum of 0.1 s, readings of -0.2 at 0.05 s, -0.5 at 0.10 s and 0.3 at
// 0.15 s give one episode from 0.05 to 0.15 s with minimum -0.5. A reading equal to the threshold
// ends an episode.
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

void EpisodeDetector::breakStretch (double blockEndSeconds)
{
    // Silence brings this call block after block; once the episode is closed, the further calls do
    // nothing.
    if (open)
        close (blockEndSeconds);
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

// ---------------------------------------------------------------- held minimum
HeldMinimum::HeldMinimum (double minimumSeconds) : minDuration (minimumSeconds)
{
}

// The front of `maxima` is the highest reading in `pending`, so a stretch is judged without
// scanning it. Once the oldest reading has started a stretch that is long enough it can go:
// extending that stretch could not lower its highest reading.
void HeldMinimum::closeUpTo (double endSeconds)
{
    // The stretch from the oldest open reading to this block's end is long
    // enough: its highest reading is one level held that long.
    while (! pending.empty() && endSeconds - pending.front().first >= minDuration - 1.0e-9)
    {
        // The highest reading counts within a stretch, the lowest of those across stretches. With
        // a minimum of 0.1 s, readings of 0.2 at 0.05 s and 0.5 at 0.10 s, and a block end at 0.15
        // s, the level held is 0.5.
        best = any ? juce::jmin (best, maxima.front().second) : maxima.front().second;
        any = true;
        pending.pop_front();
        // `first` is the index of the reading just dropped. If the maximum has a later index, it
        // belongs to a reading still pending and must stay.
        if (maxima.front().first == first)
            maxima.pop_front();
        ++first;
    }
}

void HeldMinimum::add (float reading, double blockEndSeconds)
{
    // Close before storing: the new reading holds from this block's end onwards, so it must not
    // count in stretches that end here.
    closeUpTo (blockEndSeconds);
    pending.push_back ({ blockEndSeconds, reading });
    // An earlier reading no higher than the new one leaves the window first, so it can never be
    // the maximum again. This keeps `maxima` decreasing from front to back.
    while (! maxima.empty() && maxima.back().second <= reading)
        maxima.pop_back();
    maxima.push_back ({ next++, reading });
}

void HeldMinimum::breakStretch (double blockEndSeconds)
{
    closeUpTo (blockEndSeconds);
    // Indices run on across a break; setting `first` to `next` keeps them in step with the emptied
    // queues.
    first = next;
    pending.clear();
    maxima.clear();
}

void HeldMinimum::finish (double endSeconds)
{
    closeUpTo (endSeconds);
}

// ---------------------------------------------------------------- one band
BandReadings::BandReadings (double below, double minDuration) : episodes (below, minDuration), held (minDuration)
{
}

void BandReadings::addGate (const GateRule& rule, size_t index)
{
    // The gate's detector has its own threshold and duration, separate from those of the band's
    // reported episodes.
    gates.push_back ({ rule, EpisodeDetector (rule.threshold, rule.minDuration), index });
}

void BandReadings::add (float reading, bool signal, int numSamples, double blockEndSeconds, const FoldSums& sums)
{
    if (numSamples <= 0)
        return;
    // A block without signal ends the open stretches and adds nothing to the mean, the minimum or
    // the fold-down sums.
    if (! signal)
    {
        episodes.breakStretch (blockEndSeconds);
        held.breakStretch (blockEndSeconds);
        for (auto& g : gates)
            g.detector.breakStretch (blockEndSeconds);
        return;
    }
    // Must precede the count below: a zero count marks the first reading, which replaces the
    // initial 1.
    minimum = signalSamples == 0 ? reading : juce::jmin (minimum, reading);
    signalSamples += numSamples;
    // Weighting by length keeps a short last block from counting as much as a full one.
    sum += (double) reading * numSamples;
    if (reading < 0.0f)
        belowZero += numSamples;
    fold.ll += sums.ll;
    fold.rr += sums.rr;
    fold.lr += sums.lr;
    episodes.add (reading, blockEndSeconds);
    held.add (reading, blockEndSeconds);
    // Mono-loss gates are judged in fill from the sums over the whole file, so their detectors get
    // no readings.
    for (auto& g : gates)
        if (! g.rule.monoLoss)
            g.detector.add (reading, blockEndSeconds);
}

void BandReadings::finish (double endSeconds, double sampleRate)
{
    rate = sampleRate;
    episodes.finish (endSeconds);
    held.finish (endSeconds);
    for (auto& g : gates)
        g.detector.finish (endSeconds);
}

// Call after finish, which sets the rate used here and closes the last stretches. `results` must
// already have a place for each gate's index.
void BandReadings::fill (BandFigures& f, std::vector<GateResult>& results) const
{
    f = {};
    f.hasSignal = signalSamples > 0;
    if (f.hasSignal)
    {
        f.mean = sum / (double) signalSamples;
        f.min = minimum;
        f.secondsBelowZero = (double) belowZero / rate;
        f.signalSeconds = (double) signalSamples / rate;
    }
    f.hasHeldMin = held.has();
    f.heldMin = held.has() ? held.value() : 1.0;
    f.fold = fold;
    f.episodes = episodes.episodes();
    for (const auto& gate : gates)
    {
        auto& g = results[gate.index];
        g.rule = gate.rule;
        if (gate.rule.monoLoss)
        {
            double db = 0.0;
            // A band without signal cannot fail this gate. With signal, it fails when no loss can
            // be given as well as when the figure lies under the threshold.
            g.failed = f.hasSignal && (! f.monoLossDb (db) || db < gate.rule.threshold);
        }
        else
        {
            g.episodes = gate.detector.episodes();
            g.failed = ! g.episodes.empty();
            // -1 stands for no failure, as 0 could be mistaken for a time in the file.
            g.firstSeconds = g.failed ? g.episodes.front().start : -1.0;
        }
    }
}

// ---------------------------------------------------------------- bands
float BandMeter::clampCrossover (float requestedHz, double sampleRate) noexcept
{
    // As the engine keeps its cutoff below Nyquist at very low rates.
    const float maxHz = (float) juce::jmin (400.0, 0.45 * sampleRate);
    if (! std::isfinite (requestedHz))
        return juce::jmin (ib::Engine::defaultCrossoverHz, maxHz);
    // The lower limit is capped too, so the limits never cross: at a rate of 40 Hz maxHz is 18,
    // and both limits become 18. At 48 kHz the range is 20 to 400 Hz.
    return juce::jlimit (juce::jmin (20.0f, maxHz), maxHz, requestedHz);
}

void BandMeter::prepare (double sampleRate, float crossoverHz)
{
    hz = clampCrossover (crossoverHz, sampleRate);
    split.setCutoff (hz, sampleRate);
    // Clears the filters and, below, the averages, so nothing carries over from audio measured
    // before.
    split.reset();
    coeff = ib::onePoleCoefficient (0.3, sampleRate);
    lowL = lowR = lowX = highL = highR = highX = 0.0;
}

// Keeps two kinds of figure: running averages, which carry over from block to block and give the
// correlation, and plain sums, which are added to whatever the caller's totals already hold.
void BandMeter::process (const float* left, const float* right, int numSamples, FoldSums& lowSums,
                         FoldSums& highSums) noexcept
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
        double sLL = 0.0, sRR = 0.0, sLR = 0.0, sHL = 0.0, sHR = 0.0, sHX = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double a = split4[4 * i], b = split4[4 * i + 1], p = split4[4 * i + 2], q = split4[4 * i + 3];
            const double aa = a * a, bb = b * b, ab = a * b, pp = p * p, qq = q * q, pq = p * q;
            // One-pole smoothing: each average moves by the fraction c towards the new product.
            // Left power, right power and cross product share one coefficient, so their ratio
            // stays a consistent correlation.
            lL += c * (aa - lL);
            lR += c * (bb - lR);
            lX += c * (ab - lX);
            hL += c * (pp - hL);
            hR += c * (qq - hR);
            hX += c * (pq - hX);
            sLL += aa, sRR += bb, sLR += ab, sHL += pp, sHR += qq, sHX += pq;
        }
        lowL = lL, lowR = lR, lowX = lX, highL = hL, highR = hR, highX = hX;
        lowSums.ll += sLL, lowSums.rr += sRR, lowSums.lr += sLR;
        highSums.ll += sHL, highSums.rr += sHR, highSums.lr += sHX;
    }
}

void BandMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    // For callers that need just the correlation: the averages advance as usual and the sums are
    // dropped.
    FoldSums a, b;
    process (left, right, numSamples, a, b);
}

ib::CorrelationReading BandMeter::low() const noexcept
{
    return ib::readCorrelation ({ lowL, lowR, lowX });
}

ib::CorrelationReading BandMeter::high() const noexcept
{
    return ib::readCorrelation ({ highL, highR, highX });
}

// ---------------------------------------------------------------- timeline
Timeline::Timeline (int numColumns, long long totalSamples)
    : columns ((size_t) juce::jmax (1, numColumns)), total (juce::jmax (1LL, totalSamples))
{
}

void ReadingRange::add (float reading, bool hasSignal) noexcept
{
    if (! hasSignal)
        return;
    // The first reading with signal replaces the initial 1 and -1, which form an inverted range
    // until then.
    min = signal ? juce::jmin (min, reading) : reading;
    max = signal ? juce::jmax (max, reading) : reading;
    signal = true;
}

void Timeline::add (long long blockEndSample, const float* left, const float* right, int numSamples,
                    const BlockReadings& r) noexcept
{
    // A default Timeline has no columns and a total of 0; returning here also avoids dividing by
    // that total.
    if (columns.empty() || numSamples <= 0)
        return;
    // The block belongs to the column of its last sample, as its reading does.
    const auto index = (size_t) juce::jlimit (0LL, (long long) columns.size() - 1,
                                              (blockEndSample - 1) * (long long) columns.size() / total);
    // With 4 columns over 1000 samples, a block ending at 512 falls in column 511 * 4 / 1000 = 2.
    // The limit above puts samples past the stated total in the last column.
    auto& c = columns[index];
    c.used = true;
    c.corr.add (r.whole.correlation, r.whole.signalPresent);
    c.low.add (r.low.correlation, r.low.signalPresent);
    c.high.add (r.high.correlation, r.high.signalPresent);
    float peak = c.peak;
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        peak = juce::jmax (peak, std::abs (left[i]), std::abs (right[i]));
        sum += (double) left[i] * left[i] + (double) right[i] * right[i];
    }
    c.peak = peak;
    // Half the sum is the mean power of the two channels, so sumSquares / count is a mean square
    // per channel: a left of 1 and a right of 0 add 0.5.
    c.sumSquares += 0.5 * sum;
    c.count += numSamples;
}

// ---------------------------------------------------------------- helper thread
// Blocks go to the helper in chunks of many, so that handing them over costs
// next to nothing; a few chunks circulate, so memory stays that of a few.
class FileAnalysis::Helper
{
public:
    // Block lengths travel with the samples because readings are taken per block: measuring a
    // chunk as one block would change the figures.
    struct Chunk
    {
        std::vector<float> left, right;
        std::vector<int> blocks; // lengths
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
    }

    ~Helper() { stop(); }

    void add (const float* left, const float* right, int n)
    {
        // Blocks are never split over two chunks. Four blocks of 4096 fill a chunk of 16384, and
        // the fifth sends it off.
        if (filling->used + n > (int) filling->left.size())
        {
            submit (filling);
            // Waits while all the chunks are queued or being measured, which holds the caller to
            // the helper's pace and bounds the memory.
            filling = takeSpare();
            if (n > (int) filling->left.size())
            {
                filling->left.resize ((size_t) n);
                filling->right.resize ((size_t) n);
            }
        }
        std::copy (left, left + n, filling->left.begin() + filling->used);
        std::copy (right, right + n, filling->right.begin() + filling->used);
        filling->blocks.push_back (n);
        filling->used += n;
    }

    // Waits until every block given has been measured.
    void stop()
    {
        // Makes a second call harmless: finish stops the helper, then destroying it stops it
        // again. No block may be added after the first call.
        if (filling == nullptr)
            return;
        submit (filling);
        filling = nullptr;
        queue.drain();
    }

private:
    static constexpr size_t chunkSamples = 16384;

    Chunk* takeSpare()
    {
        std::unique_lock<std::mutex> lock (mutex);
        returned.wait (lock, [this] { return ! spare.empty(); });
        auto* c = spare.back();
        spare.pop_back();
        c->used = 0;
        c->blocks.clear();
        return c;
    }

    // From here until it is back in `spare`, the chunk belongs to the task. The samples need no
    // lock, as one side at a time holds a chunk; the mutex guards just the list.
    void submit (Chunk* c)
    {
        queue.submit ([this, c] {
            int offset = 0;
            for (const int n : c->blocks)
            {
                analysis.measure (c->left.data() + offset, c->right.data() + offset, n);
                offset += n;
            }
            {
                const std::lock_guard<std::mutex> lock (mutex);
                spare.push_back (c);
            }
            returned.notify_all();
        });
    }

    FileAnalysis& analysis;
    Chunk chunks[4];
    Chunk* filling = nullptr;
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<Chunk*> spare;
    // Last, so that it ends before what its tasks touch. One thread: the
    // chunks are measured in the order given.
    WorkQueue queue { 1 };
};

// ---------------------------------------------------------------- one file
FileAnalysis::FileAnalysis (const AnalysisRules& rules, double sampleRate, float crossoverHz, long long totalSamples)
    : rate (sampleRate),
      readings { BandReadings (rules.below, rules.minDuration), BandReadings (rules.below, rules.minDuration),
                 BandReadings (rules.below, rules.minDuration) }
{
    feed.prepare (sampleRate);
    bands.prepare (sampleRate, crossoverHz);
    for (const auto& g : rules.gates)
        readings[(int) g.band].addGate (g, gateCount++);
    if (rules.plotColumns > 0)
        line = Timeline (rules.plotColumns, totalSamples);
}

// Defined here, where Helper is a complete type, as unique_ptr needs it to be for deletion.
FileAnalysis::~FileAnalysis() = default;

void FileAnalysis::useHelperThread()
{
    // The helper is tested first, so `done` is not read here while another thread may be changing
    // it.
    if (helper == nullptr && done == 0)
        helper = std::make_unique<Helper> (*this);
}

void FileAnalysis::measureLevels (int channels)
{
    // Ignored once samples are counted: levels divides by `done`, so the squares must cover the
    // same samples.
    if (done == 0)
        levelChannels = juce::jlimit (0, 2, channels);
}

std::vector<ChannelLevel> FileAnalysis::levels() const
{
    std::vector<ChannelLevel> list ((size_t) levelChannels);
    for (int ch = 0; ch < levelChannels; ++ch)
    {
        list[(size_t) ch].peak = peaks[ch];
        list[(size_t) ch].rms = done > 0 ? std::sqrt (squares[ch] / (double) done) : 0.0;
    }
    return list;
}

void FileAnalysis::addBlock (const float* left, const float* right, int numSamples)
{
    if (numSamples <= 0)
        return;
    if (helper != nullptr)
        helper->add (left, right, numSamples);
    else
        measure (left, right, numSamples);
}

// Runs on the helper's thread when there is one, otherwise on the caller's. Until finish has
// stopped the helper, the members changed here belong to that thread.
void FileAnalysis::measure (const float* left, const float* right, int numSamples)
{
    // The whole band as the window's meter reads the processor's output.
    auto meter = feed.startBlock();
    FoldSums whole, low, high;
    float peakL = 0.0f, peakR = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const double l = left[i], r = right[i];
        meter (left[i], right[i]);
        whole.ll += l * l;
        whole.rr += r * r;
        whole.lr += l * r;
        peakL = juce::jmax (peakL, std::abs (left[i]));
        peakR = juce::jmax (peakR, std::abs (right[i]));
    }
    feed.finishBlock (meter, false, 1.0f, {});
    if (levelChannels > 0)
    {
        peaks[0] = juce::jmax (peaks[0], (double) peakL);
        squares[0] += whole.ll;
        peaks[1] = juce::jmax (peaks[1], (double) peakR);
        squares[1] += whole.rr;
    }
    bands.process (left, right, numSamples, low, high);
    // Advance before the time is taken, as readings are stamped with their block's end: a first
    // block of 480 samples at 48 kHz is stamped 0.01 s.
    done += numSamples;

    BlockReadings r;
    r.whole = ib::readCorrelation (feed.outputPower());
    r.low = bands.low();
    r.high = bands.high();
    const double end = (double) done / rate;
    readings[0].add (r.whole.correlation, r.whole.signalPresent, numSamples, end, whole);
    readings[1].add (r.low.correlation, r.low.signalPresent, numSamples, end, low);
    readings[2].add (r.high.correlation, r.high.signalPresent, numSamples, end, high);
    line.add (done, left, right, numSamples, r);
}

void FileAnalysis::finish()
{
    // Must come before `done` is read: queued blocks still add to it.
    if (helper != nullptr)
        helper->stop();
    helper.reset();
    const double end = (double) done / rate;
    for (auto& b : readings)
        b.finish (end, rate);
}

void FileAnalysis::fill (FileReport& r)
{
    r.crossoverHz = bands.crossoverHz();
    // The list gets its full size first, since each band writes its gates' results by index.
    r.gates.assign (gateCount, {});
    for (const auto b : allBands)
    {
        readings[(int) b].fill (r.band (b), r.gates);
        // The detectors do not know their band, so the episodes are labelled here.
        for (auto& e : r.band (b).episodes)
            e.band = b;
    }
}

bool measureInput (juce::AudioFormatReader& reader, int blockSize, FileAnalysis& analysis,
                   const std::function<void (long long done)>& progress, MeasureResult& result, juce::String& error)
{
    const auto startTicks = juce::Time::getHighResolutionTicks();
    // A reader with more than two channels is measured by two of them.
    const int channels = (int) juce::jlimit (1u, 2u, reader.numChannels);
    const int block = juce::jmax (1, blockSize);
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    analysis.measureLevels (channels);
    result = {};

    const float* left = buffer.getReadPointer (0);
    // For mono, both sides point to the same samples, while measureLevels above still reports one
    // channel.
    const float* right = channels == 1 ? left : buffer.getReadPointer (1);
    const auto pos = readInBlocks (
        reader, buffer.getArrayOfWritePointers(), channels, block,
        [&] (long long at, int n) {
            analysis.addBlock (left, right, n);
            if (progress)
                progress (at + n);
            return true;
        },
        error);
    // A negative count is a read error: the analysis stays unfinished and `result` as cleared
    // above.
    if (pos < 0)
        return false;
    // Before levels, so that blocks still with the helper are counted, and inside the measured
    // time.
    analysis.finish();
    result.samples = pos;
    result.input = analysis.levels();
    result.totalSeconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    return true;
}
} // namespace qzcli
