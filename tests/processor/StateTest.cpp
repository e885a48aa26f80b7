/*
 * Checks how the processor writes and restores its saved state: the byte layout of the block,
 * round trips, damaged or foreign input, and restores made while audio runs. Some helpers take
 * apart what the processor wrote, while others build or damage blocks by hand, so a mistake shared
 * by its writer and its reader still shows. The tests share nothing but constants, and each
 * creates its own processors. Where a test picks a program and also sets parameter values, the
 * program comes first, so the values set afterwards are the ones that stand.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/ProcessorValues.h"
#include "support/RealtimeCheck.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using qztest::expectValues;
using qztest::setPlain;
using qztest::setValues;
using qztest::Values;
using qztest::valuesOf;
namespace ids = ib::ids;

juce::MemoryBlock stateOf (ImbraProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Reads the four length bytes after the magic, low byte first on any machine. An empty block has a
// null data pointer, so the read then goes to a literal of zeros and gives 0. A block with data
// must hold at least 8 bytes, as nothing here checks its size.
std::uint32_t storedLength (const juce::MemoryBlock& block)
{
    return juce::ByteOrder::littleEndianInt (block.getData() == nullptr ? "\0\0\0\0\0\0\0\0"
                                                                        : static_cast<const char*> (block.getData()) + 4);
}

// Takes the text from byte 8 on, trusting the stored length without comparing it with the block's
// size, so it is meant for complete blocks only.
juce::String xmlTextOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) storedLength (block));
}

// A block in the wrapper's layout around any text, with its header fields
// open to corruption.
juce::MemoryBlock wrap (const juce::String& text, std::uint32_t magic = 0x21324356)
{
    // Counts UTF-8 bytes, not characters, as the two differ once the text leaves ASCII.
    const auto length = (std::uint32_t) text.getNumBytesAsUTF8();
    juce::MemoryBlock block;
    // Both header fields are stored low byte first, so the default magic reads "VC2!" in memory:
    // 0x56, 0x43, 0x32, 0x21.
    const auto m = juce::ByteOrder::swapIfBigEndian (magic);
    const auto n = juce::ByteOrder::swapIfBigEndian (length);
    block.append (&m, 4);
    block.append (&n, 4);
    block.append (text.toRawUTF8(), length);
    // One more byte follows the text and is not counted in the length, which makes a block 9 bytes
    // larger than its text.
    block.append ("", 1);
    return block;
}

// Works on its own copy of the block, so one good block can serve many cases. Only bytes 4 to 7
// change; text and size stay, leaving the header at odds with what follows it.
juce::MemoryBlock withLength (juce::MemoryBlock block, std::uint32_t length)
{
    const auto n = juce::ByteOrder::swapIfBigEndian (length);
    block.copyFrom (&n, 4, 4);
    return block;
}

juce::MemoryBlock firstBytes (const juce::MemoryBlock& block, size_t n)
{
    // The limit keeps the copy inside the source when more bytes are asked for than it has.
    return juce::MemoryBlock (block.getData(), juce::jmin (n, block.getSize()));
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated. n must be at
// least 1, because the first byte is overwritten.
juce::MemoryBlock randomBytes (int seed, size_t n)
{
    juce::Random random (seed);
    juce::MemoryBlock block (n);
    for (size_t i = 0; i < n; ++i)
        block[i] = (char) random.nextInt (256);
    block[0] = 'x'; // never the magic by chance
    return block;
}

const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// Pastes its parts together without escaping. The attributes follow the root's name directly, so
// they need their own leading space, as in " program=\"4\"".
juce::String document (const juce::String& root, const juce::String& rootAttributes, const juce::String& children)
{
    return declaration + "<" + root + rootAttributes + ">" + children + "</" + root + ">";
}

// The width must stay the first element: the case of a PARAM without a value cuts this text after
// its first "/>" and puts a bare width in front of the rest.
const juce::String allSix = "<PARAM id=\"width\" value=\"2.0\"/><PARAM id=\"bassMono\" value=\"0.0\"/>"
                            "<PARAM id=\"bassHz\" value=\"250.0\"/><PARAM id=\"protect\" value=\"0.0\"/>"
                            "<PARAM id=\"output\" value=\"-9.0\"/><PARAM id=\"bypass\" value=\"0.0\"/>";
// The same six values as numbers; a change to the text above has to be made here too.
const Values allSixValues { { ids::width, 2.0f }, { ids::bassMono, 0.0f }, { ids::bassHz, 250.0f }, { ids::protect, 0.0f }, { ids::output, -9.0f }, { ids::bypass, 0.0f } };

// Records parameter notifications together with the program index seen then.
struct Recorder : juce::AudioProcessorListener
{
    // Registers with the processor here and leaves it in the destructor, so a recorder must be
    // destroyed before its processor. Declaring it after the processor does that.
    explicit Recorder (ImbraProcessor& proc) : p (proc) { p.addListener (this); }
    ~Recorder() override { p.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        indices.push_back (index);
        programSeen.push_back (p.getStoredProgram());
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    ImbraProcessor& p;
    std::vector<int> indices, programSeen;
};
} // namespace

TEST (State, FreshBlockLayout)
{
    ImbraProcessor p;
    const auto block = stateOf (p);
    // Stops the test early if the block is too short for the header and last-byte reads below.
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0) << "magic 0x21324356, little-endian";
    EXPECT_EQ (storedLength (block), block.getSize() - 9) << "length excludes header and final zero";
    EXPECT_EQ (bytes[block.getSize() - 1], 0) << "final zero byte";

    const auto text = xmlTextOf (block);
    EXPECT_TRUE (text.startsWith (declaration + "<QZImbra ")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << "one line";
    EXPECT_EQ (text.indexOfChar (0), -1);

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QZImbra");
    EXPECT_EQ (xml->getStringAttribute ("program"), "0");
    ASSERT_EQ (xml->getNumChildElements(), 6);

    for (const auto& facts : ib::parameterTable)
    {
        SCOPED_TRACE (facts.id);
        auto* child = xml->getChildByAttribute ("id", facts.id);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getTagName(), "PARAM");
        // The fallback of -1000 makes a missing attribute fail, where a fallback of 0 could pass
        // for a real default.
        EXPECT_DOUBLE_EQ (child->getDoubleAttribute ("value", -1000.0), facts.defaultValue);
    }
}

// Starts from a large block full of other bytes, so appending to it, or leaving its old tail in
// place, would show in the size or in the comparison with a block written from empty.
TEST (State, WritingReplacesWhatTheBlockHeld)
{
    ImbraProcessor p;
    juce::MemoryBlock block (4096, true);
    block.fillWith ('x');
    p.getStateInformation (block);
    EXPECT_EQ (block.getSize(), storedLength (block) + 9u);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    EXPECT_EQ (block, stateOf (p));
}

TEST (State, RoundTripIntoAFreshProcessor)
{
    ImbraProcessor source;
    source.setCurrentProgram (5);
    const Values edited { { ids::width, 2.37f }, { ids::bassMono, 0.0f }, { ids::bassHz, 333.0f }, { ids::protect, 1.0f }, { ids::output, -7.3f }, { ids::bypass, 1.0f } };
    setValues (source, edited);
    const auto block = stateOf (source);

    ImbraProcessor target;
    target.setStateInformation (block.getData(), (int) block.getSize());

    // Compares with what the source reports, not with the edited list, so any rounding done when
    // the values were set counts the same on both sides.
    expectValues (target, valuesOf (source));
    EXPECT_EQ (target.getCurrentProgram(), 5);
    EXPECT_EQ (stateOf (target), block) << "the restored processor writes the same block";

    // The live tree keeps no "program" of its own before a restore.
    ImbraProcessor fresh;
    EXPECT_FALSE (fresh.apvts.copyState().hasProperty ("program"));
}

// The stored program index is in place before the parameters move, and the
// parameters that change tell the host.
TEST (State, RestoreSetsTheProgramFirstAndNotifies)
{
    ImbraProcessor p;
    const auto block = wrap (document ("QZImbra", " program=\"4\"", allSix));

    Recorder recorder (p);
    p.setStateInformation (block.getData(), (int) block.getSize());

    // Without this, the loop below would pass when no notification came at all.
    ASSERT_FALSE (recorder.indices.empty());
    for (auto seen : recorder.programSeen)
        EXPECT_EQ (seen, 4);

    const auto& params = p.getParameters();
    for (const char* id : { ib::ids::width, ib::ids::bassMono, ib::ids::bassHz, ib::ids::output })
    {
        auto* param = p.apvts.getParameter (id);
        // A notification carries only a position in the processor's parameter list, so it is
        // turned back into a parameter before comparing.
        const bool told = std::any_of (recorder.indices.begin(), recorder.indices.end(),
                                       [&] (int i) { return params[i] == param; });
        EXPECT_TRUE (told) << id;
    }
}

TEST (State, BlocksThatAreNotOursOrOnlyPartlySo)
{
    // Every value here differs from its counterpart in allSix, and the program differs from the
    // stored 4, so a block applied only in part cannot go unnoticed.
    const Values before { { ids::width, 0.55f }, { ids::bassMono, 1.0f }, { ids::bassHz, 150.0f }, { ids::protect, 1.0f }, { ids::output, 3.0f }, { ids::bypass, 1.0f } };
    const int programBefore = 2;
    const auto good = wrap (document ("QZImbra", " program=\"4\"", allSix));
    const auto goodText = document ("QZImbra", " program=\"4\"", allSix);

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        Values expected;
        int expectedProgram;
    };

    // Blocks that do not yield our root leave both values and program alone. Once the root is
    // accepted, a parameter without an element keeps its current value, while a missing or
    // unreadable program becomes 0. The good text is 267 bytes long: the header put before 300
    // random bytes therefore claims a length that fits, and a length of 40 leaves just the 39-byte
    // declaration and one "<".
    const Case cases[] = {
        { "empty", {}, before, programBefore },
        { "8 bytes", firstBytes (good, 8), before, programBefore },
        { "9 bytes", firstBytes (good, 9), before, programBefore },
        { "random bytes", randomBytes (7, 300), before, programBefore },
        { "magic, then random bytes",
          [&] { auto b = randomBytes (11, 300); b.copyFrom (good.getData(), 0, 8); return b; }(), before, programBefore },
        { "wrong magic", wrap (goodText, 0x21324357), before, programBefore },
        { "length 0", withLength (good, 0), before, programBefore },
        { "negative length", withLength (good, 0xffffffffu), before, programBefore },
        { "most negative length", withLength (good, 0x80000000u), before, programBefore },
        { "truncated XML", firstBytes (good, 8 + (size_t) goodText.getNumBytesAsUTF8() / 2), before, programBefore },
        { "length cuts the XML short", withLength (good, 40), before, programBefore },
        { "text that is not XML", wrap ("QZImbra program=4"), before, programBefore },
        { "bare XML without the header",
          juce::MemoryBlock (goodText.toRawUTF8(), goodText.getNumBytesAsUTF8()), before, programBefore },
        { "another plug-in's root", wrap (document ("OtherImager", " program=\"4\"", allSix)), before, programBefore },
        { "a root that only contains ours", wrap (document ("QZImbraX", " program=\"4\"", allSix)), before, programBefore },

        { "our root in other letter case", wrap (document ("qzIMBRA", " program=\"4\"", allSix)), allSixValues, 4 },
        { "program that is not a number", wrap (document ("QZImbra", " program=\"abc\"", allSix)), allSixValues, 0 },
        { "no program", wrap (document ("QZImbra", "", allSix)), allSixValues, 0 },
        { "program past the list is kept", wrap (document ("QZImbra", " program=\"42\"", allSix)), allSixValues, 42 },
        { "negative program is kept", wrap (document ("QZImbra", " program=\"-5\"", allSix)), allSixValues, -5 },
        { "only the width is stored",
          wrap (document ("QZImbra", " program=\"4\"", "<PARAM id=\"width\" value=\"2.0\"/>")),
          before.with (ids::width, 2.0f), 4 },
        { "no PARAM at all", wrap (document ("QZImbra", " program=\"4\"", "")), before, 4 },
        { "a PARAM without value takes its default",
          wrap (document ("QZImbra", " program=\"4\"",
                          "<PARAM id=\"width\"/>" + allSix.fromFirstOccurrenceOf ("/>", false, false))),
          allSixValues.with (ids::width, ib::parameterFacts (ids::width).defaultValue), 4 },
        { "values outside the ranges are clamped",
          wrap (document ("QZImbra", " program=\"1\"",
                          "<PARAM id=\"width\" value=\"7\"/><PARAM id=\"bassHz\" value=\"5\"/>"
                          "<PARAM id=\"output\" value=\"40\"/>")),
          before.with (ids::width, 3.0f).with (ids::bassHz, 20.0f).with (ids::output, 12.0f), 1 },
        { "a NaN value keeps the current value",
          wrap (document ("QZImbra", " program=\"4\"",
                          "<PARAM id=\"width\" value=\"nan\"/><PARAM id=\"bassMono\" value=\"NaN\"/>"
                          "<PARAM id=\"output\" value=\"-nan\"/><PARAM id=\"bassHz\" value=\"250.0\"/>")),
          before.with (ids::bassHz, 250.0f), 4 },
        { "infinite values are clamped",
          wrap (document ("QZImbra", " program=\"4\"",
                          "<PARAM id=\"width\" value=\"inf\"/><PARAM id=\"output\" value=\"-inf\"/>")),
          before.with (ids::width, 3.0f).with (ids::output, -12.0f), 4 },
        { "an unknown PARAM changes nothing else",
          wrap (document ("QZImbra", " program=\"4\"", allSix + "<PARAM id=\"drive\" value=\"9\"/>")), allSixValues, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor for each case keeps one restore from hiding the effect of the next.
        ImbraProcessor p;
        p.setCurrentProgram (programBefore);
        setValues (p, before);

        p.setStateInformation (c.block.getData(), (int) c.block.getSize());

        expectValues (p, c.expected);
        EXPECT_EQ (p.getCurrentProgram(), c.expectedProgram);
        // Programs 0 to 6 have names. An index outside them, such as 42 or -5, is kept as stored
        // but must give an empty name.
        EXPECT_EQ (p.getProgramName (p.getCurrentProgram()).isEmpty(), c.expectedProgram < 0 || c.expectedProgram > 6);

        // Whatever came in, the next block is ours again.
        auto xml = juce::AudioProcessor::getXmlFromBinary (stateOf (p).getData(), (int) stateOf (p).getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "QZImbra");
        for (const auto* id : ib::ids::all)
            EXPECT_NE (xml->getChildByAttribute ("id", id), nullptr) << id;
        // The fallback differs from every expected program, so a missing attribute cannot pass for
        // a stored one.
        EXPECT_EQ (xml->getIntAttribute ("program", -1000), c.expectedProgram);
    }
}

TEST (State, NullDataChangesNothing)
{
    ImbraProcessor p;
    p.setCurrentProgram (3);
    const auto block = stateOf (p);
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (block.getData(), -1);
    // The block holds the program and all parameters, so one comparison covers both. Program 3
    // differs from a fresh processor's 0, so a reset would show as well.
    EXPECT_EQ (stateOf (p), block);
}

// Saving and restoring on the message thread while the audio thread runs:
// the audio thread never waits, allocates or sleeps (and, under
// ThreadSanitizer, no access races).
TEST (State, SavingAndRestoringNeverHoldUpTheAudioThread)
{
    ImbraProcessor p;
    p.prepareToPlay (48000.0, 256);

    ImbraProcessor other;
    other.setCurrentProgram (4);
    setPlain (other, ib::ids::output, -5.0f);
    const auto blockA = stateOf (other);
    other.setCurrentProgram (1);
    setPlain (other, ib::ids::bypass, 1.0f);
    const auto blockB = stateOf (other);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    // A plain object is enough: the audio thread writes it before it ends, and it is read only
    // after the join.
    rt::Counts audioCounts;

    // Nothing between here and the join may leave the test early, so no ASSERT belongs there:
    // destroying a thread that can still be joined ends the whole program.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // Created after the audio buffer, so that the buffer's own allocation is not counted.
        rt::ScopedCheck check;
        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 0.25f * (float) std::sin (0.05 * (i + ch)));
            p.processBlock (buffer, midi);
            // Raised after processing, so the count stands for finished blocks.
            blocks.fetch_add (1);
        }
        audioCounts = check.counts();
    });

    // Waits for one finished block, so that the restores below meet a running audio thread and not
    // one still starting.
    while (blocks.load() == 0)
        std::this_thread::yield();

    const long blocksAtStart = blocks.load();
    juce::MemoryBlock saved;
    for (int i = 0; i < 300; ++i)
    {
        // The last pass, i = 299, restores blockB, and since 299 is not a multiple of ten no
        // program change follows it. The final comparison depends on this, so keep it true if the
        // number of passes changes.
        const auto& block = (i % 2 == 0) ? blockA : blockB;
        p.setStateInformation (block.getData(), (int) block.getSize());
        p.getStateInformation (saved);
        if (i % 10 == 0)
            p.setCurrentProgram (i % 7);
    }
    // Let the audio thread run through the last restore before stopping it.
    const long blocksAtEnd = blocks.load();
    // Two more blocks, because one may already have been under way when the count was read. If it
    // was 50, block 51 could have begun before the last restore, but block 52 starts after it.
    while (blocks.load() < blocksAtEnd + 2)
        std::this_thread::yield();

    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), blocksAtStart);
    EXPECT_TRUE (audioCounts.clean()) << audioCounts.describe();

    // The last restore (blockB) is what the processor holds.
    EXPECT_EQ (stateOf (p), blockB);
}
