#pragma once

#include <emmintrin.h>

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

// Two biquads in series, one sample apart in the two double lanes of one SSE2 register: lane 0
// runs the first filter on the input, lane 1 the second filter on what lane 0 gave a sample
// before, so one register's multiplies and adds do the work of both. Each lane makes exactly the
// operations of Biquad::processSample in their order (no fused multiply-add in SSE2), and lane 0's
// output reaches lane 1 rounded to float as one Biquad hands it to the next: the result is the
// series' to the bit, one sample late. A run of samples therefore starts with lane 0 alone and
// ends with lane 1 alone; coefficients stay put within a run.
class BiquadPair
{
public:
    BiquadPair (const Biquad& first, const Biquad& second) noexcept
        : b0 (_mm_set_pd (second.coeffs.b0, first.coeffs.b0)),
          b1 (_mm_set_pd (second.coeffs.b1, first.coeffs.b1)),
          b2 (_mm_set_pd (second.coeffs.b2, first.coeffs.b2)),
          a1 (_mm_set_pd (second.coeffs.a1, first.coeffs.a1)),
          a2 (_mm_set_pd (second.coeffs.a2, first.coeffs.a2)),
          z1 (_mm_set_pd (second.z1, first.z1)),
          z2 (_mm_set_pd (second.z2, first.z2))
    {
    }

    // The first sample of a run: only the first filter takes it.
    inline void start (float x) noexcept { advance (x, true, false); }

    // Takes the next sample and gives the output for the one before it.
    inline float process (float x) noexcept { return advance (x, true, true); }

    // Ends a run: only the second filter runs, on the first one's last output, and gives it.
    inline float finish() noexcept { return advance (0.0f, false, true); }

    // One step in which either filter may sit still (keep its state); with both running this is
    // process (x). For loops that start and end several pairs in one place.
    inline float advance (float x, bool firstRuns, bool secondRuns) noexcept
    {
        const __m128d oldZ1 = z1, oldZ2 = z2;
        step (_mm_cvtps_pd (_mm_unpacklo_ps (_mm_set_ss (x), carry)));
        if (! firstRuns)
        {
            z1 = _mm_move_sd (z1, oldZ1);
            z2 = _mm_move_sd (z2, oldZ2);
        }
        if (! secondRuns)
        {
            z1 = _mm_move_sd (oldZ1, z1);
            z2 = _mm_move_sd (oldZ2, z2);
        }
        return _mm_cvtss_f32 (_mm_shuffle_ps (carry, carry, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    void store (Biquad& first, Biquad& second) const noexcept
    {
        _mm_storel_pd (&first.z1, z1);
        _mm_storeh_pd (&second.z1, z1);
        _mm_storel_pd (&first.z2, z2);
        _mm_storeh_pd (&second.z2, z2);
    }

private:
    // Biquad::processSample in both lanes; `carry` holds both outputs as floats, lane 0's first.
    inline void step (__m128d in) noexcept
    {
        const __m128d y = _mm_add_pd (_mm_mul_pd (b0, in), z1);
        z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, in), _mm_mul_pd (a1, y)), z2);
        z2 = _mm_sub_pd (_mm_mul_pd (b2, in), _mm_mul_pd (a2, y));
        carry = _mm_cvtpd_ps (y);
    }

    __m128d b0, b1, b2, a1, a2, z1, z2;
    __m128 carry = _mm_setzero_ps();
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
