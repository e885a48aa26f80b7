// The qz-imbra program against the built plug-ins in real hosts: JUCE's VST3
// and LV2 hosting with the same parameter values, and an LV2 host on Debian's
// lilv without any JUCE code at the default settings.
#include <gtest/gtest.h>

#include "host/HostedPlugin.h"
#include "host/support/BuiltPlugins.h"
#include "support/BufferCompare.h"
#include "support/Spawn.h"
#include "support/TestOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>

using qztest::Format;

namespace
{
constexpr double rate = 48000.0;

juce::AudioFormatManager& codecs()
{
    static juce::AudioFormatManager m;
    static const bool once = [] { m.registerBasicFormats(); return true; }();
    juce::ignoreUnused (once);
    return m;
}

juce::File scratch (const juce::String& name)
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    auto dir = juce::File (QZ_TEST_OUTPUT_DIR).getChildFile ("cli-hosted").getChildFile (juce::File::createLegalFileName (juce::String (info->test_suite_name()) + "_" + info->name()));
    qztest::makeFolder (dir);
    return dir.getChildFile (name);
}

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& b)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 takes the stream; the older call is deprecated there.
    const auto w = juce::WavAudioFormat().createWriterFor (stream, juce::AudioFormatWriterOptions {}
                                                                       .withSampleRate (rate)
                                                                       .withNumChannels (b.getNumChannels())
                                                                       .withBitsPerSample (32));
#else
    std::unique_ptr<juce::AudioFormatWriter> w (juce::WavAudioFormat().createWriterFor (
        stream.get(), rate, (unsigned) b.getNumChannels(), 32, {}, 0));
    if (w != nullptr)
        stream.release(); // the writer owns it now
#endif
    if (w == nullptr)
        return false;
    return w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

juce::AudioBuffer<float> readAudio (const juce::File& file)
{
    juce::AudioBuffer<float> b;
    std::unique_ptr<juce::AudioFormatReader> r (codecs().createReaderFor (file));
    if (r != nullptr)
    {
        b.setSize ((int) r->numChannels, (int) r->lengthInSamples);
        r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
    }
    return b;
}

// A wide two-tone signal that turns louder and then out of phase halfway,
// so width, protection and the crossover all have work to do.
juce::AudioBuffer<float> makeSignal (int channels, double seconds)
{
    const int n = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> b (channels, n);
    const double w = juce::MathConstants<double>::twoPi;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double g = t < seconds / 2 ? 0.3 : 0.6;
        const double low = std::sin (w * 70.0 * t);
        const double high = std::sin (w * 1800.0 * t);
        b.setSample (0, i, (float) (g * (0.6 * low + 0.4 * high)));
        if (channels > 1)
            b.setSample (1, i, (float) (g * (0.6 * std::sin (w * 70.0 * t + 0.5) + (t < seconds * 0.75 ? 0.4 : -0.4) * std::cos (w * 1800.0 * t))));
    }
    return b;
}

std::string str (const juce::File& f) { return f.getFullPathName().toStdString(); }

qztest::ProcessResult runCli (const std::vector<std::string>& args)
{
    qztest::isolatedHome(); // no user presets or installed bundles of the real user
    return qztest::runProgram (QZ_CLI_BINARY, args);
}

// One parameter as a host sets it: VST3 through the plug-in's own text, LV2
// as the plain number (an LV2 host shows plain values); switches by their
// labels in both.
struct HostValue
{
    const char* name;
    const char* text;
    float plain;

    bool isSwitch() const { return juce::String (text) == "On" || juce::String (text) == "Off"; }
};

juce::AudioProcessorParameter* ownParameter (juce::AudioPluginInstance& p, const juce::String& name)
{
    return qzhost::findParameter (p, name);
}

struct HostedCase
{
    const char* name;
    std::vector<std::string> cliOptions;
    std::vector<HostValue> values;
    const char* program;      // factory preset chosen by the host first, or null
    const char* programWidth; // its Width, as the host shows it once applied
    int blockSize;
    int channels;
};

class CliAgainstHost : public testing::TestWithParam<Format>
{
};

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return qztest::formatName (info.param);
}
} // namespace

TEST_P (CliAgainstHost, RenderEqualsTheHostedPluginWithTheSameValues)
{
    const HostedCase cases[] = {
        { "defaults", {}, {}, nullptr, nullptr, 512, 2 },
        { "wide, protected, quieter", { "--width", "180%", "--protect", "on", "--output", "-4.5" }, { { "Width", "180 %", 1.8f }, { "Protezione", "On", 1.0f }, { "Output", "-4.5 dB", -4.5f } }, nullptr, nullptr, 256, 2 },
        { "narrow, crossover moved, bass mono off", { "--width", "40%", "--bass-hz", "250", "--bass-mono", "off" }, { { "Width", "40 %", 0.4f }, { "Mono Bass Freq", "250 Hz", 250.0f }, { "Mono Bass", "Off", 0.0f } }, nullptr, nullptr, 1024, 2 },
        { "bypass", { "--bypass", "on", "--width", "300%" }, { { "Bypass", "On", 1.0f }, { "Width", "300 %", 3.0f } }, nullptr, nullptr, 480, 2 },
        { "factory preset, then gain", { "--preset", "Master sicuro", "--output", "2" }, { { "Output", "2.0 dB", 2.0f } }, "Master sicuro", "140 %", 512, 2 },
        { "mono input", { "--width", "250%" }, { { "Width", "250 %", 2.5f } }, nullptr, nullptr, 512, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = makeSignal (c.channels, 1.0);
        const auto in = scratch ("in.wav");
        const auto out = scratch ("out.wav");
        ASSERT_TRUE (writeFloatWav (in, input));

        std::vector<std::string> args { "render", str (in), str (out), "--block", std::to_string (c.blockSize) };
        args.insert (args.end(), c.cliOptions.begin(), c.cliOptions.end());
        const auto run = runCli (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto rendered = readAudio (out);

        auto loaded = qztest::loadBuilt (GetParam(), rate, c.blockSize);
        ASSERT_TRUE (loaded) << loaded.error;
        auto& plugin = *loaded.plugin;
        // JUCE's LV2 client has fixed stereo ports; the VST3 takes the mono layout.
        const bool monoLayout = c.channels == 1 && GetParam() == Format::vst3;
        ASSERT_TRUE (qzhost::prepareStereo (plugin, rate, c.blockSize, monoLayout));

        if (c.program != nullptr)
        {
            int index = -1;
            for (int i = 0; i < plugin.getNumPrograms(); ++i)
                if (plugin.getProgramName (i) == c.program)
                    index = i;
            ASSERT_GE (index, 0) << c.program;
            plugin.setCurrentProgram (index);
            // Through the VST3 the program arrives from the plug-in's message
            // thread, together with the host's view of it.
            if (GetParam() == Format::vst3)
            {
                ASSERT_TRUE (qzhost::pumpUntil ([&] { return ownParameter (plugin, "Width")->getCurrentValueAsText() == c.programWidth; }));
            }
        }
        for (const auto& v : c.values)
        {
            auto* param = ownParameter (plugin, v.name);
            ASSERT_NE (param, nullptr) << v.name;
            const auto text = GetParam() == Format::vst3 || v.isSwitch() ? juce::String (v.text) : juce::String (v.plain);
            param->setValueNotifyingHost (param->getValueForText (text));
        }

        // A stereo-only host feeds a mono file to both inputs, as the
        // processor's mono layout does itself.
        auto source = readAudio (in);
        if (source.getNumChannels() == 1 && plugin.getTotalNumInputChannels() == 2)
        {
            source.setSize (2, source.getNumSamples(), true);
            source.copyFrom (1, 0, source, 0, 0, source.getNumSamples());
        }
        const auto hosted = qzhost::process (plugin, source, c.blockSize);
        plugin.releaseResources();

        ASSERT_EQ (hosted.getNumChannels(), 2);
        EXPECT_TRUE (qztest::bitIdentical (rendered, hosted)) << "largest difference " << qztest::largestDifference (rendered, hosted);
        for (const auto& v : c.values)
            EXPECT_EQ (ownParameter (plugin, v.name)->getCurrentValueAsText(),
                       GetParam() == Format::vst3 || v.isSwitch() ? juce::String (v.text) : juce::String (v.plain));
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, CliAgainstHost, testing::Values (Format::vst3, Format::lv2), formatName);

TEST (CliAgainstLilv, DefaultRenderEqualsTheBundleInAnLv2HostWithoutJuce)
{
    const auto in = scratch ("in.wav");
    ASSERT_TRUE (writeFloatWav (in, makeSignal (2, 2.0)));
    const auto cliOut = scratch ("cli.wav");
    const auto run = runCli ({ "render", str (in), str (cliOut) });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto rendered = readAudio (cliOut);
    ASSERT_EQ (rendered.getNumSamples(), 96000);

    // lilv looks only on LV2_PATH: the bundle of this build, nothing installed.
    qztest::SpawnOptions env;
    env.env.push_back ({ "LV2_PATH", juce::File (QZ_LV2_BUNDLE).getParentDirectory().getFullPathName().toStdString() });

#ifdef QZ_LILV_APPLY
    // Block sizes other than the program's: at fixed settings the sound does not depend on them.
    for (const int block : { 512, 100, 4096 })
    {
        SCOPED_TRACE (block);
        const auto lilvOut = scratch ("lilv.wav");
        lilvOut.deleteFile();
        const auto host = qztest::runProgram (QZ_LILV_APPLY, { "-i", str (in), "-o", str (lilvOut), "-b", std::to_string (block), QZ_LV2_URI }, env);
        ASSERT_EQ (host.exitCode, 0) << host.err;
        const auto hosted = readAudio (lilvOut);
        ASSERT_EQ (hosted.getNumChannels(), 2);
        ASSERT_EQ (hosted.getNumSamples(), rendered.getNumSamples());
        EXPECT_LE (qztest::largestDifference (rendered, hosted), 1.0e-6f);
    }
#else
    FAIL() << "qz_lilv_apply was not built: install liblilv-dev and libsndfile1-dev (scripts/deps.sh)";
#endif

#ifdef QZ_LV2APPLY
    // Debian's own lv2apply refuses plug-ins whose atom ports are not marked
    // optional, as JUCE's are not; should it ever run them, it must agree too.
    const auto lvOut = scratch ("lv2apply.wav");
    lvOut.deleteFile();
    const auto lv2apply = qztest::runProgram (QZ_LV2APPLY, { "-i", str (in), "-o", str (lvOut), QZ_LV2_URI }, env);
    if (lv2apply.exitCode == 0)
    {
        EXPECT_LE (qztest::largestDifference (rendered, readAudio (lvOut)), 1.0e-6f);
    }
    else
    {
        EXPECT_NE (lv2apply.err.find ("unsupported type"), std::string::npos) << lv2apply.err;
    }
#endif
}
