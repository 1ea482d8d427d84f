#pragma once

#include <cmath>

namespace ovra
{

// Normalised by a0, so the filter never divides per sample. Default is the identity.
struct BiquadCoeffs
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Transposed direct form II in double: the state stays accurate for low corners at high rates,
// where float state would add audible noise.
struct Biquad
{
    BiquadCoeffs coeffs;
    double z1 = 0.0, z2 = 0.0;

    inline float processSample (float x) noexcept
    {
        const double in = x;
        const double y = coeffs.b0 * in + z1;
        z1 = coeffs.b1 * in - coeffs.a1 * y + z2;
        z2 = coeffs.b2 * in - coeffs.a2 * y;
        return (float) y;
    }

    void reset() noexcept { z1 = z2 = 0.0; }
};

namespace detail
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    inline double clampDesignFrequency (double sampleRate, double frequency) noexcept
    {
        if (frequency > 0.49 * sampleRate)
            return 0.49 * sampleRate;
        if (frequency < 5.0)
            return 5.0;
        return frequency;
    }

    inline void store (BiquadCoeffs& c, double b0, double b1, double b2, double a0, double a1, double a2) noexcept
    {
        const double inv = 1.0 / a0;
        c.b0 = b0 * inv;
        c.b1 = b1 * inv;
        c.b2 = b2 * inv;
        c.a1 = a1 * inv;
        c.a2 = a2 * inv;
    }

    // Below this a gain designer gives the exact identity, so a flat band is bit-transparent.
    constexpr double identityGainDb = 1e-4;
} // namespace detail

inline void designLowPass (BiquadCoeffs& c, double sampleRate, double frequency, double q) noexcept
{
    const double w0 = detail::twoPi * detail::clampDesignFrequency (sampleRate, frequency) / sampleRate;
    const double cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    detail::store (c, (1.0 - cw) * 0.5, 1.0 - cw, (1.0 - cw) * 0.5, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

inline void designHighPass (BiquadCoeffs& c, double sampleRate, double frequency, double q) noexcept
{
    const double w0 = detail::twoPi * detail::clampDesignFrequency (sampleRate, frequency) / sampleRate;
    const double cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    detail::store (c, (1.0 + cw) * 0.5, -(1.0 + cw), (1.0 + cw) * 0.5, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

inline void designLowShelf (BiquadCoeffs& c, double sampleRate, double frequency, double q, double gainDb) noexcept
{
    if (std::abs (gainDb) < detail::identityGainDb)
    {
        c = {};
        return;
    }

    const double w0 = detail::twoPi * detail::clampDesignFrequency (sampleRate, frequency) / sampleRate;
    const double cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    const double a = std::pow (10.0, gainDb / 40.0);
    const double k = 2.0 * std::sqrt (a) * alpha;
    detail::store (c,
                   a * ((a + 1.0) - (a - 1.0) * cw + k),
                   2.0 * a * ((a - 1.0) - (a + 1.0) * cw),
                   a * ((a + 1.0) - (a - 1.0) * cw - k),
                   (a + 1.0) + (a - 1.0) * cw + k,
                   -2.0 * ((a - 1.0) + (a + 1.0) * cw),
                   (a + 1.0) + (a - 1.0) * cw - k);
}

inline void designHighShelf (BiquadCoeffs& c, double sampleRate, double frequency, double q, double gainDb) noexcept
{
    if (std::abs (gainDb) < detail::identityGainDb)
    {
        c = {};
        return;
    }

    const double w0 = detail::twoPi * detail::clampDesignFrequency (sampleRate, frequency) / sampleRate;
    const double cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    const double a = std::pow (10.0, gainDb / 40.0);
    const double k = 2.0 * std::sqrt (a) * alpha;
    detail::store (c,
                   a * ((a + 1.0) + (a - 1.0) * cw + k),
                   -2.0 * a * ((a - 1.0) + (a + 1.0) * cw),
                   a * ((a + 1.0) + (a - 1.0) * cw - k),
                   (a + 1.0) - (a - 1.0) * cw + k,
                   2.0 * ((a - 1.0) - (a + 1.0) * cw),
                   (a + 1.0) - (a - 1.0) * cw - k);
}

inline void designPeak (BiquadCoeffs& c, double sampleRate, double frequency, double q, double gainDb) noexcept
{
    if (std::abs (gainDb) < detail::identityGainDb)
    {
        c = {};
        return;
    }

    const double w0 = detail::twoPi * detail::clampDesignFrequency (sampleRate, frequency) / sampleRate;
    const double cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    const double a = std::pow (10.0, gainDb / 40.0);
    detail::store (c, 1.0 + alpha * a, -2.0 * cw, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cw, 1.0 - alpha / a);
}

// Pole of the one-pole low-pass and DC-blocker steps: y = x + (y - x) * p.
inline double onePoleCoefficient (double sampleRate, double frequency) noexcept
{
    if (frequency > 0.49 * sampleRate)
        frequency = 0.49 * sampleRate;
    else if (frequency < 0.5)
        frequency = 0.5;
    return std::exp (-detail::twoPi * frequency / sampleRate);
}

} // namespace ovra
