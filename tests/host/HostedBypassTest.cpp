#include <gtest/gtest.h>

#include "host/HostedPlugin.h"
#include "host/support/BuiltPlugins.h"
#include "support/RealtimeCheck.h"
#include "support/SoundFiles.h"
#include "support/Spawn.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using qztest::Format;

// The built bundles' bypass as a host drives it: the VST3's bypass parameter
// (our Bypass), and under LV2 our Bypass and the bundle's "enabled" port,
// which JUCE's LV2 host shows as its own bypass switch and which reaches the
// plug-in as processBlockBypassed. Each gives back the input bit for bit
// after a 30 ms crossfade, and the processed signal again after the same fade.
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;
const int fade = (int) std::lround (0.03 * rate);

struct Way
{
    const char* name;
    Format format;
    bool enabledPort; // LV2: the host's switch on the "enabled" port, not our Bypass
};

std::string wayName (const testing::TestParamInfo<Way>& info) { return info.param.name; }

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// A wide stereo signal the plug-in changes audibly at width 300 % and -6 dB.
juce::AudioBuffer<float> wideSignal (int n, int channels)
{
    juce::AudioBuffer<float> b (channels, n);
    juce::Random random (42);
    for (int i = 0; i < n; ++i)
    {
        const float mid = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / rate);
        const float side = 0.2f * (random.nextFloat() - 0.5f);
        b.setSample (0, i, mid + side);
        if (channels > 1)
            b.setSample (1, i, mid - side);
    }
    return b;
}

class HostedBypass : public testing::TestWithParam<Way>
{
protected:
    void SetUp() override
    {
        loaded = qztest::loadBuilt (GetParam().format, rate, block);
        ASSERT_TRUE (loaded) << loaded.error;
        const bool vst3 = GetParam().format == Format::vst3;
        ASSERT_TRUE (qzhost::setFromText (plugin(), "Width", vst3 ? "300 %" : "300"));
        ASSERT_TRUE (qzhost::setFromText (plugin(), "Output", vst3 ? "-6.0 dB" : "-6"));
        toggle = GetParam().enabledPort ? plugin().getBypassParameter() : qzhost::findParameter (plugin(), "Bypass");
        ASSERT_NE (toggle, nullptr);
        if (vst3)
        {
            ASSERT_EQ (toggle, plugin().getBypassParameter()) << "the VST3 host's bypass is our Bypass";
        }
    }

    juce::AudioPluginInstance& plugin() { return *loaded.plugin; }

    // Runs the input in blocks; `bypassAt (block)` says whether the switch is
    // on for the block. Under LV2, blocks with the switch on are checked for
    // allocations, locks and sleeps: the wrapper takes its callback lock, and
    // in the first block and a block that changes our Bypass it also tells
    // JUCE's parameter listeners, under their locks; those blocks are left out.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, const std::function<bool (int)>& bypassAt)
    {
        const int n = input.getNumSamples();
        juce::AudioBuffer<float> out (2, n), buffer (2, block);
        juce::MidiBuffer midi;
        for (int pos = 0, b = 0; pos < n; pos += block, ++b)
        {
            toggle->setValueNotifyingHost (bypassAt (b) ? 1.0f : 0.0f);
            buffer.clear();
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                buffer.copyFrom (ch, 0, input, ch, pos, block);
            rt::Counts counts;
            {
                rt::ScopedCheck check;
                plugin().processBlock (buffer, midi);
                counts = check.counts();
            }
            const bool settingChanged = b == 0 || (! GetParam().enabledPort && bypassAt (b) != bypassAt (b - 1));
            if (bypassAt (b) && GetParam().format == Format::lv2 && ! settingChanged)
            {
                EXPECT_EQ (counts.allocations, 0) << "block " << b;
                EXPECT_EQ (counts.sleeps, 0) << "block " << b;
                EXPECT_LE (counts.locks, 1) << "block " << b;
            }
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, pos, buffer, ch, 0, block);
        }
        return out;
    }

    qzhost::Loaded loaded;
    juce::AudioProcessorParameter* toggle = nullptr;
};

// Samples in [from, to) on both channels whose bits are the input's.
int samplesOfTheInput (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int from, int to)
{
    int same = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < to; ++i)
            same += sameBits (out.getSample (ch, i), in.getSample (std::min (ch, in.getNumChannels() - 1), i)) ? 1 : 0;
    return same;
}

double rmsApart (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int from, int to)
{
    double s = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < to; ++i)
        {
            const double d = out.getSample (ch, i) - in.getSample (ch, i);
            s += d * d;
        }
    return std::sqrt (s / (2.0 * (to - from)));
}
} // namespace

TEST_P (HostedBypass, CrossfadesToTheInputAndBack)
{
    ASSERT_TRUE (qzhost::prepareStereo (plugin(), rate, block));
    const int on = 50 * block, off = 100 * block, n = 150 * block;
    const auto input = wideSignal (n, 2);
    const auto out = run (input, [] (int b) { return b >= 50 && b < 100; });

    // Processed before; the input from the fade's last sample until the switch back.
    EXPECT_EQ (samplesOfTheInput (out, input, on - block, on), 0);
    EXPECT_EQ (samplesOfTheInput (out, input, on + fade - 1, off), 2 * (off - on - fade + 1));
    // A fade, not a hard switch: the mix leaves the processed signal over
    // the whole 30 ms, and comes back to it over the same time.
    EXPECT_LT (samplesOfTheInput (out, input, on, on + fade - 1), 20);
    EXPECT_GT (rmsApart (out, input, on, on + 100), 5.0 * rmsApart (out, input, on + fade - 101, on + fade - 1));
    EXPECT_GT (rmsApart (out, input, on + fade - 101, on + fade - 1), 0.0);
    EXPECT_LT (samplesOfTheInput (out, input, off, n), 20);
    EXPECT_LT (5.0 * rmsApart (out, input, off, off + 100), rmsApart (out, input, off + fade - 101, off + fade - 1));
    plugin().releaseResources();
}

// A session that starts bypassed gives back the input from its first sample;
// under VST3 a mono input comes back on both sides.
TEST_P (HostedBypass, StartingBypassedGivesTheInputFromTheFirstSample)
{
    std::vector<bool> monoInputs { false };
    if (GetParam().format == Format::vst3)
        monoInputs.push_back (true);
    for (const bool mono : monoInputs)
    {
        SCOPED_TRACE (mono ? "mono input" : "stereo input");
        toggle->setValueNotifyingHost (1.0f);
        ASSERT_TRUE (qzhost::prepareStereo (plugin(), rate, block, mono));
        const int n = 40 * block;
        const auto input = wideSignal (n, mono ? 1 : 2);
        const auto out = run (input, [] (int) { return true; });
        EXPECT_EQ (samplesOfTheInput (out, input, 0, n), 2 * n);
        plugin().releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (Ways, HostedBypass,
                          testing::Values (Way { "VST3BypassParameter", Format::vst3, false },
                                           Way { "LV2Bypass", Format::lv2, false },
                                           Way { "LV2EnabledPort", Format::lv2, true }),
                          wayName);

// An LV2 host without JUCE (Debian's lilv) that starts the plug-in with its
// "enabled" port at 0: the input comes back bit for bit from the first
// sample, at the host's block sizes.
TEST (LilvBypass, EnabledPortOffGivesTheInputFromTheFirstSample)
{
#ifdef QZ_LILV_APPLY
    qztest::isolatedHome();
    const auto dir = juce::File (QZ_TEST_OUTPUT_DIR).getChildFile ("lilv-bypass");
    ASSERT_TRUE (dir.createDirectory());
    const auto in = dir.getChildFile ("in.wav"), out = dir.getChildFile ("out.wav");
    const auto input = wideSignal (30000, 2);
    ASSERT_TRUE (qztest::writeSound (in, input, rate));
    qztest::SpawnOptions env;
    env.env.push_back ({ "LV2_PATH", qztest::builtLv2().getParentDirectory().getFullPathName().toStdString() });
    for (const int hostBlock : { 512, 100, 4096 })
    {
        SCOPED_TRACE (hostBlock);
        out.deleteFile();
        const auto host = qztest::runProgram (QZ_LILV_APPLY, { "-i", in.getFullPathName().toStdString(), "-o", out.getFullPathName().toStdString(), "-b", std::to_string (hostBlock), "-c", "enabled=0", QZ_LV2_URI },
                                              env);
        ASSERT_EQ (host.exitCode, 0) << host.err;
        const auto hosted = qztest::readSound (out);
        ASSERT_TRUE (hosted.ok);
        EXPECT_EQ (samplesOfTheInput (hosted.buffer, input, 0, input.getNumSamples()), 2 * input.getNumSamples());
    }
    dir.deleteRecursively();
#else
    FAIL() << "qz_lilv_apply was not built: install liblilv-dev and libsndfile1-dev (scripts/deps.sh)";
#endif
}
