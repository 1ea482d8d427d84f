#include "engine/OverdrivePedal.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

// Every heap allocation of this test program is counted, so the audio path can be shown to make none.
static std::atomic<long> allocationCount { 0 };

void* operator new (std::size_t size)
{
    ++allocationCount;
    if (void* p = std::malloc (size > 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
using namespace ovra;
using namespace ovra::test;

void processInChunks (OverdrivePedal& pedal, std::vector<float>& x, int chunk)
{
    for (int start = 0; start < (int) x.size(); start += chunk)
        pedal.process (x.data() + start, std::min (chunk, (int) x.size() - start));
}

TEST (OverdrivePedal, OversamplingFactorDependsOnRate)
{
    struct Case
    {
        double rate;
        int factor;
    };
    for (const auto c : { Case { 44100.0, 4 }, Case { 48000.0, 4 }, Case { 50000.0, 4 }, Case { 88200.0, 2 },
                          Case { 96000.0, 2 }, Case { 192000.0, 2 } })
    {
        SCOPED_TRACE (c.rate);
        OverdrivePedal pedal;
        pedal.prepare (c.rate, 256);
        EXPECT_EQ (pedal.getOversamplingFactor(), c.factor);
        EXPECT_DOUBLE_EQ (pedal.getOversampledRate(), c.factor * c.rate);
    }
}

TEST (OverdrivePedal, ClipIsOddLinearNearZeroAndBounded)
{
    EXPECT_EQ (OverdrivePedal::clip (0.0f), 0.0f);
    EXPECT_NEAR (OverdrivePedal::clip (1.0e-3f), 1.0e-3f, 1.0e-7f);
    for (const float x : { 0.1f, 0.55f, 2.0f, 1000.0f })
    {
        SCOPED_TRACE (x);
        EXPECT_EQ (OverdrivePedal::clip (-x), -OverdrivePedal::clip (x));
        EXPECT_LT (OverdrivePedal::clip (x), 0.55f);
    }
    EXPECT_NEAR (OverdrivePedal::clip (1000.0f), 0.55f, 1.0e-4f);
}

// Off, or on at amount 0 once the mix has faded, the chunk passes untouched and the pedal idles.
TEST (OverdrivePedal, StoppedPedalPassesAudioBitExact)
{
    struct Case
    {
        const char* name;
        bool on;
        float amount;
    };
    for (const auto c : { Case { "off", false, 0.8f }, Case { "amount 0", true, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        OverdrivePedal pedal;
        pedal.prepare (48000.0, 128);
        pedal.setParameters (true, 0.8f);
        auto warm = whiteNoise (4800, 0.5f, 3);
        processInChunks (pedal, warm, 128);
        ASSERT_TRUE (pedal.isProcessing());

        pedal.setParameters (c.on, c.amount);
        auto fade = whiteNoise (1024, 0.5f, 4); // 20 ms at 48 kHz is 960 samples
        processInChunks (pedal, fade, 128);
        EXPECT_EQ (pedal.getMix(), 0.0f);

        const auto input = whiteNoise (1280, 0.5f, 5);
        auto output = input;
        processInChunks (pedal, output, 128);
        EXPECT_EQ (output, input);
        EXPECT_FALSE (pedal.isProcessing());
    }
}

TEST (OverdrivePedal, FreshlyPreparedOffPedalPassesAudioBitExact)
{
    OverdrivePedal pedal;
    pedal.prepare (48000.0, 64);
    pedal.setParameters (false, 1.0f);
    const auto input = sine (440.0, 48000.0, 640, 0.9f);
    auto output = input;
    processInChunks (pedal, output, 64);
    EXPECT_EQ (output, input);
    EXPECT_FALSE (pedal.isProcessing());
}

// A pedal that ran, faded out and is switched on again must sound exactly like a new one.
TEST (OverdrivePedal, RestartsFromCleanStateAfterFadingOut)
{
    OverdrivePedal used;
    used.prepare (48000.0, 64);
    used.setParameters (true, 0.9f);
    auto loud = sine (220.0, 48000.0, 9600, 0.8f);
    processInChunks (used, loud, 64);
    used.setParameters (false, 0.9f);
    auto tail = sine (220.0, 48000.0, 1280, 0.8f);
    processInChunks (used, tail, 64);
    ASSERT_EQ (used.getMix(), 0.0f);

    OverdrivePedal fresh;
    fresh.prepare (48000.0, 64);

    const auto input = whiteNoise (4800, 0.3f, 9);
    auto fromUsed = input, fromFresh = input;
    used.setParameters (true, 0.6f);
    fresh.setParameters (true, 0.6f);
    processInChunks (used, fromUsed, 64);
    processInChunks (fresh, fromFresh, 64);
    EXPECT_EQ (fromUsed, fromFresh);
}

TEST (OverdrivePedal, SwitchingOnFadesTheWetShareInOverTwentyMilliseconds)
{
    OverdrivePedal pedal;
    pedal.prepare (48000.0, 64);
    pedal.setParameters (true, 1.0f);

    const auto dry = sine (1000.0, 48000.0, 2432, 0.5f);
    auto out = dry;
    std::vector<float> difference (dry.size());
    float mixAfterTwentyMs = -1.0f;
    for (int start = 0; start < (int) out.size(); start += 64)
    {
        pedal.process (out.data() + start, 64);
        if (start + 64 == 960)
            mixAfterTwentyMs = pedal.getMix();
    }
    for (size_t i = 0; i < dry.size(); ++i)
        difference[i] = out[i] - dry[i];

    EXPECT_FLOAT_EQ (mixAfterTwentyMs, 1.0f);
    // During the first millisecond the mix is below 5 %, so the output stays close to the dry signal.
    EXPECT_LT (rms (difference, 0, 48), 0.1 * rms (difference, 1200, 2432));
}

TEST (OverdrivePedal, SilenceInGivesSilenceOut)
{
    for (const double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        OverdrivePedal pedal;
        pedal.prepare (rate, 256);
        pedal.setParameters (true, 1.0f);
        std::vector<float> x (4096, 0.0f);
        processInChunks (pedal, x, 256);
        EXPECT_TRUE (pedal.isProcessing());
        EXPECT_EQ (peak (x), 0.0);
    }
}

// The drive glides at most 0.02 per chunk, so a full knob turn takes 50 chunks whatever their length.
TEST (OverdrivePedal, DriveGlidesOverFiftyChunks)
{
    for (const int chunk : { 16, 512 })
    {
        SCOPED_TRACE (chunk);
        OverdrivePedal pedal;
        pedal.prepare (48000.0, chunk);
        pedal.setParameters (true, 0.001f);
        std::vector<float> x ((size_t) chunk, 0.1f);
        pedal.process (x.data(), chunk);
        ASSERT_NEAR (pedal.getDrive(), 0.001f, 1.0e-6f);

        pedal.setParameters (true, 1.0f);
        EXPECT_NEAR (pedal.getDrive(), 0.001f, 1.0e-6f) << "the drive moves only while processing";

        int chunks = 0;
        float previous = pedal.getDrive();
        while (pedal.getDrive() < 1.0f && chunks < 200)
        {
            pedal.process (x.data(), chunk);
            ++chunks;
            EXPECT_LE (pedal.getDrive() - previous, 0.02f + 1.0e-6f);
            previous = pedal.getDrive();
        }
        EXPECT_EQ (chunks, 50);
    }
}

TEST (OverdrivePedal, DrivenSineGainsHarmonicsAndStaysBounded)
{
    OverdrivePedal pedal;
    pedal.prepare (48000.0, 512);
    pedal.setParameters (true, 1.0f);
    auto x = sine (1000.0, 48000.0, 48000 * 2, 0.3f);
    processInChunks (pedal, x, 512);

    const int from = 48000, to = 96000;
    const double fundamental = amplitudeAt (x, 1000.0, 48000.0, from, to);
    const double third = amplitudeAt (x, 3000.0, 48000.0, from, to);
    EXPECT_GT (toDb (third / fundamental), -30.0);
    // The clipped path adds at most 0.55 to the input, and the level is at most +4 dB.
    EXPECT_LT (peak (x, from, to), (0.3 + 0.55) * 1.585);
    EXPECT_TRUE (allFinite (x));
}

// A loud 5 kHz sine at 48 kHz: harmonics sit on multiples of 5 kHz; aliases of the harmonics fold
// onto the other multiples of 1 kHz. The same chain run without oversampling measures -20 dB in
// total; at 4x about -36 dB remain, mostly far harmonics (39th, 41st, ...) of the near-square
// clipped wave folding at the oversampled rate.
TEST (OverdrivePedal, AliasingOfLoudHighSineStaysLow)
{
    const double rate = 48000.0;
    OverdrivePedal pedal;
    pedal.prepare (rate, 512);
    pedal.setParameters (true, 1.0f);
    auto x = sine (5000.0, rate, 48000 * 2, 1.0f);
    processInChunks (pedal, x, 512);

    const int from = 48000, to = 96000; // one second: every multiple of 1 Hz is an exact bin
    double harmonicPower = 0.0, aliasPower = 0.0, worstAlias = 0.0;
    for (int k = 1; k <= 23; ++k)
    {
        const double a = amplitudeAt (x, 1000.0 * k, rate, from, to);
        if (k % 5 == 0)
            harmonicPower += a * a;
        else
        {
            aliasPower += a * a;
            worstAlias = std::max (worstAlias, a);
        }
    }
    const double fundamental = amplitudeAt (x, 5000.0, rate, from, to);
    const double totalAliasDb = 10.0 * std::log10 (aliasPower / harmonicPower);
    const double worstAliasDb = toDb (worstAlias / fundamental);
    std::printf ("aliases: total %.1f dB re harmonics, worst %.1f dB re fundamental\n", totalAliasDb, worstAliasDb);
    EXPECT_LT (totalAliasDb, -33.0);
    EXPECT_LT (worstAliasDb, -37.0);
}

TEST (OverdrivePedal, NanDoesNotStickAfterReset)
{
    const auto noise = whiteNoise (2048, 0.5f, 11);

    OverdrivePedal reference;
    reference.prepare (48000.0, 256);
    reference.setParameters (true, 0.7f);
    reference.reset();
    auto expected = noise;
    processInChunks (reference, expected, 256);

    OverdrivePedal pedal;
    pedal.prepare (48000.0, 256);
    pedal.setParameters (true, 0.7f);
    pedal.reset();
    auto poisoned = whiteNoise (256, 0.5f, 12);
    poisoned[100] = std::numeric_limits<float>::quiet_NaN();
    pedal.process (poisoned.data(), 256);
    ASSERT_FALSE (allFinite (poisoned));

    pedal.reset();
    auto out = noise;
    processInChunks (pedal, out, 256);
    EXPECT_TRUE (allFinite (out));
    EXPECT_EQ (out, expected);
}

TEST (OverdrivePedal, AudioPathDoesNotAllocate)
{
    OverdrivePedal pedal;
    pedal.prepare (48000.0, 512);
    auto x = whiteNoise (512, 0.5f, 2);

    const long before = allocationCount.load();
    pedal.setParameters (true, 0.5f);
    pedal.process (x.data(), 512); // switching on resets the oversampler
    pedal.setParameters (true, 1.0f);
    pedal.process (x.data(), 300);
    pedal.reset();
    pedal.setParameters (false, 1.0f);
    pedal.process (x.data(), 512);
    EXPECT_EQ (allocationCount.load(), before);
}

} // namespace
