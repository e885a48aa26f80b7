#include <gtest/gtest.h>

#include "PluginProcessor.h"

#include <climits>
#include <cmath>
#include <string>

// Hostile and damaged state blocks, most of them found by fuzzing
// setStateInformation. JUCE's XML reader trusts its input: these must be
// turned away (or tidied) without it, and whatever is restored must save and
// restore to the same thing. Under AddressSanitizer the first group also
// proves that nothing reads outside its buffers.
namespace
{
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

std::string params (const std::string& width = "1.0", const std::string& bassHz = "120.0")
{
    return "<PARAM id=\"bassHz\" value=\"" + bassHz + "\"/><PARAM id=\"bassMono\" value=\"1.0\"/>"
                                                      "<PARAM id=\"bypass\" value=\"0.0\"/><PARAM id=\"output\" value=\"0.0\"/>"
                                                      "<PARAM id=\"protect\" value=\"0.0\"/><PARAM id=\"width\" value=\""
           + width + "\"/>";
}

// JUCE's binary wrapper around any bytes: magic, length, text, zero.
juce::MemoryBlock wrap (const std::string& text)
{
    juce::MemoryBlock block;
    const juce::uint32 magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const juce::uint32 length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

juce::MemoryBlock stateOf (ImbraProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

float plain (ImbraProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

// A processor away from every default, so that a change shows.
struct Fixture
{
    Fixture()
    {
        p.setCurrentProgram (4);
        auto* out = p.apvts.getParameter (ib::ids::output);
        out->setValueNotifyingHost (out->convertTo0to1 (3.0f));
        before = stateOf (p);
    }

    void restore (const juce::MemoryBlock& block) { p.setStateInformation (block.getData(), (int) block.getSize()); }

    ImbraProcessor p;
    juce::MemoryBlock before;
};
} // namespace

TEST (StateRobustness, BlocksThatWouldMisleadTheXmlReaderChangeNothing)
{
    std::string deep, deepWithDecoys, manyNames;
    for (int i = 0; i < 20000; ++i)
    {
        deep += "<a>";
        deepWithDecoys += "<a x=\"/>\">/>"; // "/>" in a value and in text closes nothing
        manyNames += " a" + std::to_string (i) + "=\"\"";
    }

    const std::pair<const char*, std::string> rows[] = {
        // Bytes that are not UTF-8 make the reader step over the end of its text.
        { "invalid lead bytes", declaration + "<QZImbra program=\"1\">" + params() + "\xff\xff\xff\xff\xff\xff\xff</QZImbra>" },
        { "truncated sequence at the end", declaration + "<QZImbra program=\"1\">" + params() + "</QZImbra>\xe2\x82" },
        { "lone continuation byte", declaration + "<QZImbra program=\"1\" x=\"\x80\">" + params() + "</QZImbra>" },
        // Character references JUCE turns into bytes that are not UTF-8.
        { "reference beyond Unicode", declaration + "<QZImbra program=\"&#xFFFFFFF;\">" + params() + "</QZImbra>" },
        { "decimal reference with letters", declaration + "<QZImbra program=\"&#99a9999;\">" + params() + "</QZImbra>" },
        { "unfinished reference at the end", declaration + "<QZImbra program=\"1\">" + params() + "&#x" },
        // Unbounded work: entity expansion, recursion, an endless loop.
        { "document type with entities",
          declaration + "<!DOCTYPE QZImbra [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                        "<QZImbra program=\"&b;\">"
              + params() + "</QZImbra>" },
        { "nesting deeper than the stack", declaration + "<QZImbra program=\"1\">" + params() + deep },
        { "nesting behind \"/>\" that closes nothing", declaration + "<QZImbra program=\"1\">" + params() + deepWithDecoys },
        { "processing instruction before text", declaration + "<QZImbra program=\"1\">" + params() + "<?pi x?>text</QZImbra>" },
        { "zero byte inside the text", declaration + std::string ("<QZImbra program=\"1\">\0", 23) + params() + "</QZImbra>" },
        // Building the trees takes time in the square of the names: minutes for a block of 1 MB.
        { "more names than a block may hold", declaration + "<QZImbra program=\"1\"" + manyNames + ">" + params() + "</QZImbra>" },
        // Not XML: the value tree would carry both copies, and read one but save the other.
        { "repeated attribute",
          declaration + "<QZImbra program=\"2\"><PARAM id=\"width\" value=\"2.5\" value=\"nan\"/>"
                        "<PARAM id=\"bassHz\" value=\"200\"/></QZImbra>" },
    };

    for (const auto& [what, text] : rows)
    {
        SCOPED_TRACE (what);
        Fixture f;
        f.restore (wrap (text));
        EXPECT_EQ (stateOf (f.p), f.before);
        EXPECT_EQ (f.p.getCurrentProgram(), 4);
    }
}

TEST (StateRobustness, UsableBlocksWithBadValuesRestoreSoundly)
{
    struct Row
    {
        const char* what;
        std::string text;
        float width, bassHz;
        int program;
    };
    const Row rows[] = {
        // JUCE's value tree decodes "base64:" attributes unchecked: -1 throws, a huge count allocates it.
        { "binary attribute with a negative count",
          declaration + "<QZImbra program=\"2\" base64:junk=\"-1.AAAA\">" + params ("1.5") + "</QZImbra>", 1.5f, 120.0f, 2 },
        { "binary attribute with a huge count",
          declaration + "<QZImbra program=\"2\"><PARAM id=\"x\" base64:y=\"99999999999.AB\"/>" + params ("1.5") + "</QZImbra>",
          1.5f, 120.0f, 2 },
        // Numbers JUCE's readers overflow on.
        { "exponent too long", declaration + "<QZImbra program=\"2\">" + params ("1e-99999999999", "2e000000000000000000002") + "</QZImbra>",
          0.0f, 200.0f, 2 },
        { "exponent too long to be finite", declaration + "<QZImbra program=\"2\">" + params ("1e99999999999") + "</QZImbra>",
          3.0f, 120.0f, 2 },
        { "smallest int program", declaration + "<QZImbra program=\"-2147483648\">" + params() + "</QZImbra>", 1.0f, 120.0f, INT_MIN },
        { "program beyond int", declaration + "<QZImbra program=\"99999999999\">" + params() + "</QZImbra>", 1.0f, 120.0f, 0 },
        // NaN keeps the current value (the fixture's program 4 has width 1.4), infinity clamps.
        { "nan and infinity", declaration + "<QZImbra program=\"2\">" + params ("nan", "inf") + "</QZImbra>", 1.4f, 400.0f, 2 },
        // Repeats: the first copy counts, and the restored values are the ones saved next.
        { "repeated parameter",
          declaration + "<QZImbra program=\"2\"><PARAM id=\"width\" value=\"2.0\"/>" + params ("0.5") + "</QZImbra>", 2.0f, 120.0f, 2 },
        { "parameter without a value", declaration + "<QZImbra program=\"2\"><PARAM id=\"width\"/></QZImbra>", 1.0f, 100.0f, 2 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Fixture f;
        f.restore (wrap (row.text));
        EXPECT_FLOAT_EQ (plain (f.p, ib::ids::width), row.width);
        EXPECT_FLOAT_EQ (plain (f.p, ib::ids::bassHz), row.bassHz);
        EXPECT_EQ (f.p.getCurrentProgram(), row.program);

        // What it saves now restores to the same place, byte for byte.
        const auto saved = stateOf (f.p);
        Fixture g;
        g.restore (saved);
        EXPECT_EQ (stateOf (g.p), saved);
        for (auto* id : ib::ids::all)
            EXPECT_EQ (plain (g.p, id), plain (f.p, id)) << id;
        EXPECT_FALSE (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8).containsIgnoreCase ("nan"));
    }
}
