#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// One goniometer point of the output: mid and side of one sample.
struct ScopePoint
{
    float mid = 0.0f;
    float side = 0.0f;
};

namespace ib
{
static_assert (sizeof (ScopePoint) == 8, "a point is one 8-byte unit");
static_assert (std::atomic<ScopePoint>::is_always_lock_free, "a point must be stored whole without a lock");

// What the window shows of one block: the values published at its end.
struct AnalysisSnapshot
{
    float correlation = 1.0f;    // -1 ... +1; 1 while there is no signal
    float effectiveWidth = 1.0f; // the width applied after the block's last sample
    float setWidth = 1.0f;       // the width parameter during the block
    bool guarding = false;       // protection on and bypass off: the guard at work
    bool limitingActive = false; // some sample of the block counted as limiting
    bool negativeLatch = false;  // latched negative correlation; only RESET clears it
    bool signalPresent = false;  // the 0.3 s output power is above -70 dBFS
};

// The 0.3 s output power integrators.
struct OutputPower
{
    double powL = 0.0, powR = 0.0, crossLR = 0.0;
};

// Correlation of the output from its 0.3 s powers.
struct CorrelationReading
{
    bool signalPresent = false;
    float correlation = 1.0f;
    bool negative = false; // sets the latched alarm
};

CorrelationReading readCorrelation (const OutputPower& power) noexcept;

// Output samples per goniometer point: about 12000 points a second.
int scopeDecimationFor (double sampleRate) noexcept;

// The one bridge from the audio thread to the window: the output's
// measurements and the goniometer ring.
//
// Publish side (audio thread, and prepare, which never runs beside it):
// prepare, startBlock / finishBlock around the engine's loop, and the lower
// calls they are made of, publish and pushScopePoint. Read side (message
// thread): read, readScope, clearLatch.
//
// The published values are atomics with sequentially consistent loads and
// stores. The applied and the set width share one 8-byte atomic, so a reader
// gets the pair of one block. The ring has one writer: a point is stored
// before the counter that shows it (release); a reader loads the counter
// (acquire), then copies.
class AnalysisFeed
{
public:
    static constexpr int scopeSize = 2048; // 2^32 is a multiple, so the counter may wrap
    static constexpr int scopeReadMax = scopeSize / 2;

    AnalysisFeed() noexcept;

    // Decimation and integrator coefficient for the rate; integrators to 0;
    // publishes correlation 1 and no limiting. The ring, its counter and
    // phase, the latch, signalPresent and the width carry over.
    void prepare (double sampleRate) noexcept;

    // Measures one block's output sample by sample: `meter (outL, outR)`
    // for every sample handed back to the host. It works on copies of the
    // integrators and the phase, so that they stay in registers in the
    // engine's loop; finishBlock stores them back.
    class BlockMeter
    {
    public:
        void operator() (float outL, float outR) noexcept
        {
            const double l = outL, r = outR;
            power.powL += coeff * (l * l - power.powL);
            power.powR += coeff * (r * r - power.powR);
            power.crossLR += coeff * (l * r - power.crossLR);
            if (++phase >= decimation)
            {
                phase = 0;
                feed->pushScopePoint ({ (outL + outR) * 0.5f, (outL - outR) * 0.5f });
            }
        }

    private:
        friend class AnalysisFeed;
        explicit BlockMeter (AnalysisFeed& owner) noexcept
            : feed (&owner), power (owner.power), coeff (owner.powerCoeff),
              phase (owner.phase), decimation (owner.decimation)
        {
        }

        AnalysisFeed* feed;
        OutputPower power;
        double coeff;
        int phase, decimation;
    };

    BlockMeter startBlock() noexcept { return BlockMeter (*this); }

    // What the block was set to: the width parameter, and whether the guard
    // was at work (protection on, bypass off).
    struct BlockSettings
    {
        float setWidth = 1.0f;
        bool guarding = false;
    };

    // End of a block that had samples: the correlation from the integrators,
    // then everything published.
    void finishBlock (const BlockMeter& meter, bool limited, float appliedWidth, BlockSettings settings) noexcept;

    // Stores the values, in the order signalPresent, correlation, the latch,
    // limitingActive, guarding, then both widths at once; one whose bits are
    // those already published is left alone. negativeLatch only raises the
    // latch: false leaves it as it is.
    void publish (const AnalysisSnapshot& values) noexcept;

    // Writes one point into its slot, then publishes the new count (release).
    void pushScopePoint (ScopePoint point) noexcept
    {
        const std::uint32_t count = written.load (std::memory_order_relaxed);
        ring[count % (std::uint32_t) scopeSize].store (point, std::memory_order_relaxed);
        written.store (count + 1u, std::memory_order_release);
    }

    // Sets the point count, e.g. just before the wrap. Not while processing.
    void restartScopeCount (std::uint32_t count) noexcept { written.store (count, std::memory_order_release); }

    // ---- read side
    AnalysisSnapshot read() const noexcept;

    // Copies the newest min(count, scopeReadMax, maxPoints) points, oldest
    // first; returns how many.
    int readScope (ScopePoint* dest, int maxPoints) const noexcept;

    // Points written since construction, modulo 2^32 (acquire).
    std::uint32_t scopeCount() const noexcept { return written.load (std::memory_order_acquire); }

    // What RESET does. A negative block at the same moment sets it again.
    void clearLatch() noexcept { negativeLatch.store (false); }

    // ---- the publishing side's own state, for tests and tools (not while processing)
    ScopePoint scopeSlot (int slot) const noexcept;
    int scopeDecimation() const noexcept { return decimation; }
    int scopePhase() const noexcept { return phase; }
    const OutputPower& outputPower() const noexcept { return power; }

private:
    // The applied and the set width of one block.
    struct Widths
    {
        float applied = 1.0f;
        float set = 1.0f;
    };
    static_assert (sizeof (Widths) == 8, "both widths are one 8-byte unit");
    static_assert (std::atomic<Widths>::is_always_lock_free, "both widths must be stored whole without a lock");

    std::atomic<float> correlation { 1.0f };
    std::atomic<Widths> widths { Widths {} };
    std::atomic<bool> guarding { false };
    std::atomic<bool> limitingActive { false };
    std::atomic<bool> negativeLatch { false };
    std::atomic<bool> signalPresent { false };

    std::array<std::atomic<ScopePoint>, scopeSize> ring;
    std::atomic<std::uint32_t> written { 0 };

    // Audio thread only.
    OutputPower power;
    double powerCoeff = 0.0;
    int decimation = 4;
    int phase = 0;
};
} // namespace ib
