#include "processor/InputGuards.h"

#include <cstring>
#include <limits>
#include <string>

namespace ib::guard
{
namespace
{
bool isContinuation (unsigned char c) noexcept { return (c & 0xc0) == 0x80; }

// Length of the UTF-8 sequence at data[i], or 0 if it is not a valid one
// (overlong forms, surrogates and code points above U+10FFFF included).
size_t sequenceLength (const unsigned char* d, size_t i, size_t n) noexcept
{
    const unsigned char c = d[i];
    if (c < 0x80)
        return c == 0 ? 0 : 1;

    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xbf; // allowed range of the second byte
    if (c >= 0xc2 && c <= 0xdf)      { len = 2; }
    else if (c == 0xe0)              { len = 3; lo = 0xa0; }
    else if (c >= 0xe1 && c <= 0xec) { len = 3; }
    else if (c == 0xed)              { len = 3; hi = 0x9f; }
    else if (c >= 0xee && c <= 0xef) { len = 3; }
    else if (c == 0xf0)              { len = 4; lo = 0x90; }
    else if (c >= 0xf1 && c <= 0xf3) { len = 4; }
    else if (c == 0xf4)              { len = 4; hi = 0x8f; }
    else
        return 0;

    if (n - i < len || d[i + 1] < lo || d[i + 1] > hi)
        return 0;
    for (size_t k = 2; k < len; ++k)
        if (! isContinuation (d[i + k]))
            return 0;
    return len;
}

bool isHexDigit (unsigned char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue (unsigned char c) noexcept
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// "&#...;" at data[i] (data[i] == '&', data[i + 1] == '#'): complete, at
// most 6 hex or 7 decimal digits, and a character XML allows.
bool isSafeCharacterReference (const unsigned char* d, size_t i, size_t n) noexcept
{
    size_t k = i + 2;
    const bool hex = k < n && (d[k] == 'x' || d[k] == 'X');
    if (hex)
        ++k;

    long value = 0;
    size_t digits = 0;
    for (; k < n && d[k] != ';'; ++k, ++digits)
    {
        if (hex ? ! isHexDigit (d[k]) : (d[k] < '0' || d[k] > '9'))
            return false;
        if (digits >= (hex ? 6u : 7u))
            return false;
        value = value * (hex ? 16 : 10) + (hex ? hexValue (d[k]) : d[k] - '0');
    }

    if (k >= n || digits == 0)
        return false;
    if (value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return false;
    return true;
}

bool startsWith (const unsigned char* d, size_t i, size_t n, const char* text) noexcept
{
    for (size_t k = 0; text[k] != 0; ++k)
        if (i + k >= n || d[i + k] != (unsigned char) text[k])
            return false;
    return true;
}

bool isNameStart (unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
} // namespace

bool isSafeXmlText (const char* data, size_t numBytes) noexcept
{
    if (data == nullptr)
        return numBytes == 0;

    const auto* d = reinterpret_cast<const unsigned char*> (data);
    int depth = 0;
    bool seenElement = false, inStartTag = false;
    unsigned char quote = 0; // inside a quoted attribute value of a start tag

    for (size_t i = 0; i < numBytes;)
    {
        const size_t len = sequenceLength (d, i, numBytes);
        if (len == 0)
            return false;

        const unsigned char c = d[i];
        if (c == '&' && i + 1 < numBytes && d[i + 1] == '#' && ! isSafeCharacterReference (d, i, numBytes))
            return false;

        if (inStartTag)
        {
            // A raw '<' has no place in a tag, quoted or not, and past it JUCE's
            // reader and this count would disagree about where the tag ends.
            if (c == '<')
                return false;

            // Only a start tag's own "/>" closes what it opened; text may hold "/>" too.
            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                inStartTag = false;
                if (i > 0 && d[i - 1] == '/')
                    depth = juce::jmax (0, depth - 1);
            }
        }
        else if (c == '<' && i + 1 < numBytes)
        {
            const unsigned char next = d[i + 1];
            if (next == '!' && ! startsWith (d, i, numBytes, "<!--") && ! startsWith (d, i, numBytes, "<![CDATA["))
                return false; // <!DOCTYPE, <!ENTITY and the like
            if (next == '?' && seenElement)
                return false; // JUCE's reader loops forever on a processing instruction before text
            if (next == '/')
                depth = juce::jmax (0, depth - 1); // JUCE takes any end tag as the current element's
            else if (isNameStart (next))
            {
                seenElement = inStartTag = true;
                if (++depth > maxXmlDepth)
                    return false;
            }
        }

        i += len;
    }
    return true;
}

bool isSafeBase64Count (const juce::String& text) noexcept
{
    const auto* p = text.toRawUTF8();
    long long count = 0;
    size_t digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits)
    {
        count = count * 10 + (*p - '0');
        if (count > std::numeric_limits<int>::max())
            return false;
    }
    if (digits == 0 || *p != '.')
        return false;

    const auto chars = (long long) std::strlen (p + 1);
    return count <= chars * 6 / 8 + 1;
}

void tidyAttributes (juce::XmlElement& element)
{
    juce::StringArray names, values;
    bool changed = false;
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);
        const auto value = element.getAttributeValue (i);
        if (names.contains (name) || (name.startsWith ("base64:") && ! isSafeBase64Count (value)))
        {
            changed = true;
            continue;
        }
        names.add (name);
        values.add (value);
    }

    if (changed)
    {
        element.removeAllAttributes();
        for (int i = 0; i < names.size(); ++i)
            element.setAttribute (juce::Identifier (names[i]), values[i]);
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
        auto q = p;
        std::string word;
        for (int k = 0; k < 3 && ! q.isEmpty(); ++k)
            word += (char) lower (q.getAndAdvance());
        return word == "nan" || word == "inf" ? juce::String (token + word).getDoubleValue() : 0.0;
    }

    bool point = false;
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
        while (*p == '0')
            ++p;
        std::string digits;
        for (; *p >= '0' && *p <= '9'; ++p)
            digits += (char) *p;
        // Past 1e9999 every double has overflowed or underflowed.
        token += exponent + (digits.size() > 4 ? std::string ("9999") : digits.empty() ? std::string ("0") : digits);
    }
    return juce::String (token).getDoubleValue();
}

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
