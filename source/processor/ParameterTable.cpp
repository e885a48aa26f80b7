/*
 * Picks the skew that puts middle at half travel: with 0 to 4 and middle 1, 0.25^0.5 = 0.5.
 */
#include "processor/ParameterTable.h"

#include <cmath>

namespace ib
{
float skewOf (const ParameterFacts& facts)
{
    return std::log (0.5f) / std::log ((facts.middle - facts.start) / (facts.end - facts.start));
}

juce::NormalisableRange<float> rangeOf (const ParameterFacts& facts)
{
    return { facts.start, facts.end, facts.interval, skewOf (facts) };
}
} // namespace ib
