#include "WorkQueue.h"

namespace qzcli
{
WorkQueue::WorkQueue (int count)
{
    for (int i = 0; i < count; ++i)
        threads.emplace_back ([this] { work(); });
}

WorkQueue::~WorkQueue()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        closing = true;
    }
    wake.notify_all();
    for (auto& t : threads)
        t.join();
}

void WorkQueue::submit (std::function<void()> task)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        todo.push_back (std::move (task));
    }
    wake.notify_one();
}

void WorkQueue::drain()
{
    std::unique_lock<std::mutex> lock (mutex);
    idle.wait (lock, [this] { return todo.empty() && running == 0; });
}

void WorkQueue::work()
{
    for (;;)
    {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait (lock, [this] { return closing || ! todo.empty(); });
            // Empty here means `closing` is set; queued tasks are run first.
            if (todo.empty())
                return;
            task = std::move (todo.front());
            todo.pop_front();
            // Counted under the same lock as the removal, so drain cannot miss a task between
            // queue and run.
            ++running;
        }
        task();
        {
            const std::lock_guard<std::mutex> lock (mutex);
            --running;
        }
        idle.notify_all();
    }
}
} // namespace qzcli
