#pragma once

#include <juce_core/juce_core.h>

// Checks for values that come from outside (host sessions, preset files, typed
// text) before they reach JUCE's readers, which trust their input: a
// "base64:" attribute with a bad count throws or allocates without bound, and
// a long exponent overflows the number reader. The XML itself is read by
// ib::xml.
namespace ib::guard
{
// In the element and below: drops the attributes JUCE's value tree would
// decode as binary ("base64:" names) with a count the text cannot fill.
void tidyAttributes (juce::XmlElement& element);

// True when text is "<count>.<chars>" with a plain decimal count that the
// characters after the dot can fill (count <= 6 * chars / 8 + 1).
bool isSafeBase64Count (const juce::String& text) noexcept;

// juce::String::getDoubleValue, but an exponent of many digits is read as
// the overflow or underflow it stands for instead of overflowing an int.
double readNumber (const juce::String& text);

// juce::String::getIntValue, but a value outside int's range gives fallback
// instead of wrapping (or negating INT_MIN).
int readInt (const juce::String& text, int fallback) noexcept;
} // namespace ib::guard
