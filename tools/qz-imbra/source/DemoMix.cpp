#include "DemoMix.h"

#include <cmath>

namespace qzcli::demo
{
namespace
{
constexpr double twoPi = 6.283185307179586;

constexpr double padFreqs[] = { 220.0, 261.63, 329.63, 392.0 };
constexpr int padHarmonics = 5;
constexpr double padLevel = 0.05;
constexpr double bassFreq = 55.0;
constexpr double bassLevel = 0.32;
constexpr double leadFreq = 659.25;
constexpr double leadLevel = 0.28;
constexpr double beatSeconds = 0.5;
constexpr double fadeSeconds = 0.25;

// Upper bound of |left| and |right| before the final gain, from the levels above.
double amplitudeBound()
{
    double harmonics = 0.0;
    for (int h = 1; h <= padHarmonics; ++h)
        harmonics += 1.0 / h;
    const double pad = 4.0 * padLevel * 1.5 * harmonics;
    const double bass = bassLevel * 1.3;
    const double lead = leadLevel * (1.0 + 0.5 + 1.0 / 3.0);
    return pad + bass + lead;
}

const double outputGain = 0.89 / amplitudeBound(); // about -1 dBFS at worst

// Sum of harmonics 1..padHarmonics at 1/h, from the phase of the fundamental.
double padVoice (double phase, double offset)
{
    double s = 0.0;
    for (int h = 1; h <= padHarmonics; ++h)
        s += std::sin (h * phase + offset * h) / h;
    return s;
}

double fadeWindow (double t, double from, double to)
{
    if (t <= from || t >= to)
        return 0.0;
    const double in = juce::jmin (1.0, (t - from) / fadeSeconds);
    const double out = juce::jmin (1.0, (to - t) / fadeSeconds);
    return juce::jmin (in, out);
}
} // namespace

void render (float* left, float* right, long long start, int n, double sampleRate) noexcept
{
    const double cents = std::pow (2.0, 4.0 / 1200.0);

    for (int i = 0; i < n; ++i)
    {
        const double t = (double) (start + i) / sampleRate;
        const double tc = std::fmod (t, cycleSeconds);

        // Wide pad: two detuned oscillators per voice, crossed unequally.
        const double swell = 0.75 + 0.25 * std::sin (twoPi * tc / cycleSeconds);
        double padL = 0.0, padR = 0.0;
        for (size_t v = 0; v < std::size (padFreqs); ++v)
        {
            const double a = padVoice (twoPi * padFreqs[v] * cents * t, 0.3 * (double) v);
            const double b = padVoice (twoPi * padFreqs[v] / cents * t, 1.7 + 0.5 * (double) v);
            padL += a + 0.5 * b;
            padR += b + 0.5 * a;
        }
        padL *= padLevel * swell;
        padR *= padLevel * swell;

        // Centred bass, one note per beat.
        const double beat = std::fmod (t, beatSeconds);
        const double env = std::exp (-3.0 * beat) * juce::jmin (1.0, beat / 0.005);
        const double bp = twoPi * bassFreq * t;
        const double bass = bassLevel * env * (std::sin (bp) + 0.3 * std::sin (2.0 * bp));

        // Out-of-phase lead: the same line on both sides with opposite polarity.
        double lead = 0.0;
        const double w = fadeWindow (tc, outOfPhaseStart, outOfPhaseEnd);
        if (w > 0.0)
        {
            // Vibrato of 0.4 % at 5.5 Hz, as phase modulation.
            const double lp = twoPi * leadFreq * t + (0.004 * leadFreq / 5.5) * std::sin (twoPi * 5.5 * t);
            lead = leadLevel * w * (std::sin (lp) + 0.5 * std::sin (2.0 * lp) + std::sin (3.0 * lp) / 3.0);
        }

        left[i] = (float) (outputGain * (padL + bass + lead));
        right[i] = (float) (outputGain * (padR + bass - lead));
    }
}

juce::AudioBuffer<float> makeBuffer (double sampleRate, double seconds)
{
    const int n = (int) std::llround (sampleRate * seconds);
    juce::AudioBuffer<float> buffer (2, n);
    render (buffer.getWritePointer (0), buffer.getWritePointer (1), 0, n, sampleRate);
    return buffer;
}
} // namespace qzcli::demo
