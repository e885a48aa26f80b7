/*
 * Gives each processor a serial through one process-wide map, guarded by a mutex. Constructing an
 * InstanceSerial enrols its owner's address, destroying it takes the entry out, and the static
 * lookups search the same map. The counter is raised before use, so serials start at 1 and 0 stays
 * free to mean none.
 */
#include "parameters/InstanceSerial.h"

#include <map>
#include <mutex>

namespace ib
{
namespace
{
struct Registry
{
    std::mutex lock;
    std::map<const juce::AudioProcessor*, std::uint64_t> live;
    std::uint64_t last = 0;
};

// Never destroyed: a processor that outlives main (a static one) still
// leaves the registry safely.
Registry& registry()
{
    static auto* r = new Registry();
    return *r;
}

std::uint64_t enrol (const juce::AudioProcessor& owner)
{
    auto& r = registry();
    const std::scoped_lock hold (r.lock);
    const auto serial = ++r.last;
    r.live[&owner] = serial;
    return serial;
}
} // namespace

InstanceSerial::InstanceSerial (const juce::AudioProcessor& o) : owner (o), serial (enrol (o)) {}

InstanceSerial::~InstanceSerial()
{
    auto& r = registry();
    const std::scoped_lock hold (r.lock);
    // Erases only its own entry: if the address has since been enrolled again as 5, the holder of
    // 4 must leave that one alone.
    if (const auto it = r.live.find (&owner); it != r.live.end() && it->second == serial)
        r.live.erase (it);
}

std::uint64_t InstanceSerial::of (const juce::AudioProcessor& processor)
{
    auto& r = registry();
    const std::scoped_lock hold (r.lock);
    const auto it = r.live.find (&processor);
    return it != r.live.end() ? it->second : 0;
}

bool InstanceSerial::isLive (std::uint64_t serial)
{
    if (serial == 0)
        return false;
    auto& r = registry();
    const std::scoped_lock hold (r.lock);
    for (const auto& entry : r.live)
        if (entry.second == serial)
            return true;
    return false;
}
} // namespace ib
