/*
 * Runs processBlock on a second thread while the test thread changes or reads the same processor.
 * A shared runner feeds seeded noise for a fixed number of blocks, counts non-finite output
 * samples and publishes its progress through atomics. One test keeps switching programs, states
 * and parameters meanwhile; the other polls the analysis feed. Each prepares the processor before
 * the thread starts and joins the thread before judging the counts.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"

#include <atomic>
#include <cmath>
#include <thread>

// Tests named "...Threaded..." also run in the ThreadSanitizer build: one
// thread plays the host's audio thread while this one does what the message
// thread does at the same time. Both loops are bounded by counts.
namespace
{
constexpr int blockSize = 128;

struct AudioThread
{
    explicit AudioThread (ImbraProcessor& p, int blocks) : processor (p), total (blocks) {}

    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        for (int b = 0; b < total; ++b)
        {
            // Each block is filled afresh because processBlock writes its output into the same
            // buffer. Noise from -1 to 1 is scaled by 0.5 on the first channel and by -0.4 on the
            // second.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * (ch == 0 ? 0.5f : -0.4f));
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        badSamples.fetch_add (1);
            blocksDone.store (b + 1);
        }
        finished.store (true);
    }

    ImbraProcessor& processor;
    const int total;
    std::atomic<int> blocksDone { 0 };
    std::atomic<int> badSamples { 0 };
    std::atomic<bool> finished { false };
};
} // namespace

TEST (ProcessorThreaded, StateProgramsAndParameterChangesDuringAudio)
{
    ImbraProcessor p;
    p.prepareToPlay (48000.0, blockSize);

    // Program 3 is captured before the thread starts, then program 0 is put back, so restoring
    // this block later moves the values.
    juce::MemoryBlock wide;
    p.setCurrentProgram (3);
    p.getStateInformation (wide);
    p.setCurrentProgram (0);

    AudioThread audio (p, 1500);
    std::thread thread ([&] { audio.run(); });

    juce::Random random (11);
    int rounds = 0;
    // The minimum of 50 rounds runs each of the five actions ten times even if the audio finishes
    // early.
    while (! audio.finished.load() || rounds < 50)
    {
        switch (rounds % 5)
        {
            // rounds is a multiple of 5 here: with seven programs, rounds 0, 5, 10, 15, 20, 25 and
            // 30 select 0, 5, 3, 1, 6, 4 and 2, so all of them come up.
            case 0: p.setCurrentProgram (rounds % p.getNumPrograms()); break;
            case 1:
            {
                juce::MemoryBlock saved;
                p.getStateInformation (saved);
                break;
            }
            case 2: p.setStateInformation (wide.getData(), (int) wide.getSize()); break;
            case 3:
                for (auto* id : ib::ids::all)
                    p.apvts.getParameter (id)->setValueNotifyingHost (random.nextFloat());
                break;
            default:
                p.resetAlarm();
                p.setListenMode ((ib::ListenMode) ((rounds / 5) % 3));
                break;
        }
        ++rounds;
        if (rounds > 1000000)
            break; // the audio thread is stuck; the checks below report it
    }
    thread.join();

    EXPECT_EQ (audio.blocksDone.load(), 1500);
    EXPECT_EQ (audio.badSamples.load(), 0);
}

TEST (ProcessorThreaded, ScopeReaderSeesWholePointsWhileAudioWrites)
{
    ImbraProcessor p;
    p.prepareToPlay (48000.0, blockSize);

    AudioThread audio (p, 1500);
    std::thread thread ([&] { audio.run(); });

    constexpr int readMax = ib::AnalysisFeed::scopeReadMax;
    std::vector<ScopePoint> points (readMax);
    int reads = 0, badPoints = 0, oversized = 0;
    while (! audio.finished.load() || reads < 50)
    {
        const auto m = p.getFeed().read();
        if (! std::isfinite (m.correlation) || m.correlation < -1.0f || m.correlation > 1.0f || ! std::isfinite (m.effectiveWidth))
            ++badPoints;

        const int n = p.getFeed().readScope (points.data(), (int) points.size());
        if (n < 0 || n > readMax)
            ++oversized;
        // The count is clamped before indexing, so a wrong n is counted as oversized without
        // reading past the end of points.
        for (int k = 0; k < juce::jlimit (0, readMax, n); ++k)
            if (! std::isfinite (points[(size_t) k].mid) || ! std::isfinite (points[(size_t) k].side))
                ++badPoints;
        if (++reads > 1000000)
            break;
    }
    thread.join();

    EXPECT_EQ (oversized, 0);
    EXPECT_EQ (badPoints, 0);
}
