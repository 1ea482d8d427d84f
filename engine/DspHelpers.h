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

// A sine LFO of running phase (radians, wrapped into 0..2 pi) whose value costs a complex
// rotation per sample instead of a std::sin. The rotation is re-anchored to the phase at every
// wrap, so its rounding cannot build up beyond one cycle (about 1e-10 at the slowest rates).
struct SineLfo
{
    static constexpr double twoPi = 6.283185307179586476925286766559;

    double phase = 0.0, increment = 0.0;
    double sine = 0.0, cosine = 1.0, stepSine = 0.0, stepCosine = 1.0;

    void setIncrement (double newIncrement) noexcept
    {
        increment = newIncrement;
        stepSine = std::sin (increment);
        stepCosine = std::cos (increment);
        anchor();
    }

    // sin (phase).
    double value() const noexcept { return sine; }

    inline void advance() noexcept
    {
        phase += increment;
        if (phase > twoPi)
        {
            phase -= twoPi;
            anchor();
            return;
        }
        const double s = sine * stepCosine + cosine * stepSine;
        cosine = cosine * stepCosine - sine * stepSine;
        sine = s;
    }

    void anchor() noexcept
    {
        sine = std::sin (phase);
        cosine = std::cos (phase);
    }
};

} // namespace ovra
