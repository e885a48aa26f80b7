// The one work queue of the command line: a lone file's chunks must be
// measured in the order given, every job of a batch must come back once,
// and nothing may be lost when the queue ends. "Threaded": the
// ThreadSanitizer build runs these.
#include <gtest/gtest.h>

#include "WorkQueue.h"

#include <atomic>
#include <set>

TEST (WorkQueueThreaded, OneThreadRunsTasksInOrderAndDrainWaitsForThem)
{
    std::vector<int> seen; // touched by the queue's thread alone until drain() returns
    qzcli::WorkQueue queue (1);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        for (int i = 0; i < 1000; ++i)
            queue.submit ([&seen, i] { seen.push_back (i); });
        queue.drain();
        ASSERT_EQ (seen.size(), 1000u);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (seen[(size_t) i], i);
        seen.clear();
    }
}

TEST (WorkQueueThreaded, EveryTaskRunsOnceAndTheMailboxHandsEachBack)
{
    constexpr int tasks = 2000;
    qzcli::Mailbox<int> done;
    std::atomic<int> ran { 0 };
    {
        qzcli::WorkQueue queue (6);
        for (int i = 0; i < tasks; ++i)
            queue.submit ([i, &done, &ran] {
                ran.fetch_add (1);
                done.post (i);
            });
        std::set<int> back;
        while ((int) back.size() < tasks)
            for (const int i : done.collect (std::chrono::milliseconds (100)))
                EXPECT_TRUE (back.insert (i).second) << i << " came back twice";
        EXPECT_EQ (*back.begin(), 0);
        EXPECT_EQ (*back.rbegin(), tasks - 1);
    }
    EXPECT_EQ (ran.load(), tasks);

    // Ending the queue runs what is still queued.
    std::atomic<int> late { 0 };
    {
        qzcli::WorkQueue queue (2);
        for (int i = 0; i < 500; ++i)
            queue.submit ([&late] { late.fetch_add (1); });
    }
    EXPECT_EQ (late.load(), 500);
}
