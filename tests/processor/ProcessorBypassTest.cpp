#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/BufferCompare.h"
#include "support/Buses.h"
#include "support/RealtimeCheck.h"
#include "support/SetPlain.h"
#include "support/SoundFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Bypass gives back the input: a 30 ms crossfade from the processed signal to
// the input, then the input bit for bit; and back. Held against the input and
// against the engine alone, run beside the processor with the same settings
// (the processed side, controls gliding to neutral while bypassed).

namespace
{
constexpr double fadeSeconds = 0.03;

int fadeSamples (double rate) { return (int) std::lround (fadeSeconds * rate); }

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

float raw (const ImbraProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

// --------------------------------------------------------------- the inputs

struct Input
{
    const char* name;
    juce::AudioBuffer<float> buffer;
    double rate;
};

juce::AudioBuffer<float> generated (double rate, double seconds, const std::function<std::pair<float, float> (int, double)>& at)
{
    const int n = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        const auto [l, r] = at (i, i / rate);
        b.setSample (0, i, l);
        b.setSample (1, i, r);
    }
    return b;
}

std::vector<Input> inputs()
{
    constexpr double rate = 48000.0, twoPi = juce::MathConstants<double>::twoPi;
    std::vector<Input> list;
    // Unit impulses every 300 samples, the right one a little later: some
    // fall inside each fade, and the allpass tails of others run on after it.
    list.push_back ({ "impulses", generated (rate, 1.2, [] (int i, double) {
                          return std::pair { i % 300 == 0 ? 1.0f : 0.0f, i % 300 == 17 ? -0.8f : 0.0f };
                      }),
                      rate });
    // A kick every 0.2 s: a 50 Hz body falling from 150 Hz, a click, wider on
    // the right.
    list.push_back ({ "bass-heavy transient", generated (rate, 1.2, [] (int, double t) {
                          const double u = std::fmod (t, 0.2);
                          const double body = std::exp (-u / 0.06) * std::sin (twoPi * (50.0 * u + 0.01 * 100.0 * (1.0 - std::exp (-u / 0.01))));
                          const double click = u < 0.002 ? 0.5 * (1.0 - u / 0.002) : 0.0;
                          return std::pair { (float) (0.8 * body + click), (float) (0.6 * body - 0.5 * click) };
                      }),
                      rate });
    juce::Random random (20270103);
    list.push_back ({ "noise", generated (rate, 1.2, [&] (int, double) {
                          const float a = 2.0f * random.nextFloat() - 1.0f, b = 2.0f * random.nextFloat() - 1.0f;
                          return std::pair { 0.4f * a, 0.3f * a + 0.2f * b };
                      }),
                      rate });
    auto sound = qztest::readSound (qztest::packagedSound ("complete.oga"));
    EXPECT_TRUE (sound.ok && sound.buffer.getNumChannels() == 2) << "sound-theme-freedesktop is installed by scripts/deps.sh";
    if (sound.ok && sound.buffer.getNumChannels() == 2)
        list.push_back ({ "complete.oga", std::move (sound.buffer), sound.rate });
    return list;
}

// ----------------------------------------------------- running and checking

// What one run gave: the output, the engine alone on the same input with the
// same settings, the input as the output would carry it (a mono input on both
// sides), and per sample whether Bypass (ours or the host's) was on.
struct Rendered
{
    juce::AudioBuffer<float> out, processed, input;
    std::vector<bool> bypassed;
};

struct Scenario
{
    const char* name;
    int blockSize;
    bool monoInput;
    std::function<void (ImbraProcessor&)> before; // before prepareToPlay
    // Before each block, at `share` (0 ... 1) of the input: sets parameters;
    // returns whether the host's bypass is on for the block.
    std::function<bool (ImbraProcessor&, double share, int block)> move;
};

Rendered render (const Input& in, const Scenario& sc)
{
    ImbraProcessor p;
    EXPECT_TRUE (p.setBusesLayout (qztest::stereoOutLayout (sc.monoInput)));
    if (sc.before)
        sc.before (p);
    p.setRateAndBufferSizeDetails (in.rate, sc.blockSize);
    p.prepareToPlay (in.rate, sc.blockSize);
    ib::Engine engine;
    engine.prepare (in.rate);

    const int n = in.buffer.getNumSamples();
    Rendered r;
    r.out.setSize (2, n);
    r.processed.setSize (2, n);
    r.input.setSize (2, n);
    r.bypassed.resize ((size_t) n);
    for (int ch = 0; ch < 2; ++ch)
        r.input.copyFrom (ch, 0, in.buffer, sc.monoInput ? 0 : ch, 0, n);

    juce::AudioBuffer<float> block (2, sc.blockSize);
    juce::MidiBuffer midi;
    for (int pos = 0, b = 0; pos < n; pos += sc.blockSize, ++b)
    {
        const int len = std::min (sc.blockSize, n - pos);
        const bool hostBypass = sc.move (p, (double) pos / n, b);

        ib::Settings s { raw (p, ib::ids::width), raw (p, ib::ids::bassMono), raw (p, ib::ids::bassHz),
                         raw (p, ib::ids::protect), raw (p, ib::ids::output), raw (p, ib::ids::bypass) };
        if (hostBypass)
            s.bypass = 1.0f;
        std::fill (r.bypassed.begin() + pos, r.bypassed.begin() + pos + len, s.bypass > 0.5f);

        block.setSize (2, len, false, false, true);
        block.copyFrom (0, 0, in.buffer, 0, pos, len);
        if (sc.monoInput)
            block.clear (1, 0, len); // a host leaves the second channel as it was; the processor fills it
        else
            block.copyFrom (1, 0, in.buffer, 1, pos, len);
        if (hostBypass)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            r.out.copyFrom (ch, pos, block, ch, 0, len);

        juce::ScopedNoDenormals noDenormals;
        r.processed.copyFrom (0, pos, r.input, 0, pos, len);
        r.processed.copyFrom (1, pos, r.input, 1, pos, len);
        engine.process (s, r.processed.getWritePointer (0, pos), r.processed.getWritePointer (1, pos), len);
    }
    return r;
}

float largestStep (const juce::AudioBuffer<float>& b, int from, int to)
{
    float step = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = std::max (1, from); i < to; ++i)
            step = std::max (step, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
    return step;
}

struct Tally
{
    int switches = 0, fadeSamples = 0, inputSamples = 0;
};

// Every sample against the rule: from a switch at sample s the input's share
// is (k + 1) / N at s + k, rising to 1 (Bypass on) or falling to 0 (off), N
// the fade's length; at 1 the output is the input bit for bit, at 0 the
// engine's output bit for bit, between them g x + (1 - g) A within float
// rounding. The block the run starts with is at its end at once. Each fade's
// largest step stays within the larger of the two signals' own plus the
// ramp's share, |x - A| / N: where both move slowly (a kick's tail) that
// share shows, and it is at most 2 / N of the peak.
void check (const Rendered& r, double rate, Tally& t)
{
    const int n = r.out.getNumSamples(), fade = fadeSamples (rate);
    int since = fade; // samples since the last switch; the start is no switch
    for (int i = 0; i < n; ++i)
    {
        if (i > 0 && r.bypassed[(size_t) i] != r.bypassed[(size_t) i - 1])
        {
            EXPECT_GE (since, fade) << "a switch inside a fade at " << i << ": the cases switch from rest";
            since = 0;
            ++t.switches;
            const int end = std::min (n, i + fade);
            float apart = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int j = i; j < end; ++j)
                    apart = std::max (apart, std::abs (r.input.getSample (ch, j) - r.processed.getSample (ch, j)));
            const float limit = std::max (largestStep (r.input, i - 1, end), largestStep (r.processed, i - 1, end)) + apart / (float) fade;
            EXPECT_LE (largestStep (r.out, i - 1, end), limit * (1.0f + 1.0e-6f)) << "the fade from sample " << i;
        }
        const double k = std::min (1.0, (since + 1.0) / fade);
        const double g = since >= fade ? (r.bypassed[(size_t) i] ? 1.0 : 0.0) : (r.bypassed[(size_t) i] ? k : 1.0 - k);
        ++since;
        t.fadeSamples += g > 0.0 && g < 1.0 ? 1 : 0;
        t.inputSamples += g == 1.0 ? 1 : 0;

        for (int ch = 0; ch < 2; ++ch)
        {
            const float y = r.out.getSample (ch, i), x = r.input.getSample (ch, i), a = r.processed.getSample (ch, i);
            if (g == 1.0)
            {
                ASSERT_TRUE (sameBits (y, x)) << "sample " << i << " channel " << ch << ": " << y << " for input " << x;
            }
            else if (g == 0.0)
            {
                ASSERT_TRUE (sameBits (y, a)) << "sample " << i << " channel " << ch << ": " << y << " for processed " << a;
            }
            else
            {
                const double expected = g * x + (1.0 - g) * a;
                ASSERT_NEAR (y, expected, 1.0e-6 * (std::abs (x) + std::abs (a)) + 1.0e-30)
                    << "sample " << i << " channel " << ch << " at g = " << g;
            }
        }
    }
}

// Program "Controllo mono (0%)": the applied width rests at 0 and takes
// seconds to come back up.
constexpr int monoCheckProgram = 5;

const std::vector<Scenario>& scenarios()
{
    static const std::vector<Scenario> list {
        { "moving width, protection on", 480, false,
          [] (ImbraProcessor& p) { qztest::setPlain (p, ib::ids::protect, 1.0f); },
          [] (ImbraProcessor& p, double share, int b) {
              qztest::setPlain (p, ib::ids::width, 0.2f + 0.4f * (float) (b % 7));
              qztest::setPlain (p, ib::ids::bypass, share >= 0.3 && share < 0.65 ? 1.0f : 0.0f);
              return false;
          } },
        { "from width 0", 64, false,
          [] (ImbraProcessor& p) { p.setCurrentProgram (monoCheckProgram); },
          [] (ImbraProcessor& p, double share, int) {
              qztest::setPlain (p, ib::ids::bypass, share >= 0.3 && share < 0.65 ? 1.0f : 0.0f);
              return false;
          } },
        { "bypass on from the start", 1000, false,
          [] (ImbraProcessor& p) {
              qztest::setPlain (p, ib::ids::bypass, 1.0f);
              qztest::setPlain (p, ib::ids::width, 2.5f);
              qztest::setPlain (p, ib::ids::output, -6.0f);
          },
          [] (ImbraProcessor& p, double share, int) {
              qztest::setPlain (p, ib::ids::bypass, share < 0.5 ? 1.0f : 0.0f);
              return false;
          } },
        { "host bypass, width 300 %", 333, false,
          [] (ImbraProcessor& p) { qztest::setPlain (p, ib::ids::width, 3.0f); },
          [] (ImbraProcessor&, double share, int) { return share >= 0.3 && share < 0.65; } },
        { "host bypass from the start, mono input", 256, true,
          [] (ImbraProcessor& p) { qztest::setPlain (p, ib::ids::output, 6.0f); },
          [] (ImbraProcessor&, double share, int) { return share < 0.5; } },
    };
    return list;
}
} // namespace

TEST (ProcessorBypass, CrossfadesToTheInputAndBackInThirtyMilliseconds)
{
    for (const auto& in : inputs())
        for (const auto& sc : scenarios())
        {
            SCOPED_TRACE (std::string (in.name) + ", " + sc.name);
            const Rendered r = render (in, sc);
            Tally t;
            ASSERT_NO_FATAL_FAILURE (check (r, in.rate, t));
            // Each case went through both fades and stood on the input.
            const bool startsBypassed = r.bypassed.front();
            EXPECT_EQ (t.switches, startsBypassed ? 1 : 2);
            EXPECT_EQ (t.fadeSamples, t.switches * (fadeSamples (in.rate) - 1));
            EXPECT_GT (t.inputSamples, (int) (0.2 * r.out.getNumSamples()));
            if (startsBypassed)
            {
                EXPECT_TRUE (sameBits (r.out.getSample (0, 0), r.input.getSample (0, 0)));
            }
        }
}

// At the crossover frequency the processed side is the input at -180 degrees
// (the neutral setting's allpass), so the linear crossfade passes through zero
// at its middle. The figures of the dip of a steady sine there.
TEST (ProcessorBypass, DipOfASineAtTheCrossoverDuringTheFade)
{
    constexpr double rate = 48000.0, hz = 120.0;
    constexpr float amp = 0.5f;
    const int fade = fadeSamples (rate), at = (int) rate;
    Input in { "sine", generated (rate, 1.5, [] (int, double t) {
                   const float x = amp * (float) std::sin (juce::MathConstants<double>::twoPi * hz * t);
                   return std::pair { x, x };
               }),
               rate };
    const Scenario sc { "neutral", 480, false,
                        [] (ImbraProcessor& p) {
                            qztest::setPlain (p, ib::ids::bassMono, 0.0f);
                            qztest::setPlain (p, ib::ids::bassHz, (float) hz);
                        },
                        [&] (ImbraProcessor& p, double share, int) {
                            qztest::setPlain (p, ib::ids::bypass, share * 1.5 >= 1.0 ? 1.0f : 0.0f);
                            return false;
                        } };
    const Rendered r = render (in, sc);
    ASSERT_TRUE (r.bypassed[(size_t) at] && ! r.bypassed[(size_t) at - 1]);

    // The gain the mix puts on the tone, out / in, where the tone is well away
    // from its zero crossings; and the span of those samples below a gain.
    double smallest = 1.0;
    auto spanBelow = [&] (double level) {
        int first = -1, last = -1;
        for (int i = at - fade; i < at + 2 * fade; ++i)
        {
            const float x = r.input.getSample (0, i);
            if (std::abs (x) < 0.5f * amp)
                continue;
            const double gain = std::abs (r.out.getSample (0, i) / x);
            smallest = std::min (smallest, gain);
            if (gain < level)
            {
                first = first < 0 ? i : first;
                last = i;
            }
        }
        return first < 0 ? 0 : last - first + 1;
    };
    const int belowHalf = spanBelow (0.5), belowTenth = spanBelow (0.1);
    // The level over one period centred on the fade's middle.
    const int period = (int) std::lround (rate / hz), centre = at + fade / 2;
    const double dipRms = std::sqrt ([&] {
        double s = 0.0;
        for (int i = centre - period / 2; i < centre + period / 2; ++i)
            s += (double) r.out.getSample (0, i) * r.out.getSample (0, i);
        return s / period;
    }());
    const double steadyRms = amp / std::sqrt (2.0);

    // The processed side at rest is the tone inverted (the allpass at -180
    // degrees): the measured gain is |2g - 1|, down to nothing at g = 1/2.
    EXPECT_LT (smallest, 0.01);
    EXPECT_NEAR (belowHalf, fade / 2, period / 2);
    EXPECT_LT (belowTenth, fade / 5);
    EXPECT_NEAR (20.0 * std::log10 (dipRms / steadyRms), -16.0, 1.0);
    std::printf ("dip at %.0f Hz, %d-sample fade: deepest gain %.1f dB (floor -120); below -6 dB for %.1f ms, below -20 dB "
                 "for %.1f ms; over one period at the middle %.1f dB\n",
                 hz, fade, 20.0 * std::log10 (std::max (smallest, 1.0e-6)), 1000.0 * belowHalf / rate,
                 1000.0 * belowTenth / rate, 20.0 * std::log10 (dipRms / steadyRms));
}

// The meters and the window measure the output: while bypassed, the input.
// An input whose side outweighs its mid (correlation -0.47), which protection
// narrows to about 0, reads as it is.
TEST (ProcessorBypass, FeedMeasuresTheBypassedOutput)
{
    constexpr double rate = 48000.0;
    for (const bool hostBypass : { false, true })
    {
        SCOPED_TRACE (hostBypass ? "host bypass" : "our bypass");
        ImbraProcessor p;
        qztest::setPlain (p, ib::ids::protect, 1.0f);
        p.prepareToPlay (rate, 512);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        auto fill = [&] (int b) {
            for (int i = 0; i < 512; ++i)
            {
                const float m = 0.3f * (float) std::sin (0.05 * (b * 512 + i)), s = 0.5f * (float) std::sin (0.21 * (b * 512 + i));
                block.setSample (0, i, m + s);
                block.setSample (1, i, m - s);
            }
        };
        for (int b = 0; b < 100; ++b) // about a second, processed: the guard holds the width down
        {
            fill (b);
            p.processBlock (block, midi);
        }
        const auto processed = p.getFeed().read();
        EXPECT_GT (processed.correlation, -0.2f);

        qztest::setPlain (p, ib::ids::bypass, hostBypass ? 0.0f : 1.0f);
        const auto pointsBefore = p.getFeed().scopeCount();
        for (int b = 100; b < 200; ++b)
        {
            fill (b);
            if (hostBypass)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);
        }
        const auto bypassed = p.getFeed().read();
        EXPECT_NEAR (bypassed.correlation, (0.3f * 0.3f - 0.5f * 0.5f) / (0.3f * 0.3f + 0.5f * 0.5f), 0.03f);
        EXPECT_TRUE (bypassed.signalPresent);
        EXPECT_TRUE (bypassed.negativeLatch);
        EXPECT_EQ (p.getFeed().scopeCount() - pointsBefore, 100u * 512u / 4u);
        // The last goniometer point is the last output sample's.
        const ScopePoint last = p.getFeed().scopeSlot ((int) p.getFeed().scopeCount() - 1);
        const float l = block.getSample (0, 511), r = block.getSample (1, 511);
        EXPECT_TRUE (sameBits (last.mid, (l + r) * 0.5f) && sameBits (last.side, (l - r) * 0.5f));
    }
}

// MONO and SIDE still act while bypassed (they are monitoring, after
// everything); in ST the bypassed output is the input.
TEST (ProcessorBypass, ListenSelectorActsOnTheBypassedOutput)
{
    constexpr double rate = 48000.0;
    struct Row
    {
        ib::ListenMode mode;
        float (*expectedL) (float, float);
        float (*expectedR) (float, float);
    };
    const Row rows[] = {
        { ib::ListenMode::stereo, [] (float l, float) { return l; }, [] (float, float r) { return r; } },
        { ib::ListenMode::mono, [] (float l, float r) { return 0.5f * l + 0.5f * r; }, [] (float l, float r) { return 0.5f * l + 0.5f * r; } },
        { ib::ListenMode::side, [] (float l, float r) { return 0.5f * l - 0.5f * r; }, [] (float l, float r) { return 0.5f * l - 0.5f * r; } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE ((int) row.mode);
        ImbraProcessor p;
        qztest::setPlain (p, ib::ids::bypass, 1.0f);
        qztest::setPlain (p, ib::ids::width, 2.0f);
        p.prepareToPlay (rate, 480);
        p.setListenMode (row.mode);
        juce::AudioBuffer<float> block (2, 480), in (2, 480);
        juce::Random random (7);
        juce::MidiBuffer midi;
        for (int b = 0; b < 10; ++b) // past the selector's own 10 ms fade
        {
            for (int i = 0; i < 480; ++i)
            {
                in.setSample (0, i, random.nextFloat() - 0.5f);
                in.setSample (1, i, 0.3f * (random.nextFloat() - 0.5f));
            }
            block.makeCopyOf (in, true);
            p.processBlock (block, midi);
        }
        for (int i = 0; i < 480; ++i)
        {
            const float l = in.getSample (0, i), r = in.getSample (1, i);
            ASSERT_TRUE (sameBits (block.getSample (0, i), row.expectedL (l, r))) << i;
            ASSERT_TRUE (sameBits (block.getSample (1, i), row.expectedR (l, r))) << i;
        }
    }
}

// The start rules and what the input's copy does not change: a reset (a
// host that stops and starts again) starts at the setting without a fade; a
// block larger than announced comes out as the same block in announced
// sizes; non-finite input samples come out as 0, as on the processed path.
TEST (ProcessorBypass, ResetLargeBlocksAndBadSamples)
{
    constexpr double rate = 44100.0;
    juce::MidiBuffer midi;
    juce::Random random (11);
    juce::AudioBuffer<float> in (2, 20000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
            in.setSample (ch, i, random.nextFloat() - 0.5f);

    {
        SCOPED_TRACE ("reset");
        ImbraProcessor p;
        qztest::setPlain (p, ib::ids::width, 2.0f);
        p.prepareToPlay (rate, 512);
        juce::AudioBuffer<float> block (2, 512);
        block.makeCopyOf (in, true);
        block.setSize (2, 512, true);
        p.processBlock (block, midi);
        qztest::setPlain (p, ib::ids::bypass, 1.0f);
        p.reset();
        block.setSize (2, 512, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, in, ch, 512, 512);
        p.processBlock (block, midi);
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (sameBits (block.getSample (0, i), in.getSample (0, 512 + i))) << i;
    }

    {
        SCOPED_TRACE ("blocks larger than announced");
        auto render = [&] (int announced, const std::vector<int>& sizes) {
            ImbraProcessor p;
            qztest::setPlain (p, ib::ids::width, 2.5f);
            qztest::setPlain (p, ib::ids::protect, 1.0f);
            p.prepareToPlay (rate, announced);
            juce::AudioBuffer<float> out (in);
            for (int pos = 0, b = 0; pos < out.getNumSamples(); ++b)
            {
                const int len = std::min (sizes[(size_t) b % sizes.size()], out.getNumSamples() - pos);
                if (b % 3 == 1)
                    qztest::setPlain (p, ib::ids::bypass, raw (p, ib::ids::bypass) > 0.5f ? 0.0f : 1.0f);
                juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, pos, len);
                p.processBlock (view, midi);
                pos += len;
            }
            return out;
        };
        const std::vector<int> sizes { 512, 3000, 100, 5000, 700 };
        const auto announced = render (16384, sizes);
        const auto larger = render (64, sizes);
        EXPECT_TRUE (qztest::bitIdentical (announced, larger));
    }

    {
        SCOPED_TRACE ("non-finite input");
        ImbraProcessor p;
        qztest::setPlain (p, ib::ids::bypass, 1.0f);
        p.prepareToPlay (rate, 64);
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        block.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
        block.setSample (1, 9, -std::numeric_limits<float>::infinity());
        block.setSample (1, 10, 0.25f);
        p.processBlock (block, midi);
        EXPECT_EQ (block.getSample (0, 3), 0.0f);
        EXPECT_EQ (block.getSample (1, 9), 0.0f);
        EXPECT_EQ (block.getSample (1, 10), 0.25f);
    }
}

// No allocation, lock or system call through the whole way: the fade in
// both directions, a switch inside a fade, bypassed blocks, the host's bypass,
// a mono input, blocks larger than announced and a reset.
TEST (ProcessorBypass, TransitionsAreRealtimeSafe)
{
    ImbraProcessor p;
    ASSERT_TRUE (p.setBusesLayout (qztest::stereoOutLayout (true)));
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 5000);
    juce::MidiBuffer midi;
    auto block = [&] (int n, bool host) {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        for (int i = 0; i < n; ++i)
            view.setSample (0, i, 0.3f * (float) std::sin (0.05 * i));
        if (host)
            EXPECT_REALTIME_SAFE (p.processBlockBypassed (view, midi));
        else
            EXPECT_REALTIME_SAFE (p.processBlock (view, midi));
    };
    struct Step
    {
        const char* name;
        float bypass;
        bool host;
        int samples;
    };
    const Step steps[] = {
        { "processed", 0.0f, false, 256 },
        { "fading to the input", 1.0f, false, 256 },
        { "turned round mid-fade", 0.0f, false, 256 },
        { "on again", 1.0f, false, 2048 },
        { "bypassed", 1.0f, false, 256 },
        { "bypassed, larger than announced", 1.0f, false, 5000 },
        { "fading back", 0.0f, false, 5000 },
        { "host bypass", 0.0f, true, 256 },
        { "host bypass, larger than announced", 0.0f, true, 5000 },
        { "host bypass off", 0.0f, false, 256 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        qztest::setPlain (p, ib::ids::bypass, step.bypass);
        block (step.samples, step.host);
    }
    p.reset();
    qztest::setPlain (p, ib::ids::bypass, 1.0f);
    block (256, false);
}
