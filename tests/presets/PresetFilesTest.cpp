/*
 * Tests how presets are saved, listed, loaded and refused, checking both the files on disk and the
 * processor's state. A typical test sets parameters on one ImbraProcessor, saves it, loads the
 * file into a second one and compares the two through values(). Tests that touch files first
 * redirect XDG_DATA_HOME and HOME to a temporary folder, and folder() looks the path up anew on
 * each call, so it follows whichever redirection is in force. Hand-written files go in through
 * writeRaw(), which bypasses the saving code so that the reader can be tested alone. The last
 * groups check the payload decoder and the per-processor names without any files.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "presets/PresetFiles.h"
#include "presets/PresetTestEnv.h"

#include <vector>

namespace
{
const juce::String plugin ("QZ-Imbra");

// Snapshot of the six parameters in plain units plus the program number as a seventh float, so one
// vector comparison covers both. The comparison is exact: a restored value must match to the bit,
// not within a tolerance.
std::vector<float> values (ImbraProcessor& p)
{
    std::vector<float> v;
    for (const char* id : { ib::ids::width, ib::ids::bassMono, ib::ids::bassHz, ib::ids::protect, ib::ids::output,
                            ib::ids::bypass })
        v.push_back (p.apvts.getRawParameterValue (id)->load());
    v.push_back ((float) p.getCurrentProgram());
    return v;
}

void setParam (ImbraProcessor& p, const char* id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    // The host-facing setter takes a normalised 0 to 1 value, so the plain value goes through the
    // parameter's own range first.
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

// The text a preset file carries as its payload. This is JUCE's own encoding, not standard Base64:
// the byte count in decimal, a dot, then six bits per character. The decoder tests below rely on
// that count prefix.
juce::String stateText (ImbraProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block.toBase64Encoding();
}

juce::File folder() { return qzpresets::folderFor (plugin); }

// Needs the redirected folders to be in force, or it would write to the user's real preset folder.
// A failed ASSERT here only leaves this helper; the calling test carries on.
void writeRaw (const juce::String& fileName, const juce::String& text)
{
    folder().createDirectory();
    // The null line ending makes JUCE write the text as it stands, so rows that mix line breaks
    // reach the reader unaltered.
    ASSERT_TRUE (folder().getChildFile (fileName).replaceWithText (text, false, false, nullptr));
}

juce::StringArray fileNamesIn (const juce::File& dir)
{
    juce::StringArray names;
    // Directories and hidden files are included, so a leftover temporary file or a stray folder
    // shows up in the comparison.
    for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    // Case-sensitive sort, because the order in which a directory is read is not fixed.
    names.sort (false);
    return names;
}

// Records what the processor tells its host.
struct HostDisplayListener : juce::AudioProcessorListener
{
    int calls = 0;
    // Holds only the latest notification; earlier ones survive just in the count.
    juce::AudioProcessorListener::ChangeDetails last;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        ++calls;
        last = d;
    }
};
} // namespace

TEST (PresetFolder, FollowsTheXdgDataHomeAndFallsBackToTheHomeFolder)
{
    // Also undoes the raw setenv and unsetenv calls in the loop below, since its destructor
    // restores both variables.
    ScopedUserFolders folders;
    const auto home = folders.home().getFullPathName();

    struct Case
    {
        const char* label;
        const char* xdg; // nullptr: unset
        juce::String expected;
    } cases[] = {
        { "absolute XDG_DATA_HOME", "/srv/data", "/srv/data/QZ/QZ-Imbra Suoni" },
        { "unset", nullptr, home + "/.local/share/QZ/QZ-Imbra Suoni" },
        { "empty", "", home + "/.local/share/QZ/QZ-Imbra Suoni" },
        { "relative, which XDG says to ignore", "rel/data", home + "/.local/share/QZ/QZ-Imbra Suoni" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        if (c.xdg != nullptr)
            ::setenv ("XDG_DATA_HOME", c.xdg, 1);
        else
            ::unsetenv ("XDG_DATA_HOME");

        EXPECT_EQ (qzpresets::folderFor ("QZ-Imbra").getFullPathName(), c.expected);
    }
}

TEST_F (PresetFolderTest, FolderForCreatesNothingAndAMissingFolderListsNothing)
{
    EXPECT_FALSE (folder().exists());
    // Listing sits between two existence checks to show that it does not create the folder either.
    EXPECT_TRUE (qzpresets::listNames (plugin).isEmpty());
    EXPECT_FALSE (folder().exists());
    EXPECT_FALSE (folder().getParentDirectory().exists());
}

TEST (PresetSave, WritesTheLegalFileNameAndKeepsTheTypedName)
{
    // The typed name and the file name part ways here: "A/B" is stored as AB.qzsuono and listed as
    // "AB", while the name attribute inside still reads "A/B".
    struct Case
    {
        const char* label;
        juce::String presetName;
        juce::String fileName;
        juce::String listed;
        juce::String nameInFile; // as the XML writer escapes it
    } cases[] = {
        { "plain", "Mix", "Mix.qzsuono", "Mix", "Mix" },
        { "slash removed from the file name only", "A/B", "AB.qzsuono", "AB", "A/B" },
        { "only removed characters", "//", ".qzsuono", "", "//" },
        { "non-ASCII and markup", juce::String::fromUTF8 ("Caff\xc3\xa8 & <t\xc3\xa8>"),
          juce::String::fromUTF8 ("Caff\xc3\xa8 & t\xc3\xa8.qzsuono"), juce::String::fromUTF8 ("Caff\xc3\xa8 & t\xc3\xa8"),
          "Caff&#232; &amp; &lt;t&#232;&gt;" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ScopedUserFolders folders; // a fresh, missing preset folder per row
        ImbraProcessor p;
        setParam (p, ib::ids::width, 1.7f);

        ASSERT_FALSE (folder().getParentDirectory().exists());
        ASSERT_TRUE (qzpresets::save (p, plugin, c.presetName));

        // Only the preset: no temporary file left beside it.
        EXPECT_EQ (fileNamesIn (folder()), juce::StringArray (c.fileName));

        const auto file = folder().getChildFile (c.fileName);
        const auto text = file.loadFileAsString();
        // The whole file is compared, so the declaration, the CRLF line ends, the attribute order
        // and the escaping are all pinned. Changing any of them in the writer fails this test even
        // if the reader still copes.
        const auto expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<QZSUONO plugin=\"QZ-Imbra\" name=\""
                              + c.nameInFile + "\">"
                              + stateText (p) + "</QZSUONO>\r\n";
        EXPECT_EQ (text, expected);

        // Parsing undoes the escaping, so &#232; must come back as the typed character.
        auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("name"), c.presetName);
        EXPECT_EQ (xml->getStringAttribute ("plugin"), plugin);

        EXPECT_EQ (qzpresets::listNames (plugin), juce::StringArray (c.listed));

        ImbraProcessor fresh;
        // Loads by the listed name rather than the typed one, because the list is what must lead
        // back to the file.
        EXPECT_TRUE (qzpresets::load (fresh, plugin, c.listed));
        EXPECT_EQ (values (fresh), values (p));
    }
}

TEST_F (PresetFolderTest, SavingAnExistingNameReplacesThatFile)
{
    ImbraProcessor p;
    setParam (p, ib::ids::width, 0.5f);
    ASSERT_TRUE (qzpresets::save (p, plugin, "Mix"));
    setParam (p, ib::ids::width, 2.5f);
    ASSERT_TRUE (qzpresets::save (p, plugin, "Mix"));

    EXPECT_EQ (fileNamesIn (folder()), juce::StringArray ("Mix.qzsuono"));

    ImbraProcessor fresh;
    ASSERT_TRUE (qzpresets::load (fresh, plugin, "Mix"));
    EXPECT_FLOAT_EQ (fresh.apvts.getRawParameterValue (ib::ids::width)->load(), 2.5f);
}

TEST_F (PresetFolderTest, AFailedWriteReportsFalseAndKeepsWhatWasThere)
{
    ImbraProcessor p;

    // A folder where the preset file should go cannot be replaced by a file.
    folder().getChildFile ("Mix.qzsuono").createDirectory();
    // The directory comparison after this also shows that the failed save left no temporary file
    // behind.
    EXPECT_FALSE (qzpresets::save (p, plugin, "Mix"));
    EXPECT_TRUE (folder().getChildFile ("Mix.qzsuono").isDirectory());
    EXPECT_EQ (fileNamesIn (folder()), juce::StringArray ("Mix.qzsuono"));

    // A file where the preset folder should go.
    ScopedUserFolders other;
    // Only the parent is created, which leaves the preset folder's own path free to be taken by a
    // plain file.
    folder().getParentDirectory().createDirectory();
    ASSERT_TRUE (folder().replaceWithText ("not a folder"));
    EXPECT_FALSE (qzpresets::save (p, plugin, "Mix"));
    EXPECT_EQ (folder().loadFileAsString(), "not a folder");
}

TEST_F (PresetFolderTest, ListsPresetFilesInNaturalOrderAndNothingElse)
{
    for (const char* name : { "Mix 10.qzsuono", "mix 2.qzsuono", "Mix 1.qzsuono", ".hidden.qzsuono", "notes.txt",
                              "Mix.qzsuono.bak", "SHOUT.QZSUONO", ".qzsuono-0123abcd.tmp" })
        writeRaw (name, "x");
    // A directory with the preset extension must not be listed, and the file inside "sub" must not
    // be found by descending.
    folder().getChildFile ("Folder.qzsuono").createDirectory();
    folder().getChildFile ("sub").createDirectory();
    ASSERT_TRUE (folder().getChildFile ("sub/Inner.qzsuono").replaceWithText ("x"));

    // "SHOUT.QZSUONO" is left out: loading opens "<name>.qzsuono" exactly.
    const juce::StringArray expected { ".hidden", "Mix 1", "mix 2", "Mix 10" };
    EXPECT_EQ (qzpresets::listNames (plugin), expected);
}

TEST_F (PresetFolderTest, NamesEqualButForCaseListInAFixedOrder)
{
    writeRaw ("mix.qzsuono", "x");
    writeRaw ("Mix.qzsuono", "x");
    writeRaw ("MIX.qzsuono", "x");
    EXPECT_EQ (qzpresets::listNames (plugin), juce::StringArray ("MIX", "Mix", "mix"));
}

TEST_F (PresetFolderTest, LoadRestoresParametersAndProgramAndTellsTheHost)
{
    ImbraProcessor p;
    p.setCurrentProgram (4);
    setParam (p, ib::ids::output, -3.0f);
    ASSERT_TRUE (qzpresets::save (p, plugin, "Master"));

    ImbraProcessor fresh;
    HostDisplayListener host;
    fresh.addListener (&host);
    qzpresets::currentName (fresh) = "before";

    ASSERT_TRUE (qzpresets::load (fresh, plugin, "Master"));
    EXPECT_EQ (fresh.getCurrentProgram(), 4);
    EXPECT_EQ (values (fresh), values (p));
    // At least one call, since restoring the state may notify the host as well; the flags are
    // checked on the last call only.
    EXPECT_GE (host.calls, 1);
    EXPECT_TRUE (host.last.programChanged);
    EXPECT_TRUE (host.last.parameterInfoChanged);

    // The caller decides what the current name becomes.
    EXPECT_EQ (qzpresets::currentName (fresh), "before");
    // The listener is declared after the processor and so is destroyed before it; without this the
    // processor would be left with a dangling pointer.
    fresh.removeListener (&host);
}

TEST_F (PresetFolderTest, AcceptsWhatTheReaderAllowsBeyondWhatTheWriterProduces)
{
    ImbraProcessor source;
    setParam (source, ib::ids::width, 2.2f);
    setParam (source, ib::ids::bassHz, 250.0f);
    const auto payload = stateText (source);

    // Neither the plugin nor the name attribute decides whether a file loads: they may be absent
    // or name another plug-in. Text on both sides of a comment must be joined before decoding,
    // here the first 10 characters and the rest.
    struct Case
    {
        const char* label;
        juce::String body;
    } cases[] = {
        { "lower-case root", "<qzsuono plugin=\"QZ-Imbra\" name=\"x\">" + payload + "</qzsuono>" },
        { "mixed-case root, no declaration", "<QzSuono>" + payload + "</QzSuono>" },
        { "white space and line breaks around the payload", "<QZSUONO>\n   \t" + payload + "\r\n  \n</QZSUONO>" },
        { "other attributes, none of ours", "<QZSUONO plugin=\"Other\" foo=\"1\">" + payload + "</QZSUONO>" },
        { "payload split by a comment", "<QZSUONO>" + payload.substring (0, 10) + "<!-- c -->" + payload.substring (10) + "</QZSUONO>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        writeRaw ("Hand.qzsuono", c.body);
        ImbraProcessor p;
        EXPECT_TRUE (qzpresets::load (p, plugin, "Hand"));
        EXPECT_EQ (values (p), values (source));
    }
}

TEST_F (PresetFolderTest, BadFilesFailAndLeaveTheProcessorAlone)
{
    // The counts probe different limits: 2000000000 still fits a signed 32-bit integer, so only
    // the size cap can refuse it, while 1048577 is one byte over that cap.
    struct Case
    {
        const char* label;
        const char* body; // nullptr: no file at all
    } cases[] = {
        { "missing file", nullptr },
        { "empty file", "" },
        { "not XML", "this is not xml at all" },
        { "malformed XML", "<QZSUONO>12.abc" },
        { "another root", "<QZImbra>12.abcdefghijklmnop</QZImbra>" },
        { "no payload", "<QZSUONO/>" },
        { "no dot", "<QZSUONO>ABCDEFGH</QZSUONO>" },
        { "count 0", "<QZSUONO>0.ABCD</QZSUONO>" },
        { "no count", "<QZSUONO>.ABCD</QZSUONO>" },
        { "count not a number", "<QZSUONO>abc.ABCD</QZSUONO>" },
        { "count with junk", "<QZSUONO>12x.ABCD</QZSUONO>" },
        { "negative count", "<QZSUONO>-1.ABCD</QZSUONO>" },
        { "large negative count", "<QZSUONO>-2147483648.ABCD</QZSUONO>" },
        { "huge count", "<QZSUONO>2000000000.ABCD</QZSUONO>" },
        { "count past 64 bits", "<QZSUONO>99999999999999999999999.ABCD</QZSUONO>" },
        { "just above the 1 MiB cap", "<QZSUONO>1048577.ABCD</QZSUONO>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        if (c.body != nullptr)
            writeRaw ("Bad.qzsuono", c.body);
        else
            folder().getChildFile ("Bad.qzsuono").deleteFile();

        ImbraProcessor p;
        p.setCurrentProgram (2);
        setParam (p, ib::ids::output, 4.0f);
        const auto before = values (p);
        HostDisplayListener host;
        // Added after the program and output are set, so those changes are not counted and zero
        // calls means the failed load stayed silent.
        p.addListener (&host);

        EXPECT_FALSE (qzpresets::load (p, plugin, "Bad"));
        EXPECT_EQ (values (p), before);
        EXPECT_EQ (host.calls, 0);
        p.removeListener (&host);
    }
}

// A true result means that the payload was decoded and handed over, not that the sound changed.
TEST_F (PresetFolderTest, AWellFormedForeignStateLoadsAsTrueAndChangesNothing)
{
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherPlugin"), foreign);

    // In the second row 22 characters carry 132 bits, enough for the 16 bytes declared. In the
    // third, two characters carry 12 bits against a declared 1048576 bytes, and it still counts as
    // well formed.
    struct Case
    {
        const char* label;
        juce::String payload;
    } cases[] = {
        { "another plug-in's state", foreign.toBase64Encoding() },
        { "bytes that are no state", "16.ABCDEFGHIJKLMNOPQRSTUV" },
        { "count at the cap, almost no data", "1048576.AB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        writeRaw ("Foreign.qzsuono", "<QZSUONO>" + c.payload + "</QZSUONO>");

        ImbraProcessor p;
        p.setCurrentProgram (5);
        const auto before = values (p);
        HostDisplayListener host;
        p.addListener (&host);

        EXPECT_TRUE (qzpresets::load (p, plugin, "Foreign"));
        EXPECT_EQ (values (p), before);
        EXPECT_EQ (host.calls, 1); // the host is still told to refresh
        p.removeListener (&host);
    }
}

TEST (PresetPayload, DecodesOnlyPlainCountsUpToTheCap)
{
    juce::MemoryBlock block;
    block.setSize (300);
    // 7 is odd, so the first 256 bytes run through every byte value once, and the round trip
    // covers them all.
    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = (char) (i * 7 + 3);

    juce::MemoryBlock out;
    EXPECT_TRUE (qzpresets::decodePayload (block.toBase64Encoding(), out));
    EXPECT_EQ (out, block);

    juce::MemoryBlock atCap;
    EXPECT_TRUE (qzpresets::decodePayload ("1048576.AB", atCap));
    // The declared count alone sets the decoded size, however few characters follow it.
    EXPECT_EQ ((int) atCap.getSize(), qzpresets::maxPayloadBytes);

    // Refusals leave the destination as it was.
    for (const char* bad : { "", ".", "0.", "-4.AB", "+4.AB", " 4.AB", "4", "1048577.AB", "4294967297.AB" })
    {
        SCOPED_TRACE (bad);
        // Starts out filled, so a refusal that cleared or resized the destination would show.
        juce::MemoryBlock dest (block);
        EXPECT_FALSE (qzpresets::decodePayload (bad, dest));
        EXPECT_EQ (dest, block);
    }
}

TEST_F (PresetFolderTest, NamesOutsideTheFolderAreRefused)
{
    ImbraProcessor source;
    setParam (source, ib::ids::width, 2.9f);
    // A valid preset just above the folder, exactly where "../Escape" leads, so a refusal can only
    // come from the name and not from a missing or broken file.
    const auto outside = folder().getParentDirectory().getChildFile ("Escape.qzsuono");
    folder().createDirectory();
    ASSERT_TRUE (outside.replaceWithText ("<QZSUONO>" + stateText (source) + "</QZSUONO>"));

    ImbraProcessor p;
    const auto before = values (p);
    EXPECT_FALSE (qzpresets::load (p, plugin, "../Escape"));
    EXPECT_EQ (values (p), before);
    EXPECT_FALSE (qzpresets::remove (plugin, "../Escape"));
    EXPECT_TRUE (outside.existsAsFile());
}

TEST (PresetNames, EachProcessorHasItsOwnEntryAndADestroyedOneLeavesNone)
{
    // Outlives the inner processor, so its entry can be checked after the other one has gone.
    ImbraProcessor b;
    {
        ImbraProcessor a;
        EXPECT_TRUE (qzpresets::currentName (a).isEmpty());
        qzpresets::currentName (a) = "Mix";
        EXPECT_EQ (qzpresets::currentName (a), "Mix");
        EXPECT_TRUE (qzpresets::currentName (b).isEmpty());
        qzpresets::currentName (b) = "Bus";
    }
    EXPECT_EQ (qzpresets::currentName (b), "Bus") << "another processor's end leaves this one's name";

    // A processor built where a destroyed one lived starts without a name.
    void* memory = ::operator new (sizeof (ImbraProcessor));
    auto* first = new (memory) ImbraProcessor();
    qzpresets::currentName (*first) = "Old";
    first->~ImbraProcessor();
    auto* second = new (memory) ImbraProcessor();
    ASSERT_EQ ((void*) second, memory);
    EXPECT_TRUE (qzpresets::currentName (*second).isEmpty());
    second->~ImbraProcessor();
    ::operator delete (memory);
}
