// The pictures of analyse --plot and --plot-dir, drawn by the program and
// probed pixel by pixel: where each reading is, in which colour, and what
// is shaded. Copies stay in the build's test output to be looked at.
#include "tools/CliTestSupport.h"

#include "Plot.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace clitest;

namespace
{
const juce::File snapshots = juce::File (QZ_TEST_OUTPUT_DIR).getChildFile ("plots");

juce::Image loadPng (const juce::File& f)
{
    return juce::ImageFileFormat::loadFrom (f);
}

int columnAt (double seconds, double duration)
{
    const auto lane = qzcli::plotLanes().correlation;
    return (int) (lane.getX() + seconds / duration * lane.getWidth());
}

float brightness (juce::Colour c)
{
    return (float) juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
}

// The row of the brightest pixel of a column inside a lane (its frame and
// the episode bar along the bottom left out): where the trace is.
int traceRow (const juce::Image& image, int x, const juce::Rectangle<float>& lane)
{
    int best = -1;
    float bestLight = -1.0f;
    for (int y = (int) lane.getY() + 2; y < (int) lane.getBottom() - 5; ++y)
        if (const auto light = brightness (image.getPixelAt (x, y)); light > bestLight)
        {
            bestLight = light;
            best = y;
        }
    return best;
}

float readingAt (const juce::Image& image, int x, const juce::Rectangle<float>& lane)
{
    const int row = traceRow (image, x, lane);
    float value = 1.0f, closest = 1.0e9f;
    for (float v = -1.0f; v <= 1.0f; v += 0.01f)
        if (const float d = std::abs (qzcli::correlationRow (lane, v) - (float) row); d < closest)
        {
            closest = d;
            value = v;
        }
    return value;
}
} // namespace

TEST (Plot, ReadingsStandWhereTheyAreWithTheMetersColours)
{
    ScratchDir dir;
    const double rate = 48000.0;
    // In phase, inverted from 1.0 to 2.0 s, in phase again; then a bass out of phase alone.
    ASSERT_TRUE (writeAudio (dir.file ("flip.wav"), stretchSignal (rate, 3.0, { { 1.0, 2.0 } }), rate, 24));
    ASSERT_TRUE (writeAudio (dir.file ("bass.wav"), bassInverted (rate, 2.0), rate, 24));

    const auto run = runCli ({ "analyse", dir.path ("flip.wav"), "--plot", dir.path ("flip.png") });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto bassRun = runCli ({ "analyse", dir.path ("bass.wav"), "--plot", dir.path ("bass.png") });
    ASSERT_EQ (bassRun.exitCode, 3) << bassRun.err; // the bass out of phase is a fault
    qztest::makeFolder (snapshots);
    dir.file ("flip.png").copyFileTo (snapshots.getChildFile ("flip.png"));
    dir.file ("bass.png").copyFileTo (snapshots.getChildFile ("bass.png"));

    const auto flip = loadPng (dir.file ("flip.png"));
    ASSERT_TRUE (flip.isValid());
    const auto lanes = qzcli::plotLanes();
    EXPECT_EQ (flip.getWidth(), (int) lanes.correlation.getRight() + 24);
    EXPECT_GT (flip.getHeight(), (int) lanes.level.getBottom());

    // Expected readings of a 0.3 s power average (away from the time ticks).
    struct Probe
    {
        double seconds;
        float correlation;
        bool red; // drawn in the meter's red, over the episode's shade
    };
    const Probe probes[] = {
        { 0.6, 1.0f, false },
        { 1.7, 2.0f * std::exp (-0.7f / 0.3f) - 1.0f, true },
        { 2.8, 1.0f - (1.0f + 0.93f) * std::exp (-0.8f / 0.3f), false },
    };
    for (const auto& p : probes)
    {
        SCOPED_TRACE (p.seconds);
        const int x = columnAt (p.seconds, 3.0);
        EXPECT_NEAR (readingAt (flip, x, lanes.correlation), p.correlation, 0.05f);
        const auto ink = flip.getPixelAt (x, traceRow (flip, x, lanes.correlation));
        EXPECT_EQ (ink.getRed() > 2 * ink.getBlue(), p.red) << ink.toDisplayString (false);
        // The shade of an episode over the field, above the trace.
        const auto shade = flip.getPixelAt (x, (int) qzcli::correlationRow (lanes.correlation, 0.75f) + 3);
        EXPECT_EQ (shade.getRed() > shade.getBlue() + 8, p.red) << shade.toDisplayString (false);
    }
    // Whole-band: the bass's inversion is near -1 in the lower band alone.
    const auto bass = loadPng (dir.file ("bass.png"));
    ASSERT_TRUE (bass.isValid());
    const int x = columnAt (1.1, 2.0);
    const int lowRow = (int) qzcli::correlationRow (lanes.bands, -1.0f), highRow = (int) qzcli::correlationRow (lanes.bands, 1.0f);
    const auto low = bass.getPixelAt (x, lowRow), high = bass.getPixelAt (x, highRow);
    EXPECT_GT (low.getRed(), 200) << low.toDisplayString (false); // the low band's orange
    EXPECT_LT (low.getBlue(), 120) << low.toDisplayString (false);
    EXPECT_GT (high.getBlue(), 180) << high.toDisplayString (false); // the high band's ice
    EXPECT_NEAR (readingAt (bass, x, lanes.correlation), -0.28f, 0.05f);
    // Level: the RMS fill reaches from the bottom of its lane.
    EXPECT_GT (brightness (bass.getPixelAt (x, (int) lanes.level.getBottom() - 3)), 150.0f);
}

TEST (Plot, SilenceIsMarkedAndHasNoTrace)
{
    // A quiet tone, 4 s of silence, the tone again. The meter's 0.3 s power
    // falls below -70 dBFS about 2.6 s into the silence: from there to the
    // tone's return there is no correlation to draw.
    ScratchDir dir;
    const double rate = 48000.0, seconds = 6.0;
    juce::AudioBuffer<float> b (2, (int) (rate * seconds));
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const float x = (t < 1.0 || t >= 5.0) ? 0.05f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * t) : 0.0f;
        b.setSample (0, i, x);
        b.setSample (1, i, x);
    }
    ASSERT_TRUE (writeAudio (dir.file ("gap.wav"), b, rate, 24));
    const auto run = runCli ({ "analyse", dir.path ("gap.wav"), "--plot", dir.path ("gap.png") });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    dir.file ("gap.png").copyFileTo (snapshots.getChildFile ("gap.png"));
    const auto image = loadPng (dir.file ("gap.png"));
    ASSERT_TRUE (image.isValid());
    const auto lanes = qzcli::plotLanes();
    struct Probe
    {
        double seconds;
        bool signal;
    };
    for (const auto& p : { Probe { 0.6, true }, Probe { 2.1, true }, Probe { 4.3, false }, Probe { 4.7, false }, Probe { 5.6, true } }) // off the ticks
    {
        SCOPED_TRACE (p.seconds);
        const int x = columnAt (p.seconds, seconds);
        for (const auto* lane : { &lanes.correlation, &lanes.bands })
        {
            const auto brightest = image.getPixelAt (x, traceRow (image, x, *lane));
            // A trace is drawn in bright ink; silence only in dim greys.
            EXPECT_EQ (brightness (brightest) > 120.0f, p.signal) << brightest.toDisplayString (false);
        }
        // The silent stretch is filled, not left as the empty field.
        const auto fill = image.getPixelAt (x, (int) qzcli::correlationRow (lanes.correlation, 0.75f) + 1);
        EXPECT_EQ (brightness (fill) >= 0x1c, ! p.signal) << fill.toDisplayString (false);
    }
}

TEST (Plot, AFolderGivesOnePicturePerFileUnderItsName)
{
    ScratchDir dir;
    const double rate = 44100.0;
    const auto album = dir.file ("album");
    album.getChildFile ("disc 2").createDirectory();
    ASSERT_TRUE (writeAudio (album.getChildFile ("a.wav"), makeStereoSignal (rate, 0.5), rate, 16));
    ASSERT_TRUE (writeAudio (album.getChildFile ("disc 2/b.flac"), bassInverted (rate, 0.5), rate, 16));
    ASSERT_TRUE (album.getChildFile ("c.wav").replaceWithText ("not audio"));

    const auto plots = dir.file ("plots");
    const auto run = runCli ({ "analyse", str (album), "-r", "--plot-dir", str (plots) });
    EXPECT_EQ (run.exitCode, 1) << run.err; // c.wav
    juce::StringArray drawn;
    for (const auto& f : plots.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    {
        drawn.add (f.getRelativePathFrom (plots));
        EXPECT_TRUE (loadPng (f).isValid()) << f.getFullPathName();
    }
    drawn.sort (false);
    EXPECT_EQ (drawn.joinIntoString ("|"), "a.wav.png|disc 2/b.flac.png");

    // --plot is one picture of one file.
    const auto two = runCli ({ "analyse", str (album.getChildFile ("a.wav")), str (album.getChildFile ("disc 2/b.flac")),
                               "--plot", dir.path ("x.png") });
    EXPECT_EQ (two.exitCode, 2);
    EXPECT_TRUE (juce::String (two.err).contains ("--plot-dir")) << two.err;
    EXPECT_FALSE (dir.file ("x.png").exists());
}
