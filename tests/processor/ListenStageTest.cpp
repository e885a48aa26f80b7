#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "presets/PresetFiles.h"
#include "presets/PresetTestEnv.h"
#include "support/ProcessorValues.h"
#include "support/Signals.h"

#include <cstring>
#include <functional>
#include <vector>

namespace
{
using ib::ListenMode;
using qztest::setPlain;

constexpr double fs = 48000.0;
constexpr int block = 64;
const int fadeSamples = (int) (ib::ListenStage::fadeSeconds * fs);

const char* nameOf (ListenMode m)
{
    return m == ListenMode::mono ? "MONO" : m == ListenMode::side ? "SIDE"
                                                                  : "ST";
}

// A wide image well above the crossover, so the engine leaves it stereo and
// the three modes sound different; slow enough that a jump between modes
// dwarfs the signal's own steps.
struct Stereo
{
    sig::Buffer left, right;

    explicit Stereo (int n)
        : left (sig::sine (300.0, fs, n, 0.5f)), right (sig::sine (300.0, fs, n, 0.4f, 1.9))
    {
    }
};

// A processor at 48 kHz that runs a signal through in blocks, with a hook
// before each block.
struct Played
{
    sig::Buffer left, right;
};

Played play (ImbraProcessor& p, const Stereo& in, const std::function<void (int start)>& beforeBlock = {})
{
    Played out { in.left, in.right };
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < (int) in.left.size(); start += block)
    {
        if (beforeBlock)
            beforeBlock (start);
        const int n = std::min (block, (int) in.left.size() - start);
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, out.left.data() + start, n);
        buffer.copyFrom (1, 0, out.right.data() + start, n);
        p.processBlock (buffer, midi);
        std::memcpy (out.left.data() + start, buffer.getReadPointer (0), sizeof (float) * (size_t) n);
        std::memcpy (out.right.data() + start, buffer.getReadPointer (1), sizeof (float) * (size_t) n);
    }
    return out;
}

void prepare (ImbraProcessor& p)
{
    setPlain (p, ib::ids::bassMono, 0.0f);
    p.prepareToPlay (fs, block);
}

juce::MemoryBlock stateOf (ImbraProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation (b);
    return b;
}
} // namespace

// What each mode makes of the engine's output, measured against the engine
// alone (the path as it was before the stage): ST is that output bit for
// bit, MONO and SIDE carry its mid or side on both channels. The rows also
// switch on the way, in the middle of fades, to show that a fade ends
// exactly on its mode and leaves nothing behind.
TEST (ListenStage, ModesCarryTheOutputItsMidOrItsSide)
{
    struct Row
    {
        const char* name;
        std::vector<ListenMode> switches; // one per block from the start
        ListenMode heard;
    };
    const Row rows[] = {
        { "new instance", {}, ListenMode::stereo },
        { "MONO", { ListenMode::mono }, ListenMode::mono },
        { "SIDE", { ListenMode::side }, ListenMode::side },
        { "MONO, back to ST", { ListenMode::mono, ListenMode::stereo }, ListenMode::stereo },
        { "SIDE, MONO, ST, a block each", { ListenMode::side, ListenMode::mono, ListenMode::stereo }, ListenMode::stereo },
        { "MONO, turned to SIDE within its fade", { ListenMode::mono, ListenMode::side }, ListenMode::side },
        { "SIDE, away and back", { ListenMode::side, ListenMode::stereo, ListenMode::side }, ListenMode::side },
    };

    const Stereo in (8192);
    sig::Buffer engineL = in.left, engineR = in.right;
    {
        sig::Params neutral;
        neutral.bassMono = 0.0f;
        sig::EngineRig rig (fs);
        rig.run (neutral, engineL, engineR, 0, (int) engineL.size(), block);
    }

    const int from = 3 * block + fadeSamples;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ImbraProcessor p;
        prepare (p);
        const auto out = play (p, in, [&] (int start) {
            const auto k = (size_t) (start / block);
            if (k < row.switches.size())
                p.setListenMode (row.switches[k]);
        });
        EXPECT_EQ (p.getListenMode(), row.heard);

        for (int i = from; i < (int) in.left.size(); ++i)
        {
            const double l = engineL[(size_t) i], r = engineR[(size_t) i];
            const float mid = (float) (0.5 * (l + r)), side = (float) (0.5 * (l - r));
            const float wantL = row.heard == ListenMode::stereo ? engineL[(size_t) i] : row.heard == ListenMode::mono ? mid
                                                                                                                      : side;
            const float wantR = row.heard == ListenMode::stereo ? engineR[(size_t) i] : row.heard == ListenMode::mono ? mid
                                                                                                                      : side;
            // Bit for bit: a float compare would let a stray sign of zero through.
            ASSERT_EQ (std::memcmp (&out.left[(size_t) i], &wantL, sizeof (float)), 0) << "left at " << i;
            ASSERT_EQ (std::memcmp (&out.right[(size_t) i], &wantR, sizeof (float)), 0) << "right at " << i;
        }
    }
}

// Around a change of mode, the output never steps further from one sample to
// the next than the signal itself does in either mode (within the fade's own
// share, 1/480 of the distance between the modes per sample); a hard switch
// on this signal steps many times further.
TEST (ListenStage, ChangingModeFadesWithoutAStep)
{
    struct Row
    {
        ListenMode before, after;
        int turnAfter; // samples after the change, a third mode within the fade (0: none)
        ListenMode third;
    };
    const Row rows[] = {
        { ListenMode::stereo, ListenMode::mono, 0, {} },
        { ListenMode::mono, ListenMode::stereo, 0, {} },
        { ListenMode::stereo, ListenMode::side, 0, {} },
        { ListenMode::side, ListenMode::stereo, 0, {} },
        { ListenMode::mono, ListenMode::side, 0, {} },
        { ListenMode::side, ListenMode::mono, 0, {} },
        { ListenMode::stereo, ListenMode::mono, 2 * block, ListenMode::side },
        { ListenMode::side, ListenMode::stereo, 3 * block, ListenMode::mono },
    };

    const Stereo in (8192);
    constexpr int change = 64 * block;

    auto steady = [&] (ListenMode m) {
        ImbraProcessor p;
        prepare (p);
        p.setListenMode (m);
        return play (p, in);
    };
    auto largestStep = [] (const Played& x, int from, int count) {
        return std::max (sig::maxStep (x.left, from, count), sig::maxStep (x.right, from, count));
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string (nameOf (row.before)) + " to " + nameOf (row.after)
                      + (row.turnAfter > 0 ? std::string (", then ") + nameOf (row.third) : std::string()));
        ImbraProcessor p;
        prepare (p);
        const auto out = play (p, in, [&] (int start) {
            if (start == 0)
                p.setListenMode (row.before);
            else if (start == change)
                p.setListenMode (row.after);
            else if (row.turnAfter > 0 && start == change + row.turnAfter)
                p.setListenMode (row.third);
        });

        const int from = change - 1, count = 2 * fadeSamples + 4 * block;
        std::vector<Played> modes { steady (row.before), steady (row.after) };
        if (row.turnAfter > 0)
            modes.push_back (steady (row.third));
        float own = 0.0f;
        for (const auto& m : modes)
            own = std::max (own, largestStep (m, from, count));

        EXPECT_LE (largestStep (out, from, count), 1.1f * own);

        // The signal is one that a hard switch would click on.
        float apart = 0.0f;
        for (int i = from; i < from + count; ++i)
            apart = std::max ({ apart, std::abs (modes[1].left[(size_t) i] - modes[0].left[(size_t) i]),
                                std::abs (modes[1].right[(size_t) i] - modes[0].right[(size_t) i]) });
        EXPECT_GT (apart, 4.0f * own);
    }
}

// The meters, the goniometer, the eyes and the alarm read the real stereo
// output: a processor that keeps changing what is heard publishes exactly
// what one left in ST does, block for block.
TEST (ListenStage, MeasurementsIgnoreWhatIsHeard)
{
    const Stereo in (16384);
    ImbraProcessor still, switching;
    for (auto* p : { &still, &switching })
    {
        prepare (*p);
        setPlain (*p, ib::ids::protect, 1.0f);
        setPlain (*p, ib::ids::width, 3.0f);
    }

    std::vector<ib::AnalysisSnapshot> published;
    std::vector<std::vector<ScopePoint>> scopes;
    auto record = [] (ImbraProcessor& p, std::vector<ib::AnalysisSnapshot>& snaps, std::vector<std::vector<ScopePoint>>& rings) {
        snaps.push_back (p.getFeed().read());
        std::vector<ScopePoint> points (ib::AnalysisFeed::scopeReadMax);
        points.resize ((size_t) p.getFeed().readScope (points.data(), (int) points.size()));
        rings.push_back (points);
    };

    std::vector<ib::AnalysisSnapshot> publishedSwitching;
    std::vector<std::vector<ScopePoint>> scopesSwitching;
    const ListenMode cycle[] = { ListenMode::mono, ListenMode::side, ListenMode::stereo, ListenMode::side, ListenMode::mono };
    int k = 0;
    play (still, in, [&] (int start) {
        if (start > 0)
            record (still, published, scopes);
    });
    play (switching, in, [&] (int start) {
        if (start > 0)
            record (switching, publishedSwitching, scopesSwitching);
        if (start % (3 * block) == 0)
            switching.setListenMode (cycle[k++ % 5]);
    });

    ASSERT_EQ (published.size(), publishedSwitching.size());
    bool sawLimiting = false;
    for (size_t b = 0; b < published.size(); ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));
        const auto& a = published[b];
        const auto& s = publishedSwitching[b];
        ASSERT_EQ (a.correlation, s.correlation);
        ASSERT_EQ (a.effectiveWidth, s.effectiveWidth);
        ASSERT_EQ (a.limitingActive, s.limitingActive);
        ASSERT_EQ (a.negativeLatch, s.negativeLatch);
        ASSERT_EQ (a.signalPresent, s.signalPresent);
        ASSERT_EQ (scopes[b].size(), scopesSwitching[b].size());
        ASSERT_EQ (std::memcmp (scopes[b].data(), scopesSwitching[b].data(), scopes[b].size() * sizeof (ScopePoint)), 0);
        sawLimiting = sawLimiting || a.limitingActive;
    }
    // The guard was at work during the run, so the equality means something.
    EXPECT_TRUE (sawLimiting);
}

// A session never brings back what somebody was listening to: whatever the
// mode, a restored state, a loaded preset, a chosen program and a new
// instance are heard in ST. What restores nothing changes nothing.
TEST (ListenStage, StereoComesBackWithEverythingThatSetsTheSound)
{
    ScopedUserFolders folders;
    ImbraProcessor source;
    source.setCurrentProgram (3);
    ASSERT_TRUE (qzpresets::save (source, "QZ-Imbra", "Largo"));
    const auto sourceState = stateOf (source);

    struct Row
    {
        const char* name;
        std::function<void (ImbraProcessor&)> action;
        bool backToStereo;
    };
    const Row rows[] = {
        { "another instance's state restored", [&] (ImbraProcessor& p) {
             p.setStateInformation (sourceState.getData(), (int) sourceState.getSize());
         },
          true },
        { "its own state restored", [] (ImbraProcessor& p) {
             const auto own = stateOf (p);
             p.setStateInformation (own.getData(), (int) own.getSize());
         },
          true },
        { "a user preset loaded", [] (ImbraProcessor& p) { ASSERT_TRUE (qzpresets::load (p, "QZ-Imbra", "Largo")); }, true },
        { "a factory program chosen", [] (ImbraProcessor& p) { p.setCurrentProgram (4); }, true },
        { "the current program chosen again", [] (ImbraProcessor& p) { p.setCurrentProgram (p.getCurrentProgram()); }, true },
        { "a block that is not a state", [] (ImbraProcessor& p) {
             const char junk[] = "VC2!\x05\0\0\0hello";
             p.setStateInformation (junk, (int) sizeof (junk));
         },
          false },
        { "a program outside the table", [] (ImbraProcessor& p) { p.setCurrentProgram (7); }, false },
        { "prepared again", [] (ImbraProcessor& p) { p.prepareToPlay (96000.0, 256); }, false },
    };

    const Stereo in (4096);
    for (const auto mode : { ListenMode::mono, ListenMode::side })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (std::string (nameOf (mode)) + ", " + row.name);
            ImbraProcessor p;
            prepare (p);
            p.setListenMode (mode);
            play (p, in);
            row.action (p);
            EXPECT_EQ (p.getListenMode(), row.backToStereo ? ListenMode::stereo : mode);

            p.prepareToPlay (fs, block);
            const auto out = play (p, in);
            const bool same = out.left == out.right;
            EXPECT_EQ (same, ! row.backToStereo);
        }

    ImbraProcessor fresh;
    EXPECT_EQ (fresh.getListenMode(), ListenMode::stereo);
}

// The stored sound is the same whatever is being heard.
TEST (ListenStage, StateBytesDoNotDependOnTheMode)
{
    ImbraProcessor p;
    prepare (p);
    p.setCurrentProgram (2);
    const auto stereo = stateOf (p);
    for (const auto mode : { ListenMode::mono, ListenMode::side, ListenMode::stereo })
    {
        SCOPED_TRACE (nameOf (mode));
        p.setListenMode (mode);
        play (p, Stereo (1024));
        EXPECT_EQ (stateOf (p), stereo);
    }
    EXPECT_EQ (p.getParameters().size(), 6);
}
