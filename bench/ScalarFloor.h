#pragma once

// The floor the engine is measured against: the whole job of a plain stereo
// imager written the obvious way, one sample at a time in scalar float. Per
// channel a Linkwitz-Riley crossover of two Butterworth biquads per band
// (8 biquads in all), then mid and side of both bands, the high side scaled
// by the width, the low side faded out by bass mono, the output gain, each
// of the three controls smoothed. No protection, no measurements. It is
// compiled without vectorisation (bench/CMakeLists.txt).
class ScalarFloor
{
public:
    ScalarFloor (double sampleRate, float crossoverHz, float width, bool bassMono, float gainDb);

    void process (float* left, float* right, int numSamples) noexcept;

private:
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;

        float run (float x) noexcept
        {
            const float y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    Biquad lowL1, lowL2, lowR1, lowR2, highL1, highL2, highR1, highR2;
    float coeff = 0.0f;
    float widthGoal, monoGoal, gainGoal;
    float width = 1.0f, mono = 0.0f, gain = 1.0f;
};
