#include <gtest/gtest.h>

#include "ProgressEstimate.h"

using namespace qzcli;

TEST (ProgressEstimate, FilesAudioRateAndTimeLeftWithoutAClock)
{
    struct Row
    {
        const char* what;
        RunProgress p;
        double secondsLeft; // negative: unknown
        const char* text;
    };
    // RunProgress: total, resumed, opened, done, audio opened, audio done, audio resumed, elapsed.
    const Row rows[] = {
        { "before anything", { 10, 0, 0, 0, 0.0, 0.0, 0.0, 0.0 }, -1.0, "0/10 files    0 %  0:00 of audio  --  -- left" },
        { "jobs opened, no audio done yet", { 10, 0, 4, 0, 800.0, 0.0, 0.0, 2.0 }, -1.0, "0/10 files    0 %  0:00 of audio  --  -- left" },
        // 4 files of 200 s opened, half of them done: the 6 unopened are taken
        // as 200 s each, 1600 s left at 100 s of audio a second.
        { "under way", { 10, 0, 4, 2, 800.0, 400.0, 0.0, 4.0 }, 16.0, "2/10 files   20 %  6:40 of audio  1.7 h/min  0:16 left" },
        // The in-flight files' parts count as done.
        { "in flight in part", { 10, 0, 4, 2, 800.0, 500.0, 0.0, 5.0 }, 15.0, "2/10 files   25 %  8:20 of audio  1.7 h/min  0:15 left" },
        // Resumed files count as done and as audio, but not as speed.
        { "resumed", { 10, 6, 2, 1, 400.0, 200.0, 1200.0, 4.0 }, 12.0, "7/10 files   70 %  23:20 of audio  50.0x real time  0:12 left" },
        { "the file in flight is empty", { 4, 0, 4, 3, 300.0, 300.0, 0.0, 3.0 }, 0.0, "3/4 files  100 %  5:00 of audio  1.7 h/min  0:00 left" },
        { "done", { 3, 1, 2, 2, 7200.0, 7200.0, 3600.0, 60.0 }, 0.0, "3/3 files  100 %  3:00:00 of audio  2.0 h/min  0:00 left" },
        // A million files, 30 opened: the other 999 970 at their mean of 210 s.
        { "a catalogue", { 1000000, 0, 30, 10, 6300.0, 4000.0, 0.0, 1.5 }, 78748.5, "10/1000000 files    0 %  1:06:40 of audio  44.4 h/min  21:52:28 left" },
        { "nothing to do", { 0, 0, 0, 0, 0.0, 0.0, 0.0, 0.0 }, 0.0, "0/0 files    0 %  0:00 of audio  --  0:00 left" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto f = progressFigures (row.p);
        if (row.secondsLeft < 0.0)
        {
            EXPECT_LT (f.secondsLeft, 0.0);
        }
        else
            EXPECT_NEAR (f.secondsLeft, row.secondsLeft, 1.0e-6 * (1.0 + row.secondsLeft));
        EXPECT_GE (f.fraction, 0.0);
        EXPECT_LE (f.fraction, 1.0);
        EXPECT_EQ (progressText (row.p), row.text);
    }
}

TEST (ProgressEstimate, DurationsAsClockText)
{
    struct Row
    {
        double seconds;
        const char* text;
    };
    const Row rows[] = {
        { 0.0, "0:00" },
        { 59.99, "0:59" },
        { 60.0, "1:00" },
        { 3599.9, "59:59" },
        { 3600.0, "1:00:00" },
        { 90061.0, "25:01:01" },
        { 252000000.0, "70000:00:00" },
        { -3.0, "0:00" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.seconds);
        EXPECT_EQ (durationText (row.seconds), row.text);
    }
}
