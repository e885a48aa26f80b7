#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// Reads XML that comes from outside (host sessions, preset files) with expat,
// a parser made for untrusted input, and builds JUCE's element tree from its
// events: the tree JUCE's own reader would build from the same well-formed
// text. JUCE's reader trusts its input (it runs past its buffer, recurses
// without bound and expands entities without limit), so it never sees these.
namespace ib::xml
{
// Largest text read; no state block or preset file comes near it.
inline constexpr size_t maxBytes = 8 << 20;

// Deepest element nesting accepted; our own files nest two deep.
inline constexpr int maxDepth = 64;

// Most elements, attributes and text nodes in one document; ours have about
// twenty. Building JUCE's tree and the value tree after it costs time in the
// square of the attributes of an element and of the names in a document.
inline constexpr int maxNodes = 4096;

// The root element of numBytes of UTF-8 text, or nullptr unless the text is
// well-formed XML within the limits above, without a byte-order mark (the
// caller removes the one it allows), a document type declaration (no
// entities but XML's own five) or a processing instruction once the first
// element has begun. White space before the XML declaration is skipped, as
// JUCE's reader skips it. Whatever the text declares, it is read as UTF-8.
//
// As in JUCE's reader: text that is only white space is dropped, comments do
// not split a text node, and each CDATA section is a text node of its own.
std::unique_ptr<juce::XmlElement> parse (const char* data, size_t numBytes);

// True for the characters XML can hold, as themselves or as references.
// JUCE's writer writes others as references that no XML reader takes.
bool isCharacter (juce::juce_wchar c) noexcept;
} // namespace ib::xml
