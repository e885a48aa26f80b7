#pragma once

// The refresh tick's own arithmetic.
namespace ibdisp
{
struct DisplayFlags
{
    bool alert = false;
    bool negLatched = false;
    bool limiting = false;
};

DisplayFlags displayFlags (float correlation, bool signalPresent, bool latch,
                           bool protectOn, bool limitingActive) noexcept;

constexpr float eyesWidthCoeff = 0.22f;
constexpr float eyesRedCoeff = 0.25f;
constexpr float tickSeconds = 1.0f / 30.0f;

inline float smoothTowards (float level, float goal, float coeff) noexcept
{
    return level + (goal - level) * coeff;
}

inline int nextTick (int tick) noexcept { return (tick + 1) % 30; }

float eyesWidthTarget (bool bypassOn, float effectiveWidth) noexcept;

// Grey of the bass knob's arc while bass mono is off.
constexpr unsigned int bassArcOff = 0xff555a63;
} // namespace ibdisp
