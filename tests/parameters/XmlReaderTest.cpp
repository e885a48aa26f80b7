/*
 * Runs the XML reader over two tables of texts. Accepted ones are also parsed by JUCE and the two
 * trees compared; refused ones must give null. Small helpers build documents that land exactly on
 * the depth and node limits or one past them, and take a real state from a processor. The length
 * limit is tried from both sides with one string, first too long and then cut to fit.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "parameters/XmlReader.h"

#include <string>

// The reader for XML from outside: on plain, well-formed text it builds the
// tree JUCE's own reader builds (which the state and preset code were written
// against); everything else, and whatever passes its limits, it refuses.
namespace
{
std::unique_ptr<juce::XmlElement> parse (const std::string& text)
{
    // The size is passed along, so a zero byte inside the text reaches the reader instead of
    // ending the text early.
    return ib::xml::parse (text.data(), text.size());
}

// Elements one inside the other with a text in the innermost: a depth of 2 gives
// <e0><e1>x</e1></e0>. End tags are put in front of the earlier ones to close in reverse order.
std::string nested (int depth)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i)
    {
        open += "<e" + std::to_string (i) + ">";
        close = "</e" + std::to_string (i) + ">" + close;
    }
    return open + "x" + close;
}

// One element with this many attributes.
std::string withAttributes (int count)
{
    // Every attribute gets its own name, because a repeated one would be refused for that reason
    // and not for the count. The element is a node too: maxNodes - 1 attributes just fit, and
    // maxNodes are one too many.
    std::string text = "<a";
    for (int i = 0; i < count; ++i)
        text += " n" + std::to_string (i) + "=\"\"";
    return text + "/>";
}

// The XML inside a saved state, without the 8 bytes in front of it and the one byte after it: a
// block of 109 bytes gives 100 characters. JUCE's copyXmlToBinary lays a block out this way, with
// a header and a closing zero.
std::string stateText()
{
    ImbraProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}
} // namespace

TEST (XmlReader, BuildsTheTreeJucesReaderBuildsFromPlainXml)
{
    // Each round is 15 characters that stand for 4 bytes of UTF-8, so 40000 rounds make 600000
    // characters, used once in the value and once in the text. The result is smaller than the
    // input, so it must not be taken for an expansion attack.
    std::string references;
    for (int i = 0; i < 40000; ++i)
        references += "&amp;&lt;&#233;";

    juce::XmlElement preset ("QZSUONO");
    preset.setAttribute ("plugin", "QZ-Imbra");
    preset.setAttribute ("name", juce::String::fromUTF8 ("Caff\xc3\xa8 & <t\xc3\xa8>"));
    preset.addTextElement ("12.ABCDEFGHIJKLMNOPQ");

    const std::pair<const char*, std::string> rows[] = {
        { "our state block", stateText() },
        { "our preset file", preset.toString().toStdString() },
        // Comments do not split text; blank text goes; CR LF and CR become LF.
        { "comments and blank text", "<a>x<!-- c -->y<b/>  <!-- d -->\r\n  <c/>\r\n z \r w\r\n</a>" },
        { "CDATA sections, empty and blank ones too", "<a>t<![CDATA[ <raw> & ]]>u<![CDATA[]]><![CDATA[  ]]></a>" },
        { "references in values and text",
          "<a v=\"&lt;&amp;&gt;&quot;&apos;&#233;&#x1F600;&#10;\" w='x\"y'>&#233;&amp;&#13;&#32;</a>" },
        { "UTF-8 in values and text", "<a v=\"\xc3\xa8\xe2\x82\xac\">\xf0\x9f\x98\x80</a>" },
        { "white space, instructions and comments before the root",
          " \r\n\t<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<?app x?><!-- c --><a/><!-- after -->\r\n" },
        { "another declared encoding, read as UTF-8",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xc3\xa8\">\xc3\xa8</a>" },
        { "references well past where expat starts counting expansion", "<a v=\"" + references + "\">" + references + "</a>" },
        { "nested as deep as allowed", nested (ib::xml::maxDepth) },
        { "as many nodes as allowed", withAttributes (ib::xml::maxNodes - 1) },
    };

    for (const auto& [what, text] : rows)
    {
        SCOPED_TRACE (what);
        const auto ours = parse (text);
        const auto juces = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        // A text that JUCE cannot read would leave nothing to compare with, so such a row fails
        // too.
        ASSERT_NE (juces, nullptr);
        ASSERT_NE (ours, nullptr);
        // With false, attributes must also come in the same order.
        EXPECT_TRUE (ours->isEquivalentTo (juces.get(), false));
        EXPECT_EQ (ours->toString(), juces->toString());
    }
}

TEST (XmlReader, RefusesWhatIsNotPlainXmlOrPassesItsLimits)
{
    // The spaces alone use up the limit; the tags add 3 + 4 bytes and take the text 7 over it.
    std::string tooLong = "<a>" + std::string (ib::xml::maxBytes, ' ') + "</a>";

    // One fault per row where possible, so that a refusal points to its rule. The zero byte row
    // states its length, 3 + 1 + 4 = 8, since a plain C string would stop at the zero.
    const std::pair<const char*, std::string> rows[] = {
        { "nothing", "" },
        { "white space only", " \r\n" },
        // Limits.
        { "nested one deeper than allowed", nested (ib::xml::maxDepth + 1) },
        { "one node more than allowed", withAttributes (ib::xml::maxNodes) },
        { "longer than allowed", tooLong },
        // Entities beyond XML's own five, even unused ones.
        { "document type", "<!DOCTYPE a><a/>" },
        { "entities that multiply",
          "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;\">]><a v=\"&y;\"/>" },
        { "external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>" },
        // Where JUCE's reader would differ.
        { "byte-order mark", "\xef\xbb\xbf<a/>" },
        { "byte-order mark after white space", "\r\n\xef\xbb\xbf<a/>" },
        { "processing instruction inside the root", "<a><?pi x?>text</a>" },
        { "processing instruction after the root", "<a/><?pi x?>" },
        // Text JUCE's reader takes but that is not XML.
        { "zero byte", std::string ("<a>\0</a>", 8) },
        { "invalid UTF-8", "<a>\xff</a>" },
        { "UTF-8 surrogate", "<a>\xed\xa0\x80</a>" },
        { "reference beyond Unicode", "<a>&#x110000;</a>" },
        { "reference to a control character", "<a v=\"&#1;\"/>" },
        { "repeated attribute", "<a v=\"1\" v=\"2\"/>" },
        { "end tag of another element", "<a><b></c></a>" },
        { "unquoted value", "<a v=1/>" },
        { "text after the root", "<a/>x" },
        { "unknown entity", "<a>&nbsp;</a>" },
        { "entity in upper case", "<a>&AMP;</a>" },
    };

    for (const auto& [what, text] : rows)
    {
        SCOPED_TRACE (what);
        EXPECT_EQ (parse (text), nullptr);
    }

    // Exactly as long as allowed is still read.
    tooLong.resize (ib::xml::maxBytes - 4);
    // The resize kept the opening tag and maxBytes - 7 spaces; these 4 bytes bring the length to
    // exactly maxBytes.
    tooLong += "</a>";
    EXPECT_NE (parse (tooLong), nullptr);
}
