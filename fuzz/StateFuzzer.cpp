// Host session data goes straight into setStateInformation: whatever the bytes,
// the processor must stay whole, keep its parameters finite and in range, save
// a state that restores to itself, and go on producing finite audio.
#include "FuzzSupport.h"

#include "PluginProcessor.h"

#include <cmath>

namespace
{
struct Snapshot
{
    float values[std::size (ib::ids::all)] {};
    int program = 0;

    // Exact comparison is intended: a restore must give back the same floats, not close ones. NaN
    // would never equal itself, but snapshotOf stops on it first.
    bool operator== (const Snapshot& other) const noexcept
    {
        for (size_t i = 0; i < std::size (values); ++i)
            if (values[i] != other.values[i])
                return false;
        return program == other.program;
    }
};

// Reads the raw values and checks them on the way, so every snapshot that gets compared is already
// known to be finite and in range.
Snapshot snapshotOf (ImbraProcessor& p)
{
    Snapshot s;
    for (size_t i = 0; i < std::size (ib::ids::all); ++i)
    {
        auto* param = p.apvts.getParameter (ib::ids::all[i]);
        auto* raw = p.apvts.getRawParameterValue (ib::ids::all[i]);
        qzfuzz::check (param != nullptr && raw != nullptr, "parameter missing");

        const float v = raw->load();
        const auto& range = param->getNormalisableRange();
        qzfuzz::check (std::isfinite (v), "parameter value not finite");
        qzfuzz::check (v >= range.start && v <= range.end, "parameter value out of range");
        qzfuzz::check (std::isfinite (param->getValue()), "normalised value not finite");
        s.values[i] = v;
    }
    s.program = p.getCurrentProgram();
    return s;
}

// The fixed seed gives the same noise, within -1 to 1, on every run, so a failing input fails
// again. The second block meets whatever filter and smoothing state the first one left.
void checkAudio (ImbraProcessor& p)
{
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::Random random (1);
    for (int round = 0; round < 2; ++round)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        // The limit of 64, about 36 dB above full scale, catches output that runs away while still
        // finite.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                qzfuzz::check (std::isfinite (buffer.getSample (ch, i))
                                   && std::abs (buffer.getSample (ch, i)) < 64.0f,
                               "output not finite or unbounded after a restore");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    qzfuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The size is passed on as an int, which a larger value would not fit.
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto p = std::make_unique<ImbraProcessor>();
    p->setStateInformation (data, (int) size);
    const auto restored = snapshotOf (*p);

    // What it saves now must bring a fresh instance to the same place.
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    // The failure report below prints the block as text from byte 8, so there must be something
    // after that offset.
    qzfuzz::check (saved.getSize() > 8, "no state written");

    // A fresh instance holds nothing from the fuzz input, so a value left out of the saved state
    // shows up as a difference.
    auto q = std::make_unique<ImbraProcessor>();
    q->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto again = snapshotOf (*q);
    // Print the details first, since fail aborts. Nine significant digits are enough to tell any
    // two different floats apart.
    if (! (again == restored))
    {
        for (size_t i = 0; i < std::size (ib::ids::all); ++i)
            std::fprintf (stderr, "%s: %.9g -> %.9g\n", ib::ids::all[i], (double) restored.values[i], (double) again.values[i]);
        std::fprintf (stderr, "program: %d -> %d\nsaved: %s\n", restored.program, again.program,
                      p->apvts.copyState().toXmlString().toRawUTF8());
        qzfuzz::fail ("saved state does not restore to itself");
    }

    // Comparing the saved bytes also catches differences in state that the snapshot does not hold.
    juce::MemoryBlock savedAgain;
    q->getStateInformation (savedAgain);
    if (! (savedAgain == saved))
    {
        std::fprintf (stderr, "first:  %s\nsecond: %s\n", static_cast<const char*> (saved.getData()) + 8,
                      static_cast<const char*> (savedAgain.getData()) + 8);
        qzfuzz::fail ("state changes across a save/restore round");
    }

    // Audio runs last, on the instance that took the fuzz bytes, so processing cannot affect the
    // states compared above.
    checkAudio (*p);
    return 0;
}
