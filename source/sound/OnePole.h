#pragma once

#include <cmath>

namespace ib
{
// One-pole coefficient for a time constant in seconds: value += c * (goal - value).
inline double onePoleCoefficient (double timeConstantSeconds, double sampleRate) noexcept
{
    return 1.0 - std::exp (-1.0 / (timeConstantSeconds * sampleRate));
}
} // namespace ib
