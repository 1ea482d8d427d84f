#include "engine/Doubler.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace ovra;
using namespace ovra::test;

namespace
{

struct StereoOut
{
    std::vector<float> left, right;
};

StereoOut run (Doubler& doubler, const std::vector<float>& input, int blockSize = 256)
{
    StereoOut out { input, std::vector<float> (input.size()) };
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const int count = (int) std::min ((size_t) blockSize, input.size() - start);
        doubler.process (out.left.data() + start, out.left.data() + start, out.right.data() + start, count);
    }
    return out;
}

Doubler makeDoubler (double sampleRate, bool on, float amount)
{
    Doubler doubler;
    doubler.prepare (sampleRate);
    doubler.setParameters (on, amount);
    doubler.reset(); // lands the amount ramp on its target
    return doubler;
}

std::vector<float> slice (const std::vector<float>& x, size_t start, size_t length)
{
    return { x.begin() + (long) start, x.begin() + (long) (start + length) };
}

} // namespace

// At full amount each side is its own voice alone: the input delayed by a lag that stays inside
// the voice's window and keeps moving, with no dry signal left.
TEST (Doubler, FullAmountGivesEachVoiceDelayedWithinItsWindow)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto doubler = makeDoubler (sampleRate, true, 1.0f);
        const auto input = whiteNoise ((int) (2.0 * sampleRate), 0.5f);
        const auto out = run (doubler, input);

        struct Window
        {
            const std::vector<float>& output;
            double minMs, maxMs;
        };
        for (const auto& [output, minMs, maxMs] : { Window { out.left, 10.1, 11.9 }, Window { out.right, 16.35, 18.65 } })
        {
            const size_t window = (size_t) (0.1 * sampleRate), first = (size_t) (0.05 * sampleRate);
            double lowestMs = 1e9, highestMs = 0.0;
            for (size_t start = first; start + window <= input.size(); start += window)
            {
                const int lag = bestLag (slice (input, start - first, window + first), slice (output, start - first, window + first),
                                         (int) (0.025 * sampleRate));
                const double lagMs = lag * 1000.0 / sampleRate;
                lowestMs = std::min (lowestMs, lagMs);
                highestMs = std::max (highestMs, lagMs);
            }
            // One sample of slack for the rounding of the lag to whole samples.
            const double sampleMs = 1000.0 / sampleRate;
            EXPECT_GE (lowestMs, minMs - sampleMs);
            EXPECT_LE (highestMs, maxMs + sampleMs);
            EXPECT_GT (highestMs - lowestMs, 0.3) << "the voice's delay should wobble";

            double atZero = 0.0, energyIn = 0.0, energyOut = 0.0;
            for (size_t n = 0; n < input.size(); ++n)
            {
                atZero += (double) input[n] * output[n];
                energyIn += (double) input[n] * input[n];
                energyOut += (double) output[n] * output[n];
            }
            EXPECT_LT (std::abs (atZero) / std::sqrt (energyIn * energyOut), 0.05) << "dry signal left in a voice";
        }
    }
}

// At amount 0.5 each side is the voice and the dry signal in equal parts, scaled by sqrt 2 so
// two unrelated signals keep the loudness of one.
TEST (Doubler, HalfAmountIsEqualPowerMixOfVoiceAndDry)
{
    auto full = makeDoubler (48000.0, true, 1.0f);
    auto half = makeDoubler (48000.0, true, 0.5f);
    const auto input = whiteNoise (24000, 0.5f, 7);
    const auto voices = run (full, input);
    const auto mixed = run (half, input);

    const float scale = 0.5f * std::sqrt (2.0f);
    float worst = 0.0f;
    for (size_t n = 0; n < input.size(); ++n)
    {
        worst = std::max (worst, std::abs (mixed.left[n] - (voices.left[n] + input[n]) * scale));
        worst = std::max (worst, std::abs (mixed.right[n] - (voices.right[n] + input[n]) * scale));
    }
    EXPECT_LT (worst, 1e-5f);
}

// Switched off the doubler hands the left input to both outputs untouched, whatever the right
// channel held, also once a fade-out has finished.
TEST (Doubler, OffPassesLeftInputBitExactlyToBothSides)
{
    auto doubler = makeDoubler (48000.0, true, 1.0f);
    const auto noise = whiteNoise (4800, 0.8f, 3);
    run (doubler, noise);

    doubler.setParameters (false, 1.0f);
    run (doubler, noise); // 100 ms, longer than the 30 ms fade
    EXPECT_FALSE (doubler.isActive());

    std::vector<float> left = whiteNoise (1024, 0.8f, 4), right = whiteNoise (1024, 0.8f, 5);
    const auto input = left;
    doubler.process (left.data(), left.data(), right.data(), (int) left.size());
    EXPECT_EQ (0, std::memcmp (left.data(), input.data(), input.size() * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (right.data(), input.data(), input.size() * sizeof (float)));
}

// With a mono output (or while off) only the idle path runs; it must keep the lines filled and
// the LFOs turning so that switching on sounds exactly like a doubler that had been running.
TEST (Doubler, IdlePathKeepsVoicesRunningForSeamlessSwitchOn)
{
    const double sampleRate = 48000.0;
    auto running = makeDoubler (sampleRate, false, 0.0f);
    auto idle = makeDoubler (sampleRate, false, 0.0f);

    const auto before = whiteNoise (33333, 0.5f, 11); // not a whole number of blocks or LFO cycles
    run (running, before);
    for (size_t start = 0; start < before.size(); start += 500)
        idle.processIdle (before.data() + start, (int) std::min<size_t> (500, before.size() - start));

    for (auto* d : { &running, &idle })
        d->setParameters (true, 1.0f);

    const auto after = whiteNoise (4800, 0.5f, 12);
    const auto a = run (running, after);
    const auto b = run (idle, after);

    // The idle path skips the voices' shelf filters; their state difference dies out within a
    // couple of milliseconds, well before the shortest voice delay.
    float worst = 0.0f;
    for (size_t n = 240; n < after.size(); ++n)
        worst = std::max ({ worst, std::abs (a.left[n] - b.left[n]), std::abs (a.right[n] - b.right[n]) });
    EXPECT_LT (worst, 1e-3f);
    EXPECT_GT (rms (b.left, 240, 960), 0.1) << "the voice should sound at once after switch-on";
}

TEST (Doubler, NaNDoesNotStickAfterReset)
{
    auto doubler = makeDoubler (48000.0, true, 1.0f);
    auto input = whiteNoise (2048, 0.5f);
    input[100] = std::numeric_limits<float>::quiet_NaN();
    run (doubler, input);

    doubler.reset();
    const auto out = run (doubler, whiteNoise (4800, 0.5f, 2));
    EXPECT_TRUE (allFinite (out.left));
    EXPECT_TRUE (allFinite (out.right));
}

namespace
{
// The voices' modulation as it was computed before the shared LFO: a std::sin per sample of
// each running phase. Only the lag is kept: the rest of the voice is the doubler's own code.
struct SinePerSampleLag
{
    double phaseA, incrementA, phaseB, incrementB, baseDelayMs, depthMs;

    double next (double samplesPerMs)
    {
        const double sA = std::sin (phaseA), sB = std::sin (phaseB);
        phaseA += incrementA;
        if (phaseA > 6.283185307179586)
            phaseA -= 6.283185307179586;
        phaseB += incrementB;
        if (phaseB > 6.283185307179586)
            phaseB -= 6.283185307179586;
        return ((0.4 * sB + 0.6 * sA) * depthMs + baseDelayMs) * samplesPerMs;
    }

    void skip (int n)
    {
        phaseA = std::fmod (phaseA + n * incrementA, 6.283185307179586);
        phaseB = std::fmod (phaseB + n * incrementB, 6.283185307179586);
    }
};
} // namespace

// The doubler against its voices played through the per-sample sine reference: running, idling
// and switched on again, at each rate, over many LFO wraps' worth of phase.
TEST (Doubler, SharedLfoPlaysAsThePerSampleSine)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto doubler = makeDoubler (sampleRate, true, 1.0f);
        const double pi2 = 6.283185307179586;
        std::array<SinePerSampleLag, 2> lags { SinePerSampleLag { 0.0, pi2 * 0.31 / sampleRate, 0.0, pi2 * 0.73 / sampleRate, 11.0, 0.9 },
                                               SinePerSampleLag { 1.7, pi2 * 0.27 / sampleRate, 0.6, pi2 * 0.61 / sampleRate, 17.5, 1.15 } };
        // Reference voices: the same line and shelf as the doubler, read at the reference lag.
        std::array<DelayLine, 2> lines;
        std::array<Biquad, 2> shelves;
        for (auto& line : lines)
            line.resize (8 + (int) (0.05 * sampleRate));
        designHighShelf (shelves[0].coeffs, sampleRate, 4500.0, 0.7, -1.5);
        designLowShelf (shelves[1].coeffs, sampleRate, 180.0, 0.7, -1.0);

        // Blocks that play, then idle, then play again, so the phases wrap on both paths.
        const int block = 300, total = (int) (8.0 * sampleRate);
        const auto input = whiteNoise (total, 0.5f, 13);
        std::vector<float> left (block), right (block);
        double worst = 0.0, power = 0.0;
        for (int start = 0; start + block <= total; start += block)
        {
            const float* x = input.data() + start;
            const bool idle = (start / block) % 7 == 3;
            if (idle)
            {
                doubler.processIdle (x, block);
                for (size_t v = 0; v < 2; ++v)
                {
                    for (int n = 0; n < block; ++n)
                        lines[v].push (x[n]);
                    lags[v].skip (block);
                }
                continue;
            }
            doubler.process (x, left.data(), right.data(), block);
            for (int n = 0; n < block; ++n)
                for (size_t v = 0; v < 2; ++v)
                {
                    lines[v].push (x[n]);
                    const double lag = lags[v].next (0.001 * sampleRate);
                    const float expected = shelves[v].processSample (lines[v].readCubic (lag + 1.0));
                    const float got = v == 0 ? left[(size_t) n] : right[(size_t) n];
                    worst = std::max (worst, (double) std::abs (got - expected));
                    power += (double) expected * expected;
                }
        }
        const double rmsExpected = std::sqrt (power / (2.0 * total));
        EXPECT_LT (20.0 * std::log10 (std::max (worst, 1e-30) / rmsExpected), -100.0);
    }
}
