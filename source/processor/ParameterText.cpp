/*
 * Converts parameter values to display text and typed width back to a factor: 1.5 shows as "150
 * %".
 */
#include "processor/ParameterText.h"

namespace ib::text
{
juce::String widthToText (float width)
{
    return juce::String (juce::roundToInt (width * 100.0f)) + " %";
}

float widthFromText (const juce::String& text)
{
    // Reads the leading number, so a trailing "%" is ignored.
    return text.getFloatValue() / 100.0f;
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
