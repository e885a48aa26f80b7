/*
 * Drives the audio engine with synthetic sines, noise and non-finite samples and compares the
 * processed buffers and the engine's smoothed state with figures worked out from theory. In most
 * tests a rig owns the engine and an analysis feed, processes the two channel buffers in place
 * block by block, and keeps its state between runs, so consecutive runs on one rig act as one
 * continuous stream. Settings may change between those runs, and measurements start only after the
 * slowest smoother involved has settled. The time constant tests instead step a bare engine or
 * feed one sample at a time.
 */
#include <gtest/gtest.h>

#include "support/Signals.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using sig::Buffer;
using sig::EngineRig;
using sig::Params;

namespace
{
constexpr double fs = 48000.0;

// Relies on the default member values of Params, so the "neutral" case also fails if a default
// changes to something audible.
Params neutral() { return {}; }

// Rounds to the nearest sample, so 0.02 s is 960 samples at 48 kHz and 882 at 44.1 kHz.
int samples (double seconds, double sampleRate = fs) { return (int) std::lround (seconds * sampleRate); }

// Number of samples holding a whole number of periods, close to `seconds`.
int wholePeriods (double hz, double seconds, double sampleRate = fs)
{
    // An RMS over a broken period depends on the phase at the edges. For 30 Hz and 0.45 s, 13.5
    // periods become 13, which is 20800 samples at 48 kHz. At least one period is kept, so for a
    // very low tone the result can be longer than the time asked for.
    const double periods = std::max (1.0, std::floor (hz * seconds));
    return (int) std::lround (periods * sampleRate / hz);
}
} // namespace

// ---------------------------------------------------------------- neutral

struct NeutralCase
{
    const char* name;
    Params before; // runs first, so a bypass has something to glide from
    Params measured;
    double settleSeconds; // a width below 1 comes back with the 400 ms release
};

// GoogleTest finds this by argument-dependent lookup and prints the name on a failure instead of
// the raw bytes of the struct.
void PrintTo (const NeutralCase& c, std::ostream* os) { *os << c.name; }

class EngineNeutral : public testing::TestWithParam<NeutralCase>
{
};

TEST_P (EngineNeutral, MagnitudeIsFlatFrom20HzTo20kHz)
{
    const auto& c = GetParam();
    const int settle = samples (c.settleSeconds);

    // Takes 31 tones at equal ratios, ten steps per decade: k = 0 is 20 Hz, k = 10 is 200 Hz and k
    // = 30 is 20 kHz.
    for (int k = 0; k <= 30; ++k)
    {
        const double hz = 20.0 * std::pow (1000.0, k / 30.0);
        SCOPED_TRACE (std::to_string (hz) + " Hz");

        const int window = wholePeriods (hz, 0.4);
        const int n = settle + window;
        const Buffer inL = sig::sine (hz, fs, n, 0.5f);
        // Level and phase differ from the left channel, so a swap or a leak between the channels
        // shows up as a level error.
        const Buffer inR = sig::sine (hz, fs, n, 0.3f, 1.0);
        // The rig overwrites the buffers it is given, so the inputs stay apart as the reference.
        Buffer l = inL, r = inR;

        EngineRig rig (fs);
        rig.run (c.before, l, r, 0, samples (0.2));
        // The switch happens at 0.2 s, which counts towards the settling time. A settling time of
        // 0.6 s leaves 0.4 s, or twenty 20 ms constants. One of 2.5 s leaves 2.3 s, almost six 400
        // ms constants, by which the width is within about 0.3 % of its goal.
        rig.run (c.measured, l, r, samples (0.2), n - samples (0.2));

        // Input and output are measured over the same window, so only the engine's gain remains.
        // 0.1 dB is about 1.2 % in amplitude.
        EXPECT_NEAR (sig::toDb (sig::rms (l, settle, window) / sig::rms (inL, settle, window)), 0.0, 0.1);
        EXPECT_NEAR (sig::toDb (sig::rms (r, settle, window) / sig::rms (inR, settle, window)), 0.0, 0.1);
    }
}

TEST_P (EngineNeutral, KeepsLevelsAndCorrelationOfNoise)
{
    const auto& c = GetParam();
    const int from = samples (c.settleSeconds), n = from + samples (2.0), count = n - from;
    const Buffer a = sig::noise (n, 0.3f, 11), b = sig::noise (n, 0.3f, 12);
    // The common part a has power 1 and the opposed part b has 0.25, which gives (1 - 0.25) / (1 +
    // 0.25) = 0.6.
    const Buffer inL = sig::sum (a, b, 0.5f), inR = sig::sum (a, b, -0.5f); // correlation 0.6
    Buffer l = inL, r = inR;

    EngineRig rig (fs);
    rig.run (c.before, l, r, 0, samples (0.2));
    rig.run (c.measured, l, r, samples (0.2), n - samples (0.2));

    EXPECT_NEAR (sig::toDb (sig::rms (l, from, count) / sig::rms (inL, from, count)), 0.0, 0.1);
    EXPECT_NEAR (sig::toDb (sig::rms (r, from, count) / sig::rms (inR, from, count)), 0.0, 0.1);
    // Compared with the correlation measured on the input, not with 0.6, because a finite stretch
    // of noise misses the theoretical value by a little.
    EXPECT_NEAR (sig::correlation (l, r, from, count), sig::correlation (inL, inR, from, count), 0.01);
}

// GoogleTest builds the test names from these strings and accepts only letters, digits and
// underscores there, so the names have no spaces, unlike the trace labels in the other tables.
// They must also be unique.
INSTANTIATE_TEST_SUITE_P (Settings, EngineNeutral,
                          testing::Values (NeutralCase { "neutral", neutral(), neutral(), 0.6 },
                                           NeutralCase { "bypassFromWideLoud",
                                                         { 3.0f, 1.0f, 250.0f, 1.0f, 12.0f, 0.0f },
                                                         { 3.0f, 1.0f, 250.0f, 1.0f, 12.0f, 1.0f },
                                                         0.6 },
                                           NeutralCase { "bypassFromNarrowQuiet",
                                                         { 0.0f, 1.0f, 60.0f, 0.0f, -12.0f, 0.0f },
                                                         { 0.0f, 1.0f, 60.0f, 0.0f, -12.0f, 1.0f },
                                                         2.5 }),
                          [] (const testing::TestParamInfo<NeutralCase>& row) { return std::string (row.param.name); });

// ---------------------------------------------------------------- width and bass mono

TEST (Engine, WidthActsOnTheHighBandAndBassMonoOnTheLowBand)
{
    struct Row
    {
        const char* name;
        float width;
        bool bassMono;
        double hz;        // 0: independent noise on each channel, else a sine on the left only
        double sideToMid; // expected output ratio (the input's is 1)
        double tolerance;
    };
    // A signal on the left only has mid and side of equal size, hence the input ratio of 1. Width
    // multiplies the side of the high band, so width 2 gives 2 at 5 kHz but leaves 30 Hz at 1.
    // Only bassMono removes the side at 30 Hz.
    const Row rows[] = {
        { "w0 mono, low sine", 0.0f, true, 30.0, 0.0, 0.01 },
        { "w0 mono, high sine", 0.0f, true, 5000.0, 0.0, 0.01 },
        { "w0 mono, noise", 0.0f, true, 0.0, 0.0, 0.001 },
        { "w0 stereo bass, low sine", 0.0f, false, 30.0, 1.0, 0.02 },
        { "w0 stereo bass, high sine", 0.0f, false, 5000.0, 0.0, 0.01 },
        { "w1 mono, low sine", 1.0f, true, 30.0, 0.0, 0.01 },
        { "w1 mono, high sine", 1.0f, true, 5000.0, 1.0, 0.01 },
        { "w2 stereo bass, high sine", 2.0f, false, 5000.0, 2.0, 0.02 },
        { "w2 stereo bass, low sine", 2.0f, false, 30.0, 1.0, 0.02 },
    };

    const int n = samples (1.5), from = samples (1.0);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Buffer l, r;
        if (row.hz > 0.0)
        {
            l = sig::sine (row.hz, fs, n, 0.5f);
            r.assign ((size_t) n, 0.0f);
        }
        else
        {
            l = sig::noise (n, 0.4f, 1);
            r = sig::noise (n, 0.4f, 2);
        }

        Params p;
        p.width = row.width;
        p.bassMono = row.bassMono ? 1.0f : 0.0f;
        // The rig is given the width up front. A rise from 1 to 2 with the 400 ms constant would
        // still be about 0.08 short after the 1 s of settling, which is outside the tolerance of
        // 0.02.
        EngineRig rig (fs, row.width);
        rig.run (p, l, r);

        // Even the 30 Hz window, 20800 samples, fits into the 24000 left after the settling time.
        const int count = row.hz > 0.0 ? wholePeriods (row.hz, 0.45) : n - from;
        EXPECT_NEAR (sig::sideToMid (l, r, from, count), row.sideToMid, row.tolerance);

        // The ratio above averages over the window, so full mono is also checked sample by sample,
        // where a single stray sample counts.
        if (row.width == 0.0f && row.bassMono)
        {
            float worst = 0.0f;
            for (int i = from; i < n; ++i)
                worst = std::max (worst, std::abs (l[(size_t) i] - r[(size_t) i]));
            // The single-precision smoother stops a few hundred steps short of 1,
            // which leaves the low band's side about 90 dB down.
            EXPECT_LT (worst, 1.0e-4f) << "left and right must be equal";
        }
    }
}

// ---------------------------------------------------------------- protection

namespace
{
struct StereoSignal
{
    const char* name;
    // Replaces both buffers with n samples of signal, so callers may pass them in empty.
    std::function<void (int n, Buffer& l, Buffer& r)> make;
};

StereoSignal outOfPhaseSine (const char* name, double hz)
{
    // The frequency is captured by value because the function object is called after this function
    // has returned.
    return { name, [hz] (int n, Buffer& l, Buffer& r) {
                l = sig::sine (hz, fs, n, 0.5f);
                r = sig::scaled (l, -1.0f);
            } };
}
} // namespace

TEST (Engine, ProtectionPullsOutOfPhaseHighBandToMono)
{
    const StereoSignal signals[] = {
        outOfPhaseSine ("1 kHz inverted", 1000.0),
        outOfPhaseSine ("5 kHz inverted", 5000.0),
        { "noise inverted", [] (int n, Buffer& l, Buffer& r) {
             l = sig::noise (n, 0.4f, 7);
             r = sig::scaled (l, -1.0f);
         } },
    };
    const float widths[] = { 1.0f, 2.5f };

    // The 40 ms are four of the 10 ms constants by which the width falls. From 2.5 that leaves 2.5
    // * e^-4, about 0.046, just under the limit of 0.05 below, so a slower fall fails at the
    // larger width first.
    const int n = samples (1.0), early = samples (0.04);
    for (const auto& s : signals)
        for (const float width : widths)
            for (const bool protect : { true, false })
            {
                SCOPED_TRACE (std::string (s.name) + " width " + std::to_string (width)
                              + (protect ? " protected" : " unprotected"));
                Buffer l, r;
                s.make (n, l, r);
                Params p;
                p.width = width;
                p.protect = protect ? 1.0f : 0.0f;

                EngineRig rig (fs, width);

                const bool limitedEarly = rig.run (p, l, r, 0, early, 64);
                const float appliedEarly = rig.engine.appliedWidth();
                bool limitedLate = false;
                // Each call overwrites the flag, so what remains is the report of the last one.
                // This run continues where the early one stopped.
                rig.run (p, l, r, early, n - early, 64, [&] (bool b) { limitedLate = b; });

                if (protect)
                {
                    EXPECT_LT (appliedEarly, 0.05f) << "width must be down within 40 ms";
                    EXPECT_TRUE (limitedEarly);
                    EXPECT_TRUE (limitedLate);
                    EXPECT_LT (rig.engine.appliedWidth(), 1.0e-3f);
                }
                else
                {
                    EXPECT_FALSE (limitedEarly || limitedLate);
                    // An exact match is possible because the width starts at its goal and must not
                    // be moved when protection is off, however far out of phase the input is.
                    EXPECT_FLOAT_EQ (rig.engine.appliedWidth(), width);
                    EXPECT_LT (rig.outputCorrelation(), -0.95) << "the inverted image passes";
                }
            }
}

TEST (Engine, ProtectionKeepsSteadyCorrelationAtOrAboveZeroAtWidth3)
{
    struct Row
    {
        StereoSignal signal;
        bool bassMono;
    };
    // With mid and side at equal power, as in the first three rows, width 3 raises the side power
    // ninefold and the correlation falls to about (1 - 9) / (1 + 9) = -0.8. Protection has to hold
    // the side down to the level of the mid to stay at zero or above.
    const Row rows[] = {
        { { "independent noise", [] (int n, Buffer& l, Buffer& r) {
               l = sig::noise (n, 0.3f, 21);
               r = sig::noise (n, 0.3f, 22);
           } },
          false },
        { { "left only 1 kHz", [] (int n, Buffer& l, Buffer& r) {
               l = sig::sine (1000.0, fs, n, 0.5f);
               r.assign ((size_t) n, 0.0f);
           } },
          false },
        { { "quadrature 2 kHz", [] (int n, Buffer& l, Buffer& r) {
               l = sig::sine (2000.0, fs, n, 0.4f);
               r = sig::sine (2000.0, fs, n, 0.4f, juce::MathConstants<double>::halfPi);
           } },
          false },
        { { "inverted noise", [] (int n, Buffer& l, Buffer& r) {
               // Width acts on the high band only, so this row needs bassMono as well. Without it
               // the inverted low band would pass and keep the correlation negative even at an
               // applied width of 0.
               l = sig::noise (n, 0.4f, 23);
               r = sig::scaled (l, -1.0f);
           } },
          true },
        { { "side louder than mid", [] (int n, Buffer& l, Buffer& r) {
               // Here a is the mid and b the side. The correlation is already about (0.04 -
               // 0.0576) / (0.04 + 0.0576) = -0.18 at width 1, so protection must take the width
               // below 1 and not just refuse the increase.
               const Buffer a = sig::noise (n, 0.2f, 24), b = sig::noise (n, 0.24f, 25);
               l = sig::sum (a, b);
               r = sig::sum (a, b, -1.0f);
           } },
          false },
        { { "one-sided bass under a wide top", [] (int n, Buffer& l, Buffer& r) {
               const Buffer top = sig::sine (3000.0, fs, n, 0.15f);
               l = sig::sum (sig::sine (60.0, fs, n, 0.4f), top);
               r = sig::sine (3000.0, fs, n, 0.15f, juce::MathConstants<double>::halfPi);
           } },
          false },
        { { "bass plus wide top", [] (int n, Buffer& l, Buffer& r) {
               const Buffer bass = sig::sine (55.0, fs, n, 0.4f);
               l = sig::sum (bass, sig::sine (3000.0, fs, n, 0.2f));
               // The shared bass hides the wide top at first: the input's correlation is about
               // 0.64. At width 3 the side power of the top grows ninefold and outweighs the bass,
               // which gives about -0.33.
               r = sig::sum (bass, sig::sine (3000.0, fs, n, 0.2f, 2.5));
           } },
          true },
    };

    // Long enough for the 0.3 s integrators to forget the first few
    // milliseconds, before the detector has caught up.
    const int n = samples (5.0), settled = samples (3.5);
    for (const auto& row : rows)
        for (const bool protect : { true, false })
        {
            SCOPED_TRACE (std::string (row.signal.name) + (protect ? " protected" : " unprotected"));
            Buffer l, r;
            row.signal.make (n, l, r);
            Params p;
            p.width = 3.0f;
            p.bassMono = row.bassMono ? 1.0f : 0.0f;
            p.protect = protect ? 1.0f : 0.0f;

            EngineRig rig (fs);
            rig.run (p, l, r, 0, settled);
            // Starts at the highest value a correlation can have. The callback then keeps the
            // minimum over the last 1.5 s, so a brief dip fails even if the final value is fine.
            double lowest = 1.0;
            rig.run (p, l, r, settled, n - settled, 512,
                     [&] (bool) { lowest = std::min (lowest, rig.outputCorrelation()); });

            if (protect)
            {
                EXPECT_GE (lowest, 0.0);
            }
            else
            {
                // Shows that each signal really needs protection at this width; otherwise the
                // protected half could pass without protection doing anything.
                EXPECT_LT (lowest, -0.2) << "without protection the image goes out of phase";
            }
        }
}

TEST (Engine, LimitingIsReportedWhileAppliedWidthLags)
{
    struct Row
    {
        const char* name;
        bool protect;
        float width;
        double appliedAt400ms; // 1 - e^-1 of the way from 1, for a 400 ms rise
    };
    // Gives 2.264 and 1.632. The second row uses silence, where protection has nothing to hold
    // back, so the report comes from the lag alone in both rows.
    const Row rows[] = {
        { "raise to 3 unprotected", false, 3.0f, 1.0 + 2.0 * 0.632 },
        { "raise to 2 protected, silence", true, 2.0f, 1.0 + 1.0 * 0.632 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const int n = samples (4.0);
        Buffer l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
        Params p;
        p.width = row.width;
        p.protect = row.protect ? 1.0f : 0.0f;

        EngineRig rig (fs);
        // Limiting counts as on while the applied width is still below the width asked for, even
        // with protection off.
        EXPECT_TRUE (rig.run (p, l, r, 0, samples (0.4)));
        // The 20 ms smoothing in front delays the rise a little.
        EXPECT_NEAR (rig.engine.appliedWidth(), row.appliedAt400ms, 0.05 * (row.width - 1.0));
        rig.run (p, l, r, samples (0.4), samples (2.6));
        // By 3 s the larger step has only 2 * e^-7.5, about 0.001, left to go, and that must no
        // longer count as limiting. The result of the run in between is not checked, because the
        // report changes somewhere within it.
        EXPECT_FALSE (rig.run (p, l, r, samples (3.0), samples (1.0)));
        EXPECT_NEAR (rig.engine.appliedWidth(), row.width, 0.01);
    }
}

// ---------------------------------------------------------------- bypass

TEST (Engine, BypassGlidesBothWaysWithoutJumps)
{
    // The values are, in order, width, bassMono, bassHz, protect, output in dB and bypass.
    const Params settings[] = {
        { 3.0f, 1.0f, 120.0f, 0.0f, 12.0f, 0.0f },
        { 0.0f, 1.0f, 200.0f, 0.0f, -12.0f, 0.0f },
        { 2.0f, 0.0f, 80.0f, 1.0f, 6.0f, 0.0f },
        { 0.5f, 1.0f, 120.0f, 1.0f, 0.0f, 0.0f },
    };

    // Three equal segments: setting, bypass, setting again. The glide window follows each switch
    // and the tail ends each segment.
    const int segment = samples (1.5), n = 3 * segment, tail = samples (0.2), glide = samples (0.3);
    const Buffer bass = sig::sine (50.0, fs, n, 0.1f);
    const Buffer inL = sig::sum (bass, sig::sine (800.0, fs, n, 0.2f));
    const Buffer inR = sig::sum (bass, sig::sine (1300.0, fs, n, 0.15f));

    for (const auto& s : settings)
    {
        SCOPED_TRACE ("width " + std::to_string (s.width) + " output " + std::to_string (s.output));
        Params bypassed = s;
        bypassed.bypass = 1.0f;
        Buffer l = inL, r = inR;

        EngineRig rig (fs);
        rig.run (s, l, r, 0, segment, 256);
        // Read after 1.5 s, when the gain has settled, as the starting point for the fraction
        // covered below.
        const float gainBefore = rig.engine.state().gain;
        rig.run (bypassed, l, r, segment, samples (0.02), 256);
        // About 20 ms: 1 - e^-1 of the way to unity gain.
        if (std::abs (1.0f - gainBefore) > 0.01f)
        {
            EXPECT_NEAR ((rig.engine.state().gain - gainBefore) / (1.0f - gainBefore), 0.632, 0.03);
        }
        rig.run (bypassed, l, r, segment + samples (0.02), segment - samples (0.02), 256);
        // Bypass steers the engine's own smoothers to the neutral values, so all three have to
        // arrive there for the output to equal the input in level and image.
        EXPECT_NEAR (rig.engine.state().gain, 1.0f, 1.0e-4f);
        EXPECT_NEAR (rig.engine.state().bassMono, 0.0f, 1.0e-4f);
        EXPECT_NEAR (rig.engine.state().width, 1.0f, 1.0e-4f);
        rig.run (s, l, r, 2 * segment, segment, 256);

        // What the signal allows: the steepest slope of the settled states on
        // either side of each switch.
        for (const Buffer* out : { &l, &r })
        {
            const float allowed = std::max ({ sig::maxStep (*out, segment - tail, tail),
                                              sig::maxStep (*out, 2 * segment - tail, tail),
                                              sig::maxStep (*out, n - tail, tail) });
            // The glide may be at most 20 % steeper than the steepest settled state. A hard switch
            // would add a step of its own on top of the signal's slope and exceed that.
            EXPECT_LE (sig::maxStep (*out, segment, glide), 1.2f * allowed) << "bypass on";
            EXPECT_LE (sig::maxStep (*out, 2 * segment, glide), 1.2f * allowed) << "bypass off";
        }
    }
}

// ---------------------------------------------------------------- time constants

namespace
{
// Seconds until the quantity has covered 1 - e^-1 of its step.
double riseTime (int maxSamples, double sampleRate, const std::function<double (int)>& fractionAfterSample)
{
    // The callback advances the engine by one sample, so it must be called exactly once per index
    // and in order. After index 0 one sample period has passed, hence i + 1.
    for (int i = 0; i < maxSamples; ++i)
        if (fractionAfterSample (i) >= 1.0 - std::exp (-1.0))
            return (i + 1) / sampleRate;
    // Never reached the mark. A negative time is far from any expected constant, so the comparison
    // fails.
    return -1.0;
}

// Runs one stereo sample through the engine as a block of its own.
void step (ib::Engine& e, const Params& p, float l, float r)
{
    // The engine writes its output into the by-value parameters, where it is dropped; callers read
    // the state instead.
    e.process (p, &l, &r, 1);
}

struct Constant
{
    const char* name;
    double seconds;
    std::function<double (double sampleRate)> measure;
};

// Each measurement builds its own engine or feed, so nothing carries over between sample rates.
// The lambdas return the fraction of the step covered so far, 0 at the start and 1 at the goal.
const Constant constants[] = {
    { "output gain", 0.02, [] (double sr) {
         ib::Engine e;
         e.prepare (sr);
         Params p;
         p.output = 6.0f;
         // The fraction is taken on the linear gain, not on decibels: 6 dB is a gain of about
         // 1.995, so the mark lies near 1.63.
         const double goal = std::pow (10.0, 6.0 * 0.05);
         return riseTime (samples (1.0, sr), sr, [&] (int) {
             step (e, p, 0.0f, 0.0f);
             return (e.state().gain - 1.0) / (goal - 1.0);
         });
     } },
    { "bass mono", 0.02, [] (double sr) {
         ib::Engine e;
         e.prepare (sr);
         Params p;
         p.bassMono = 1.0f;
         return riseTime (samples (1.0, sr), sr, [&] (int) {
             step (e, p, 0.0f, 0.0f);
             return (double) e.state().bassMono;
         });
     } },
    { "width", 0.02, [] (double sr) {
         ib::Engine e;
         e.prepare (sr);
         Params p;
         p.width = 0.0f;
         return riseTime (samples (1.0, sr), sr, [&] (int) {
             step (e, p, 0.0f, 0.0f);
             // Width falls from its neutral 1 to 0, so the distance covered is what is missing
             // from 1.
             return 1.0 - e.state().width;
         });
     } },
    { "applied width down", 0.01, [] (double sr) {
         // Inverted input with protection: the limit is 0 from the first sample.
         ib::Engine e;
         e.prepare (sr);
         Params p;
         p.protect = 1.0f;
         return riseTime (samples (1.0, sr), sr, [&] (int i) {
             const float x = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * i / sr);
             // Opposite channels leave no mid at all, only side.
             step (e, p, x, -x);
             return 1.0 - e.appliedWidth();
         });
     } },
    { "applied width up", 0.4, [] (double sr) {
         ib::Engine e;
         e.prepare (sr);
         EngineRig::startAtWidth (e, 0.0f);
         Params p;
         p.width = 1.0f;
         // The width goal itself takes 20 ms; seen from the applied width this
         // adds that much to its rise.
         return riseTime (samples (3.0, sr), sr, [&] (int) {
                    step (e, p, 0.0f, 0.0f);
                    return (double) e.appliedWidth();
                })
                - 0.02;
     } },
    { "detector", 0.08, [] (double sr) {
         ib::Engine e;
         e.prepare (sr);
         const double hz = 5000.0;
         return riseTime (samples (1.0, sr), sr, [&] (int i) {
             const float x = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sr);
             step (e, {}, x, x);
             // With equal channels the mid is the sine itself, and a sine of amplitude 0.5 has a
             // mean square of 0.5 * 0.5 * 0.5 = 0.125, the value the detector settles at.
             return e.state().midPower / (0.5 * 0.5 * 0.5);
         });
     } },
    { "output power", 0.3, [] (double sr) {
         ib::AnalysisFeed feed;
         feed.prepare (sr);
         return riseTime (samples (2.0, sr), sr, [&] (int) {
             // One block per sample: a meter is taken from the feed, given the sample pair and
             // handed back, and only then is the power read. A constant 0.5 has power 0.25.
             auto meter = feed.startBlock();
             meter (0.5f, 0.5f);
             feed.finishBlock (meter, false, 1.0f, {});
             return feed.outputPower().powL / 0.25;
         });
     } },
};
} // namespace

TEST (Engine, TimeConstantsAreTheSameInSecondsAtEveryRate)
{
    for (const auto& c : constants)
        for (const double sr : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (sr));
            // The attack exceeds the first-order rise by the detector's first
            // samples only; allow 2 % and two samples.
            EXPECT_NEAR (c.measure (sr), c.seconds, 0.02 * c.seconds + 2.0 / sr);
        }
}

// ---------------------------------------------------------------- sample rate change

namespace
{
// Gain of one of the engine's four filters (lanes: lowpass L, lowpass R,
// highpass L, highpass R), run on a copy from its present state.
enum Lane
{
    // The values index the array that processSample fills, so their order must match the order of
    // its lanes.
    lowL,
    lowR,
    highL,
    highR
};
double gainAt (ib::Crossover filters, Lane lane, double hz, double sampleRate)
{
    // Only the last quarter of a second is measured; the part before it lets the filter's
    // transient die away.
    const int n = samples (0.5, sampleRate), window = wholePeriods (hz, 0.25, sampleRate);
    const Buffer in = sig::sine (hz, sampleRate, n, 0.5f);
    Buffer out ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        float lanes[4];
        // Both channels get the same tone, so any of the four lanes can be picked afterwards.
        filters.processSample (in[(size_t) i], in[(size_t) i], lanes);
        out[(size_t) i] = lanes[lane];
    }
    return sig::toDb (sig::rms (out, n - window, window) / sig::rms (in, n - window, window));
}
} // namespace

TEST (Engine, SampleRateChangePutsTheCrossoverBackTo120HzUntilTheNextBlock)
{
    for (const double sr : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (sr);
        EngineRig rig (48000.0);
        Params p;
        p.bassHz = 300.0f;
        Buffer l ((size_t) 64, 0.1f), r ((size_t) 64, 0.1f);
        rig.run (p, l, r);
        // Stops here on failure, since the return to 120 Hz below proves nothing unless the cutoff
        // had moved away first.
        ASSERT_FLOAT_EQ (rig.engine.crossoverHz(), 300.0f);

        rig.engine.prepare (sr);
        EXPECT_FLOAT_EQ (rig.engine.crossoverHz(), 120.0f);
        // A Linkwitz-Riley filter is 6 dB down at its cutoff, at the new rate.
        EXPECT_NEAR (gainAt (rig.engine.crossover(), lowL, 120.0, sr), -6.02, 0.05);
        EXPECT_NEAR (gainAt (rig.engine.crossover(), highR, 120.0, sr), -6.02, 0.05);
        // Ten times the cutoff is one decade up. A 24 dB per octave slope is about 80 dB down
        // there, while 12 dB per octave reaches only about 40 dB and would fail.
        EXPECT_LT (gainAt (rig.engine.crossover(), lowR, 1200.0, sr), -75.0);

        // One block of 64 samples is enough to bring the setting back, because the cutoff follows
        // the parameters at the next block without a glide.
        rig.run (p, l, r);
        EXPECT_FLOAT_EQ (rig.engine.crossoverHz(), 300.0f);
        EXPECT_NEAR (gainAt (rig.engine.crossover(), lowL, 300.0, sr), -6.02, 0.05);
    }
}

// ---------------------------------------------------------------- block size

TEST (Engine, OutputDoesNotDependOnTheBlockSize)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        Params params;
        std::vector<std::pair<int, float>> bad; // sample, value on both channels
    };
    const Case cases[] = {
        { "wide and protected, moving towards the setting", { 2.7f, 1.0f, 150.0f, 1.0f, 3.0f, 0.0f }, {} },
        // Smoothers and applied width at rest from the start: settled blocks,
        // with bad samples inside a group of four and filling one.
        { "at rest, with bad samples",
          { 1.0f, 0.0f, 120.0f, 0.0f, 0.0f, 0.0f },
          { { 9001, std::numeric_limits<float>::quiet_NaN() }, { 12000, inf }, { 12001, inf }, { 12002, inf }, { 12003, inf }, { 17002, -inf } } },
    };
    // Sample 9001 is the second of a group of four and 12000 to 12003 fill one when counted from
    // the start. With blocks of 7, sample 12000 is at offset 2, so the same samples fall into
    // different groups. The last block is also short: 20000 = 2857 * 7 + 1.
    const int n = 20000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Buffer inL = sig::sum (sig::noise (n, 0.3f, 31), sig::sine (90.0, fs, n, 0.3f));
        Buffer inR = sig::sum (sig::noise (n, 0.3f, 32), sig::sine (90.0, fs, n, 0.2f, 2.0));
        for (const auto& [at, value] : c.bad)
            inL[(size_t) at] = inR[(size_t) at] = value;

        struct End
        {
            float appliedWidth;
            double sidePower;
            ib::OutputPower power;
        };
        // Starts from the untouched input with a new rig on each call and leaves the output in the
        // caller's buffers, so runs differ in block size alone.
        auto runWith = [&] (int blockSize, Buffer& l, Buffer& r) {
            l = inL;
            r = inR;
            EngineRig rig (fs);
            rig.run (c.params, l, r, 0, n, blockSize);
            return End { rig.engine.appliedWidth(), rig.engine.state().sidePower, rig.feed.outputPower() };
        };

        Buffer refL, refR;
        const End ref = runWith (4096, refL, refR);
        for (const int blockSize : { 1, 7, 64, 512 })
        {
            SCOPED_TRACE (blockSize);
            Buffer l, r;
            const End e = runWith (blockSize, l, r);
            // Exact equality on purpose: the same arithmetic must happen in the same order
            // whatever the block size. A NaN in the output fails here too, as it does not equal
            // itself.
            EXPECT_EQ (l, refL);
            EXPECT_EQ (r, refR);
            EXPECT_EQ (e.appliedWidth, ref.appliedWidth);
            EXPECT_EQ (e.power.powL, ref.power.powL);
            EXPECT_EQ (e.power.crossLR, ref.power.crossLR);
            EXPECT_EQ (e.sidePower, ref.sidePower);
        }
        // The other block sizes have just been compared with the reference, so checking the zeros
        // there covers them all. The first case has no bad samples and skips this loop.
        for (const auto& [at, value] : c.bad)
            EXPECT_TRUE (refL[(size_t) at] == 0.0f && refR[(size_t) at] == 0.0f) << "sample " << at;
    }
}

TEST (Engine, NonFiniteInputGivesZerosAndRecoversWithinMilliseconds)
{
    struct Row
    {
        const char* name;
        float value;
        int length;
        bool leftOnly;
        float rightSign = 1.0f;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The largest float is about 3.4e38, so 2.0e38 on both channels passes a test for finite
    // input, yet the sum of the two overflows. With opposite signs it is the difference that
    // overflows.
    const Row rows[] = {
        { "one NaN", std::numeric_limits<float>::quiet_NaN(), 1, false },
        { "one NaN on the left", std::numeric_limits<float>::quiet_NaN(), 1, true },
        { "one +inf", inf, 1, false },
        { "one -inf on the left", -inf, 1, true },
        { "NaN burst", std::numeric_limits<float>::quiet_NaN(), 300, false },
        { "inf burst", inf, 300, false },
        // Finite, but the two channels' bands add up beyond the float range.
        { "one huge sample, same sign", 2.0e38f, 1, false },
        { "one huge sample, opposite signs", 2.0e38f, 1, false, -1.0f },
        { "largest float burst", std::numeric_limits<float>::max(), 50, false },
    };

    const int n = samples (1.0), at = samples (0.5);
    const Buffer inL = sig::sum (sig::noise (n, 0.2f, 41), sig::sine (70.0, fs, n, 0.3f));
    const Buffer inR = sig::sum (sig::noise (n, 0.2f, 42), sig::sine (70.0, fs, n, 0.3f, 1.0));

    for (const bool protect : { false, true })
    {
        const Params p { 1.8f, 0.0f, 120.0f, protect ? 1.0f : 0.0f, 0.0f, 0.0f };
        // The undisturbed run is needed once per protect setting, and each row is compared with
        // it.
        Buffer cleanL = inL, cleanR = inR;
        EngineRig clean (fs);
        clean.run (p, cleanL, cleanR);

        for (const auto& row : rows)
        {
            SCOPED_TRACE (std::string (row.name) + (protect ? " protected" : ""));
            Buffer l = inL, r = inR;
            for (int i = at; i < at + row.length; ++i)
            {
                l[(size_t) i] = row.value;
                if (! row.leftOnly)
                    r[(size_t) i] = row.rightSign * row.value;
            }
            EngineRig rig (fs);
            rig.run (p, l, r);

            // Covers the whole output, because a NaN that gets into a recursive filter or smoother
            // stays there and would show long after the burst.
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i])) << "sample " << i;
            // The condition on the value leaves the loop empty for the huge but finite rows, which
            // need not give silence. For the others both outputs must be zero, even when only the
            // left input was bad.
            for (int i = at; i < at + row.length && ! std::isfinite (row.value); ++i)
            {
                EXPECT_EQ (l[(size_t) i], 0.0f);
                EXPECT_EQ (r[(size_t) i], 0.0f);
            }
            // The detector and the width feed back into later samples, so they are checked apart
            // from the audio.
            EXPECT_TRUE (std::isfinite (rig.engine.state().midPower) && std::isfinite (rig.engine.state().sidePower));
            EXPECT_TRUE (std::isfinite (rig.engine.appliedWidth()));

            // 5 ms after the burst the sound is back at its level.
            const int from = at + row.length + samples (0.005), count = samples (0.02);
            EXPECT_NEAR (sig::toDb (sig::rms (l, from, count) / sig::rms (cleanL, from, count)), 0.0, 0.5);
            EXPECT_NEAR (sig::toDb (sig::rms (r, from, count) / sig::rms (cleanR, from, count)), 0.0, 0.5);
            // And later it is the same sound, not just as loud.
            const int late = at + samples (0.2);
            double diff = 0.0;
            for (int i = late; i < n; ++i)
                diff = std::max (diff, (double) std::abs (l[(size_t) i] - cleanL[(size_t) i]));
            EXPECT_LT (diff, 1.0e-2);
        }
    }
}
