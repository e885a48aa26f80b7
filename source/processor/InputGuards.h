#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Checks for bytes that come from outside (host sessions, preset files, typed
// text) before they reach JUCE's parsers, which trust their input: invalid
// UTF-8 or a bad character reference makes the XML reader run past the end of
// its buffer, deep nesting exhausts the stack, a "base64:" attribute with a
// bad count throws or allocates without bound, and a long exponent overflows
// the number reader.
namespace ib::guard
{
// Deepest element nesting accepted; our own files nest two deep.
inline constexpr int maxXmlDepth = 64;

// True when numBytes bytes of XML text are safe to hand to juce::parseXML:
// well-formed UTF-8 without zero bytes, no raw '<' inside a tag, every
// numeric character reference complete and naming a valid character, no
// document type declaration (its entities expand without limit), no
// processing instruction after the first element has begun, and nesting no
// deeper than maxXmlDepth.
bool isSafeXmlText (const char* data, size_t numBytes) noexcept;

// In the element and below: keeps only the first of repeated attributes (a
// value tree would carry both, and read one but save the other) and drops
// those JUCE's value tree would decode as binary ("base64:" names) with a
// count the text cannot fill.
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
