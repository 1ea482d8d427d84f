#pragma once

#include <cmath>

namespace ovra
{

// Tape-style saturation of the delay's feedback path; odd, bounded by 1 / 0.28.
inline float softClip (float x) noexcept { return x / (1.0f + 0.28f * std::abs (x)); }

// Per-sample coefficient of a follower with time constant `ms`: s = v + (s - v) * c.
inline float timeCoefficient (double ms, double sampleRate) noexcept
{
    return (float) std::exp (-1.0 / (ms * 0.001 * sampleRate));
}

inline float decibelsToGain (float dB) noexcept { return std::pow (10.0f, dB * 0.05f); }

// Maps 0..1 to -1..1 with a flat middle, so tone knobs near noon change little.
inline float bipolarCurve (float x) noexcept
{
    const float b = 2.0f * x - 1.0f;
    return b * b * b;
}

inline bool hasChanged (float a, float b) noexcept { return std::abs (a - b) > 1e-5f; }

} // namespace ovra
