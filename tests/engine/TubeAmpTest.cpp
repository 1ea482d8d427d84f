#include "engine/TubeAmp.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>
#include <vector>

// Counts heap allocations so the audio path can be checked for them.
namespace
{
std::atomic<long> allocationCount { 0 };
}

void* operator new (std::size_t size)
{
    ++allocationCount;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace
{

using ovra::AmpSettings;
using ovra::TubeAmp;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

AmpSettings knobs (float gain, float presence = 0.55f, float master = 0.5f)
{
    AmpSettings s;
    s.gain = gain;
    s.presence = presence;
    s.master = master;
    return s;
}

void setUp (TubeAmp& amp, int channel, const AmpSettings& settings, double sampleRate = rate, int block = blockSize)
{
    amp.prepare (sampleRate, block);
    amp.setChannel (channel);
    amp.setControls (settings);
    amp.reset();
}

// Runs a whole signal through the amp in host-sized chunks.
std::vector<float> run (TubeAmp& amp, std::vector<float> signal, int block = blockSize)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) block)
    {
        const int count = (int) std::min ((size_t) block, signal.size() - start);
        amp.process (signal.data() + start, signal.data() + start, count);
    }
    return signal;
}

} // namespace

TEST (TubeAmp, OversamplingFactorFollowsTheHostRate)
{
    const std::pair<double, int> cases[] = { { 44100.0, 16 }, { 48000.0, 16 }, { 50000.0, 16 }, { 50001.0, 8 },
                                             { 96000.0, 8 },  { 100000.0, 8 }, { 100001.0, 4 }, { 192000.0, 4 } };
    for (const auto& [sampleRate, factor] : cases)
    {
        SCOPED_TRACE (sampleRate);
        TubeAmp amp;
        amp.prepare (sampleRate, 128);
        EXPECT_EQ (amp.getOversamplingFactor(), factor);
        EXPECT_DOUBLE_EQ (amp.getOversampledRate(), sampleRate * factor);
    }
}

TEST (TubeAmp, DoesNothingBeforePrepareOrForEmptyBlocks)
{
    TubeAmp amp;
    std::vector<float> buffer (64, 0.25f);
    amp.process (buffer.data(), buffer.data(), 64);
    EXPECT_EQ (buffer, std::vector<float> (64, 0.25f));

    setUp (amp, 2, knobs (0.8f));
    amp.process (buffer.data(), buffer.data(), 0);
    EXPECT_EQ (buffer, std::vector<float> (64, 0.25f));
}

TEST (TubeAmp, MasterAtZeroIsSilent)
{
    for (int channel = 0; channel < 3; ++channel)
    {
        SCOPED_TRACE (channel);
        TubeAmp amp;
        setUp (amp, channel, knobs (1.0f, 0.55f, 0.0f));
        const auto out = run (amp, ovra::test::sine (220.0, rate, 9600));
        EXPECT_EQ (ovra::test::peak (out), 0.0);
    }
}

TEST (TubeAmp, EveryChannelAndGainGivesFiniteOutputWithoutDc)
{
    const int length = (int) rate;
    const std::vector<float> signals[] = { ovra::test::sine (110.0, rate, length),
                                           ovra::test::whiteNoise (length, 1.0f, 5) };

    for (int channel = 0; channel < 3; ++channel)
        for (float gain : { 0.0f, 0.5f, 1.0f })
            for (int kind = 0; kind < 2; ++kind)
            {
                SCOPED_TRACE (testing::Message() << "channel " << channel << " gain " << gain
                                                 << (kind == 0 ? " sine" : " noise"));
                TubeAmp amp;
                setUp (amp, channel, knobs (gain));
                const auto out = run (amp, signals[kind]);

                ASSERT_TRUE (ovra::test::allFinite (out));
                const double level = ovra::test::rms (out, length / 2);
                EXPECT_GT (level, 0.01);
                EXPECT_LT (ovra::test::peak (out), 4.0);
                // Over whole periods of the sine (and a long stretch of noise) only DC survives the mean.
                EXPECT_LT (std::abs (ovra::test::mean (out, length / 2)), 0.01 * level);
            }
}

TEST (TubeAmp, GainKnobMovesFromCleanToDistorted)
{
    auto harmonicShare = [] (int channel, float gain)
    {
        TubeAmp amp;
        setUp (amp, channel, knobs (gain));
        const auto out = run (amp, ovra::test::sine (200.0, rate, 24000, 0.2f));
        const double fundamental = ovra::test::amplitudeAt (out, 200.0, rate, 12000);
        double harmonics = 0.0;
        for (int k = 2; k <= 8; ++k)
            harmonics += std::pow (ovra::test::amplitudeAt (out, 200.0 * k, rate, 12000), 2.0);
        return std::sqrt (harmonics) / fundamental;
    };

    EXPECT_LT (harmonicShare (0, 0.0f), 0.01);
    EXPECT_GT (harmonicShare (0, 1.0f), 0.1);
    EXPECT_GT (harmonicShare (1, 1.0f), 0.15);
    EXPECT_GT (harmonicShare (2, 1.0f), 0.15);
}

TEST (TubeAmp, KnobStepSettlesInAboutFiftyMilliseconds)
{
    // Two amps hear the same quiet sine; one has treble at 0 until the step, the other at 1 all along.
    // The treble path (tone stack treble section, knob EQ shelf) forgets in well under a millisecond,
    // so the outputs meet as soon as the 50 ms ramp has finished.
    AmpSettings before = knobs (0.2f), after = knobs (0.2f);
    before.treble = 0.0f;
    after.treble = 1.0f;

    TubeAmp stepped, reference;
    setUp (stepped, 0, before);
    setUp (reference, 0, after);

    const int stepAt = 4800;
    const auto input = ovra::test::sine (3000.0, rate, stepAt + 9600, 0.05f);
    std::vector<float> a (input), b (input);
    stepped.process (a.data(), a.data(), 0);
    for (int start = 0; start < (int) input.size(); start += 48)
    {
        if (start == stepAt)
            stepped.setControls (after);
        stepped.process (a.data() + start, a.data() + start, 48);
        reference.process (b.data() + start, b.data() + start, 48);
    }

    auto relativeDifference = [&] (double fromMs, double toMs)
    {
        const int from = stepAt + (int) (fromMs * 0.001 * rate), to = stepAt + (int) (toMs * 0.001 * rate);
        std::vector<float> diff (a.begin() + from, a.begin() + to);
        for (size_t i = 0; i < diff.size(); ++i)
            diff[i] -= b[(size_t) from + i];
        return ovra::test::rms (diff) / ovra::test::rms (b, from, to);
    };

    EXPECT_GT (relativeDifference (44.0, 47.0), 0.05);
    EXPECT_LT (relativeDifference (52.0, 57.0), 0.001);
}

TEST (TubeAmp, ChannelIndexIsClamped)
{
    const auto input = ovra::test::whiteNoise (4800, 0.5f, 9);
    for (const auto& [requested, expected] : { std::pair { -1, 0 }, std::pair { 7, 2 } })
    {
        SCOPED_TRACE (requested);
        TubeAmp amp, reference;
        setUp (amp, requested, knobs (0.7f));
        setUp (reference, expected, knobs (0.7f));
        EXPECT_EQ (amp.getChannel(), expected);
        EXPECT_EQ (run (amp, input), run (reference, input));
    }
}

TEST (TubeAmp, OutputDoesNotDependOnHowTheHostCutsBlocks)
{
    const auto input = ovra::test::whiteNoise (6000, 0.5f, 11);
    TubeAmp whole, pieces;
    setUp (whole, 2, knobs (0.7f), rate, 512);
    setUp (pieces, 2, knobs (0.7f), rate, 512);

    const auto expected = run (whole, input, 512);
    std::vector<float> out (input);
    const int sizes[] = { 1, 7, 64, 333, 3, 512 };
    size_t start = 0;
    for (int i = 0; start < out.size(); ++i)
    {
        const int count = (int) std::min ((size_t) sizes[i % 6], out.size() - start);
        pieces.process (out.data() + start, out.data() + start, count);
        start += (size_t) count;
    }
    // Only rounding inside the resampler may differ; a misplaced control tick would show far more.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], expected[i], 1e-6f) << i;
}

TEST (TubeAmp, PresenceAtMaximumDoesNotSelfOscillate)
{
    for (int channel = 0; channel < 3; ++channel)
    {
        SCOPED_TRACE (channel);
        TubeAmp amp;
        setUp (amp, channel, knobs (1.0f, 1.0f, 1.0f), rate, 512);

        auto signal = ovra::test::whiteNoise ((int) (10.0 * rate), 1.0f, 13);
        signal.resize (signal.size() + (size_t) rate, 0.0f);
        const auto out = run (amp, signal, 512);

        ASSERT_TRUE (ovra::test::allFinite (out));
        EXPECT_LT (ovra::test::peak (out), 4.0);
        // Once the input stops, an oscillating loop would keep ringing.
        const int end = (int) out.size();
        EXPECT_LT (ovra::test::rms (out, end - (int) (0.5 * rate), end), 1e-4);
    }
}

TEST (TubeAmp, NanDoesNotSurviveReset)
{
    TubeAmp amp;
    setUp (amp, 2, knobs (0.8f));
    auto poisoned = ovra::test::sine (220.0, rate, 1024);
    poisoned[100] = std::numeric_limits<float>::quiet_NaN();
    run (amp, poisoned);

    amp.reset();
    const auto out = run (amp, ovra::test::sine (220.0, rate, 4800));
    EXPECT_TRUE (ovra::test::allFinite (out));
    EXPECT_GT (ovra::test::rms (out), 0.01);
}

TEST (TubeAmp, AudioThreadCallsDoNotAllocate)
{
    TubeAmp amp;
    amp.prepare (rate, 512);
    auto buffer = ovra::test::whiteNoise (512, 0.5f);

    const long before = allocationCount.load();
    for (int channel : { 0, 1, 2, 1 })
    {
        amp.setChannel (channel);
        amp.setControls (knobs (0.1f * (float) channel + 0.3f, 0.9f, 0.7f));
        amp.reset();
        for (int i = 0; i < 8; ++i)
            amp.process (buffer.data(), buffer.data(), 512);
    }
    EXPECT_EQ (allocationCount.load(), before);
}

// The power amp's clip, rewritten to save a division, against the form it replaced, over a
// sweep from far below to far above every ceiling the sag can leave.
TEST (TubeAmp, PowerAmpSaturationMatchesTheDividedForm)
{
    const auto sweep = ovra::test::chirp (20.0, 2000.0, 48000.0, 48000, 1.0f);
    for (const float h : { 1.0f, 0.93f, 0.6f, 0.35f, 0.1f })
        for (const float level : { 0.01f, 0.5f, 3.0f, 40.0f })
        {
            double worst = 0.0, power = 0.0;
            for (const float s : sweep)
            {
                const float z = level * s, u = z / h;
                const float expected = h * u / std::sqrt (1.0f + u * u);
                worst = std::max (worst, (double) std::abs (ovra::TubeAmp::powerAmpSaturation (z, h) - expected));
                power += (double) expected * expected;
            }
            EXPECT_LT (ovra::test::toDb (worst / std::sqrt (power / (double) sweep.size())), -120.0) << h << " " << level;
        }
}
