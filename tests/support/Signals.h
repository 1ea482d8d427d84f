/*
 * Makes test signals as float vectors (sine, impulse, seeded noise, exponential sweep) and
 * measures them in double precision over half-open sample ranges [start, end), where an end of -1
 * means the vector's end. The ranges are not checked, so callers keep start and end within the
 * vector. measureGainDb joins both halves: it feeds a sine through a per-sample callable and reads
 * the same frequency back with amplitudeAt.
 */
#pragma once

// Test signals and measurements shared by the tests and benchmarks.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace ovra::test
{

constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude = 1.0f,
                                double phase = 0.0)
{
    std::vector<float> out ((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
        out[(size_t) n] = amplitude * (float) std::sin (2.0 * pi * frequency * n / sampleRate + phase);
    return out;
}

inline std::vector<float> impulse (int numSamples, float amplitude = 1.0f, int position = 0)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    // A position at or past the end leaves the buffer all zeros.
    if (position < numSamples)
        out[(size_t) position] = amplitude;
    return out;
}

inline std::vector<float> whiteNoise (int numSamples, float amplitude = 1.0f, uint32_t seed = 1)
{
    // A fixed seed gives the same noise on every run with the same standard library, so renders
    // can be compared sample for sample.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> out ((size_t) numSamples);
    for (auto& x : out)
        x = dist (rng);
    return out;
}

// Exponential sweep from f0 to f1.
inline std::vector<float> chirp (double f0, double f1, double sampleRate, int numSamples, float amplitude = 1.0f)
{
    std::vector<float> out ((size_t) numSamples);
    // The phase is the integral of f0·exp(k·t/duration), so the frequency reaches f1 at the last
    // sample. For example, 20 Hz to 20 kHz gives k ≈ 6.91 and e^k = 1000.
    const double duration = numSamples / sampleRate, k = std::log (f1 / f0);
    for (int n = 0; n < numSamples; ++n)
    {
        const double t = n / sampleRate;
        out[(size_t) n] = amplitude * (float) std::sin (2.0 * pi * f0 * duration / k * (std::exp (t / duration * k) - 1.0));
    }
    return out;
}

inline double rms (const float* x, int numSamples)
{
    double sum = 0.0;
    for (int n = 0; n < numSamples; ++n)
        sum += (double) x[n] * x[n];
    // An empty range gives 0 instead of dividing by zero.
    return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
}

inline double rms (const std::vector<float>& x, int start = 0, int end = -1)
{
    if (end < 0)
        end = (int) x.size();
    return rms (x.data() + start, end - start);
}

inline double peak (const std::vector<float>& x, int start = 0, int end = -1)
{
    if (end < 0)
        end = (int) x.size();
    double p = 0.0;
    for (int n = start; n < end; ++n)
        p = std::max (p, (double) std::abs (x[(size_t) n]));
    return p;
}

inline double mean (const std::vector<float>& x, int start = 0, int end = -1)
{
    if (end < 0)
        end = (int) x.size();
    double sum = 0.0;
    for (int n = start; n < end; ++n)
        sum += x[(size_t) n];
    // An empty or reversed range gives 0.
    return end > start ? sum / (end - start) : 0.0;
}

// The 1e-30 floor turns a zero gain into -600 dB instead of minus infinity.
inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1e-30)); }

// Amplitude of the component at `frequency` (a single-bin DFT over [start, end)).
// Use a whole number of periods, or a long window, for an exact figure.
inline double amplitudeAt (const std::vector<float>& x, double frequency, double sampleRate, int start = 0, int end = -1)
{
    if (end < 0)
        end = (int) x.size();
    std::complex<double> acc {};
    for (int n = start; n < end; ++n)
        acc += (double) x[(size_t) n] * std::polar (1.0, -2.0 * pi * frequency * n / sampleRate);
    // A real sine of amplitude A puts only A/2 into this one bin, hence the factor 2. Over whole
    // periods, a unit sine sums to N/2, and 2·(N/2)/N = 1.
    return 2.0 * std::abs (acc) / (end - start);
}

// Steady-state gain of a process at one frequency: feed a sine, skip `settle` samples, measure.
template <typename Process>
double measureGainDb (Process&& process, double frequency, double sampleRate, int settle = 0, int length = 0)
{
    // A zero means half a second. At 48000 Hz that is 24000 samples skipped and then 24000
    // measured.
    if (settle == 0)
        settle = (int) (sampleRate * 0.5);
    if (length == 0)
        length = (int) (sampleRate * 0.5);
    auto x = sine (frequency, sampleRate, settle + length);
    std::vector<float> y (x.size());
    for (size_t n = 0; n < x.size(); ++n)
        y[n] = process (x[n]);
    return toDb (amplitudeAt (y, frequency, sampleRate, settle, settle + length));
}

// Lag (0..maxLag) at which `y` best matches `x`, by plain cross-correlation.
inline int bestLag (const std::vector<float>& x, const std::vector<float>& y, int maxLag)
{
    int best = 0;
    double bestValue = -std::numeric_limits<double>::infinity();
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        // This pairs y[n] with x[n - lag] until either vector ends, so a positive lag means y
        // trails x. Because of the strict > below, a tie keeps the smaller lag.
        for (size_t n = (size_t) lag; n < y.size() && n - (size_t) lag < x.size(); ++n)
            sum += (double) y[n] * x[n - (size_t) lag];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

inline bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

} // namespace ovra::test
