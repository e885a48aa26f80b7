#include "parameters/ParameterTable.h"

#include <cmath>

namespace ib
{
float skewOf (const ParameterFacts& facts)
{
    return std::log (0.5f) / std::log ((facts.middle - facts.start) / (facts.end - facts.start));
}

juce::NormalisableRange<float> rangeOf (const ParameterFacts& facts)
{
    // JUCE's skewed mapping, except that a plain value comes back on the
    // parameter's steps. In single precision the mapping is not its own
    // inverse (width 1 -> 0.5 -> 0.99999994, 120 Hz -> 119.99999), and JUCE's
    // parameter tree takes its first plain value from the range alone,
    // unsnapped; JUCE 8 compares plain values only approximately and keeps
    // it, so a saved session would hold it. The normalised values hosts see
    // are JUCE's own, bit for bit.
    const float skew = skewOf (facts);
    const float interval = facts.interval;
    juce::NormalisableRange<float> range (
        facts.start, facts.end,
        [skew, interval] (float start, float end, float normalised) {
            auto proportion = normalised;
            if (skew != 1.0f && proportion > 0.0f)
                proportion = std::exp (std::log (proportion) / skew);
            auto plain = start + (end - start) * proportion;
            if (interval > 0.0f)
                plain = start + interval * std::floor ((plain - start) / interval + 0.5f);
            return plain <= start ? start : plain >= end ? end
                                                         : plain;
        },
        [skew] (float start, float end, float plain) {
            const auto proportion = juce::jlimit (0.0f, 1.0f, (plain - start) / (end - start));
            return skew == 1.0f ? proportion : std::pow (proportion, skew);
        });
    // What JUCE reads of a range elsewhere: the steps and the skew.
    range.interval = interval;
    range.skew = skew;
    return range;
}
} // namespace ib
