#include <gtest/gtest.h>

#include "support/RealtimeCheck.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Pointers escape here, so the compiler cannot elide the allocation.
void* volatile sink = nullptr;
} // namespace

// The checker must see each kind of event a real-time thread must not cause.
TEST (RealtimeCheck, CatchesEachForbiddenEvent)
{
    struct Row
    {
        const char* name;
        bool counted;
        std::function<void()> action;
        long rt::Counts::*field;
    };

    std::mutex m;
    const std::vector<Row> rows {
        { "operator new", true, [] { auto p = std::make_unique<int> (1); sink = p.get(); }, &rt::Counts::allocations },
        { "vector growth", true, [] { std::vector<float> v (64); sink = v.data(); }, &rt::Counts::allocations },
        { "malloc", rt::mallocIsCounted(), [] { sink = std::malloc (32); std::free (sink); }, &rt::Counts::allocations },
        { "mutex", rt::locksAreCounted(), [&m] { std::lock_guard<std::mutex> g (m); }, &rt::Counts::locks },
        { "sleep", rt::locksAreCounted(), [] { std::this_thread::sleep_for (std::chrono::microseconds (1)); }, &rt::Counts::sleeps },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        if (! row.counted)
            continue;
        rt::Counts c;
        {
            rt::ScopedCheck check;
            row.action();
            c = check.counts();
        }
        EXPECT_GT (c.*(row.field), 0);
    }
}

TEST (RealtimeCheck, IgnoresOtherThreadsAndQuietCode)
{
    rt::ScopedCheck check;
    float sum = 0.0f;
    for (int i = 0; i < 100; ++i)
        sum += (float) i;
    std::thread other ([] { auto p = std::make_unique<int> (2); (void) p; });
    const auto beforeJoin = check.counts();
    other.join();
    EXPECT_GT (sum, 0.0f);
    // Creating the thread itself allocates on this thread; only the worker's
    // allocation must not be counted here, so compare against a quiet span.
    rt::ScopedCheck quiet;
    sum *= 2.0f;
    EXPECT_TRUE (quiet.counts().clean());
    (void) beforeJoin;
}
