/*
 * Numeric helpers for signal displays: one derives a decimation factor from the sample rate, one
 * copies the newest points out of a ring of atomics, and one turns two channel powers and their
 * cross term into a correlation.
 */
#include "processor/Analysis.h"

#include <algorithm>
#include <cmath>

namespace ib
{
int scopeDecimationFor (double sampleRate) noexcept
{
    if (! std::isfinite (sampleRate))
        return 1;
    // Halves away from zero: 30 kHz gives 3.
    const long rounded = std::lround (sampleRate / 12000.0);
    // 48 kHz gives 4; 5 kHz rounds to 0 and is raised to 1.
    return (int) std::clamp (rounded, 1L, 1L << 20);
}

int readScopePoints (const ScopeRing& ring, const std::atomic<std::uint32_t>& written,
                     ScopePoint* dest, int maxPoints) noexcept
{
    if (dest == nullptr || maxPoints <= 0)
        return 0;

    const std::uint32_t count = written.load (std::memory_order_acquire);
    const auto n = std::min ({ count, (std::uint32_t) scopeReadMax, (std::uint32_t) maxPoints });
    // Points come out oldest first: count 10 with n 4 copies 6 to 9.
    const std::uint32_t first = count - n;  // unsigned: seamless across the wrap
    for (std::uint32_t k = 0; k < n; ++k)
        dest[k] = ring[(first + k) % (std::uint32_t) scopeSize].load (std::memory_order_relaxed);
    return (int) n;
}

CorrelationReading readCorrelation (double powL, double powR, double crossLR) noexcept
{
    CorrelationReading reading;
    const double mean = 0.5 * (powL + powR);
    reading.signalPresent = mean > 1.0e-7;

    // With one channel silent the norm is 0, so the division is skipped and the correlation keeps
    // its default.
    const double norm = std::sqrt (powL * powR);
    if (reading.signalPresent && norm > 1.0e-14)
    {
        reading.correlation = (float) std::clamp (crossLR / norm, -1.0, 1.0);
        reading.negative = reading.correlation < 0.0f;
    }
    return reading;
}
} // namespace ib
