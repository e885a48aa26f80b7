#include "sound/BypassFade.h"

#include <cmath>

// Compiled with -ffp-contract=off (cmake/Plugin.cmake): the mix rounds the
// same on every build, so that the tests can hold it to the bit.

namespace ib
{
namespace
{
float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

void copyInput (const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = finiteOrZero (in[i]);
}
} // namespace

void BypassFade::prepare (double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    length = (int) juce::jlimit (2.0, 1.0e6, std::round (fadeSeconds * rate));
    step = 1.0f / (float) length;
    reset();
}

void BypassFade::reset() noexcept
{
    fresh = true;
    position = 0;
}

void BypassFade::process (const Settings& settings, const float* inLeft, const float* inRight,
                          float* left, float* right, int numSamples) noexcept
{
    const int goal = settings.bypassed ? length : 0;
    int i = 0;
    const int direction = settings.bypassed ? 1 : -1;
    for (; i < numSamples && position != goal; ++i)
    {
        position += direction;
        if (position == length)
        {
            left[i] = finiteOrZero (inLeft[i]);
            right[i] = finiteOrZero (inRight[i]);
        }
        else if (position > 0)
        {
            const float g = (float) position * step;
            const float keep = 1.0f - g;
            left[i] = g * finiteOrZero (inLeft[i]) + keep * left[i];
            right[i] = g * finiteOrZero (inRight[i]) + keep * right[i];
        }
    }

    // The rest of the block stands at one end: the input, or the processed
    // signal as it is.
    if (position == length && i < numSamples)
    {
        copyInput (inLeft + i, left + i, numSamples - i);
        copyInput (inRight + i, right + i, numSamples - i);
    }
}
} // namespace ib
