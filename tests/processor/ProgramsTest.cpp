/*
 * Checks the factory programs, from the table of presets up to what a host sees when it selects
 * one. Selecting a valid index writes the row's width, bassMono, bassHz and protect and leaves
 * output and bypass alone; an index out of range changes nothing. A recording listener shows which
 * changes reach the host, in which order and on which thread. The last two tests build the
 * processor for a given wrapper type, since under VST3 a selection made off the message thread is
 * deferred and the reported index is limited.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/ProcessorValues.h"
#include "support/StoredProgram.h"

#include <climits>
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

// Records what the processor tells its listeners (the host wrappers among them).
struct Recorder : juce::AudioProcessorListener
{
    struct Change
    {
        int index;
        float value;
        // Taken inside the callback, as the thread can no longer be told once the test looks at
        // the list.
        bool onMessageThread;
    };
    std::vector<Change> changes;
    int gestures = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value, juce::MessageManager::existsAndIsCurrentThread() });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
};

// AudioProcessor picks up its wrapper type while it is being constructed, so the type has to be
// set before make_unique. Setting it back to Undefined keeps it from leaking into processors that
// are created later.
std::unique_ptr<ImbraProcessor> makeProcessorFor (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<ImbraProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}
} // namespace

TEST (FactoryPresets, TableHoldsTheSevenPresetsInProgramOrder)
{
    struct Row
    {
        const char* name;
        float width;
        bool bassMono;
        float bassHz;
        bool protect;
    };
    // The presets line up in columns: kept by hand.
    // clang-format off
    const Row expected[] = {
        { "Default",                 1.0f, true, 120.0f, false },
        { "Allarga leggero",         1.3f, true, 120.0f, false },
        { "Allarga ampio",           1.8f, true, 150.0f, true },
        { "Pad e archi larghissimi", 2.4f, true, 200.0f, true },
        { "Master sicuro",           1.4f, true, 100.0f, true },
        { "Controllo mono (0%)",     0.0f, true, 120.0f, false },
        { "Stringi (70%)",           0.7f, true, 120.0f, false },
    };
    // clang-format on

    const auto& table = ibFactoryPresets();
    // The loop below indexes both tables by the same i, so a size mismatch has to end the test
    // here.
    ASSERT_EQ (table.size(), std::size (expected));
    EXPECT_EQ (&table, &ibFactoryPresets()) << "one shared table";

    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_STREQ (table[i].name, expected[i].name);
        EXPECT_FLOAT_EQ (table[i].width, expected[i].width);
        EXPECT_EQ (table[i].bassMono, expected[i].bassMono);
        EXPECT_FLOAT_EQ (table[i].bassHz, expected[i].bassHz);
        EXPECT_EQ (table[i].protect, expected[i].protect);
    }
}

TEST (Programs, FreshProcessorHasSevenProgramsAndStartsAtTheFirst)
{
    ImbraProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 7);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

// Every program lands exactly on its row (the parameters snap to their own
// steps, so a row that is not on a step would show up here).
TEST (Programs, EachProgramSetsItsFourValuesAndLeavesOutputAndBypass)
{
    const auto& table = ibFactoryPresets();
    for (int i = 0; i < (int) table.size(); ++i)
    {
        SCOPED_TRACE (table[(size_t) i].name);
        ImbraProcessor p;
        setPlain (p, ib::ids::output, 4.5f);
        setPlain (p, ib::ids::bypass, 1.0f);

        p.setCurrentProgram (i);

        const auto& row = table[(size_t) i];
        expectValues (p, { { ids::width, row.width },
                           { ids::bassMono, row.bassMono ? 1.0f : 0.0f },
                           { ids::bassHz, row.bassHz },
                           { ids::protect, row.protect ? 1.0f : 0.0f },
                           { ids::output, 4.5f },
                           { ids::bypass, 1.0f } });
        EXPECT_EQ (p.getCurrentProgram(), i);
    }
}

TEST (Programs, SetCurrentProgramCases)
{
    struct Case
    {
        const char* what;
        int before;       // program selected first
        Values handEdits; // then every parameter set by hand
        int index;        // the call under test
        Values expected;
        int expectedProgram;
    };
    const Values outputAndBypass { { ids::output, -6.0f }, { ids::bypass, 1.0f } };
    // with() hands back a changed copy, as both sets are const. None of these three edits matches
    // a preset row, so a program applied by mistake would show.
    const Values edits = outputAndBypass.with (ids::width, 0.55f).with (ids::bassMono, 0.0f).with (ids::bassHz, 333.0f);
    const Case cases[] = {
        { "program 3 sets its four values, output and bypass stay",
          0, outputAndBypass, 3,
          outputAndBypass.with (ids::width, 2.4f).with (ids::bassHz, 200.0f).with (ids::protect, 1.0f), 3 },
        { "7 is past the end: nothing changes", 2, edits, 7, edits, 2 },
        { "-1 is out of range: nothing changes", 2, edits, -1, edits, 2 },
        { "the most negative index: nothing changes", 4, edits, INT_MIN, edits, 4 },
        { "the largest index: nothing changes", 4, edits, INT_MAX, edits, 4 },
        { "re-selecting the current program undoes hand edits",
          4, edits, 4, outputAndBypass.with (ids::width, 1.4f).with (ids::bassHz, 100.0f).with (ids::protect, 1.0f), 4 },
        { "program 5 turns the width to zero",
          1, edits, 5, outputAndBypass.with (ids::width, 0.0f), 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ImbraProcessor p;
        p.setCurrentProgram (c.before);
        setValues (p, c.handEdits);
        // The cases that expect no change rest on this: after the edits the index must still be
        // c.before, or the final check would prove nothing.
        ASSERT_EQ (p.getCurrentProgram(), c.before) << "hand edits keep the program";

        p.setCurrentProgram (c.index);

        expectValues (p, c.expected);
        EXPECT_EQ (p.getCurrentProgram(), c.expectedProgram);
    }
}

// The host hears four separate changes, in the order width, bassMono,
// bassHz, protect, each already carrying the new value, and no gesture.
TEST (Programs, SelectionNotifiesTheFourParametersInOrderWithoutGestures)
{
    ImbraProcessor p;
    Recorder recorder;
    p.addListener (&recorder);

    p.setCurrentProgram (2);
    // The recorder is declared after p and so destroyed before it. It is removed ahead of the
    // ASSERT, which may return early, so p is not left with a pointer to a dead listener.
    p.removeListener (&recorder);

    const auto& params = p.getParameters();
    ASSERT_EQ (recorder.changes.size(), 4u);
    const char* order[] = { ib::ids::width, ib::ids::bassMono, ib::ids::bassHz, ib::ids::protect };
    const float plain[] = { 1.8f, 1.0f, 150.0f, 1.0f };
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (order[i]);
        auto* param = p.apvts.getParameter (order[i]);
        // The listener gets a position in getParameters() and a normalised value, so the plain 1.8
        // or 150 Hz goes through convertTo0to1 before the comparison.
        EXPECT_EQ (params[recorder.changes[i].index], param);
        EXPECT_FLOAT_EQ (recorder.changes[i].value, param->convertTo0to1 (plain[i]));
    }
    EXPECT_EQ (recorder.gestures, 0);

    // A fresh recorder starts empty, so anything in it comes from these two refused indices: 7 is
    // one past the last program, -1 one before the first.
    Recorder none;
    p.addListener (&none);
    p.setCurrentProgram (7);
    p.setCurrentProgram (-1);
    p.removeListener (&none);
    EXPECT_TRUE (none.changes.empty()) << "an index out of range notifies nobody";
}

TEST (Programs, ProgramNamesInAndOutOfRange)
{
    struct Case
    {
        int index;
        const char* name;
    };
    // Index 6 is the last program and 7 the first without one; names outside 0 to 6 are empty.
    const Case cases[] = {
        { 0, "Default" },
        { 3, "Pad e archi larghissimi" },
        { 5, "Controllo mono (0%)" },
        { 6, "Stringi (70%)" },
        { 7, "" },
        { -1, "" },
        { 42, "" },
        { INT_MIN, "" },
        { INT_MAX, "" },
    };

    ImbraProcessor p;
    for (const auto& c : cases)
        EXPECT_EQ (p.getProgramName (c.index), juce::String (c.name)) << "index " << c.index;
}

TEST (Programs, RenamingChangesNothing)
{
    ImbraProcessor p;
    p.setCurrentProgram (1);
    const auto before = valuesOf (p);

    for (int i : { 0, 3, 6, 7, -1 })
        p.changeProgramName (i, "Mio suono");

    for (int i = 0; i < p.getNumPrograms(); ++i)
        EXPECT_EQ (p.getProgramName (i), juce::String (ibFactoryPresets()[(size_t) i].name));
    EXPECT_EQ (p.getProgramName (0), "Default");
    expectValues (p, before);
    EXPECT_EQ (p.getCurrentProgram(), 1);
}

// JUCE's VST3 wrapper tells the host about a change at once only on the
// message thread. A program it asks for elsewhere is applied there a little
// later, unless a state is taken or restored first; other wrappers apply it
// at once wherever they ask.
TEST (Programs, Vst3WrapperGetsProgramsAppliedOnTheMessageThread)
{
    struct Case
    {
        const char* what;
        juce::AudioProcessor::WrapperType type;
        bool fromAnotherThread;
        const char* stateBetween; // "saved", "restored" or none
        // The two counts split one selection's four changes by when they arrive; both are zero
        // when a saved or restored state drops the waiting program.
        size_t changesInTheCall;  // on the calling thread
        size_t changesLater;      // on the message thread
    };
    const auto vst3 = juce::AudioProcessor::wrapperType_VST3;
    const Case cases[] = {
        { "VST3, message thread", vst3, false, nullptr, 4, 0 },
        { "VST3, another thread", vst3, true, nullptr, 0, 4 },
        { "VST3, another thread, then a saved state", vst3, true, "saved", 0, 0 },
        { "VST3, another thread, then a restored state", vst3, true, "restored", 0, 0 },
        { "LV2, another thread", juce::AudioProcessor::wrapperType_LV2, true, nullptr, 4, 0 },
        { "no wrapper, another thread", juce::AudioProcessor::wrapperType_Undefined, true, nullptr, 4, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = makeProcessorFor (c.type);
        ASSERT_EQ (p->wrapperType, c.type);
        // Program 3 has width 2.4, so a width still at 0.5 at the end shows that the selection was
        // not applied.
        setPlain (*p, ids::width, 0.5f);
        juce::MemoryBlock before;
        p->getStateInformation (before);
        Recorder recorder;
        p->addListener (&recorder);

        // Joining at once means the call has returned before the list is read, so the recorder
        // needs no lock. The message loop has not run in between, so a deferred program cannot
        // have arrived yet.
        if (c.fromAnotherThread)
            std::thread ([&] { p->setCurrentProgram (3); }).join();
        else
            p->setCurrentProgram (3);
        EXPECT_EQ (p->getCurrentProgram(), 3) << "the index is taken at once";
        ASSERT_EQ (recorder.changes.size(), c.changesInTheCall);
        // A null stateBetween becomes an empty juce::String, so neither branch runs.
        if (juce::String (c.stateBetween) == "saved")
        {
            juce::MemoryBlock block;
            p->getStateInformation (block);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            ASSERT_NE (xml, nullptr);
            // The saved state already names program 3 even though its four values are not applied:
            // with 0 changes in total, width ends at 0.5.
            EXPECT_EQ (xml->getIntAttribute ("program", -1), 3);
        }
        if (juce::String (c.stateBetween) == "restored")
        {
            // The block was taken at program 0 with the values still in place, so the restore
            // brings back index 0 and causes no parameter change.
            p->setStateInformation (before.getData(), (int) before.getSize());
            EXPECT_EQ (p->getCurrentProgram(), 0) << "the restored index";
        }

        const auto total = c.changesInTheCall + c.changesLater;
        // Waits for the expected changes first, then keeps the loop running for three more delays,
        // so that a late or repeated application would push the count over total. Where total is 0
        // the first wait is already satisfied and only the second one tests anything.
        qztest::pumpUntil ([&] { return recorder.changes.size() >= total; }, 100, 10);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * ib::PendingProgram::delayMilliseconds);
        p->removeListener (&recorder);
        ASSERT_EQ (recorder.changes.size(), total);

        const auto& params = p->getParameters();
        for (size_t i = 0; i < recorder.changes.size(); ++i)
        {
            auto* param = p->apvts.getParameter (ids::programParameters[i]);
            EXPECT_EQ (params[recorder.changes[i].index], param) << ids::programParameters[i];
            EXPECT_FLOAT_EQ (recorder.changes[i].value, param->getValue()) << ids::programParameters[i];
            // LV2 from another thread has 4 changes in the call, so i from 0 to 3 stays below 4
            // and false is expected; VST3 from another thread has 0, so true is expected for each.
            EXPECT_EQ (recorder.changes[i].onMessageThread, i >= c.changesInTheCall || ! c.fromAnotherThread);
        }
        EXPECT_NEAR (p->apvts.getRawParameterValue (ids::width)->load(), total > 0 ? 2.4f : 0.5f, 1.0e-6f);
        EXPECT_EQ (recorder.gestures, 0);
    }
}

// JUCE's VST3 wrapper turns the current program into its program parameter
// without a limit; it is the only caller that gets the index kept in range.
TEST (Programs, StoredIndexOutOfRangeIsKeptInRangeOnlyForTheVst3Wrapper)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        int stored;
        int reported;
    };
    // With seven programs the range is 0 to 6: under VST3, 42 reads as 6 and -3 as 0, while 4
    // passes through. The other types get the stored number unchanged.
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, 42, 6 },
        { juce::AudioProcessor::wrapperType_VST3, -3, 0 },
        { juce::AudioProcessor::wrapperType_VST3, 4, 4 },
        { juce::AudioProcessor::wrapperType_LV2, 42, 42 },
        { juce::AudioProcessor::wrapperType_Standalone, -3, -3 },
        { juce::AudioProcessor::wrapperType_Undefined, 42, 42 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (juce::AudioProcessor::getWrapperTypeDescription (c.type)) + " stored "
                      + juce::String (c.stored));
        auto p = makeProcessorFor (c.type);
        // setCurrentProgram ignores an index out of range, so 42 or -3 has to be put in through
        // this helper instead.
        restoreProgramIndex (*p, c.stored);
        EXPECT_EQ (p->getCurrentProgram(), c.reported);
        EXPECT_EQ (p->getStoredProgram(), c.stored) << "the stored index itself is kept";
    }
}
