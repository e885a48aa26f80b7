#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// The one main of qz_bench: JUCE needs its message manager before a
// processor (and its parameter tree) can be built.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
