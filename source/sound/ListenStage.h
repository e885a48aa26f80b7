#pragma once

#include <juce_dsp/juce_dsp.h>

namespace ib
{
// What the user hears: the output as it is, its mid on both channels, or its
// side on both channels. Monitoring only: never stored with the sound.
enum class ListenMode : int
{
    stereo = 0,
    mono = 1,
    side = 2,
};

// The last stage of the audio path, after every measurement. In stereo, once
// any fade is over, it leaves the samples untouched. A change of mode fades
// linearly from the mix of the moment to the new one, so a change in the
// middle of a fade does not jump either.
class ListenStage
{
public:
    struct Settings
    {
        ListenMode mode = ListenMode::stereo;
    };

    static constexpr double fadeSeconds = 0.01;

    void prepare (double sampleRate) noexcept;
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept { prepare (spec.sampleRate); }

    // Ends any fade: the stage stands at the last mode it was given.
    void reset() noexcept;

    // In place on the two channels.
    void process (const Settings& settings, float* left, float* right, int numSamples) noexcept;

    ListenMode mode() const noexcept { return target; }
    bool isFading() const noexcept { return fadeLeft > 0; }

private:
    // out L = ll * L + lr * R, out R = rl * L + rr * R.
    struct Mix
    {
        float ll = 1.0f, lr = 0.0f, rl = 0.0f, rr = 1.0f;
    };

    static Mix mixFor (ListenMode mode) noexcept;
    Mix mixAt (int fadeSamplesLeft) const noexcept;

    ListenMode target = ListenMode::stereo;
    Mix from, to;
    int fadeLength = 480;
    int fadeLeft = 0;
};
} // namespace ib
