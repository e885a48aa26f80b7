/*
 * Parses numbers from text with bounded results, and drops XML attributes whose declared base64
 * size their data cannot back. tidyAttributes walks an element tree and asks isSafeBase64Count
 * about its "base64:" attributes; readNumber and readInt work on their own.
 */
#include "parameters/InputGuards.h"

#include <cstring>
#include <limits>
#include <string>

namespace ib::guard
{
// Expects a decimal byte count, a point, then the data. Without a digit or the point the text is
// refused.
bool isSafeBase64Count (const juce::String& text) noexcept
{
    const auto* p = text.toRawUTF8();
    long long count = 0;
    size_t digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits)
    {
        count = count * 10 + (*p - '0');
        // Tested after every digit, so count itself cannot overflow however long the digit run is.
        if (count > std::numeric_limits<int>::max())
            return false;
    }
    if (digits == 0 || *p != '.')
        return false;

    const auto chars = (long long) std::strlen (p + 1);
    // Each character carries six bits, with one byte of slack: four characters allow a count up to
    // 4.
    return count <= chars * 6 / 8 + 1;
}

void tidyAttributes (juce::XmlElement& element)
{
    // Backwards, so a removal does not shift the indices still to be visited.
    for (int i = element.getNumAttributes(); --i >= 0;)
    {
        const auto name = element.getAttributeName (i);
        if (name.startsWith ("base64:") && ! isSafeBase64Count (element.getAttributeValue (i)))
            element.removeAttribute (juce::Identifier (name));
    }

    for (auto* child : element.getChildIterator())
        tidyAttributes (*child);
}

double readNumber (const juce::String& text)
{
    // The leading number the way JUCE's reader walks it, copied as plain
    // ASCII (a String built from part of another can overrun on odd UTF-8),
    // with a long exponent cut to the overflow or underflow it stands for.
    auto p = text.getCharPointer().findEndOfWhitespace();
    std::string token;
    if (*p == '-' || *p == '+')
        token += (char) p.getAndAdvance();

    const auto lower = [] (juce::juce_wchar c) { return juce::CharacterFunctions::toLowerCase (c); };
    const auto c0 = lower (*p);
    if (c0 == 'n' || c0 == 'i')
    {
        // Only three letters are compared, so "Infinity" reads as "inf"; any other word gives 0.
        auto q = p;
        std::string word;
        for (int k = 0; k < 3 && ! q.isEmpty(); ++k)
            word += (char) lower (q.getAndAdvance());
        return word == "nan" || word == "inf" ? juce::String (token + word).getDoubleValue() : 0.0;
    }

    bool point = false;
    // A second point ends the number: "1.2.3" reads as 1.2.
    for (;; ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
            token += (char) c;
        else if (c == '.' && ! point)
        {
            point = true;
            token += '.';
        }
        else
            break;
    }

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        std::string exponent = "e";
        if (*p == '-' || *p == '+')
            exponent += (char) p.getAndAdvance();
        // Leading zeros must not count towards the exponent's length: "1e00005" stays 1e5, while
        // "1e12345" becomes 1e9999.
        while (*p == '0')
            ++p;
        std::string digits;
        for (; *p >= '0' && *p <= '9'; ++p)
            digits += (char) *p;
        // Past 1e9999 every double has overflowed or underflowed.
        token += exponent + (digits.size() > 4 ? std::string ("9999") : digits.empty() ? std::string ("0")
                                                                                       : digits);
    }
    return juce::String (token).getDoubleValue();
}

// Text after the digits is ignored, and text without digits gives 0; fallback is only for values
// outside int.
int readInt (const juce::String& text, int fallback) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    long long v = 0;
    for (; p.isDigit(); ++p)
    {
        v = v * 10 + (*p - '0');
        // One past the maximum is let through here so that "-2147483648" survives; the positive
        // value is refused below.
        if (v > (long long) std::numeric_limits<int>::max() + 1)
            return fallback;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return fallback;
    return (int) v;
}
} // namespace ib::guard
