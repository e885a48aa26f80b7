#pragma once

// A long, seeded session of everything a host may do to the plug-in between
// and around blocks: block sizes from 0 to 8192, parameter automation on
// every block, sample-rate changes with release/prepare cycles, mono and
// stereo input, program changes, state saved and restored, and input with
// NaN, infinities, denormals, DC and full-scale squares. Works on any
// juce::AudioProcessor, so the same schedule runs on ImbraProcessor itself
// and on the built plug-in loaded through a host.
//
// After every block it checks that the output is finite and bounded (see
// peakFactor), and after bad input it checks, with a steady centred sine and
// automation held still, that the output comes back to the input's level
// times the gain.

#include "support/RealtimeCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qztorture
{
inline constexpr int maxBlock = 8192;

// How far above the input peak times the gain an output sample can lie.
// Each output channel is gain * (lowMid + highMid + width * highSide +
// lowSide), each band a Linkwitz-Riley filter of the input, whose output
// peak is at most the input peak times the sum of |impulse response|: 1.134
// for the lowpass, 2.96 for the highpass (it overshoots). With the width at
// most 3: 2 * 1.134 + 4 * 2.96 = 14.1, plus a margin. A plain "4 x" does not
// hold: width 284 % on full-scale noise was measured at 4.9 x.
inline constexpr float peakFactor = 15.0f;

// The fixed seed, unless QZ_TORTURE_SEED asks for another (to explore; the
// suite always runs the fixed one).
inline juce::int64 seed (juce::int64 fixed)
{
    if (const char* s = std::getenv ("QZ_TORTURE_SEED"))
        return juce::String (s).getLargeIntValue();
    return fixed;
}

struct Hooks
{
    // Sets the layout (mono or stereo input, stereo output) and prepares at
    // the rate with maxBlock; false if the processor refuses the layout.
    std::function<bool (juce::AudioProcessor&, double sampleRate, bool monoInput)> prepare;
    // Runs one block; the test wraps it in the real-time check.
    std::function<void (juce::AudioProcessor&, juce::AudioBuffer<float>&, juce::MidiBuffer&)> process;
    // Called after program changes, state restores and prepares, as a host's
    // message loop would run between blocks (optional).
    std::function<void()> idle;
};

// A process hook that runs each block under the real-time check and adds
// what it counted to total.
inline auto realtimeCheckedProcess (rt::Counts& total)
{
    return [&total] (juce::AudioProcessor& a, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) {
        rt::ScopedCheck check;
        a.processBlock (buffer, midi);
        total += check.counts();
    };
}

struct Report
{
    long blocks = 0, samples = 0, prepares = 0, programChanges = 0, stateRestores = 0;
    long badInputBlocks = 0, recoveryProbes = 0;
    long nonFinite = 0, unbounded = 0, notRecovered = 0, refusedLayouts = 0;
    float largestPeakRatio = 0.0f; // output peak over input peak times gain, worst block
    std::vector<std::string> firstProblems;

    // Refused layouts are not counted here: an LV2 plug-in's ports are fixed.
    bool clean() const noexcept { return nonFinite == 0 && unbounded == 0 && notRecovered == 0; }

    void problem (const std::string& what)
    {
        if (firstProblems.size() < 8)
            firstProblems.push_back (what);
    }

    std::string summary() const
    {
        std::string s = std::to_string (blocks) + " blocks, " + std::to_string (samples) + " samples, "
                        + std::to_string (prepares) + " prepares, " + std::to_string (programChanges) + " program changes, "
                        + std::to_string (stateRestores) + " state restores, " + std::to_string (badInputBlocks)
                        + " bad-input blocks, " + std::to_string (recoveryProbes) + " recovery probes, "
                        + std::to_string (refusedLayouts) + " refused layouts, output peak up to "
                        + std::to_string (largestPeakRatio) + " x input peak x gain";
        for (const auto& p : firstProblems)
            s += "\n  " + p;
        return s;
    }
};

class Session
{
public:
    Session (juce::AudioProcessor& p, Hooks h, juce::int64 seed) : processor (p), hooks (std::move (h)), random (seed)
    {
        buffer.setSize (2, maxBlock);
        for (auto* param : processor.getParameters())
        {
            if (param == processor.getBypassParameter())
                continue; // the host's own bypass switch is JUCE's pass-through, not ours
            automated.push_back (param);
            const auto name = param->getName (64);
            if (name == "Output")
                outputParam = param;
            else if (name == "Bypass")
                bypassParam = param;
        }
    }

    Report run (int steps)
    {
        reprepare();
        history.push_back ({ 0, 0.0f, currentGain() }); // the gain the smoother starts from
        for (int step = 0; step < steps; ++step)
        {
            const int roll = random.nextInt (1000);
            if (roll < 15)
                reprepare();
            else if (roll < 35)
                changeProgram();
            else if (roll < 55)
                saveAndRestore();
            else
                automatedBlock();

            if (roll < 55 && hooks.idle)
                hooks.idle();

            if (pendingProbe || step % 200 == 199)
                probe();
        }
        return report;
    }

private:
    enum class Signal
    {
        tone,
        noise,
        silence,
        dc,
        square,
        denormal,
        nan,
        infinity
    };

    void reprepare()
    {
        static constexpr double rates[] = { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
        processor.releaseResources();
        sampleRate = rates[random.nextInt ((int) std::size (rates))];
        mono = random.nextInt (3) == 0;
        if (! hooks.prepare (processor, sampleRate, mono))
        {
            ++report.refusedLayouts;
            mono = false;
            hooks.prepare (processor, sampleRate, false);
        }
        ++report.prepares;
        // The history stays: prepareToPlay starts the gain smoother from the
        // goal of the last block, whatever the parameter says by now.
    }

    void changeProgram()
    {
        // Now and then an index the table does not have.
        const int index = random.nextInt (10) == 0 ? random.nextInt ({ -3, 50 }) : random.nextInt (processor.getNumPrograms());
        processor.setCurrentProgram (index);
        ++report.programChanges;
    }

    void saveAndRestore()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        if (! saved.isEmpty() && random.nextBool())
            processor.setStateInformation (saved.getData(), (int) saved.getSize()); // an older state
        else
            processor.setStateInformation (block.getData(), (int) block.getSize());
        saved = block;
        ++report.stateRestores;
    }

    void automate()
    {
        const int changes = random.nextInt ({ 1, 4 });
        for (int k = 0; k < changes && ! automated.empty(); ++k)
        {
            auto* param = automated[(size_t) random.nextInt ((int) automated.size())];
            const int pick = random.nextInt (8);
            const float v = pick == 0 ? 0.0f : pick == 1 ? 1.0f
                                                         : random.nextFloat();
            // Hosts send changes that arrive before the block; two in a row keep the last.
            param->setValueNotifyingHost (v);
        }
    }

    int randomBlockSize()
    {
        const int pick = random.nextInt (20);
        if (pick == 0)
            return 0;
        if (pick == 1)
            return 1;
        if (pick == 2)
            return maxBlock;
        if (pick < 8)
            return random.nextInt ({ 2, 64 });
        if (pick < 17)
            return random.nextInt ({ 64, 1025 });
        return random.nextInt ({ 1025, maxBlock });
    }

    Signal randomSignal()
    {
        const int pick = random.nextInt (100);
        if (pick < 3) return Signal::nan;
        if (pick < 6) return Signal::infinity;
        if (pick < 10) return Signal::denormal;
        if (pick < 15) return Signal::dc;
        if (pick < 22) return Signal::square;
        if (pick < 30) return Signal::silence;
        if (pick < 65) return Signal::tone;
        return Signal::noise;
    }

    // Fills n samples of both channels; returns the peak of the finite input.
    float fill (Signal signal, int n)
    {
        const float amp = random.nextBool() ? 1.0f : 0.05f + 0.95f * random.nextFloat();
        const double hzL = 20.0 + random.nextDouble() * 15000.0, hzR = hzL * (0.5 + random.nextDouble());
        const int squareHalf = 1 + random.nextInt (200);
        const int burstAt = n > 0 ? random.nextInt (n) : 0, burstLength = 1 + random.nextInt (64);
        float peak = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
        {
            auto* d = buffer.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const double t = (double) (position + i) / sampleRate;
                float x = 0.0f;
                switch (signal)
                {
                    case Signal::tone: x = amp * (float) std::sin (juce::MathConstants<double>::twoPi * (ch == 0 ? hzL : hzR) * t); break;
                    case Signal::noise: x = amp * (random.nextFloat() * 2.0f - 1.0f); break;
                    case Signal::silence: x = 0.0f; break;
                    case Signal::dc: x = ch == 0 ? amp : -amp; break;
                    case Signal::square: x = ((position + i) / squareHalf) % 2 == 0 ? 1.0f : -1.0f; break;
                    case Signal::denormal: x = (ch == 0 ? 1.0f : -1.0f) * 1.0e-39f * (float) (1 + i % 7); break;
                    case Signal::nan:
                    case Signal::infinity:
                        x = amp * (float) std::sin (0.05 * (double) (position + i));
                        if (i >= burstAt && i < burstAt + burstLength)
                            x = signal == Signal::nan ? std::numeric_limits<float>::quiet_NaN()
                                                      : (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
                        break;
                }
                d[i] = x;
                if (std::isfinite (x))
                    peak = juce::jmax (peak, std::abs (x));
            }
        }

        if (mono) // a host fills only the input channel; the other holds junk
            for (int i = 0; i < n; ++i)
                buffer.setSample (1, i, 123.0f);
        else if (signal == Signal::square && random.nextBool())
            buffer.copyFrom (1, 0, buffer, 0, 0, n); // in phase, full scale on both
        return peak;
    }

    float currentGain() const
    {
        if (bypassParam != nullptr && bypassParam->getValue() > 0.5f)
            return 1.0f;
        if (outputParam == nullptr)
            return 1.0f;
        const float dB = -12.0f + 24.0f * outputParam->getValue(); // linear range, -12 ... +12 dB
        return std::pow (10.0f, dB * 0.05f);
    }

    // Runs one block of n samples already filled; checks finiteness and the bound.
    void runBlock (int n, float inputPeak, const char* what)
    {
        buffer.setSize (2, n, true, false, true);
        const float gain = currentGain();
        history.push_back ({ n, inputPeak, gain });
        trimHistory();

        juce::MidiBuffer midi;
        hooks.process (processor, buffer, midi);
        // A host may learn a restored or program value only from the block
        // that applied it: the larger of the two gains counts.
        history.back().gain = juce::jmax (gain, currentGain());
        ++report.blocks;
        report.samples += n;
        position += n;

        // The filters and the smoothers carry about a second of the past.
        float peakIn = 0.0f, maxGain = 0.0f;
        for (const auto& h : history)
        {
            peakIn = juce::jmax (peakIn, h.peak);
            maxGain = juce::jmax (maxGain, h.gain);
        }
        const float bound = peakFactor * peakIn * maxGain + 1.0e-6f;

        float outPeak = 0.0f;
        bool finite = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float y = buffer.getSample (ch, i);
                finite = finite && std::isfinite (y);
                if (std::isfinite (y))
                    outPeak = juce::jmax (outPeak, std::abs (y));
            }

        const auto where = std::string (what) + " block " + std::to_string (report.blocks) + " (" + std::to_string (n)
                           + " samples at " + std::to_string ((int) sampleRate) + " Hz, " + (mono ? "mono" : "stereo") + " in)";
        if (peakIn * maxGain > 1.0e-3f)
            report.largestPeakRatio = juce::jmax (report.largestPeakRatio, outPeak / (peakIn * maxGain));
        if (! finite)
        {
            ++report.nonFinite;
            report.problem ("non-finite output in " + where);
        }
        if (outPeak > bound)
        {
            ++report.unbounded;
            report.problem ("output peak " + std::to_string (outPeak) + " over " + std::to_string (bound) + " in " + where
                            + " with " + parameterTexts());
        }
        buffer.setSize (2, maxBlock, true, false, true);
    }

    std::string parameterTexts() const
    {
        std::string s;
        for (auto* param : automated)
            s += (s.empty() ? "" : ", ") + param->getName (32).toStdString() + " "
                 + param->getText (param->getValue(), 32).toStdString();
        return s + ", last input " + lastSignal;
    }

    void automatedBlock()
    {
        automate();
        const int n = randomBlockSize();
        const auto signal = randomSignal();
        static const char* const names[] = { "tone", "noise", "silence", "dc", "square", "denormal", "nan", "infinity" };
        lastSignal = names[(int) signal];
        const float peak = fill (signal, n);
        const bool bad = signal == Signal::nan || signal == Signal::infinity;
        if (bad && n > 0)
        {
            ++report.badInputBlocks;
            pendingProbe = true;
        }
        runBlock (n, peak, bad ? "bad-input" : "automated");
    }

    // Centred sine, no automation: the output must come back to the input's
    // level times the gain (only the crossover's allpass acts on it).
    void probe()
    {
        pendingProbe = false;
        ++report.recoveryProbes;
        const float amp = 0.25f;
        const double hz = 997.0;
        auto sine = [&] (int n) {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, amp * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) (position + i) / sampleRate));
        };

        // Let the smoothers settle: 0.15 s; the applied width needs no time,
        // a centred signal has no side.
        for (int left = (int) (0.15 * sampleRate); left > 0;)
        {
            const int n = juce::jmin (left, 4096);
            sine (n);
            runBlock (n, amp, "settling");
            left -= n;
        }

        const int n = 4096;
        sine (n);
        const float gain = currentGain();
        runBlock (n, amp, "probe");
        double sum = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
        const double rms = std::sqrt (sum / (2.0 * n)), expected = amp / std::sqrt (2.0) * gain;
        if (! (rms > 0.7 * expected && rms < 1.4 * expected))
        {
            ++report.notRecovered;
            report.problem ("after block " + std::to_string (report.blocks) + " a centred sine came out at "
                            + std::to_string (rms / expected) + " of its level");
        }
    }

    void trimHistory()
    {
        long total = 0;
        for (auto it = history.rbegin(); it != history.rend(); ++it)
            total += it->samples;
        while (history.size() > 1 && total - history.front().samples > (long) sampleRate)
        {
            total -= history.front().samples;
            history.pop_front();
        }
    }

    struct Past
    {
        int samples;
        float peak, gain;
    };

    juce::AudioProcessor& processor;
    Hooks hooks;
    juce::Random random;
    juce::AudioBuffer<float> buffer;
    std::vector<juce::AudioProcessorParameter*> automated;
    juce::AudioProcessorParameter* outputParam = nullptr;
    juce::AudioProcessorParameter* bypassParam = nullptr;
    std::deque<Past> history;
    juce::MemoryBlock saved;
    double sampleRate = 48000.0;
    bool mono = false, pendingProbe = false;
    const char* lastSignal = "";
    long position = 0;
    Report report;
};
} // namespace qztorture
