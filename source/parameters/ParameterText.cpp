/*
 * Converts plain parameter values to the texts shown for them and typed texts back to values,
 * reading numbers through guard::readNumber.
 */
#include "parameters/ParameterText.h"

#include "parameters/InputGuards.h"

#include <cmath>

namespace ib::text
{
juce::String widthToText (float width)
{
    // Rounded to whole percent: 1.256 gives "126 %".
    return juce::String (juce::roundToInt (width * 100.0f)) + " %";
}

float numberFromText (const juce::String& text)
{
    const auto v = (float) guard::readNumber (text);
    return std::isnan (v) ? 0.0f : v;
}

float widthFromText (const juce::String& text)
{
    return numberFromText (text) / 100.0f;
}

juce::String hertzToText (float hz)
{
    return juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::String decibelsToText (float dB)
{
    return juce::String (dB, 1) + " dB";
}
} // namespace ib::text
