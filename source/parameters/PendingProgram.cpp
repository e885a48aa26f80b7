#include "parameters/PendingProgram.h"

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
    std::unique_lock<std::mutex> held (lock);
    applied.wait (held, [this] { return ! applying; });
}

void PendingProgram::choose (int index)
{
    {
        const std::lock_guard<std::mutex> held (lock);
        pending = index;
    }
    startTimer (delayMilliseconds);
}

void PendingProgram::cancel()
{
    const std::lock_guard<std::mutex> held (lock);
    pending = -1;
}

PendingProgram::StateCall::StateCall (PendingProgram& p) : owner (p)
{
    std::unique_lock<std::mutex> held (owner.lock);
    // Bounded: a host that makes the message thread wait for this one while
    // it is told must not hang both.
    owner.applied.wait_for (held, std::chrono::milliseconds (100), [this] { return ! owner.applying; });
    owner.pending = -1;
    ++owner.stateCalls;
}

PendingProgram::StateCall::~StateCall()
{
    const std::lock_guard<std::mutex> held (owner.lock);
    --owner.stateCalls;
}

void PendingProgram::timerCallback()
{
    stopTimer();
    int index = -1;
    {
        const std::lock_guard<std::mutex> held (lock);
        if (stateCalls > 0)
        {
            // The state call drops the program; one chosen meanwhile waits.
            startTimer (delayMilliseconds);
            return;
        }
        std::swap (index, pending);
        applying = index >= 0;
    }
    if (index < 0)
        return;

    apply (index);
    {
        const std::lock_guard<std::mutex> held (lock);
        applying = false;
    }
    applied.notify_all();
}
} // namespace ib
