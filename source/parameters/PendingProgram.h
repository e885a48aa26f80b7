#pragma once

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace ib
{
// A program that JUCE's VST3 wrapper asks for away from the plug-in's message
// thread, applied on that thread a little later.
// - Only on the message thread does the wrapper pass a change straight to the
//   host. From elsewhere it keeps it for the host's next audio callback, and
//   JUCE's host then passes it back to the plug-in without showing it: the
//   host keeps showing the old values.
// - JUCE's host asks for a program when it hands its queued edits to the
//   plug-in: from its timer, or at the start of a saved or restored state,
//   after the edits that followed the program. The delay lets that call end.
// - A state taken or restored before then wins over the program's values: the
//   host was never told them, so it would show one thing and save another.
//   The chosen index stays.
class PendingProgram final : private juce::Timer
{
public:
    explicit PendingProgram (std::function<void (int)> applyOnMessageThread);
    ~PendingProgram() override;

    // Any thread but the audio thread.
    void choose (int index);
    void cancel();

    // Held while a state is taken or restored: drops a pending program, waits
    // for one being applied, and keeps the next from starting meanwhile, so
    // that the state and what the host was told agree.
    class StateCall
    {
    public:
        explicit StateCall (PendingProgram& owner);
        ~StateCall();
        StateCall (const StateCall&) = delete;
        StateCall& operator= (const StateCall&) = delete;

    private:
        PendingProgram& owner;
    };
    [[nodiscard]] StateCall supersede() { return StateCall { *this }; }

    static constexpr int delayMilliseconds = 20;

private:
    void timerCallback() override;

    const std::function<void (int)> apply;
    std::mutex lock;
    std::condition_variable applied;
    // Guarded by the lock. The host is told without it: it may be waiting
    // for a thread that waits here.
    int pending = -1, stateCalls = 0;
    bool applying = false;

    JUCE_DECLARE_NON_COPYABLE (PendingProgram)
};
} // namespace ib
