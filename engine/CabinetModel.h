#pragma once

// Impulse-response synthesis of a miked guitar cabinet: a magnitude model in dB turned into a
// minimum-phase response through the real cepstrum. Runs on the message thread only: it
// allocates and costs three N-point FFTs.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace ovra
{

// One cabinet slot's simulation settings. Indices follow the host parameters' choice lists.
struct CabSettings
{
    int speaker = 0;
    int cabinet = 0;
    int mic = 0;
    float micPos = 0.5f;  // 0 at the cone's centre, 1 at its edge
    float micDist = 0.1f; // 0 on the grille, 1 farthest
};

namespace cabmodel
{
    constexpr double pi = 3.14159265358979323846;

    // Distance from fc in octaves.
    inline double octaves (double f, double fc) { return std::log2 (f / fc); }

    // Soft low cut tending to -k dB per octave below fc.
    inline double lo (double f, double fc, double k) { return -(k / 4.0) * std::log (1.0 + std::exp (-4.0 * octaves (f, fc))); }

    // Soft high cut tending to -k dB per octave above fc.
    inline double hi (double f, double fc, double k) { return -(k / 4.0) * std::log (1.0 + std::exp (4.0 * octaves (f, fc))); }

    // g dB at fc, width w octaves.
    inline double bump (double f, double fc, double w, double g)
    {
        const double o = octaves (f, fc) / w;
        return g * std::exp (-0.5 * o * o);
    }

    // 0 dB well below fc, g dB well above.
    inline double rise (double f, double fc, double s, double g) { return g / (1.0 + std::exp (-octaves (f, fc) / s)); }

    // g dB well below fc, 0 dB well above.
    inline double fall (double f, double fc, double s, double g) { return g / (1.0 + std::exp (octaves (f, fc) / s)); }

    // std::lround halves away from zero, as the lengths and delays of the response require.
    inline int roundHalfAway (double x) { return (int) std::lround (x); }
} // namespace cabmodel

inline double speakerCurveDb (int speaker, double f)
{
    using namespace cabmodel;
    switch (speaker)
    {
        case 1:
            return lo (f, 76, 18) + bump (f, 500, 0.6, 1) + bump (f, 1600, 0.45, 3.5) + bump (f, 2600, 0.25, 2)
                   + bump (f, 3600, 0.2, -2.5) + bump (f, 4400, 0.15, 2) + bump (f, 6300, 0.07, 3) + hi (f, 4600, 32);
        case 2:
            return lo (f, 80, 18) + bump (f, 700, 0.6, -2.5) + bump (f, 2400, 0.3, 3.5) + bump (f, 3600, 0.15, -1)
                   + bump (f, 5000, 0.25, 5) + hi (f, 6200, 30);
        case 3:
            return lo (f, 72, 20) + bump (f, 120, 0.4, 1.5) + bump (f, 1300, 0.4, 1) + bump (f, 2600, 0.3, 4)
                   + bump (f, 3800, 0.2, 2.5) + hi (f, 5300, 32);
        default:
            return lo (f, 72, 18) + bump (f, 650, 0.25, -1) + bump (f, 1100, 0.3, -1.5) + bump (f, 1700, 0.12, 1.5)
                   + bump (f, 2300, 0.35, 4) + bump (f, 3400, 0.22, 6) + bump (f, 4600, 0.15, 4) + bump (f, 5400, 0.12, -3)
                   + bump (f, 7200, 0.06, 3) + hi (f, 5200, 30);
    }
}

inline double cabinetCurveDb (int cabinet, double f)
{
    using namespace cabmodel;
    switch (cabinet)
    {
        case 1: return lo (f, 75, 24) + bump (f, 125, 0.32, 3) + bump (f, 400, 0.4, -1.5);
        case 2: return lo (f, 70, 18) + bump (f, 95, 0.4, 1.5) + bump (f, 170, 0.3, -3) + bump (f, 3000, 0.6, 1);
        case 3: return lo (f, 85, 18) + bump (f, 110, 0.3, 1) + bump (f, 200, 0.35, -3.5) + bump (f, 650, 0.4, 1.5);
        default: return lo (f, 62, 24) + bump (f, 105, 0.32, 3.5) + bump (f, 330, 0.45, -2);
    }
}

// `proximity` scales the bass lift a directional microphone gains close to the source.
inline double micCurveDb (int mic, double f, double proximity)
{
    using namespace cabmodel;
    const double q = proximity;
    switch (mic)
    {
        case 1:
            return lo (f, 60, 12) + bump (f, 1200, 0.5, -1) + bump (f, 4000, 0.5, 3) + hi (f, 15000, 18)
                   + fall (f, 150, 0.45, 3 * q);
        case 2:
            return lo (f, 35, 12) + bump (f, 2500, 0.6, -1) + rise (f, 4500, 0.5, -6) + hi (f, 14000, 12)
                   + fall (f, 150, 0.45, 5 * q);
        case 3: return lo (f, 40, 12) + bump (f, 9000, 0.5, 3) + hi (f, 18000, 18) + fall (f, 150, 0.45, 3 * q);
        default:
            return lo (f, 85, 12) + bump (f, 2200, 0.5, 1) + bump (f, 5600, 0.35, 5) + hi (f, 12000, 18)
                   + fall (f, 150, 0.45, 3.5 * q);
    }
}

inline double cabMagnitudeDb (const CabSettings& settings, double f)
{
    using namespace cabmodel;
    const double p = std::clamp ((double) settings.micPos, 0.0, 1.0);
    const double d = std::clamp ((double) settings.micDist, 0.0, 1.0);
    return hi (f, 17000, 24) + lo (f, 30, 24) + speakerCurveDb (settings.speaker, f) + cabinetCurveDb (settings.cabinet, f)
           + micCurveDb (settings.mic, f, std::pow (1.0 - d, 1.5)) + rise (f, 2200, 0.4, 3 * (1 - p) - 8 * p)
           + bump (f, 4500, 0.3, 2.5 * (1 - p)) + bump (f, 350, 0.5, 1.5 * p) + rise (f, 9000, 0.4, -3 * d);
}

// Radix-2 transform in double precision; the length must be a power of two. The forward
// transform is X[k] = sum x[n] exp(-2 pi i k n / N); the inverse carries the 1 / N.
inline void fftInPlace (std::vector<std::complex<double>>& data, bool inverse)
{
    const size_t n = data.size();
    if (n < 2)
        return;

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = 2.0 * cabmodel::pi / (double) length * (inverse ? 1.0 : -1.0);
        const std::complex<double> rotation (std::cos (angle), std::sin (angle));
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> twiddle (1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto a = data[start + k];
                const auto b = data[start + k + length / 2] * twiddle;
                data[start + k] = a + b;
                data[start + k + length / 2] = a - b;
                twiddle *= rotation;
            }
        }
    }

    if (inverse)
    {
        const double scale = 1.0 / (double) n;
        for (auto& x : data)
            x *= scale;
    }
}

// Mean magnitude between 200 Hz and 4 kHz becomes 1, so every cabinet and every loaded file
// plays at the same level through the guitar's core band. A near-silent response is left alone.
inline void normaliseIR (juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int numChannels = buffer.getNumChannels(), numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0 || ! (sampleRate > 0.0))
        return;

    // Long files make 27 direct DFTs costly; the phasor is rotated and re-seeded exactly every
    // block so the sums match per-sample cos/sin to about 1e-12.
    constexpr int reseedInterval = 1024;

    double levelSum = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        double power = 0.0;
        int count = 0;
        for (double f = 200.0; f <= 4000.0; f *= 1.12)
        {
            const double w = -2.0 * cabmodel::pi * f / sampleRate;
            const std::complex<double> rotation (std::cos (w), std::sin (w));
            std::complex<double> sum {}, phasor {};
            for (int n = 0; n < numSamples; ++n)
            {
                if (n % reseedInterval == 0)
                    phasor = std::polar (1.0, w * (double) n);
                sum += (double) x[n] * phasor;
                phasor *= rotation;
            }
            power += std::norm (sum);
            ++count;
        }
        levelSum += std::sqrt (power / count);
    }

    const double average = levelSum / numChannels;
    if (average > 1e-9)
        buffer.applyGain ((float) (1.0 / average));
}

inline juce::AudioBuffer<float> synthesiseCabIR (const CabSettings& settings, double sampleRate)
{
    const int minimumLength = std::max (1, (int) (0.2 * sampleRate));
    int n = 1;
    while (n < minimumLength)
        n <<= 1;

    // Log-magnitude spectrum, real and even, so its inverse is the real cepstrum.
    std::vector<std::complex<double>> work ((size_t) n);
    const double ln10 = std::log (10.0);
    for (int j = 0; j <= n / 2; ++j)
    {
        const double f = std::max (1.0, j * sampleRate / n);
        const double m = ln10 * std::max (cabMagnitudeDb (settings, f), -140.0) / 20.0;
        work[(size_t) j] = m;
        if (j > 0 && j < n / 2)
            work[(size_t) (n - j)] = m;
    }

    fftInPlace (work, true);

    // Folding the cepstrum onto positive quefrencies makes the response causal and minimum phase.
    for (int j = 1; j < n / 2; ++j)
        work[(size_t) j] *= 2.0;
    for (int j = n / 2 + 1; j < n; ++j)
        work[(size_t) j] = 0.0;

    fftInPlace (work, false);
    for (auto& x : work)
        x = std::exp (x);
    fftInPlace (work, true);

    const int length = std::min (n, cabmodel::roundHalfAway (0.085 * sampleRate));
    juce::AudioBuffer<float> out (1, length);
    float* y = out.getWritePointer (0);
    for (int k = 0; k < length; ++k)
        y[k] = (float) work[(size_t) k].real();

    const int fade = length / 4;
    for (int k = 0; k < fade; ++k)
        y[length - fade + k] *= (std::cos ((float) k * juce::MathConstants<float>::pi / (float) fade) + 1.0f) * 0.5f;

    // One early reflection off the floor or the back wall; running backwards echoes the
    // response as it was before this step.
    const double d = std::clamp ((double) settings.micDist, 0.0, 1.0);
    const int delay = cabmodel::roundHalfAway ((2.0 * d + 0.35) * 0.001 * sampleRate);
    const float gain = (float) (0.3 * d + 0.12);
    for (int k = length - 1; k >= delay; --k)
        y[k] += gain * y[k - delay];

    normaliseIR (out, sampleRate);
    return out;
}

} // namespace ovra
