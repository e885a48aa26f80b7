#pragma once

// Drives the JUCE message loop from a test on the message thread, without
// sleeping: each round handles what is pending and returns.

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace qztest
{
// Runs the message loop until done() holds or maxRounds rounds have gone by.
// A round of sliceMilliseconds 0 returns once the queue is empty; windows on
// the X display need slices of a few milliseconds (the server may take a
// while to map a menu or a dialog on a loaded machine).
inline bool pumpUntil (const std::function<bool()>& done, int maxRounds = 2000, int sliceMilliseconds = 0)
{
    for (int i = 0; i < maxRounds && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (sliceMilliseconds);
    return done();
}

// Handles everything posted so far, and what that posts in turn.
inline void drainMessages (int sliceMilliseconds = 0)
{
    for (int round = 0; round < 4; ++round)
    {
        auto ran = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([ran] { *ran = true; });
        pumpUntil ([ran] { return *ran; }, 2000, sliceMilliseconds);
    }
}
} // namespace qztest
