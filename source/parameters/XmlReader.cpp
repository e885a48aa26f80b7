#include "parameters/XmlReader.h"

// The expansion limits of expat 2.4 and later are declared only with
// document type support, which Debian's library is built with.
#if ! defined(XML_DTD)
 #define XML_DTD 1
#endif
#include <expat.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace ib::xml
{
namespace
{
// An element being read, with the children read so far. They are attached
// when it ends, in one pass: XmlElement appends a child by walking its list.
struct OpenElement
{
    std::unique_ptr<juce::XmlElement> element;
    std::vector<std::unique_ptr<juce::XmlElement>> children;
};

class TreeBuilder
{
public:
    explicit TreeBuilder (XML_Parser p) : parser (p)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetCharacterDataHandler (parser, characters);
        XML_SetCdataSectionHandler (parser, startCdata, endCdata);
        XML_SetProcessingInstructionHandler (parser, instruction);
        XML_SetStartDoctypeDeclHandler (parser, doctype);
        XML_SetEntityDeclHandler (parser, entity);
    }

    std::unique_ptr<juce::XmlElement> takeRoot() { return failed ? nullptr : std::move (root); }

private:
    // Stops the parse for good. Expat may still deliver an event or two after
    // the stop, so every handler checks first.
    void refuse()
    {
        failed = true;
        XML_StopParser (parser, XML_FALSE);
    }

    bool count (int nodes)
    {
        numNodes += nodes;
        if (numNodes > maxNodes)
            refuse();
        return ! failed;
    }

    void addChild (std::unique_ptr<juce::XmlElement> child)
    {
        if (open.empty())
            root = std::move (child);
        else
            open.back().children.push_back (std::move (child));
    }

    // Ends the text run so far, as JUCE's reader does at each tag.
    void flushText()
    {
        if (text.empty())
            return;

        const auto s = juce::String::fromUTF8 (text.data(), (int) text.size());
        text.clear();
        if (s.containsNonWhitespaceChars() && count (1))
            addChild (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (s)));
    }

    void onStart (const XML_Char* name, const XML_Char** attributes)
    {
        flushText();
        seenElement = true;

        int numAttributes = 0;
        while (attributes[2 * numAttributes] != nullptr)
            ++numAttributes;
        if ((int) open.size() >= maxDepth || ! count (1 + numAttributes))
            return refuse();

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        for (int i = 0; i < numAttributes; ++i)
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attributes[2 * i])),
                                   juce::String::fromUTF8 (attributes[2 * i + 1]));
        open.push_back ({ std::move (element), {} });
    }

    void onEnd()
    {
        flushText();
        auto finished = std::move (open.back());
        open.pop_back();
        for (auto child = finished.children.rbegin(); child != finished.children.rend(); ++child)
            finished.element->prependChildElement (child->release());
        addChild (std::move (finished.element));
    }

    void onCharacters (const XML_Char* s, int length)
    {
        (inCdata ? cdata : text).append (s, (size_t) length);
    }

    void onStartCdata()
    {
        flushText();
        inCdata = true;
    }

    // A CDATA section is a text node of its own, even when empty or blank.
    void onEndCdata()
    {
        inCdata = false;
        auto s = juce::String::fromUTF8 (cdata.data(), (int) cdata.size());
        cdata.clear();
        if (count (1))
            addChild (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (s)));
    }

    // Expat hands on events from C: nothing may be thrown through it.
    template <typename Event>
    static void handle (void* user, Event&& event) noexcept
    {
        auto& builder = *static_cast<TreeBuilder*> (user);
        if (builder.failed)
            return;
        try
        {
            event (builder);
        }
        catch (...)
        {
            builder.refuse();
        }
    }

    static void XMLCALL startElement (void* user, const XML_Char* name, const XML_Char** attributes)
    {
        handle (user, [&] (TreeBuilder& b) { b.onStart (name, attributes); });
    }

    static void XMLCALL endElement (void* user, const XML_Char*)
    {
        handle (user, [] (TreeBuilder& b) { b.onEnd(); });
    }

    static void XMLCALL characters (void* user, const XML_Char* s, int length)
    {
        handle (user, [&] (TreeBuilder& b) { b.onCharacters (s, length); });
    }

    static void XMLCALL startCdata (void* user)
    {
        handle (user, [] (TreeBuilder& b) { b.onStartCdata(); });
    }

    static void XMLCALL endCdata (void* user)
    {
        handle (user, [] (TreeBuilder& b) { b.onEndCdata(); });
    }

    // Before the first element a processing instruction is skipped, as JUCE
    // skips it; after that our files never hold one.
    static void XMLCALL instruction (void* user, const XML_Char*, const XML_Char*)
    {
        handle (user, [] (TreeBuilder& b) {
            if (b.seenElement)
                b.refuse();
        });
    }

    // No document type: it is where entities are declared. It is refused as
    // it begins, before anything in it is read.
    static void XMLCALL doctype (void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        handle (user, [] (TreeBuilder& b) { b.refuse(); });
    }

    // Never reached while the document type is refused; a second stop.
    static void XMLCALL entity (void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                                const XML_Char*, const XML_Char*)
    {
        handle (user, [] (TreeBuilder& b) { b.refuse(); });
    }

    XML_Parser parser;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<OpenElement> open;
    std::string text, cdata;
    bool inCdata = false, seenElement = false, failed = false;
    int numNodes = 0;
};

bool isJuceWhitespace (char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool startsWith (const char* data, size_t numBytes, const char* prefix) noexcept
{
    const auto length = std::strlen (prefix);
    return numBytes >= length && std::memcmp (data, prefix, length) == 0;
}

} // namespace

bool isCharacter (juce::juce_wchar c) noexcept
{
    return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
           || (c >= 0x10000 && c <= 0x10ffff);
}

std::unique_ptr<juce::XmlElement> parse (const char* data, size_t numBytes)
{
    if (data == nullptr || numBytes > maxBytes)
        return nullptr;

    // A zero byte is never XML, and without one expat cannot take the text
    // for UTF-16, which it would whatever encoding it was told.
    if (std::memchr (data, 0, numBytes) != nullptr)
        return nullptr;

    while (numBytes > 0 && isJuceWhitespace (*data))
    {
        ++data;
        --numBytes;
    }

    // Expat would skip a mark here; JUCE's reader takes it for text.
    if (numBytes == 0 || startsWith (data, numBytes, "\xef\xbb\xbf"))
        return nullptr;

    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser (XML_ParserCreate ("UTF-8"),
                                                                                                 &XML_ParserFree);
    if (parser == nullptr)
        return nullptr;

    // Defences of their own should a document type ever get through: no
    // parameter entities; past 64 KiB, no more than twice the input from
    // expansion (expat's default lets 8 MiB through unchecked, then a hundred
    // times the input); and, without a handler for them, no external entity
    // is ever fetched.
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
    XML_SetBillionLaughsAttackProtectionMaximumAmplification (parser.get(), 2.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold (parser.get(), 1 << 16);
#endif

    TreeBuilder builder (parser.get());
    if (XML_Parse (parser.get(), data, (int) numBytes, XML_TRUE) != XML_STATUS_OK)
        return nullptr;
    return builder.takeRoot();
}
} // namespace ib::xml
