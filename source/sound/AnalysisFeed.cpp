#include "sound/AnalysisFeed.h"

#include "sound/OnePole.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ib
{
namespace
{
// The publishing side is the only one that stores these (the latch aside),
// so its own relaxed load is the value last published. A value that has not
// changed is not stored again: a sequentially consistent store is a full
// barrier, which costs a small block more than the rest of the publication,
// and storing the same bits again shows a reader nothing new.
template <typename T>
void storeIfChanged (std::atomic<T>& target, T value) noexcept
{
    const T now = target.load (std::memory_order_relaxed);
    if (std::memcmp (&now, &value, sizeof (T)) != 0)
        target.store (value);
}
} // namespace

int scopeDecimationFor (double sampleRate) noexcept
{
    if (! std::isfinite (sampleRate))
        return 1;
    // Halves away from zero: 30 kHz gives 3.
    const long rounded = std::lround (sampleRate / 12000.0);
    return (int) std::clamp (rounded, 1L, 1L << 20);
}

CorrelationReading readCorrelation (const OutputPower& power) noexcept
{
    CorrelationReading reading;
    const double mean = 0.5 * (power.powL + power.powR);
    reading.signalPresent = mean > 1.0e-7;

    const double norm = std::sqrt (power.powL * power.powR);
    if (reading.signalPresent && norm > 1.0e-14)
    {
        reading.correlation = (float) std::clamp (power.crossLR / norm, -1.0, 1.0);
        reading.negative = reading.correlation < 0.0f;
    }
    return reading;
}

AnalysisFeed::AnalysisFeed() noexcept
{
    for (auto& slot : ring)
        slot.store ({}, std::memory_order_relaxed);
}

void AnalysisFeed::prepare (double sampleRate) noexcept
{
    decimation = scopeDecimationFor (sampleRate);
    powerCoeff = onePoleCoefficient (0.3, sampleRate);
    power = {};

    correlation.store (1.0f);
    limitingActive.store (false);
}

void AnalysisFeed::finishBlock (const BlockMeter& meter, bool limited, float appliedWidth, BlockSettings settings) noexcept
{
    power = meter.power;
    phase = meter.phase;

    const CorrelationReading reading = readCorrelation (power);
    AnalysisSnapshot values;
    values.signalPresent = reading.signalPresent;
    values.correlation = reading.correlation;
    values.negativeLatch = reading.negative;
    values.limitingActive = limited;
    values.effectiveWidth = appliedWidth;
    values.setWidth = settings.setWidth;
    values.guarding = settings.guarding;
    publish (values);
}

void AnalysisFeed::publish (const AnalysisSnapshot& values) noexcept
{
    storeIfChanged (signalPresent, values.signalPresent);
    storeIfChanged (correlation, values.correlation);
    if (values.negativeLatch)
        negativeLatch.store (true);
    storeIfChanged (limitingActive, values.limitingActive);
    storeIfChanged (guarding, values.guarding);
    storeIfChanged (widths, Widths { values.effectiveWidth, values.setWidth });
}

AnalysisSnapshot AnalysisFeed::read() const noexcept
{
    AnalysisSnapshot values;
    values.correlation = correlation.load();
    values.signalPresent = signalPresent.load();
    values.negativeLatch = negativeLatch.load();
    values.limitingActive = limitingActive.load();
    values.guarding = guarding.load();
    const Widths both = widths.load();
    values.effectiveWidth = both.applied;
    values.setWidth = both.set;
    return values;
}

int AnalysisFeed::readScope (ScopePoint* dest, int maxPoints) const noexcept
{
    if (dest == nullptr || maxPoints <= 0)
        return 0;

    const std::uint32_t count = written.load (std::memory_order_acquire);
    const auto n = std::min ({ count, (std::uint32_t) scopeReadMax, (std::uint32_t) maxPoints });
    const std::uint32_t first = count - n; // unsigned: seamless across the wrap
    for (std::uint32_t k = 0; k < n; ++k)
        dest[k] = ring[(first + k) % (std::uint32_t) scopeSize].load (std::memory_order_relaxed);
    return (int) n;
}

ScopePoint AnalysisFeed::scopeSlot (int slot) const noexcept
{
    return ring[(std::size_t) ((unsigned) slot % (unsigned) scopeSize)].load (std::memory_order_relaxed);
}
} // namespace ib
