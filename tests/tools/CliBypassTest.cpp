#include "tools/CliTestSupport.h"

#include "support/SoundFiles.h"

using namespace clitest;

// `render --bypass on` gives back the input bit for bit from the first
// sample, whatever else is set, at any block size: a null test against the
// input passes, and nothing clips that did not clip before.
TEST (CliRender, BypassGivesBackTheInputFromTheFirstSample)
{
    struct Row
    {
        const char* name;
        std::function<juce::AudioBuffer<float>()> signal;
        double rate;
        int bits; // of the input file written from the signal...
        std::vector<std::string> options;
        juce::File file {}; // ...or this file as it is
    };
    const auto packaged = qztest::readSound (qztest::packagedSound ("complete.oga"));
    ASSERT_TRUE (packaged.ok) << "sound-theme-freedesktop is installed by scripts/deps.sh";
    // Full scale on both sides: widened, it would clip.
    auto fullScale = [] {
        auto b = makeStereoSignal (48000.0, 0.5);
        b.applyGain (1.0f / b.getMagnitude (0, b.getNumSamples()));
        return b;
    };
    const Row rows[] = {
        { "complete.oga, width 300 %, protected, -6 dB", [&] { return packaged.buffer; }, packaged.rate, 32, { "--bits", "32", "--width", "300%", "--protect", "on", "--output", "-6" }, qztest::packagedSound ("complete.oga") },
        { "24-bit, blocks of 1", [] { return makeStereoSignal (44100.0, 0.3); }, 44100.0, 24, { "--block", "1" } },
        { "float, blocks of 65536", [] { return makeStereoSignal (96000.0, 1.0); }, 96000.0, 32, { "--block", "65536", "--width", "0" } },
        { "mono float, 12 dB up", [] { return makeStereoSignal (48000.0, 0.4, 1); }, 48000.0, 32, { "--output", "12" } },
        { "16-bit full scale, width 250 %", fullScale, 48000.0, 16, { "--width", "250%" } },
    };

    ScratchDir dir;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto out = dir.file ("out.wav"), report = dir.file ("out.json");
        const auto in = row.file == juce::File() ? dir.file ("in.wav") : row.file;
        if (row.file == juce::File())
        {
            ASSERT_TRUE (writeAudio (in, row.signal(), row.rate, row.bits));
        }
        std::vector<std::string> args { "render", str (in), str (out), "--bypass", "on", "--report", str (report) };
        args.insert (args.end(), row.options.begin(), row.options.end());
        const auto run = runCli (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        // The input as the tool decodes it (FFmpeg for the .oga), on both
        // sides for a mono file.
        const auto input = row.file == juce::File() ? readAudio (in).buffer : decodeAsTheToolDoes (row.file);
        juce::AudioBuffer<float> expected (2, input.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            expected.copyFrom (ch, 0, input, std::min (ch, input.getNumChannels() - 1), 0, input.getNumSamples());
        const auto output = readAudio (out);
        ASSERT_TRUE (output.ok);
        EXPECT_TRUE (bitIdentical (output.buffer, expected)) << "largest difference " << largestDifference (output.buffer, expected);
        EXPECT_EQ ((int) prop (readJson (report), "files")[0].getProperty ("clippedSamples", -1), 0);
    }
}
