#pragma once

// Test signals and measurements for the audio tests, plus a small rig that
// drives ib::Engine the way the processor does (parameters once per block,
// denormals flushed).

#include <juce_core/juce_core.h>

#include "sound/AnalysisFeed.h"
#include "sound/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sig
{
using Buffer = std::vector<float>;

inline Buffer sine (double hz, double sampleRate, int n, float amplitude = 0.5f, double phase = 0.0)
{
    Buffer b ((size_t) n);
    for (int i = 0; i < n; ++i)
        b[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate + phase);
    return b;
}

inline Buffer noise (int n, float amplitude, std::int64_t seed)
{
    juce::Random random (seed);
    Buffer b ((size_t) n);
    for (auto& x : b)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return b;
}

inline Buffer scaled (const Buffer& a, float k)
{
    Buffer b (a);
    for (auto& x : b)
        x *= k;
    return b;
}

inline Buffer sum (const Buffer& a, const Buffer& b, float kb = 1.0f)
{
    Buffer c (a);
    for (size_t i = 0; i < c.size(); ++i)
        c[i] += kb * b[i];
    return c;
}

inline double rms (const float* x, int n)
{
    double acc = 0.0;
    for (int i = 0; i < n; ++i)
        acc += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (acc / n) : 0.0;
}

inline double rms (const Buffer& x, int from, int count) { return rms (x.data() + from, count); }

inline double toDb (double ratio) { return 20.0 * std::log10 (ratio); }

// Zero-lag normalised cross-correlation over [from, from + count).
inline double correlation (const Buffer& a, const Buffer& b, int from, int count)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = from; i < from + count; ++i)
    {
        ab += (double) a[(size_t) i] * b[(size_t) i];
        aa += (double) a[(size_t) i] * a[(size_t) i];
        bb += (double) b[(size_t) i] * b[(size_t) i];
    }
    return aa * bb > 0.0 ? ab / std::sqrt (aa * bb) : 1.0;
}

// RMS of side over RMS of mid: 0 for a mono image.
inline double sideToMid (const Buffer& l, const Buffer& r, int from, int count)
{
    double m = 0.0, s = 0.0;
    for (int i = from; i < from + count; ++i)
    {
        const double mid = 0.5 * (l[(size_t) i] + r[(size_t) i]);
        const double side = 0.5 * (l[(size_t) i] - r[(size_t) i]);
        m += mid * mid;
        s += side * side;
    }
    return m > 0.0 ? std::sqrt (s / m) : (s > 0.0 ? 1.0e9 : 0.0);
}

inline float maxStep (const Buffer& x, int from, int count)
{
    float step = 0.0f;
    for (int i = std::max (1, from); i < from + count; ++i)
        step = std::max (step, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return step;
}

// A wide, healthy-looking mix as real music is: a bass that is close to mono
// (45 and 70 Hz, the right 10 degrees later) under pads of noise whose two
// sides share only part of their signal, and lean out of phase from 40 %
// to 60 % of the length, as wide reverbs do. Its parts stay apart, so a
// test can make its faulty copies: `seed` makes each mix its own.
struct WideMix
{
    Buffer bassL, bassR, padL, padR;

    WideMix (double sampleRate, double seconds, std::int64_t seed)
    {
        const int n = (int) std::lround (sampleRate * seconds);
        const double twoPi = juce::MathConstants<double>::twoPi, lag = 10.0 / 360.0 * twoPi;
        const auto common = noise (n, 0.4f, seed), ownL = noise (n, 0.4f, seed + 1), ownR = noise (n, 0.4f, seed + 2);
        bassL.resize ((size_t) n);
        bassR.resize ((size_t) n);
        padL.resize ((size_t) n);
        padR.resize ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / sampleRate;
            bassL[(size_t) i] = (float) (0.12 * std::sin (twoPi * 45.0 * t) + 0.1 * std::sin (twoPi * 70.0 * t));
            bassR[(size_t) i] = (float) (0.12 * std::sin (twoPi * 45.0 * t - lag) + 0.1 * std::sin (twoPi * 70.0 * t - lag));
            // The share of the pads the two sides have in common: +0.5, or -0.8 while leaning.
            const double share = (t >= 0.4 * seconds && t < 0.6 * seconds) ? -0.8 : 0.5;
            const auto k = (size_t) i;
            padL[k] = common[k] * 0.8f + ownL[k] * 0.6f;
            padR[k] = (float) (share * common[k] + std::sqrt (1.0 - share * share) * ownR[k]);
        }
    }

    Buffer left() const { return sum (bassL, padL); }
    Buffer right() const { return sum (bassR, padR); }
};

// Plain parameter values; the defaults are the neutral setting.
using Params = ib::Settings;

// Drives the engine like the processor: one set-up per block, then the
// loop, measured by a feed of its own.
struct EngineRig
{
    ib::Engine engine;
    ib::AnalysisFeed feed;

    // `startWidth` plays the last block's width: the reset after an empty
    // block at that width starts the smoothers there.
    explicit EngineRig (double sampleRate, float startWidth = 1.0f)
    {
        engine.prepare (sampleRate);
        startAtWidth (engine, startWidth);
        feed.prepare (engine.sampleRate());
    }

    static void startAtWidth (ib::Engine& e, float width)
    {
        Params p;
        p.width = width;
        e.process (p, nullptr, nullptr, 0);
        e.reset();
    }

    // Processes l/r in place from `from` for `count` samples; returns whether
    // any block reported limiting. `perBlock` runs after each block.
    template <typename PerBlock>
    bool run (const Params& p, Buffer& l, Buffer& r, int from, int count, int blockSize, PerBlock&& perBlock)
    {
        juce::ScopedNoDenormals noDenormals;
        bool limited = false;
        for (int start = from; start < from + count; start += blockSize)
        {
            const int n = std::min (blockSize, from + count - start);
            auto meter = feed.startBlock();
            const auto block = engine.process (p, l.data() + start, r.data() + start, n, meter);
            feed.finishBlock (meter, block.limited, block.appliedWidth,
                              { p.width, p.protect > 0.5f && p.bypass <= 0.5f });
            limited = limited || block.limited;
            perBlock (block.limited);
        }
        return limited;
    }

    bool run (const Params& p, Buffer& l, Buffer& r, int from, int count, int blockSize = 512)
    {
        return run (p, l, r, from, count, blockSize, [] (bool) {});
    }

    bool run (const Params& p, Buffer& l, Buffer& r) { return run (p, l, r, 0, (int) l.size()); }

    // The correlation the processor would publish now.
    double outputCorrelation() const
    {
        return ib::readCorrelation (feed.outputPower()).correlation;
    }
};
} // namespace sig
