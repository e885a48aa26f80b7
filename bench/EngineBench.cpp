#include <benchmark/benchmark.h>

#include "PluginProcessor.h"
#include "ScalarFloor.h"
#include "support/SetPlain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

// Cost of one plug-in instance per stereo frame: the whole processBlock
// (parameter reads, engine, measurements, goniometer), against a floor: the
// same job written plainly in scalar float (bench/ScalarFloor.h); the
// engine alone, with and without the meter; and JUCE's four crossover
// filters alone, as the engine ran them before it had its own.
//
// Counters: ns_per_frame (mean over the iterations), xRT (seconds of audio
// per second of work), best_ns (the fastest of 30 passes, the figure least
// disturbed by a busy machine), floor_ns (the floor's fastest pass, timed
// in the same run, passes interleaved), vs_floor = best_ns / floor_ns.

namespace
{
constexpr int framesPerIteration = 8192;

struct Input
{
    std::vector<float> left, right;

    explicit Input (double sampleRate)
        : left ((size_t) framesPerIteration), right ((size_t) framesPerIteration)
    {
        juce::Random random (1234);
        for (int i = 0; i < framesPerIteration; ++i)
        {
            const double t = i / sampleRate;
            const float common = 0.2f * (2.0f * random.nextFloat() - 1.0f);
            const float bass = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 55.0 * t);
            left[(size_t) i] = bass + common + 0.1f * (2.0f * random.nextFloat() - 1.0f);
            right[(size_t) i] = bass + 0.8f * common - 0.1f * (2.0f * random.nextFloat() - 1.0f);
        }
    }
};

// One pass of the four filters over the input in blocks, like the engine's split.
struct CrossoverOnly
{
    juce::dsp::LinkwitzRileyFilter<float> lowL, lowR, highL, highR;
    juce::AudioBuffer<float> buffer;

    CrossoverOnly (double sampleRate, int blockSize) : buffer (2, blockSize)
    {
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 1 };
        for (auto* f : { &lowL, &lowR, &highL, &highR })
        {
            f->prepare (spec);
            f->setCutoffFrequency (120.0f);
        }
        lowL.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        lowR.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        highL.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
        highR.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    }

    void run (const Input& in, int blockSize)
    {
        juce::ScopedNoDenormals noDenormals;
        for (int start = 0; start < framesPerIteration; start += blockSize)
        {
            buffer.copyFrom (0, 0, in.left.data() + start, blockSize);
            buffer.copyFrom (1, 0, in.right.data() + start, blockSize);
            float* l = buffer.getWritePointer (0);
            float* r = buffer.getWritePointer (1);
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = l[i], y = r[i];
                l[i] = lowL.processSample (0, x) + highL.processSample (0, x);
                r[i] = lowR.processSample (0, y) + highR.processSample (0, y);
            }
            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
        }
        benchmark::ClobberMemory();
    }
};

// The floor at the plug-in's settings.
struct Floor
{
    ScalarFloor floor;
    std::vector<float> left, right;

    Floor (double sampleRate, int blockSize)
        : floor (sampleRate, 120.0f, 1.6f, true, -1.0f), left ((size_t) blockSize), right ((size_t) blockSize)
    {
    }

    void run (const Input& in, int blockSize)
    {
        juce::ScopedNoDenormals noDenormals;
        for (int start = 0; start < framesPerIteration; start += blockSize)
        {
            std::copy_n (in.left.data() + start, blockSize, left.data());
            std::copy_n (in.right.data() + start, blockSize, right.data());
            floor.process (left.data(), right.data(), blockSize);
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
        benchmark::ClobberMemory();
    }
};

struct Plugin
{
    ImbraProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    bool hostBypass = false; // the host's bypass: processBlockBypassed

    Plugin (double sampleRate, int blockSize, bool protect, ib::ListenMode listen = ib::ListenMode::stereo)
        : buffer (2, blockSize)
    {
        processor.setListenMode (listen);
        qztest::setPlain (processor, ib::ids::width, 1.6f);
        qztest::setPlain (processor, ib::ids::bassMono, 1.0f);
        qztest::setPlain (processor, ib::ids::protect, protect ? 1.0f : 0.0f);
        qztest::setPlain (processor, ib::ids::output, -1.0f);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void run (const Input& in, int blockSize)
    {
        for (int start = 0; start < framesPerIteration; start += blockSize)
        {
            buffer.copyFrom (0, 0, in.left.data() + start, blockSize);
            buffer.copyFrom (1, 0, in.right.data() + start, blockSize);
            if (hostBypass)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
        }
        benchmark::ClobberMemory();
    }
};

// Fastest of a few passes: the least disturbed by whatever else the machine does.
template <typename Runner>
double secondsPerPass (Runner& runner, const Input& in, int blockSize, int passes)
{
    double best = 1.0e9;
    for (int i = 0; i < passes; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        runner.run (in, blockSize);
        best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void addCounters (benchmark::State& state, double sampleRate)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * framesPerIteration);
    state.counters["ns_per_frame"] = benchmark::Counter (framesPerIteration,
                                                         benchmark::Counter::kIsIterationInvariantRate
                                                             | benchmark::Counter::kInvert);
    state.counters["xRT"] = benchmark::Counter (framesPerIteration / sampleRate,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// The floor in the same run, alternating, so the ratio shares the load.
template <typename Runner, typename FloorRunner>
void addFloorCounters (benchmark::State& state, Runner& runner, FloorRunner& floor, const Input& in, int blockSize)
{
    double mine = 1.0e9, theirs = 1.0e9;
    for (int round = 0; round < 10; ++round)
    {
        mine = std::min (mine, secondsPerPass (runner, in, blockSize, 3));
        theirs = std::min (theirs, secondsPerPass (floor, in, blockSize, 3));
    }
    state.counters["best_ns"] = 1.0e9 * mine / framesPerIteration;
    state.counters["floor_ns"] = 1.0e9 * theirs / framesPerIteration;
    state.counters["vs_floor"] = mine / theirs;
}

// Arguments: block size, protection (0/1), sample rate.
void BM_ProcessBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const bool protect = state.range (1) != 0;
    const double sampleRate = (double) state.range (2);
    const Input in (sampleRate);
    Plugin plugin (sampleRate, blockSize, protect);
    Floor floor (sampleRate, blockSize);

    for (auto _ : state)
        plugin.run (in, blockSize);
    addCounters (state, sampleRate);

    addFloorCounters (state, plugin, floor, in, blockSize);
}

// What a small block costs beside a large one: blocks of 64 and 512 through
// two instances in one run, their passes interleaved, so that the ratio
// shares the machine's load. Counters: ns64 and ns512 (fastest passes, per
// frame), ratio = ns64 / ns512. Arguments: protection (0/1), sample rate.
void BM_SmallBlocks (benchmark::State& state)
{
    const bool protect = state.range (0) != 0;
    const double sampleRate = (double) state.range (1);
    const Input in (sampleRate);
    Plugin small (sampleRate, 64, protect), large (sampleRate, 512, protect);
    for (auto _ : state)
    {
        small.run (in, 64);
        large.run (in, 512);
    }
    double a = 1.0e9, b = 1.0e9;
    for (int round = 0; round < 20; ++round)
    {
        a = std::min (a, secondsPerPass (small, in, 64, 3));
        b = std::min (b, secondsPerPass (large, in, 512, 3));
    }
    state.counters["ns64"] = 1.0e9 * a / framesPerIteration;
    state.counters["ns512"] = 1.0e9 * b / framesPerIteration;
    state.counters["ratio"] = a / b;
}

// Arguments: block size, sample rate.
void BM_ScalarFloor (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const double sampleRate = (double) state.range (1);
    const Input in (sampleRate);
    Floor floor (sampleRate, blockSize);

    for (auto _ : state)
        floor.run (in, blockSize);
    addCounters (state, sampleRate);
}

// The same with MONO or SIDE heard. Arguments: block size, listen mode (1 MONO, 2 SIDE).
void BM_ProcessBlockListening (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const auto mode = (ib::ListenMode) state.range (1);
    constexpr double sampleRate = 48000.0;
    const Input in (sampleRate);
    Plugin plugin (sampleRate, blockSize, true, mode);

    for (auto _ : state)
        plugin.run (in, blockSize);
    addCounters (state, sampleRate);
}

// Bypassed after its fade: the engine still underneath, the input's copy, and
// the meter over the output. Arguments: block size, the switch (0 off, 1 our
// Bypass, 2 the host's).
void BM_ProcessBlockBypassed (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    constexpr double sampleRate = 48000.0;
    const Input in (sampleRate);
    Plugin plugin (sampleRate, blockSize, false);
    qztest::setPlain (plugin.processor, ib::ids::bypass, state.range (1) == 1 ? 1.0f : 0.0f);
    plugin.hostBypass = state.range (1) == 2;
    plugin.run (in, blockSize); // past the fade

    for (auto _ : state)
        plugin.run (in, blockSize);
    addCounters (state, sampleRate);
}

// The listen stage alone, in a mode it has settled in: what it adds to each
// frame of processBlock. Arguments: block size, listen mode (0 ST, 1 MONO, 2 SIDE).
void BM_ListenStage (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const ib::ListenStage::Settings settings { (ib::ListenMode) state.range (1) };
    const Input in (48000.0);
    std::vector<float> left = in.left, right = in.right;
    ib::ListenStage stage;
    stage.prepare (48000.0);
    stage.process (settings, left.data(), right.data(), framesPerIteration);

    for (auto _ : state)
    {
        for (int start = 0; start < framesPerIteration; start += blockSize)
            stage.process (settings, left.data() + start, right.data() + start, blockSize);
        benchmark::ClobberMemory();
    }
    addCounters (state, 48000.0);
}

// The engine driven directly, with the feed's meter or without it; when
// moving, the width changes at every block, so that the smoothers never rest.
struct EngineOnly
{
    ib::Engine engine;
    ib::AnalysisFeed feed;
    ib::Settings settings;
    bool metered, moving;
    int blocks = 0;
    std::vector<float> left, right;

    EngineOnly (double sampleRate, int blockSize, bool protect, bool withMeter, bool widthMoving = false)
        : metered (withMeter), moving (widthMoving), left ((size_t) blockSize), right ((size_t) blockSize)
    {
        engine.prepare (sampleRate);
        feed.prepare (sampleRate);
        settings.width = 1.6f;
        settings.bassMono = 1.0f;
        settings.protect = protect ? 1.0f : 0.0f;
        settings.output = -1.0f;
    }

    void run (const Input& in, int blockSize)
    {
        juce::ScopedNoDenormals noDenormals;
        for (int start = 0; start < framesPerIteration; start += blockSize)
        {
            std::copy_n (in.left.data() + start, blockSize, left.data());
            std::copy_n (in.right.data() + start, blockSize, right.data());
            if (moving)
                settings.width = ++blocks % 2 == 0 ? 1.6f : 1.7f;
            if (metered)
            {
                auto meter = feed.startBlock();
                const auto block = engine.process (settings, left.data(), right.data(), blockSize, meter);
                feed.finishBlock (meter, block.limited, block.appliedWidth,
                                  { settings.width, settings.protect > 0.5f && settings.bypass <= 0.5f });
            }
            else
            {
                engine.process (settings, left.data(), right.data(), blockSize);
            }
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
        benchmark::ClobberMemory();
    }
};

// Where processBlock's time goes, at block 512 and 48 kHz: the engine
// without the meter or with it, protection off or on, against the floor as
// in BM_ProcessBlock; and with the width moving at every block, what a
// block costs whose smoothers cannot rest. Arguments: protection (0/1),
// metered (0/1), width moving (0/1).
void BM_EngineParts (benchmark::State& state)
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;
    const Input in (sampleRate);
    EngineOnly engine (sampleRate, blockSize, state.range (0) != 0, state.range (1) != 0, state.range (2) != 0);
    Floor floor (sampleRate, blockSize);

    for (auto _ : state)
        engine.run (in, blockSize);
    addCounters (state, sampleRate);

    addFloorCounters (state, engine, floor, in, blockSize);
}

// Arguments: block size, sample rate.
void BM_CrossoverOnly (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const double sampleRate = (double) state.range (1);
    const Input in (sampleRate);
    CrossoverOnly baseline (sampleRate, blockSize);

    for (auto _ : state)
        baseline.run (in, blockSize);

    addCounters (state, sampleRate);
}
} // namespace

BENCHMARK (BM_ProcessBlock)
    ->ArgNames ({ "block", "protect", "rate" })
    ->ArgsProduct ({ { 32, 64, 512, 4096 }, { 0, 1 }, { 44100, 48000, 96000 } });

BENCHMARK (BM_SmallBlocks)->ArgNames ({ "protect", "rate" })->ArgsProduct ({ { 0, 1 }, { 44100, 48000, 96000 } });

BENCHMARK (BM_ScalarFloor)
    ->ArgNames ({ "block", "rate" })
    ->ArgsProduct ({ { 32, 64, 512, 4096 }, { 44100, 48000, 96000 } });

BENCHMARK (BM_ProcessBlockListening)
    ->ArgNames ({ "block", "listen" })
    ->ArgsProduct ({ { 64, 512 }, { 1, 2 } });

BENCHMARK (BM_ProcessBlockBypassed)
    ->ArgNames ({ "block", "bypass" })
    ->ArgsProduct ({ { 64, 512 }, { 0, 1, 2 } });

BENCHMARK (BM_ListenStage)
    ->ArgNames ({ "block", "listen" })
    ->ArgsProduct ({ { 32, 512 }, { 0, 1, 2 } });

BENCHMARK (BM_EngineParts)
    ->ArgNames ({ "protect", "metered", "moving" })
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 }, { 0 } })
    ->Args ({ 1, 1, 1 });

BENCHMARK (BM_CrossoverOnly)
    ->ArgNames ({ "block", "rate" })
    ->ArgsProduct ({ { 32, 64, 512, 4096 }, { 48000 } })
    ->Args ({ 512, 96000 });
