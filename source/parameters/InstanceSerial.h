#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace ib
{
// A number that names one processor for as long as it lives and is never
// given to another, live or later. What is kept per instance outside the
// processor (the preset library's current name) is keyed by it, so that an
// instance built where a destroyed one lived starts clean. The processor
// holds one; any thread may build or destroy it.
class InstanceSerial
{
public:
    explicit InstanceSerial (const juce::AudioProcessor& owner);
    ~InstanceSerial();

    std::uint64_t get() const noexcept { return serial; }

    // The serial of a live processor that holds one; 0 for any other.
    static std::uint64_t of (const juce::AudioProcessor& processor);

    // Whether the processor given this serial is still alive.
    static bool isLive (std::uint64_t serial);

private:
    const juce::AudioProcessor& owner;
    const std::uint64_t serial;

    JUCE_DECLARE_NON_COPYABLE (InstanceSerial)
};
} // namespace ib
