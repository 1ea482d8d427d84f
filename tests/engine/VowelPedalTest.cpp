/*
 * Tests for VowelPedal, each built with prepare and driven through setParameters and process,
 * sometimes after reset, while reading its published level and getPosition. They check that a
 * switched-off or zero-amount pedal passes audio bit-exact and publishes zero, that a pedal
 * restarted after fading out matches a new one, that quiet input gets the position-zero filters
 * built here from designPeak and designHighShelf, that the level rises and falls with its set
 * times at three rates, and that reset clears NaN state.
 */
#include "engine/VowelPedal.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace ovra;
using namespace ovra::test;

// Processes in place, the last chunk taking the remainder: 4096 samples in chunks of 100 are 40
// full chunks and one of 96.
void processInChunks (VowelPedal& pedal, std::vector<float>& x, int chunk)
{
    for (int start = 0; start < (int) x.size(); start += chunk)
        pedal.process (x.data() + start, std::min (chunk, (int) x.size() - start));
}

float level (const VowelPedal& pedal) { return pedal.vowelLevel.load(); }

// Off, or on at amount 0 once the amount has faded, the chunk passes untouched and the position reads 0.
TEST (VowelPedal, StoppedPedalPassesAudioBitExactAndPublishesZero)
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
        VowelPedal pedal;
        pedal.prepare (48000.0);
        // A loud run first, so that the pedal has envelope and filter state to fade out; the level
        // above 0.5 shows it moved.
        pedal.setParameters (true, 0.8f);
        auto loud = sine (700.0, 48000.0, 9600, 0.5f);
        processInChunks (pedal, loud, 64);
        ASSERT_GT (level (pedal), 0.5f);

        pedal.setParameters (c.on, c.amount);
        auto fade = sine (700.0, 48000.0, 1536, 0.5f); // 30 ms at 48 kHz is 1440 samples
        processInChunks (pedal, fade, 64);

        // Exact equality: any filtering left after the fade would change at least one sample.
        const auto input = sine (700.0, 48000.0, 1280, 0.5f);
        auto output = input;
        processInChunks (pedal, output, 64);
        EXPECT_EQ (output, input);
        EXPECT_EQ (level (pedal), 0.0f);
        EXPECT_EQ (pedal.getPosition(), 0.0f);
    }
}

TEST (VowelPedal, OffPedalIgnoresLoudInput)
{
    VowelPedal pedal;
    pedal.prepare (44100.0, 512);
    pedal.setParameters (false, 1.0f);
    const auto input = whiteNoise (4410, 0.9f, 6);
    auto output = input;
    processInChunks (pedal, output, 512);
    EXPECT_EQ (output, input);
    EXPECT_EQ (level (pedal), 0.0f);
    EXPECT_EQ (pedal.getPosition(), 0.0f);
}

// A pedal that ran, faded out and is switched on again must sound exactly like a new one.
TEST (VowelPedal, RestartsFromCleanStateAfterFadingOut)
{
    VowelPedal used;
    used.prepare (48000.0);
    used.setParameters (true, 1.0f);
    auto loud = whiteNoise (9600, 0.7f, 7);
    processInChunks (used, loud, 64);
    // The 1600-sample tail is longer than the 1440-sample fade, so the used pedal ends fully
    // stopped.
    used.setParameters (false, 1.0f);
    auto tail = whiteNoise (1600, 0.7f, 8);
    processInChunks (used, tail, 64);

    VowelPedal fresh;
    fresh.prepare (48000.0);

    const auto input = whiteNoise (9600, 0.4f, 9);
    auto fromUsed = input, fromFresh = input;
    used.setParameters (true, 0.7f);
    fresh.setParameters (true, 0.7f);
    processInChunks (used, fromUsed, 64);
    processInChunks (fresh, fromFresh, 64);
    // Exact equality, so nothing of the first run may remain in the used pedal's filters or
    // envelope.
    EXPECT_EQ (fromUsed, fromFresh);
}

// With the envelope below its threshold the position stays 0: peaks at 330 Hz and 850 Hz and a
// high shelf at -8 dB times the amount.
TEST (VowelPedal, QuietSignalGetsThePositionZeroResponse)
{
    const double rate = 48000.0;
    for (const float amount : { 1.0f, 0.4f })
    {
        SCOPED_TRACE (amount);
        VowelPedal pedal;
        pedal.prepare (rate);
        pedal.setParameters (true, amount);
        pedal.reset();

        // An impulse of only 1e-3 keeps the envelope under its threshold, which the zero level
        // below confirms.
        auto response = impulse (4096, 1.0e-3f);
        processInChunks (pedal, response, 100);
        EXPECT_EQ (level (pedal), 0.0f);

        const double a = amount;
        Biquad low, high, shelf;
        // At amount 1 this is a 330 Hz peak with Q 4.2 and +6 dB, an 850 Hz peak with Q 4.6 and +4
        // dB and a -8 dB shelf; at 0.4 it is Q 2.88 and +2.4 dB, Q 3.16 and +1.6 dB, and -3.2 dB.
        designPeak (low.coeffs, rate, 330.0, 2.0 + 2.2 * a, 6.0 * a);
        designPeak (high.coeffs, rate, 850.0, 2.2 + 2.4 * a, 4.0 * a);
        designHighShelf (shelf.coeffs, rate, 2400.0, 0.6, -8.0 * a);
        auto expected = impulse (4096, 1.0e-3f);
        for (auto& x : expected)
            x = shelf.processSample (high.processSample (low.processSample (x)));

        for (size_t n = 0; n < expected.size(); ++n)
            ASSERT_NEAR (response[n], expected[n], 1.0e-9) << "sample " << n;

        VowelPedal quiet;
        quiet.prepare (rate);
        quiet.setParameters (true, amount);
        quiet.reset();
        // A sine of 2e-3 keeps the envelope below the threshold.
        const auto quietGain = [&quiet] (float x)
        {
            float y = 2.0e-3f * x;
            quiet.process (&y, 1);
            return y / 2.0e-3f;
        };
        // 10 kHz lies far above the 2400 Hz shelf and both peaks, so the gain is about the shelf's
        // own: -8 dB, or -3.2 dB at amount 0.4.
        EXPECT_NEAR (measureGainDb (quietGain, 10000.0, rate), -8.0 * a, 0.7);
        EXPECT_EQ (level (quiet), 0.0f);
    }
}

// A loud input drives the position to 1 with the 9 ms rise; after it stops the position falls with 260 ms.
TEST (VowelPedal, LoudInputMovesThePositionWithItsRiseAndFallTimes)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        VowelPedal pedal;
        pedal.prepare (rate);
        pedal.setParameters (true, 1.0f);
        pedal.reset();

        auto loud = sine (1000.0, rate, (int) (0.1 * rate), 0.8f);
        int crossing = -1;
        for (int n = 0; n < (int) loud.size(); ++n)
        {
            pedal.process (&loud[(size_t) n], 1);
            // 1 - e^-1 is about 0.632, one time constant, so the crossing sample gives the rise
            // time: about 432 samples for 9 ms at 48 kHz.
            if (crossing < 0 && level (pedal) >= 1.0f - std::exp (-1.0f))
                crossing = n;
        }
        const double riseMs = 1000.0 * crossing / rate;
        EXPECT_GT (riseMs, 8.5);
        EXPECT_LT (riseMs, 10.5);
        EXPECT_GT (level (pedal), 0.99f);

        std::vector<float> silence ((size_t) (0.1 * rate), 0.0f);
        processInChunks (pedal, silence, 64);
        // A 260 ms fall leaves about exp(-100/260), near 0.68, after 100 ms.
        EXPECT_GT (level (pedal), 0.6f) << "still high 100 ms after the input stopped";
        std::vector<float> longSilence ((size_t) (1.9 * rate), 0.0f);
        processInChunks (pedal, longSilence, 64);
        // After 2 s in all, exp(-2000/260) is about 0.0005, well under 0.01.
        EXPECT_LT (level (pedal), 0.01f);
    }
}

TEST (VowelPedal, NanDoesNotStickAfterReset)
{
    const auto noise = whiteNoise (2048, 0.5f, 11);

    VowelPedal reference;
    reference.prepare (48000.0);
    reference.setParameters (true, 0.7f);
    reference.reset();
    auto expected = noise;
    processInChunks (reference, expected, 256);

    VowelPedal pedal;
    pedal.prepare (48000.0);
    pedal.setParameters (true, 0.7f);
    pedal.reset();
    auto poisoned = whiteNoise (256, 0.5f, 12);
    poisoned[100] = std::numeric_limits<float>::quiet_NaN();
    pedal.process (poisoned.data(), 256);
    // Confirms the NaN reached the output, so the pedal's state is poisoned before reset.
    ASSERT_FALSE (allFinite (poisoned));

    pedal.reset();
    EXPECT_EQ (level (pedal), 0.0f);
    auto out = noise;
    processInChunks (pedal, out, 256);
    EXPECT_TRUE (allFinite (out));
    // Exact equality with the reference shows that reset cleared every state the NaN reached.
    EXPECT_EQ (out, expected);
}

} // namespace
