#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "presets/PresetFiles.h"
#include "presets/PresetTestEnv.h"

#include <string>
#include <vector>

// Preset files that lead JUCE's XML reader astray, found by fuzzing the load
// path: past the end of its buffer, into an endless loop, or through the
// stack. They must fail to load and leave the processor alone; the forms
// JUCE reads for itself (byte-order marks, white space before the
// declaration) must still load, and so must every file save writes.
namespace
{
const juce::String plugin ("QZ-Imbra");

std::vector<float> values (ImbraProcessor& p)
{
    std::vector<float> v;
    for (auto* id : ib::ids::all)
        v.push_back (p.apvts.getRawParameterValue (id)->load());
    v.push_back ((float) p.getCurrentProgram());
    return v;
}

void writeBytes (const std::string& bytes)
{
    const auto folder = qzpresets::folderFor (plugin);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("Hand.qzsuono").replaceWithData (bytes.data(), bytes.size()));
}

using FileRow = std::pair<const char*, std::string>;

// Each file, written by hand, loads into a fresh processor as source's state.
template <size_t N>
void expectEachLoadsAs (const FileRow (&rows)[N], ImbraProcessor& source)
{
    for (const auto& [what, bytes] : rows)
    {
        SCOPED_TRACE (what);
        writeBytes (bytes);
        ImbraProcessor p;
        EXPECT_TRUE (qzpresets::load (p, plugin, "Hand"));
        EXPECT_EQ (values (p), values (source));
    }
}

std::string payloadOf (ImbraProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block.toBase64Encoding().toStdString();
}
} // namespace

TEST_F (PresetFolderTest, FilesThatWouldMisleadTheXmlReaderFailToLoad)
{
    ImbraProcessor source;
    source.setCurrentProgram (3);
    const auto payload = payloadOf (source);
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<QZSUONO plugin=\"QZ-Imbra\" name=\"x\">";

    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<b>";

    const FileRow rows[] = {
        { "invalid UTF-8 before the end", head + payload + "</QZSUONO>\xff\xff\xff\xff" },
        { "truncated sequence at the end", head + payload + "\xf0\x9f" },
        { "reference beyond Unicode", head + "&#x7FFFFFFF;" + payload + "</QZSUONO>" },
        { "unfinished reference at the end", head + payload + "&#x" },
        // Not among the references older files may hold in a name.
        { "reference to zero", head + "&#0;" + payload + "</QZSUONO>" },
        { "reference to a surrogate", head + "&#xD800;" + payload + "</QZSUONO>" },
        { "processing instruction before text", head + "<?pi?>" + payload + "</QZSUONO>" },
        { "nesting deeper than the stack", head + payload + deep },
        { "document type with entities",
          "<!DOCTYPE QZSUONO [<!ENTITY p \"" + payload + "\">]><QZSUONO>&p;</QZSUONO>" },
        { "a second byte-order mark", "\xef\xbb\xbf\xef\xbb\xbf" + head + payload + "</QZSUONO>" },
    };

    for (const auto& [what, bytes] : rows)
    {
        SCOPED_TRACE (what);
        writeBytes (bytes);
        ImbraProcessor p;
        p.setCurrentProgram (5);
        const auto before = values (p);
        EXPECT_FALSE (qzpresets::load (p, plugin, "Hand"));
        EXPECT_EQ (values (p), before);
    }
}

TEST_F (PresetFolderTest, FilesWithAByteOrderMarkOrLeadingSpaceStillLoad)
{
    ImbraProcessor source;
    source.setCurrentProgram (3);
    const auto payload = payloadOf (source);
    const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<QZSUONO plugin=\"QZ-Imbra\" name=\"x\">"
                             + juce::String (payload) + "</QZSUONO>\r\n");

    std::string utf16le = "\xff\xfe", utf16be = "\xfe\xff";
    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
    {
        const auto unit = (char) (*c & 0xff);
        utf16le += { unit, '\0' };
        utf16be += { '\0', unit };
    }

    const FileRow rows[] = {
        { "UTF-8 with its mark", "\xef\xbb\xbf" + text.toStdString() },
        { "white space before the declaration", "\r\n \t" + text.toStdString() },
        { "UTF-8 with its mark and white space", "\xef\xbb\xbf\r\n" + text.toStdString() },
        { "UTF-16 little-endian", utf16le },
        { "UTF-16 big-endian", utf16be },
    };

    expectEachLoadsAs (rows, source);
}

TEST_F (PresetFolderTest, ANameWithCharactersXmlCannotHoldStillLoads)
{
    // Pasted into the name field: JUCE's writer puts them in as references
    // that expat refuses. Save leaves them out of the file; files that hold
    // them anyway must still load.
    const auto name = juce::String ("Mix") + juce::String::charToString (1) + "\x1f" + juce::String::charToString (0xfffe);
    ImbraProcessor source;
    source.setCurrentProgram (3);
    ASSERT_TRUE (qzpresets::save (source, plugin, name));

    const auto listed = qzpresets::listNames (plugin);
    ASSERT_EQ (listed.size(), 1);
    {
        ImbraProcessor p;
        EXPECT_TRUE (qzpresets::load (p, plugin, listed[0]));
        EXPECT_EQ (values (p), values (source));
    }

    juce::XmlElement before ("QZSUONO");
    before.setAttribute ("plugin", plugin);
    before.setAttribute ("name", name);
    before.addTextElement (juce::String (payloadOf (source)));
    const auto written = before.toString().toStdString();
    ASSERT_NE (written.find ("Mix&#1;&#31;&#65534;"), std::string::npos);

    const FileRow rows[] = {
        { "as the earlier save wrote it", written },
        { "in hexadecimal, by hand", "<QZSUONO plugin=\"QZ-Imbra\" name=\"&#x1;&#X0B;&#xFFFF;\">" + payloadOf (source) + "</QZSUONO>" },
    };
    expectEachLoadsAs (rows, source);
}
