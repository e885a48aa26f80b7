#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qzcli
{
// Threads that run the tasks handed to them, in the order given: the
// batch's workers (one job a task), and a lone file's measuring beside its
// processing (one chunk of blocks a task, on a queue of one thread, so the
// chunks are measured in order).
class WorkQueue
{
public:
    explicit WorkQueue (int threads);
    // Runs what is queued, then ends the threads.
    ~WorkQueue();
    WorkQueue (const WorkQueue&) = delete;
    WorkQueue& operator= (const WorkQueue&) = delete;

    void submit (std::function<void()> task);

    // Waits until every task submitted so far has run.
    void drain();

private:
    void work();

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> todo;
    int running = 0;
    bool closing = false;
    std::vector<std::thread> threads;
};

// What tasks hand back to the thread that gave them out.
template <typename T>
class Mailbox
{
public:
    void post (T item)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            items.push_back (std::move (item));
        }
        arrived.notify_one();
    }

    // What was posted since the last call; waits up to `timeout` for something.
    std::vector<T> collect (std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock (mutex);
        arrived.wait_for (lock, timeout, [this] { return ! items.empty(); });
        std::vector<T> out;
        out.swap (items);
        return out;
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<T> items;
};
} // namespace qzcli
