/*
 * Pins down which channel layouts the processor accepts and what becomes of its buses when it is
 * asked to change. The first test only queries support, row by row, against an expected answer.
 * The second really applies a layout, then offers a refused one and looks at the channel counts
 * again. Both build their layouts through the same helper, which keeps an absent input bus and a
 * disabled one apart.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"

#include <optional>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

// A layout with an optional main input (no input bus at all when absent).
juce::AudioProcessor::BusesLayout layout (std::optional<Set> in, Set out)
{
    juce::AudioProcessor::BusesLayout l;
    // With no value the input bus list stays empty, whereas Set::disabled() still adds a bus that
    // has zero channels; the table has a row for each.
    if (in.has_value())
        l.inputBuses.add (*in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

// Stereo out only, fed by stereo or mono; everything else is refused.
TEST (ProcessorLayout, BusLayoutRules)
{
    struct Row
    {
        const char* name;
        std::optional<Set> in;
        Set out;
        bool accepted;
    };
    const std::vector<Row> rows {
        { "stereo -> stereo", Set::stereo(), Set::stereo(), true },
        { "mono -> stereo", Set::mono(), Set::stereo(), true },
        { "stereo -> mono", Set::stereo(), Set::mono(), false },
        { "mono -> mono", Set::mono(), Set::mono(), false },
        { "no input bus -> stereo", std::nullopt, Set::stereo(), false },
        { "disabled input -> stereo", Set::disabled(), Set::stereo(), false },
        { "stereo -> disabled output", Set::stereo(), Set::disabled(), false },
        { "two discrete channels -> stereo", Set::discreteChannels (2), Set::stereo(), false },
        { "stereo -> two discrete channels", Set::stereo(), Set::discreteChannels (2), false },
        { "LCR -> stereo", Set::createLCR(), Set::stereo(), false },
        { "quadraphonic -> stereo", Set::quadraphonic(), Set::stereo(), false },
        { "5.1 -> stereo", Set::create5point1(), Set::stereo(), false },
        { "stereo -> 5.1", Set::stereo(), Set::create5point1(), false },
        { "5.1 -> 5.1", Set::create5point1(), Set::create5point1(), false },
        { "7.1 -> 7.1", Set::create7point1(), Set::create7point1(), false },
        { "mono -> 7.1", Set::mono(), Set::create7point1(), false },
        { "stereo -> LCRS", Set::stereo(), Set::createLCRS(), false },
        { "ambisonic -> stereo", Set::ambisonic (1), Set::stereo(), false },
    };

    // The query leaves the bus arrangement alone, so one processor can serve all the rows.
    ImbraProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto l = layout (row.in, row.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (l), row.accepted);
    }
}

// The processor takes an accepted layout over and keeps its buses as the host
// sees them.
TEST (ProcessorLayout, AcceptedLayoutsAreApplied)
{
    struct Row
    {
        const char* name;
        Set in;
        int inputChannels;
    };
    const std::vector<Row> rows {
        { "mono in", Set::mono(), 1 },
        { "stereo in", Set::stereo(), 2 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ImbraProcessor p;
        ASSERT_TRUE (p.setBusesLayout (layout (row.in, Set::stereo())));
        EXPECT_EQ (p.getTotalNumInputChannels(), row.inputChannels);
        EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
        // Stereo in with mono out is refused, and the input count must still be the row's own: in
        // the mono row it stays 1, where a half-applied request would give 2.
        EXPECT_FALSE (p.setBusesLayout (layout (Set::stereo(), Set::mono())));
        EXPECT_EQ (p.getTotalNumInputChannels(), row.inputChannels) << "a refused layout changed the buses";
    }
}
