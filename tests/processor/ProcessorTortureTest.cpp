/*
 * Runs one processor through a seeded session of host-like actions and then judges two results:
 * the session's own report and the real-time counts gathered around processBlock. The prepare and
 * process hooks tell the generic session how to handle this processor.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/Buses.h"
#include "support/RealtimeCheck.h"
#include "support/Torture.h"

// The seeded torture session (support/Torture.h) on ImbraProcessor itself,
// with the real-time check around every processBlock.
TEST (ProcessorTorture, SeededHostSessionStaysFiniteBoundedAndRealtimeSafe)
{
    ImbraProcessor p;
    rt::Counts total;

    qztorture::Hooks hooks;
    // The layout comes first because the buses have to be settled before prepareToPlay; on refusal
    // the hook returns false and skips the preparation.
    hooks.prepare = [] (juce::AudioProcessor& a, double sampleRate, bool monoInput) {
        if (! a.setBusesLayout (qztest::stereoOutLayout (monoInput)))
            return false;
        a.setRateAndBufferSizeDetails (sampleRate, qztorture::maxBlock);
        a.prepareToPlay (sampleRate, qztorture::maxBlock);
        return true;
    };
    hooks.process = qztorture::realtimeCheckedProcess (total);

    qztorture::Session session (p, hooks, qztorture::seed (20261230));
    const auto report = session.run (3000);

    EXPECT_TRUE (report.clean()) << report.summary();
    EXPECT_TRUE (total.clean()) << "processBlock: " << total.describe();

    // The schedule reached everything it is there for.
    EXPECT_GT (report.prepares, 20);
    EXPECT_GT (report.programChanges, 20);
    EXPECT_GT (report.stateRestores, 20);
    EXPECT_GT (report.badInputBlocks, 50);
    EXPECT_GT (report.recoveryProbes, 50);
    EXPECT_EQ (report.refusedLayouts, 0);
    std::printf ("torture: %s\n", report.summary().c_str());
}
