/*
 * Sets up the crossover filters and control targets once, then processes stereo blocks in place.
 * Filter memories and smoothed controls carry over between calls, so blocks of one stream must
 * arrive in order, and different settings need a new object. Every sample is split into bands
 * before its side signal is reshaped and recombined with the mid.
 */
#include "ScalarFloor.h"

#include <cmath>
#include <initializer_list>

namespace
{
// Second-order Butterworth section by the bilinear transform.
template <typename Biquad>
void butterworth (Biquad& q, double sampleRate, double hz, bool highpass)
{
    const double w = 2.0 * 3.14159265358979323846 * hz / sampleRate;
    // A Q of sqrt(0.5) makes the section Butterworth; two in series are 6 dB down at hz, so both
    // bands add up to a flat magnitude without a sign flip.
    const double alpha = std::sin (w) / (2.0 * std::sqrt (0.5));
    const double cosw = std::cos (w);
    const double a0 = 1.0 + alpha;
    const double b1 = highpass ? -(1.0 + cosw) : 1.0 - cosw;
    const double b0 = highpass ? (1.0 + cosw) / 2.0 : (1.0 - cosw) / 2.0;
    q.b0 = (float) (b0 / a0);
    q.b1 = (float) (b1 / a0);
    q.b2 = (float) (b0 / a0);
    q.a1 = (float) (-2.0 * cosw / a0);
    q.a2 = (float) ((1.0 - alpha) / a0);
}
} // namespace

// Smoothing has a 20 ms time constant: at 48 kHz, coeff is 1 - exp(-1/960), about 0.00104.
ScalarFloor::ScalarFloor (double sampleRate, float crossoverHz, float w, bool bassMono, float gainDb)
    : coeff ((float) (1.0 - std::exp (-1.0 / (0.02 * sampleRate)))),
      widthGoal (w), monoGoal (bassMono ? 1.0f : 0.0f), gainGoal (std::pow (10.0f, gainDb * 0.05f))
{
    for (auto* q : { &lowL1, &lowL2, &lowR1, &lowR2 })
        butterworth (*q, sampleRate, crossoverHz, false);
    for (auto* q : { &highL1, &highL2, &highR1, &highR2 })
        butterworth (*q, sampleRate, crossoverHz, true);
}

void ScalarFloor::process (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right[i];
        const float lowL = lowL2.run (lowL1.run (l));
        const float lowR = lowR2.run (lowR1.run (r));
        const float highL = highL2.run (highL1.run (l));
        const float highR = highR2.run (highR1.run (r));

        width += coeff * (widthGoal - width);
        mono += coeff * (monoGoal - mono);
        gain += coeff * (gainGoal - gain);

        const float mid = 0.5f * (lowL + lowR) + 0.5f * (highL + highR);
        // At width 1 and mono 0 the side passes unscaled.
        const float side = 0.5f * (highL - highR) * width + 0.5f * (lowL - lowR) * (1.0f - mono);
        left[i] = gain * (mid + side);
        right[i] = gain * (mid - side);
    }
}
