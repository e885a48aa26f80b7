#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "support/BuiltPlugins.h"
#include "support/RealtimeCheck.h"
#include "support/Torture.h"

// The seeded torture session (support/Torture.h) on the built plug-ins as a
// host loads them. The real-time check runs around each hosted block, but
// there it sees JUCE's wrappers as well as our processBlock: JUCE's VST3 host
// allocates per block (bus mapping), its LV2 client takes the processor's
// callback lock on every block, parameter listener locks when the host sends
// changes, and grows its buffer after a prepare. So the counts are reported
// and only waiting (sleeps) fails here; processBlock itself is held to zero
// by the in-process run (tests/processor/ProcessorTortureTest.cpp).
class HostTorture : public ::testing::TestWithParam<qztest::Format>
{
};

TEST_P (HostTorture, SeededHostSessionStaysFiniteAndBounded)
{
    const auto format = GetParam();
    auto loaded = qztest::loadBuilt (format);
    ASSERT_TRUE (loaded) << loaded.error;
    auto& plugin = *loaded.plugin;
    rt::Counts total;

    qztorture::Hooks hooks;
    hooks.prepare = [] (juce::AudioProcessor& a, double sampleRate, bool monoInput) {
        return qzhost::prepareStereo (static_cast<juce::AudioPluginInstance&> (a), sampleRate, qztorture::maxBlock, monoInput);
    };
    hooks.process = qztorture::realtimeCheckedProcess (total);

    hooks.idle = [] { qzhost::pump (2); };

    qztorture::Session session (plugin, hooks, qztorture::seed (20261230 + (int) format));
    const auto report = session.run (1200);
    plugin.releaseResources();

    EXPECT_TRUE (report.clean()) << report.summary();
    EXPECT_GT (report.badInputBlocks, 10);
    EXPECT_GT (report.recoveryProbes, 10);

    const auto counts = total.describe() + " in " + std::to_string (report.blocks) + " blocks";
    std::printf ("%s torture: %s\n%s hosted processBlock: %s\n", qztest::formatName (format), report.summary().c_str(),
                 qztest::formatName (format), counts.c_str());
    EXPECT_EQ (total.sleeps, 0) << counts;
    if (format == qztest::Format::vst3)
    {
        EXPECT_EQ (report.refusedLayouts, 0) << "the VST3 host asks for a mono input too";
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostTorture, ::testing::Values (qztest::Format::vst3, qztest::Format::lv2),
                          [] (const auto& row) { return std::string (qztest::formatName (row.param)); });
