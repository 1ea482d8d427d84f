/*
 * Tests the cabinet model functions: fftInPlace against a direct DFT, the dB curves for
 * out-of-range choices and positions, synthesiseCabIR's length, fade, echo, level, spectrum and
 * phase, and normaliseIR's scaling. Spectra are computed in the helpers by summing each frequency
 * directly, so the checks do not rely on fftInPlace. coreBandLevel repeats the level measure
 * normaliseIR aims for, which makes "normalised" testable as a level of 1.
 */
#include "engine/CabinetModel.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <complex>
#include <numeric>
#include <vector>

using namespace ovra;

namespace
{

std::vector<float> toVector (const juce::AudioBuffer<float>& buffer, int channel = 0)
{
    const float* x = buffer.getReadPointer (channel);
    return { x, x + buffer.getNumSamples() };
}

// Magnitude in dB of the finite response at frequency f (its DTFT).
double responseDb (const std::vector<float>& h, double f, double sampleRate)
{
    // A direct DTFT sum over all samples for each requested frequency.
    std::complex<double> acc {};
    for (size_t n = 0; n < h.size(); ++n)
        acc += (double) h[n] * std::polar (1.0, -2.0 * test::pi * f * (double) n / sampleRate);
    return test::toDb (std::abs (acc));
}

// The level normaliseIR aims for: RMS magnitude over 27 frequencies from 200 Hz up by 1.12.
double coreBandLevel (const std::vector<float>& h, double sampleRate)
{
    double power = 0.0;
    int count = 0;
    // 200 Hz times 1.12 up to 26 times reaches about 3808 Hz; one more step passes 4000 Hz, so 27
    // points.
    for (double f = 200.0; f <= 4000.0; f *= 1.12, ++count)
    {
        // Converts back from dB to a linear magnitude before it is squared.
        const double m = std::pow (10.0, responseDb (h, f, sampleRate) / 20.0);
        power += m * m;
    }
    EXPECT_EQ (count, 27);
    return std::sqrt (power / count);
}

std::vector<double> logSpaced (double from, double to, int count)
{
    std::vector<double> f ((size_t) count);
    for (int i = 0; i < count; ++i)
        f[(size_t) i] = from * std::pow (to / from, i / (count - 1.0));
    return f;
}

} // namespace

TEST (CabinetFft, MatchesDirectTransformAndInvertsExactly)
{
    const auto noise = test::whiteNoise (64, 1.0f, 7);
    std::vector<std::complex<double>> data (64);
    for (size_t n = 0; n < 64; ++n)
        data[n] = { noise[n], noise[(n * 5 + 3) % 64] };
    const auto original = data;

    // false selects the forward transform, checked against the e^(-j...) sum bin by bin.
    fftInPlace (data, false);
    for (int k = 0; k < 64; ++k)
    {
        std::complex<double> expected {};
        for (int n = 0; n < 64; ++n)
            expected += original[(size_t) n] * std::polar (1.0, -2.0 * test::pi * k * n / 64.0);
        EXPECT_NEAR (std::abs (data[(size_t) k] - expected), 0.0, 1e-12) << "bin " << k;
    }

    // The inverse must return the input itself, so it includes the 1/N scaling.
    fftInPlace (data, true);
    for (size_t n = 0; n < 64; ++n)
        EXPECT_NEAR (std::abs (data[n] - original[n]), 0.0, 1e-14);
}

TEST (CabinetModel, OutOfRangeChoicesAndPositionsActAsTheirNearestValid)
{
    for (double f : { 80.0, 700.0, 3400.0, 9000.0 })
    {
        SCOPED_TRACE (f);
        // The test expects speaker 7 and -1, cabinet 4 and mic 9 to give the same curve as choice
        // 0.
        EXPECT_EQ (speakerCurveDb (7, f), speakerCurveDb (0, f));
        EXPECT_EQ (speakerCurveDb (-1, f), speakerCurveDb (0, f));
        EXPECT_EQ (cabinetCurveDb (4, f), cabinetCurveDb (0, f));
        EXPECT_EQ (micCurveDb (9, f, 0.5), micCurveDb (0, f, 0.5));

        CabSettings below, low, above, high;
        // Positions below 0 must act as 0 and those above 1 as 1.
        below.micPos = -0.5f, below.micDist = -2.0f;
        low.micPos = 0.0f, low.micDist = 0.0f;
        above.micPos = 1.5f, above.micDist = 3.0f;
        high.micPos = 1.0f, high.micDist = 1.0f;
        EXPECT_EQ (cabMagnitudeDb (below, f), cabMagnitudeDb (low, f));
        EXPECT_EQ (cabMagnitudeDb (above, f), cabMagnitudeDb (high, f));
    }
}

TEST (CabinetModel, CurvesHaveTheShapeOfAGuitarCabinet)
{
    // Every combination rolls off hard below 60 Hz and above 8 kHz around a lively midrange.
    for (int speaker = 0; speaker < 4; ++speaker)
        for (int cabinet = 0; cabinet < 4; ++cabinet)
            for (int mic = 0; mic < 4; ++mic)
            {
                SCOPED_TRACE (testing::Message() << speaker << cabinet << mic);
                const CabSettings s { speaker, cabinet, mic, 0.5f, 0.1f };
                const double mid = cabMagnitudeDb (s, 1500.0);
                EXPECT_LT (cabMagnitudeDb (s, 40.0), mid - 12.0);
                EXPECT_LT (cabMagnitudeDb (s, 12000.0), mid - 20.0);
            }
}

TEST (CabinetSynthesis, LengthFadeAndReflectionFollowTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int length;
    };
    // Lengths scale with rate: 4080 at 48 kHz, 8160 at 96 kHz and 3749 at 44.1 kHz.
    for (const auto& c : { Case { 44100.0, 3749 }, Case { 48000.0, 4080 }, Case { 96000.0, 8160 } })
    {
        SCOPED_TRACE (c.sampleRate);
        const auto ir = synthesiseCabIR ({}, c.sampleRate);
        ASSERT_EQ (ir.getNumChannels(), 1);
        ASSERT_EQ (ir.getNumSamples(), c.length);

        const auto h = toVector (ir);
        EXPECT_TRUE (test::allFinite (h));

        // The raised-cosine tail covers the last quarter and ends on (almost) zero.
        const int fade = c.length / 4;
        // The level just before the fade starts is the reference for the tail checks.
        const double beforeFade = test::peak (h, c.length - fade - 64, c.length - fade);
        EXPECT_GT (beforeFade, 0.0);
        // The last 8 samples are under 1e-3 of that level and the last eighth of the fade is under
        // 5 %.
        EXPECT_LT (test::peak (h, c.length - 8), 1e-3 * beforeFade);
        EXPECT_LT (test::peak (h, c.length - fade / 8), 0.05 * beforeFade);
    }
}

TEST (CabinetSynthesis, FarMicrophoneHearsTheEchoAfter2Point35Ms)
{
    // A far microphone (D = 1) hears the echo 2.35 ms after the direct sound at 0.42 of its
    // level: the response correlates with itself at that lag.
    CabSettings far;
    far.micDist = 1.0f;
    const auto h = toVector (synthesiseCabIR (far, 48000.0));
    const int expectedLag = 113; // round (2.35 ms * 48 kHz)

    // Autocorrelation of the response at a given lag.
    auto correlation = [&h] (int lag) {
        double sum = 0.0;
        for (size_t n = (size_t) lag; n < h.size(); ++n)
            sum += (double) h[n] * h[n - (size_t) lag];
        return sum;
    };

    // Lags below 60 are not searched, so the peak at zero lag and its neighbours cannot win.
    int best = 60;
    for (int lag = 60; lag < 200; ++lag)
        if (correlation (lag) > correlation (best))
            best = lag;
    EXPECT_EQ (best, expectedLag);
}

TEST (CabinetSynthesis, NormalisedCoreBandLevelIsOne)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const CabSettings& s : { CabSettings {}, CabSettings { 2, 3, 2, 1.0f, 1.0f }, CabSettings { 1, 1, 3, 0.0f, 0.0f } })
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " speaker " << s.speaker);
            EXPECT_NEAR (coreBandLevel (toVector (synthesiseCabIR (s, sampleRate)), sampleRate), 1.0, 1e-6);
        }
}

TEST (CabinetSynthesis, SpectrumFollowsTheModelFrom100HzTo8kHz)
{
    // The synthesised response is the model times one echo (1 + r e^-jwd) and a level offset;
    // truncation to 85 ms must not bend it measurably.
    constexpr double sampleRate = 48000.0;
    constexpr double toleranceDb = 0.05;
    for (const CabSettings& s : { CabSettings {}, CabSettings { 3, 2, 1, 0.9f, 0.6f }, CabSettings { 1, 3, 2, 0.1f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << "speaker " << s.speaker << " cabinet " << s.cabinet << " mic " << s.mic);
        const auto h = toVector (synthesiseCabIR (s, sampleRate));
        // For micDist 1 this is (2 + 0.35) ms, 112.8 samples at 48 kHz, rounded to 113, with echo
        // level r = 0.42.
        const double d = std::round ((2.0 * s.micDist + 0.35) * 0.001 * sampleRate);
        const double r = 0.3 * s.micDist + 0.12;

        std::vector<double> error;
        for (double f : logSpaced (100.0, 8000.0, 60))
        {
            const double echoDb = test::toDb (std::abs (1.0 + r * std::polar (1.0, -2.0 * test::pi * f * d / sampleRate)));
            error.push_back (responseDb (h, f, sampleRate) - (cabMagnitudeDb (s, f) + echoDb));
        }
        // The mean error is removed as the allowed level offset; only the remaining ripple is
        // limited.
        const double offset = std::accumulate (error.begin(), error.end(), 0.0) / (double) error.size();
        double worst = 0.0;
        for (double e : error)
            worst = std::max (worst, std::abs (e - offset));
        // Records the worst deviation as a property in the test report.
        RecordProperty ("worstDeviationDb", std::to_string (worst));
        EXPECT_LT (worst, toleranceDb);
    }
}

TEST (CabinetSynthesis, ResponseIsMinimumPhase)
{
    // Among responses with one magnitude, the minimum-phase one gathers its energy first: it
    // beats its own time reversal at every point, and most of it lies in the first 2 ms.
    const auto h = toVector (synthesiseCabIR ({}, 48000.0));
    std::vector<float> reversed (h.rbegin(), h.rend());

    auto cumulative = [] (const std::vector<float>& x) {
        std::vector<double> e (x.size());
        double sum = 0.0;
        for (size_t n = 0; n < x.size(); ++n)
            e[n] = (sum += (double) x[n] * x[n]);
        return e;
    };
    const auto e = cumulative (h), eReversed = cumulative (reversed);
    // Checked every 50 samples.
    for (size_t n = 0; n + 1 < h.size(); n += 50)
        ASSERT_GE (e[n], eReversed[n]) << "at sample " << n;

    // e[96] covers samples 0..96, about 2 ms at 48 kHz, which must hold over 80 % of the energy.
    EXPECT_GT (e[96] / e.back(), 0.8);
    // The largest sample lies within the first 48 samples, 1 ms.
    EXPECT_LT (std::distance (h.begin(), std::max_element (h.begin(), h.end(), [] (float a, float b) {
                   return std::abs (a) < std::abs (b);
               })),
               48);
}

TEST (CabinetSynthesis, MicrophoneAtTheEdgeDarkensTheTop)
{
    // From cap (P = 0) to edge (P = 1) the model turns a 3 dB lift above 2.2 kHz into an 8 dB
    // cut and drops the 4.5 kHz presence bump: about 11 dB less at 8 kHz against 1 kHz.
    constexpr double sampleRate = 48000.0;
    CabSettings cap, edge;
    cap.micPos = 0.0f;
    edge.micPos = 1.0f;
    const auto hCap = toVector (synthesiseCabIR (cap, sampleRate));
    const auto hEdge = toVector (synthesiseCabIR (edge, sampleRate));

    // Levels relative to 1 kHz, so the responses' overall gain drops out.
    auto tilt = [&] (const std::vector<float>& h, double f) { return responseDb (h, f, sampleRate) - responseDb (h, 1000.0, sampleRate); };
    auto modelTilt = [&] (const CabSettings& s, double f) { return cabMagnitudeDb (s, f) - cabMagnitudeDb (s, 1000.0); };

    for (double f : { 5000.0, 6500.0, 8000.0 })
    {
        SCOPED_TRACE (f);
        const double measured = tilt (hEdge, f) - tilt (hCap, f);
        const double expected = modelTilt (edge, f) - modelTilt (cap, f);
        EXPECT_LT (measured, -9.0);
        EXPECT_GT (measured, -14.0);
        // Between 9 and 14 dB darker, and within 0.5 dB of what the model itself predicts.
        EXPECT_NEAR (measured, expected, 0.5);
    }
}

TEST (CabinetNormalise, ScalesEveryChannelByTheirMeanLevelAndLeavesSilenceAlone)
{
    constexpr double sampleRate = 48000.0;
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // A single sample at 0 has the same magnitude at every frequency, so each channel's level is
    // just that sample.
    buffer.setSample (0, 0, 0.5f);  // flat at 0.5
    buffer.setSample (1, 0, 0.25f); // flat at 0.25
    normaliseIR (buffer, sampleRate);
    // Mean level (0.5 + 0.25) / 2 = 0.375 becomes 1, keeping the channels' balance.
    EXPECT_NEAR (buffer.getSample (0, 0), 0.5f / 0.375f, 1e-6f);
    EXPECT_NEAR (buffer.getSample (1, 0), 0.25f / 0.375f, 1e-6f);

    juce::AudioBuffer<float> quiet (1, 64);
    quiet.clear();
    quiet.setSample (0, 3, 1e-10f);
    normaliseIR (quiet, sampleRate);
    // A near-silent response keeps its value.
    EXPECT_EQ (quiet.getSample (0, 3), 1e-10f);
}

TEST (CabinetNormalise, LongBuffersMatchTheDirectSums)
{
    // The rotating phasor must not drift over a 2 s response at 96 kHz.
    constexpr double sampleRate = 96000.0;
    // 192000 samples, 2 s at 96 kHz.
    const auto noise = test::whiteNoise (192000, 0.1f, 3);
    juce::AudioBuffer<float> buffer (1, (int) noise.size());
    std::copy (noise.begin(), noise.end(), buffer.getWritePointer (0));
    normaliseIR (buffer, sampleRate);

    double power = 0.0;
    // The same 27 frequencies as normaliseIR uses, each summed directly with cos and sin.
    for (double f = 200.0; f <= 4000.0; f *= 1.12)
    {
        double re = 0.0, im = 0.0;
        const float* x = buffer.getReadPointer (0);
        for (int n = 0; n < buffer.getNumSamples(); ++n)
        {
            re += x[n] * std::cos (-2.0 * test::pi * f * n / sampleRate);
            im += x[n] * std::sin (-2.0 * test::pi * f * n / sampleRate);
        }
        power += re * re + im * im;
    }
    EXPECT_NEAR (std::sqrt (power / 27.0), 1.0, 1e-6);
}
