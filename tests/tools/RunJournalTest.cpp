#include <gtest/gtest.h>

#include "RunJournal.h"

using namespace qzcli;

// A resumed run is refused when its gates are not the journal's, even where
// the table's rounded text of the two reads the same.
TEST (RunJournal, GatesThatRoundAlikeAreOtherSettings)
{
    struct Row
    {
        const char* what;
        GateRule journal, run;
    };
    const Row rows[] = {
        { "a threshold past two decimals", GateRule { Band::low, false, -0.5, 6.0 }, GateRule { Band::low, false, -0.504, 6.0 } },
        { "a duration past three decimals", GateRule { Band::low, false, -0.5, 6.0 }, GateRule { Band::low, false, -0.5, 6.0004 } },
        { "a mono loss past one decimal", GateRule { Band::whole, true, -6.0, 0.1 }, GateRule { Band::whole, true, -6.04, 0.1 } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ASSERT_EQ (row.journal.describe(), row.run.describe()); // what the table shows
        RunReport journal, run;
        journal.gates = { row.journal };
        run.gates = { row.run };
        juce::String name, inJournal, inRun;
        ASSERT_TRUE (firstDifference (journalHeader (journal), journalHeader (run), name, inJournal, inRun));
        EXPECT_EQ (name, "gates");
    }
}
