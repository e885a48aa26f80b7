/*
 * Opens a spool in a scratch folder, adds entries out of order and walks them back by index, then
 * tries the calls it must turn down. The spool is told the number of places at opening, and an
 * index counts as present only once an entry was added there. Adding needs an open spool, and
 * walking hands over just the places that were filled.
 */
#include "CliTestSupport.h"

#include "ReportSpool.h"

#include <random>

using namespace qzcli;

TEST (ReportSpool, EntriesComeBackInInputOrderWhateverOrderTheyFinishIn)
{
    clitest::ScratchDir dir;
    using namespace std::string_literals;

    // Entries as a run makes them: mostly short, one empty, one with NULs and
    // newlines, one of a megabyte (a long file's episodes), two never added
    // (inputs of another share).
    const size_t count = 200;
    std::vector<std::string> entries (count);
    for (size_t i = 0; i < count; ++i)
        entries[i] = "{\"file\": " + std::to_string (i) + "}";
    entries[3] = "";
    entries[4] = "a\0b\nc\0"s;
    // The s suffix keeps all six characters; as a plain literal the text would end at the first
    // NUL and become "a".
    entries[5] = std::string (1 << 20, 'x');
    const std::set<size_t> skipped = { 7, 199 };

    std::vector<size_t> finishOrder;
    for (size_t i = 0; i < count; ++i)
        if (skipped.count (i) == 0)
            finishOrder.push_back (i);
    // The fixed seed repeats the same shuffle on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random (11);
    std::shuffle (finishOrder.begin(), finishOrder.end(), random);

    ReportSpool spool;
    juce::String error;
    ASSERT_TRUE (spool.open (dir.folder(), count, error)) << error;
    for (const auto i : finishOrder)
        ASSERT_TRUE (spool.add (i, entries[i], error)) << error;
    // The spool has no name, so nothing is left behind however the run ends.
    EXPECT_TRUE (dir.names().isEmpty()) << dir.names().joinIntoString (", ");
    EXPECT_EQ (spool.added(), count - skipped.size());
    EXPECT_TRUE (spool.has (0));
    EXPECT_FALSE (spool.has (7));
    // The count is one past the last index and must simply answer false.
    EXPECT_FALSE (spool.has (count));

    std::vector<size_t> seen;
    ASSERT_TRUE (spool.forEachInOrder ([&] (size_t i, const std::string& entry) {
        seen.push_back (i);
        EXPECT_EQ (entry, entries[i]) << "entry " << i;
        return true;
    },
                                       error))
        << error;
    std::vector<size_t> expected;
    for (size_t i = 0; i < count; ++i)
        if (skipped.count (i) == 0)
            expected.push_back (i);
    // The check inside the walk cannot notice an entry that was never visited; comparing the index
    // lists does.
    EXPECT_EQ (seen, expected);

    // A reader that stops stops the walk.
    size_t visits = 0;
    // Visits 1 and 2 return true; at the third, 3 < 3 is false, so the walk ends there and reports
    // false itself.
    EXPECT_FALSE (spool.forEachInOrder ([&] (size_t, const std::string&) { return ++visits < 3; }, error));
    EXPECT_EQ (visits, 3u);
}

TEST (ReportSpool, RefusesAnEntryTwiceOrOutOfRangeAndAFolderItCannotUse)
{
    clitest::ScratchDir dir;
    ReportSpool spool;
    juce::String error;
    EXPECT_FALSE (spool.add (0, "x", error));
    EXPECT_TRUE (error.contains ("no spool open")) << error;

    ASSERT_TRUE (spool.open (dir.folder(), 2, error)) << error;
    ASSERT_TRUE (spool.add (1, "first", error)) << error;
    EXPECT_FALSE (spool.add (1, "second", error));
    EXPECT_TRUE (error.contains ("entry 1 given twice or out of range")) << error;
    // With two places the valid indexes are 0 and 1, so 2 is the first one out of range.
    EXPECT_FALSE (spool.add (2, "x", error));

    std::vector<std::string> got;
    ASSERT_TRUE (spool.forEachInOrder ([&] (size_t, const std::string& e) { got.push_back (e); return true; }, error));
    // The refused second text must not replace or follow the first, and the unfilled index 0 is
    // passed over.
    EXPECT_EQ (got, (std::vector<std::string> { "first" }));

    ReportSpool nowhere;
    EXPECT_FALSE (nowhere.open (dir.file ("missing"), 1, error));
    EXPECT_TRUE (error.contains ("missing: the run's spool cannot be written there (No such file or directory)")) << error;
}
