#include <benchmark/benchmark.h>

#include "FileAnalysis.h"
#include "support/Signals.h"

#include <vector>

// Cost per stereo frame of analyse's measuring, the decoding left out: the
// input as analyse gets it from a reader, in blocks of 512, through the
// whole loop that measures it (levels, the whole band through the window's
// meter, the two bands, fold-down sums, episodes, a low-band gate).

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr int frames = 1 << 16;

struct WideMix
{
    sig::Buffer left, right;
    WideMix()
    {
        const auto bass = sig::sine (55.0, rate, frames, 0.3f);
        left = sig::sum (bass, sig::noise (frames, 0.2f, 1));
        right = sig::sum (bass, sig::noise (frames, 0.2f, 2));
    }
};

void addCounters (benchmark::State& state)
{
    state.counters["ns_per_frame"] = benchmark::Counter (1.0e-9 * frames,
                                                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AnalyseMeasure (benchmark::State& state)
{
    const WideMix mix;
    qzcli::AnalysisRules rules;
    rules.gates.push_back ({ qzcli::Band::low, false, -0.5, 1.0 });
    for (auto _ : state)
    {
        qzcli::FileAnalysis analysis (rules, rate, 120.0f, frames);
        analysis.measureLevels (2);
        juce::AudioBuffer<float> buffer (2, block);
        for (int pos = 0; pos < frames; pos += block)
        {
            buffer.copyFrom (0, 0, mix.left.data() + pos, block);
            buffer.copyFrom (1, 0, mix.right.data() + pos, block);
            analysis.addBlock (buffer.getReadPointer (0), buffer.getReadPointer (1), block);
        }
        analysis.finish();
        benchmark::DoNotOptimize (analysis.levels());
    }
    addCounters (state);
}
} // namespace

BENCHMARK (BM_AnalyseMeasure)->Unit (benchmark::kMillisecond);
