#include "processor/PendingProgram.h"

#include <chrono>

namespace ib
{
PendingProgram::PendingProgram (std::function<void (int)> applyOnMessageThread)
    : apply (std::move (applyOnMessageThread))
{
}

PendingProgram::~PendingProgram()
{
    stopTimer();
    const std::lock_guard<std::timed_mutex> finished (applying);
}

void PendingProgram::choose (int index)
{
    pending.store (index);
    startTimer (delayMilliseconds);
}

std::unique_lock<std::timed_mutex> PendingProgram::supersede()
{
    // Bounded: applying tells the host, which may be waiting for this thread.
    std::unique_lock<std::timed_mutex> lock (applying, std::defer_lock);
    (void) lock.try_lock_for (std::chrono::milliseconds (100));
    pending.store (-1);
    return lock;
}

void PendingProgram::timerCallback()
{
    stopTimer();
    std::unique_lock<std::timed_mutex> lock (applying, std::try_to_lock);
    if (! lock.owns_lock())
    {
        // A state is being taken or restored, which drops the program; a
        // program chosen meanwhile is applied after it.
        startTimer (delayMilliseconds);
        return;
    }
    if (const int index = pending.exchange (-1); index >= 0)
        apply (index);
}
} // namespace ib
