#pragma once

#include <juce_core/juce_core.h>

// Value texts of the parameters, shared by the host, the window and the tools.
namespace ib::text
{
// 1.0 -> "100 %"
juce::String widthToText (float width);
// The leading number of a typed text as juce::String::getFloatValue reads it;
// no number -> 0. "nan" also reads as 0: a NaN would pass the parameter's
// clamping and reach the audio thread. Infinities are left to the clamping.
float numberFromText (const juce::String& text);
// "150" and "150 %" -> 1.5; no number -> 0. Not clamped: the parameter clamps.
float widthFromText (const juce::String& text);
// 120.0 -> "120 Hz"
juce::String hertzToText (float hz);
// 6.0 -> "6.0 dB"
juce::String decibelsToText (float dB);
} // namespace ib::text
