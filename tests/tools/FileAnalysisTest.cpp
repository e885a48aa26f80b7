/*
 * Checks the file analysis from its smallest parts up to whole reports: hand-made readings go
 * through EpisodeDetector and HeldMinimum, tones through BandMeter, and synthetic stereo signals
 * through FileAnalysis into a FileReport. The detectors take readings in time order, each with the
 * end time of its block, and are read after finish. A FileAnalysis is likewise fed in blocks,
 * finished, and only then made to fill a report. Mono loss is compared with a reference computed
 * here from the definition as well as with rounded figures.
 */
#include <gtest/gtest.h>

#include "FileAnalysis.h"
#include "support/Signals.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

using namespace qzcli;

// A reading is stamped with the end of its block, so an episode runs from the end of the first
// block below the threshold to the end of the first block not below it. In the row with one
// stretch, -0.2 is the second reading and 0.3 the fifth, which gives 0.2 to 0.5 s. A reading equal
// to the threshold closes an episode too.
TEST (FileAnalysis, EpisodesOpenAtTheFirstReadingBelowAndCloseAtTheFirstAbove)
{
    struct Row
    {
        const char* name;
        double threshold, minDuration;
        std::vector<float> readings; // one per 0.1 s block
        std::vector<Episode> expected;
    };
    // The row open at the end depends on rounding: 0.1 * 3 is slightly more than 0.3 in double, so
    // 0.4 minus it falls just short of 0.1, and a bare comparison with the minimum duration would
    // drop the episode. At threshold -0.5 the last episode has no length, which a minimum of zero
    // accepts.
    const Row rows[] = {
        { "none", 0.0, 0.1, { 1, 0.5, 0, 0.2 }, {} },
        { "zero is not below zero", 0.0, 0.0, { 0, 0, 0 }, {} },
        { "one stretch", 0.0, 0.1, { 1, -0.2, -0.8, -0.1, 0.3, 1 }, { { 0.2, 0.5, -0.8f } } },
        { "too short is dropped, long enough kept", 0.0, 0.2, { -0.5, 1, -0.5, -0.6, 1 }, { { 0.3, 0.5, -0.6f } } },
        { "exactly the minimum counts", 0.0, 0.3, { 1, -1, -1, -1, 1 }, { { 0.2, 0.5, -1.0f } } },
        { "open at the end closes at the end", 0.0, 0.1, { 1, 1, -0.3, -0.4 }, { { 0.3, 0.4, -0.4f } } },
        { "threshold below zero", -0.5, 0.0, { -0.4, -0.6, -0.9, -0.5, -0.7 }, { { 0.2, 0.4, -0.9f }, { 0.5, 0.5, -0.7f } } },
        { "a positive threshold", 0.5, 0.1, { 0.9, 0.4, 0.45, 0.6 }, { { 0.2, 0.4, 0.4f } } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EpisodeDetector d (row.threshold, row.minDuration);
        for (size_t i = 0; i < row.readings.size(); ++i)
            d.add (row.readings[i], 0.1 * (double) (i + 1));
        d.finish (0.1 * (double) row.readings.size());
        ASSERT_EQ (d.episodes().size(), row.expected.size());
        for (size_t i = 0; i < row.expected.size(); ++i)
        {
            EXPECT_NEAR (d.episodes()[i].start, row.expected[i].start, 1e-9);
            EXPECT_NEAR (d.episodes()[i].end, row.expected[i].end, 1e-9);
            EXPECT_FLOAT_EQ (d.episodes()[i].minimum, row.expected[i].minimum);
        }
    }
}

// The held minimum takes the highest reading of each long enough stretch, then the lowest of
// those. With 0.2 s and 0.5, -0.9, 0.4, 0.3, 0.6, the pairs starting at -0.9 and at 0.4 both peak
// at 0.4, so 0.4 is held and the spike is not.
TEST (FileAnalysis, HeldMinimumIsTheLevelAnEpisodeNeeds)
{
    struct Row
    {
        const char* name;
        double minDuration;
        std::vector<float> readings; // one per 0.1 s block; 9 is a block without signal
        bool has;
        float held;
    };
    // A stretch that runs into the end needs one block more, as no later reading marks its close.
    // In the row to the end, -0.4 and -0.5 span only 0.3 to 0.4 s, half of what is needed, so -0.3
    // at 0.2 s has to be included and becomes the result.
    const Row rows[] = {
        { "a single block", 0.0, { 0.5f, -0.2f, 0.7f }, true, -0.2f },
        { "a spike is not held", 0.2, { 0.5f, -0.9f, 0.4f, 0.3f, 0.6f }, true, 0.4f },
        { "the best of three blocks", 0.3, { 0.2f, -0.5f, -0.6f, -0.4f, 0.8f, -0.7f, 0.1f, 0.9f }, true, -0.4f },
        { "a stretch to the end counts", 0.2, { 0.9f, -0.3f, -0.4f, -0.5f }, true, -0.3f },
        { "no signal breaks a stretch", 0.2, { 0.9f, -0.8f, 9, -0.8f, 0.9f, 0.5f }, true, 0.9f },
        { "shorter than the rule", 1.0, { -1.0f, -1.0f }, false, 0.0f },
        { "only silence", 0.1, { 9, 9, 9 }, false, 0.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        HeldMinimum held (row.minDuration);
        for (size_t i = 0; i < row.readings.size(); ++i)
        {
            const double end = 0.1 * (double) (i + 1);
            // Correlations lie within -1 to 1, so 9 cannot be mistaken for one. The break carries
            // a time because the stretch before it is measured up to there.
            if (row.readings[i] > 1.0f)
                held.breakStretch (end);
            else
                held.add (row.readings[i], end);
        }
        held.finish (0.1 * (double) row.readings.size());
        ASSERT_EQ (held.has(), row.has);
        if (row.has)
        {
            EXPECT_FLOAT_EQ (held.value(), row.held);
        }

        // A file has an episode below X exactly when its held minimum is below X.
        for (double x = -1.0; x <= 1.0; x += 0.05)
        {
            // The detector gets the same readings, breaks and minimum duration as the held
            // minimum. Both must count time, ties and breaks alike, so a change to one of these
            // rules in either class belongs in the other as well.
            EpisodeDetector d (x, row.minDuration);
            for (size_t i = 0; i < row.readings.size(); ++i)
            {
                const double end = 0.1 * (double) (i + 1);
                if (row.readings[i] > 1.0f)
                    d.breakStretch (end);
                else
                    d.add (row.readings[i], end);
            }
            d.finish (0.1 * (double) row.readings.size());
            EXPECT_EQ (! d.episodes().empty(), held.has() && held.value() < x) << x;
        }
    }
}

namespace
{
constexpr double rate = 48000.0;
const double twoPi = juce::MathConstants<double>::twoPi;

// A bass tone and a treble tone; each can be inverted on the right.
void feed (BandMeter& m, double seconds, bool bassInverted, bool trebleInverted)
{
    // The tones lie well to either side of the 120 Hz crossover used below, so each band is
    // dominated by one of them, and inverting a tone turns that band's correlation alone.
    const int n = (int) (rate * seconds);
    std::vector<float> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double bass = 0.4 * std::sin (twoPi * 50.0 * t), treble = 0.3 * std::sin (twoPi * 3000.0 * t);
        l[(size_t) i] = (float) (bass + treble);
        r[(size_t) i] = (float) ((bassInverted ? -bass : bass) + (trebleInverted ? -treble : treble));
    }
    m.process (l.data(), r.data(), n);
}
} // namespace

TEST (FileAnalysis, EachBandReadsItsOwnPhase)
{
    struct Row
    {
        bool bassInverted, trebleInverted;
        float low, high; // expected correlations, +-0.05
    };
    const Row rows[] = { { false, false, 1, 1 }, { true, false, -1, 1 }, { false, true, 1, -1 }, { true, true, -1, -1 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String ((int) row.bassInverted) + juce::String ((int) row.trebleInverted));
        BandMeter m;
        m.prepare (rate, 120.0f);
        feed (m, 2.0, row.bassInverted, row.trebleInverted);
        EXPECT_NEAR (m.lowCorrelation(), row.low, 0.05);
        EXPECT_NEAR (m.highCorrelation(), row.high, 0.05);
    }

    // Silence reads as the meter reads it: no signal.
    BandMeter quiet;
    quiet.prepare (rate, 120.0f);
    std::vector<float> zeros (4800, 0.0f);
    quiet.process (zeros.data(), zeros.data(), 4800);
    EXPECT_FALSE (quiet.low().signalPresent);
    EXPECT_FALSE (quiet.high().signalPresent);
}

TEST (FileAnalysis, CrossoverIsKeptWhereTheEngineKeepsIt)
{
    EXPECT_EQ (BandMeter::clampCrossover (120.0f, 48000.0), 120.0f);
    EXPECT_EQ (BandMeter::clampCrossover (5.0f, 48000.0), 20.0f);
    EXPECT_EQ (BandMeter::clampCrossover (1000.0f, 48000.0), 400.0f);
    EXPECT_FLOAT_EQ (BandMeter::clampCrossover (400.0f, 800.0), 360.0f); // below Nyquist at a very low rate
    EXPECT_EQ (BandMeter::clampCrossover (std::nanf (""), 48000.0), 120.0f);
}

namespace
{
// One file's figures, measured in blocks of 512 as analyse measures them.
FileReport measured (const sig::Buffer& l, const sig::Buffer& r, const AnalysisRules& rules = {})
{
    // The crossover has to match the one in splitAt120, or the bands compared later are different
    // ones. The size of l alone sets the loop, so r must be at least as long; the last block is
    // shorter when 512 does not divide the length.
    FileAnalysis analysis (rules, rate, 120.0f, (long long) l.size());
    for (size_t pos = 0; pos < l.size(); pos += 512)
        analysis.addBlock (l.data() + pos, r.data() + pos, (int) juce::jmin ((size_t) 512, l.size() - pos));
    analysis.finish();
    FileReport report;
    report.sampleRate = rate;
    analysis.fill (report);
    return report;
}

// 10 log10 of the power of (L + R) / 2 over the mean power of L and R,
// written out from the definition.
double foldDownDb (const sig::Buffer& l, const sig::Buffer& r)
{
    double mid = 0.0, mean = 0.0;
    for (size_t i = 0; i < l.size(); ++i)
    {
        const double m = 0.5 * ((double) l[i] + (double) r[i]);
        mid += m * m;
        mean += 0.5 * ((double) l[i] * l[i] + (double) r[i] * r[i]);
    }
    // These are powers, hence the factor 10. With one channel silent the mid has a quarter of the
    // other channel's power and the mean half, so the ratio is 0.5, or -3.01 dB. Opposed channels
    // have no mid power and give minus infinity.
    return 10.0 * std::log10 (mid / mean);
}

struct Split
{
    sig::Buffer lowL, lowR, highL, highR;
};

// Builds the reference bands with a crossover of its own. The whole signal passes in one call
// while measured works in blocks of 512, so agreement within 1e-9 dB also requires filter state to
// carry across block edges. The output holds four values per sample, hence its size.
Split splitAt120 (const sig::Buffer& l, const sig::Buffer& r)
{
    ib::Crossover x;
    x.setCutoff (120.0f, rate);
    x.reset();
    std::vector<float> out (4 * l.size());
    x.splitTwoOutput (l.data(), r.data(), (int) l.size(), out.data());
    Split s;
    for (size_t i = 0; i < l.size(); ++i)
    {
        s.lowL.push_back (out[4 * i]);
        s.lowR.push_back (out[4 * i + 1]);
        s.highL.push_back (out[4 * i + 2]);
        s.highR.push_back (out[4 * i + 3]);
    }
    return s;
}
} // namespace

TEST (FileAnalysis, MonoFoldDownLossIsTheDefinitionsFigurePerBand)
{
    const int n = (int) rate * 2;
    const auto a = sig::sum (sig::noise (n, 0.3f, 11), sig::sine (60.0, rate, n, 0.3f));
    const auto b = sig::sum (sig::noise (n, 0.3f, 12), sig::sine (80.0, rate, n, 0.3f));
    const sig::WideMix wide (rate, 2.0, 5);
    struct Row
    {
        const char* name;
        sig::Buffer l, r;
        double expected; // about; NAN: the channels cancel
    };
    // Half the level on one side gives a mid power of 0.75 squared, 0.5625, over a mean of 0.625:
    // a ratio of 0.9, or -0.458 dB.
    const Row rows[] = {
        { "identical channels", a, a, 0.0 },
        { "uncorrelated channels", a, b, -3.0 },
        { "one channel silent", a, sig::scaled (a, 0.0f), -3.0103 },
        { "half the level on one side", a, sig::scaled (a, 0.5f), -0.458 },
        { "partly shared", a, sig::sum (sig::scaled (a, 0.5f), b, 0.8f), -1.3 },
        { "a wide mix", wide.left(), wide.right(), -1.6 },
        { "opposed channels", a, sig::scaled (a, -1.0f), std::nan ("") },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto report = measured (row.l, row.r);
        const auto split = splitAt120 (row.l, row.r);
        const std::pair<Band, double> truth[] = { { Band::whole, foldDownDb (row.l, row.r) },
                                                  { Band::low, foldDownDb (split.lowL, split.lowR) },
                                                  { Band::high, foldDownDb (split.highL, split.highR) } };
        for (const auto& [band, theirs] : truth)
        {
            SCOPED_TRACE (bandName (band));
            const auto& f = report.band (band);
            double ours = 0.0;
            // NaN marks the row whose loss has no value; the reference figure is minus infinity
            // there, so it is not compared.
            if (std::isnan (row.expected))
            {
                EXPECT_FALSE (f.monoLossDb (ours)) << ours;
                EXPECT_TRUE (f.cancels());
                continue;
            }
            ASSERT_TRUE (f.monoLossDb (ours));
            EXPECT_NEAR (ours, theirs, 1.0e-9);
        }
        double whole = 0.0;
        if (report.whole().monoLossDb (whole))
        {
            EXPECT_NEAR (whole, row.expected, 0.15);
        }
    }
    // The report writes what cannot be a number as null.
    const auto opposed = measured (a, sig::scaled (a, -1.0f)).toJson();
    EXPECT_TRUE (opposed["correlation"]["monoLossDb"].isVoid());
    EXPECT_TRUE ((bool) opposed["correlation"]["cancels"]);
}

TEST (FileAnalysis, FindingsOfAWideMixAndItsFaultyCopies)
{
    const double seconds = 4.0;
    const sig::WideMix mix (rate, seconds, 21);
    const auto l = mix.left(), r = mix.right();
    const int n = (int) l.size();
    auto flipped = r;
    for (int i = (int) (1.0 * rate); i < (int) (2.5 * rate); ++i)
        flipped[(size_t) i] = -flipped[(size_t) i];
    struct Row
    {
        const char* name;
        sig::Buffer l, r;
        std::vector<const char*> findings;
    };
    // The order of the findings counts as well as their presence, since the verdict is the first
    // of them. One fault can give several: opposed channels both cancel and read as inverted.
    const Row rows[] = {
        { "healthy and wide", l, r, { "episodes" } },
        { "one channel inverted", l, sig::scaled (r, -1.0f), { "polarity inverted", "episodes" } },
        { "the bass alone inverted", l, sig::sum (mix.padR, mix.bassR, -1.0f), { "bass out of phase", "episodes" } },
        { "a stretch inverted", l, flipped, { "episodes" } },
        { "dual mono", l, l, { "dual mono" } },
        { "one channel silent", l, sig::Buffer ((size_t) n, 0.0f), { "one channel silent" } },
        { "opposed", l, sig::scaled (l, -1.0f), { "channels cancel", "polarity inverted", "episodes" } },
        { "silence", sig::Buffer ((size_t) n, 0.0f), sig::Buffer ((size_t) n, 0.0f), { "no signal" } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto report = measured (row.l, row.r);
        juce::StringArray expected;
        for (const auto* f : row.findings)
            expected.add (f);
        EXPECT_EQ (report.findings().joinIntoString (", "), expected.joinIntoString (", "));
        EXPECT_EQ (report.verdict(), expected[0]);
    }

    // Silence has no correlation: no mean, no minimum, no loss, in the JSON as null.
    const auto silent = measured (sig::Buffer ((size_t) n, 0.0f), sig::Buffer ((size_t) n, 0.0f)).toJson();
    for (const auto* path : { "mean", "min", "heldMin", "monoLossDb" })
        EXPECT_TRUE (silent["correlation"][path].isVoid()) << path;
    EXPECT_EQ ((double) silent["correlation"]["signalSeconds"], 0.0);

    // Silence after the music counts for nothing in the means. The meter's
    // 0.3 s power takes 0.3 s x ln (P / 1e-7), 4 s, to fall from the mix's
    // level P to -70 dBFS: that tail is the music's, the rest is left out.
    auto longL = l, longR = r;
    // The file grows to 12 s, of which 8 are silent, so the 4 s tail fits with room to spare and
    // counting all the silence would exceed the upper bound.
    longL.resize ((size_t) (3 * n), 0.0f);
    longR.resize ((size_t) (3 * n), 0.0f);
    const auto tailed = measured (longL, longR);
    EXPECT_GT (tailed.whole().signalSeconds, seconds + 3.5);
    EXPECT_LT (tailed.whole().signalSeconds, seconds + 4.5);
    EXPECT_NEAR (tailed.whole().mean, measured (l, r).whole().mean, 0.1);
}
