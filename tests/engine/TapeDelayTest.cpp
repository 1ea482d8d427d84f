#include "engine/TapeDelay.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace ovra;
using namespace ovra::test;

namespace
{
constexpr double fs = 48000.0;

// Largest excursion of the wow, flutter and drift read modulation, in samples.
double modulationDepth (double sampleRate) { return (0.00007 + 0.00045 + 0.00025) * sampleRate; }

// Host-like blocks; right may be empty for a mono engine.
void run (TapeDelay& delay, std::vector<float>& left, std::vector<float>& right, int block = 256)
{
    for (size_t start = 0; start < left.size(); start += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, left.size() - start);
        delay.process (left.data() + start, right.empty() ? nullptr : right.data() + start, n);
    }
}

// As the processor's resetDsp leaves it: on, at its time, with no ramp running.
void switchOnSettled (TapeDelay& delay, double sampleRate, float timeMs, float feedback, float mix = 1.0f)
{
    delay.prepare (sampleRate);
    delay.setParameters (true, timeMs, feedback, mix);
    delay.reset();
}

int peakIndex (const std::vector<float>& x, int start, int end)
{
    int best = start;
    for (int i = start; i < end; ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;
    return best;
}

// First and last index in [start, end) where the output differs from the input.
std::pair<int, int> changedSpan (const std::vector<float>& out, const std::vector<float>& in, int start = 0, int end = -1)
{
    if (end < 0)
        end = (int) out.size();
    int first = -1, last = -1;
    for (int i = start; i < end; ++i)
        if (out[(size_t) i] != in[(size_t) i])
        {
            if (first < 0)
                first = i;
            last = i;
        }
    return { first, last };
}

void expectBitExact (const std::vector<float>& a, const std::vector<float>& b)
{
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (std::memcmp (&a[i], &b[i], sizeof (float)), 0) << "sample " << i;
}
} // namespace

struct EchoCase
{
    double sampleRate;
    float timeMs;
    double expectedDelay; // samples, after the time limits
    bool mono;
};

class TapeDelayEchoTest : public ::testing::TestWithParam<EchoCase>
{
};

// Without feedback an impulse gives one echo: on the left at full level, or at half level in a
// mono output; the right channel is untouched.
TEST_P (TapeDelayEchoTest, FeedbackZeroGivesOneEchoOnTheLeftAtTheSetTime)
{
    const auto c = GetParam();
    TapeDelay delay;
    switchOnSettled (delay, c.sampleRate, c.timeMs, 0.0f);

    const int length = (int) (c.expectedDelay * 2.5) + 1000;
    const auto input = impulse (length);
    auto left = input, right = c.mono ? std::vector<float> {} : input;
    run (delay, left, right);

    const double tolerance = modulationDepth (c.sampleRate) + 3.0;
    const auto [first, last] = changedSpan (left, input);
    ASSERT_GE (first, 0) << "no echo";
    EXPECT_GE (first, c.expectedDelay - tolerance);
    EXPECT_LE (last, c.expectedDelay + tolerance);
    EXPECT_NEAR (peakIndex (left, 1, length), c.expectedDelay, tolerance);

    // The cubic read spreads a fractional-delay impulse but keeps its sum.
    double echoSum = 0.0;
    for (int i = first; i <= last; ++i)
        echoSum += left[(size_t) i];
    EXPECT_NEAR (echoSum, c.mono ? 0.5 : 1.0, 0.02);

    if (! c.mono)
        expectBitExact (right, input);
}

INSTANTIATE_TEST_SUITE_P (Times,
                          TapeDelayEchoTest,
                          ::testing::Values (EchoCase { fs, 1.0f, 48.0, false },
                                             EchoCase { fs, 250.0f, 12000.0, false },
                                             EchoCase { 44100.0, 500.0f, 22050.0, false },
                                             EchoCase { 96000.0, 300.0f, 28800.0, true },
                                             // Below ten samples the time is raised to ten.
                                             EchoCase { fs, 0.1f, 10.0, false },
                                             // Above 4.05 s the time is limited to 4.05 s.
                                             EchoCase { fs, 5000.0f, 194400.0, false }));

TEST (TapeDelay, FeedbackPingPongsDarkeningEchoesBetweenTheSides)
{
    const double d = 9600.0; // 200 ms
    TapeDelay delay;
    switchOnSettled (delay, fs, 200.0f, 0.5f);

    const int length = (int) (3.5 * d);
    const auto input = impulse (length);
    auto left = input, right = input;
    run (delay, left, right);

    // Each trip may add the modulation's depth plus a few samples of filter delay.
    const double tolerance = modulationDepth (fs) + 12.0;
    const int quiet = (int) (3.0 * tolerance);

    EXPECT_NEAR (peakIndex (left, 1, (int) (1.5 * d)), d, tolerance);
    EXPECT_EQ (changedSpan (right, input, 0, (int) (2.0 * d) - quiet).first, -1) << "right before the second echo";

    EXPECT_NEAR (peakIndex (right, 1, (int) (2.5 * d)), 2.0 * d, 2.0 * tolerance);
    EXPECT_EQ (changedSpan (left, input, (int) d + quiet, (int) (3.0 * d) - quiet).first, -1) << "left between echoes 1 and 3";

    const int third = peakIndex (left, (int) (2.5 * d), length);
    EXPECT_NEAR (third, 3.0 * d, 3.0 * tolerance);

    // Feedback 0.5 and the low-pass leave each echo well below the one before, but audible.
    const double first = peak (left, (int) (0.5 * d), (int) (1.5 * d));
    const double second = peak (right, (int) (1.5 * d), (int) (2.5 * d));
    const double thirdLevel = peak (left, (int) (2.5 * d), length);
    EXPECT_LT (second, 0.5 * first);
    EXPECT_LT (thirdLevel, 0.5 * second);
    EXPECT_GT (thirdLevel, 0.01);
}

TEST (TapeDelay, FeedbackAboveNineTenthsActsAsNineTenths)
{
    TapeDelay over, limit;
    switchOnSettled (over, fs, 20.0f, 0.95f);
    switchOnSettled (limit, fs, 20.0f, 0.9f);

    auto a = whiteNoise (24000, 0.5f), aRight = whiteNoise (24000, 0.5f, 2);
    auto b = a, bRight = aRight;
    run (over, a, aRight);
    run (limit, b, bRight);
    expectBitExact (a, b);
    expectBitExact (aRight, bRight);
}

TEST (TapeDelay, LargeTimeJumpGlidesAtHalfASamplePerSampleAtMost)
{
    TapeDelay delay;
    switchOnSettled (delay, fs, 100.0f, 0.0f);
    delay.setParameters (true, 1000.0f, 0.0f, 1.0f);

    // An impulse sent at the jump meets a read point that moves away at half speed: it is heard
    // at twice the old time, not at the new one.
    const int length = (int) (5.0 * fs);
    const auto input = impulse (length);
    auto left = input, right = input;
    std::vector<double> delays;
    delays.reserve ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        delay.process (left.data() + i, right.data() + i, 1);
        delays.push_back (delay.getDelaySamples());
    }
    EXPECT_NEAR (peakIndex (left, 1, length), 9600.0, 2.0 * modulationDepth (fs) + 4.0);

    double largestStep = delays[0] - 4800.0;
    for (size_t i = 1; i < delays.size(); ++i)
        largestStep = std::max (largestStep, std::abs (delays[i] - delays[i - 1]));
    EXPECT_LE (largestStep, 0.5 + 1e-9);

    const auto arrival = std::find_if (delays.begin(), delays.end(), [] (double x) { return x > 48000.0 - 1.0; });
    ASSERT_NE (arrival, delays.end()) << "never reached 1000 ms";
    EXPECT_GE (arrival - delays.begin(), 86400 - 2);
}

struct SilenceCase
{
    const char* name;
    bool on;
    float mix;
};

class TapeDelaySilenceTest : public ::testing::TestWithParam<SilenceCase>
{
};

// Switched off, or at mix 0, the delay fades out, then passes audio untouched without running,
// and when it comes back its lines are empty.
TEST_P (TapeDelaySilenceTest, SilentDelayDoesNoWorkAndRestartsFromEmptyLines)
{
    const auto c = GetParam();
    const float timeMs = 300.0f, feedback = 0.7f;
    TapeDelay delay;
    switchOnSettled (delay, fs, timeMs, feedback);

    auto left = whiteNoise ((int) (0.1 * fs), 0.8f), right = whiteNoise ((int) (0.1 * fs), 0.8f, 2);
    run (delay, left, right);

    delay.setParameters (c.on, timeMs, feedback, c.mix);
    auto fadeLeft = std::vector<float> ((size_t) (0.06 * fs)), fadeRight = fadeLeft;
    run (delay, fadeLeft, fadeRight);

    // A NaN would stay in the lines if anything still ran.
    auto input = whiteNoise ((int) (0.5 * fs), 1.0f, 3);
    input[1000] = std::numeric_limits<float>::quiet_NaN();
    left = right = input;
    run (delay, left, right);
    expectBitExact (left, input);
    expectBitExact (right, input);

    delay.setParameters (true, timeMs, feedback, 1.0f);
    const std::vector<float> silence ((size_t) fs);
    left = right = silence;
    run (delay, left, right);
    expectBitExact (left, silence);
    expectBitExact (right, silence);
}

INSTANTIATE_TEST_SUITE_P (Ways,
                          TapeDelaySilenceTest,
                          ::testing::Values (SilenceCase { "SwitchedOff", false, 1.0f }, SilenceCase { "MixZero", true, 0.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (TapeDelay, NanDoesNotStickAfterReset)
{
    TapeDelay delay;
    switchOnSettled (delay, fs, 50.0f, 0.5f);
    auto left = std::vector<float> ((size_t) fs / 4), right = left;
    left[0] = std::numeric_limits<float>::quiet_NaN();
    run (delay, left, right);
    EXPECT_FALSE (allFinite (left));

    delay.reset();
    const auto input = impulse ((int) fs / 2);
    left = right = input;
    run (delay, left, right);
    EXPECT_TRUE (allFinite (left));
    EXPECT_TRUE (allFinite (right));
    EXPECT_NEAR (peakIndex (left, 1, (int) input.size()), 2400.0, modulationDepth (fs) + 3.0);
}

TEST (TapeDelay, NonFiniteSettingsAreIgnored)
{
    TapeDelay delay;
    switchOnSettled (delay, fs, 50.0f, 0.0f);
    delay.setParameters (true, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 1.0f);

    // The time stays at 50 ms and the feedback counts as 0: one clean echo.
    const auto input = impulse ((int) fs / 2);
    auto left = input, right = input;
    run (delay, left, right);
    EXPECT_TRUE (allFinite (left));
    const auto [first, last] = changedSpan (left, input);
    EXPECT_NEAR (first, 2400.0, modulationDepth (fs) + 3.0);
    EXPECT_NEAR (last, 2400.0, modulationDepth (fs) + 3.0);
    expectBitExact (right, input);
}

TEST (TapeDelay, UnpreparedPassesAudio)
{
    TapeDelay delay;
    delay.setParameters (true, 100.0f, 0.5f, 1.0f);
    auto left = whiteNoise (256, 0.5f), right = left;
    const auto input = left;
    delay.process (left.data(), right.data(), 256);
    expectBitExact (left, input);
}

// A reset must sound as the lines cleared to zero did: a delay that played loud input for longer
// than its lines hold, reset, plays the same as one that played silence (its lines are zero and
// its modulation is at the same phase), at every rate.
TEST (TapeDelay, ResetSoundsAsIfTheLinesWereCleared)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        TapeDelay used, quiet;
        switchOnSettled (used, rate, 1200.0f, 0.85f);
        switchOnSettled (quiet, rate, 1200.0f, 0.85f);

        const int before = (int) (4.5 * rate);
        auto left = whiteNoise (before, 0.9f, 4), right = whiteNoise (before, 0.9f, 5);
        run (used, left, right);
        auto silentLeft = std::vector<float> ((size_t) before), silentRight = silentLeft;
        run (quiet, silentLeft, silentRight);

        used.reset();
        quiet.reset();
        // Long time changes glide the read point across the whole line.
        for (const float timeMs : { 1200.0f, 4000.0f, 60.0f })
        {
            used.setParameters (true, timeMs, 0.85f, 1.0f);
            quiet.setParameters (true, timeMs, 0.85f, 1.0f);
            auto a = whiteNoise ((int) (1.5 * rate), 0.5f, 6), b = whiteNoise ((int) (1.5 * rate), 0.5f, 7);
            auto c = a, d = b;
            run (used, a, b, 100);
            run (quiet, c, d, 100);
            expectBitExact (a, c);
            expectBitExact (b, d);
        }
    }
}
