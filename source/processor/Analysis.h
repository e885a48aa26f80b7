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

inline constexpr int scopeSize = 2048;       // 2^32 is a multiple, so the counter may wrap
inline constexpr int scopeReadMax = scopeSize / 2;
using ScopeRing = std::array<std::atomic<ScopePoint>, scopeSize>;

// Output samples per goniometer point: about 12000 points a second.
int scopeDecimationFor (double sampleRate) noexcept;

// Writes one point into its slot, then publishes the new count (release).
// Single writer.
inline void pushScopePoint (ScopeRing& ring, std::atomic<std::uint32_t>& written, ScopePoint point) noexcept
{
    const std::uint32_t count = written.load (std::memory_order_relaxed);
    ring[count % (std::uint32_t) scopeSize].store (point, std::memory_order_relaxed);
    written.store (count + 1u, std::memory_order_release);
}

// Copies the newest min(count, scopeReadMax, maxPoints) points, oldest first;
// returns how many. Any thread.
int readScopePoints (const ScopeRing& ring, const std::atomic<std::uint32_t>& written,
                     ScopePoint* dest, int maxPoints) noexcept;

// Correlation of the output from its 0.3 s powers.
struct CorrelationReading
{
    bool signalPresent = false;
    float correlation = 1.0f;
    bool negative = false;  // sets the latched alarm
};

CorrelationReading readCorrelation (double powL, double powR, double crossLR) noexcept;
} // namespace ib
