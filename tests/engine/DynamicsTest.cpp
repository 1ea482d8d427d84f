#include "engine/Compressor.h"
#include "engine/Meters.h"
#include "engine/NoiseGate.h"
#include "engine/OnsetDetector.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace ovra;
using namespace ovra::test;

namespace
{
constexpr double rate = 48000.0;

int ms (double milliseconds) { return (int) std::lround (milliseconds * 0.001 * rate); }

std::vector<float> constant (int numSamples, float value) { return std::vector<float> ((size_t) numSamples, value); }

// Runs the gate one sample at a time so the state after every sample can be inspected.
struct GateRun
{
    std::vector<float> output, gain, envelope;
    std::vector<bool> open;
};

GateRun runGate (NoiseGate& gate, const std::vector<float>& input)
{
    GateRun run;
    for (float x : input)
    {
        gate.process (&x, 1);
        run.output.push_back (x);
        run.gain.push_back (gate.getGain());
        run.envelope.push_back (gate.getEnvelope());
        run.open.push_back (gate.isOpen());
    }
    return run;
}

int firstIndex (const std::vector<bool>& v, bool value)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == value)
            return (int) i;
    return -1;
}

// A gate at `thresholdDb`, closed by a stretch of silence.
NoiseGate closedGate (float thresholdDb)
{
    NoiseGate gate;
    gate.prepare (rate);
    gate.setParameters (true, thresholdDb);
    auto silence = constant (ms (700), 0.0f);
    gate.process (silence.data(), (int) silence.size());
    EXPECT_FALSE (gate.isOpen());
    return gate;
}
} // namespace

//==============================================================================
class GateThresholdTest : public testing::TestWithParam<float>
{
};

TEST_P (GateThresholdTest, OpensAtThresholdAndClosesSixDbBelowAfterTheHold)
{
    const float thresholdDb = GetParam();
    const float openLevel = std::pow (10.0f, thresholdDb / 20.0f);
    const float closeLevel = openLevel * std::pow (10.0f, -6.0f / 20.0f);

    auto gate = closedGate (thresholdDb);

    // Just below the opening level a steady signal leaves it shut.
    auto quiet = runGate (gate, constant (ms (100), openLevel * 0.97f));
    EXPECT_EQ (firstIndex (quiet.open, true), -1);
    EXPECT_EQ (peak (quiet.output), 0.0);

    // Just above, it opens within a millisecond (0.1 ms envelope attack).
    auto loud = runGate (gate, constant (ms (100), openLevel * 1.03f));
    const int opened = firstIndex (loud.open, true);
    ASSERT_GE (opened, 0);
    EXPECT_LT (opened, ms (1));
    EXPECT_EQ (loud.gain.back(), 1.0f);

    // Hysteresis: between the closing and the opening level it stays open indefinitely.
    auto between = runGate (gate, constant (ms (500), closeLevel * 1.03f));
    EXPECT_EQ (firstIndex (between.open, false), -1);
    EXPECT_EQ (between.gain.back(), 1.0f);

    // Below the closing level it shuts 12 ms (the hold) after the envelope crosses it.
    auto below = runGate (gate, constant (ms (300), closeLevel * 0.97f));
    int crossed = -1;
    for (size_t i = 0; i < below.envelope.size() && crossed < 0; ++i)
        if (below.envelope[i] < closeLevel)
            crossed = (int) i;
    const int closed = firstIndex (below.open, false);
    ASSERT_GE (crossed, 0);
    ASSERT_GT (closed, crossed);
    EXPECT_NEAR ((closed - crossed) / rate * 1000.0, 12.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P (Thresholds, GateThresholdTest, testing::Values (-70.0f, -58.0f, -40.0f, -20.0f));

TEST (NoiseGate, ClosingFallsWith35MsAndSnapsToExactSilence)
{
    NoiseGate gate;
    gate.prepare (rate);
    gate.setParameters (true, -58.0f);

    // Open on a note, then a residue below the closing level; the output shows the gain curve.
    runGate (gate, constant (ms (50), 0.01f));
    const float residue = 0.0003f;
    auto run = runGate (gate, constant (ms (800), residue));
    const int closed = firstIndex (run.open, false);
    ASSERT_GT (closed, 0);

    // One time constant after closing the gain is 1/e.
    EXPECT_NEAR (run.output[(size_t) (closed + ms (35))] / residue, std::exp (-1.0), 0.01);

    // It reaches exactly 0 about 480 ms after closing (1e-6 at 35 ms), not an endless tail.
    int silentFrom = -1;
    for (size_t i = (size_t) closed; i < run.gain.size() && silentFrom < 0; ++i)
        if (run.gain[i] == 0.0f)
            silentFrom = (int) i;
    ASSERT_GT (silentFrom, 0);
    EXPECT_NEAR ((silentFrom - closed) / rate * 1000.0, 35.0 * std::log (1e6), 5.0);
    EXPECT_EQ (peak (run.output, silentFrom), 0.0);
}

TEST (NoiseGate, OpeningRisesToExactUnityInAboutThreeAndAHalfMilliseconds)
{
    auto gate = closedGate (-58.0f);
    auto run = runGate (gate, constant (ms (20), 0.01f));
    int unity = -1;
    for (size_t i = 0; i < run.gain.size() && unity < 0; ++i)
        if (run.gain[i] == 1.0f)
            unity = (int) i;
    ASSERT_GT (unity, 0);
    EXPECT_NEAR (unity / rate * 1000.0, 0.3 * std::log (1e5), 0.3);
}

TEST (NoiseGate, SwitchedOffWhileClosedReturnsToUnityThenLeavesAudioUntouched)
{
    auto gate = closedGate (-58.0f);
    gate.setEnabled (false);

    auto quiet = constant (ms (10), 0.0001f);
    auto run = runGate (gate, quiet);
    EXPECT_FALSE (run.open.back()) << "the open flag keeps its last value while switched off";

    int unity = -1;
    for (size_t i = 0; i < run.gain.size() && unity < 0; ++i)
        if (run.gain[i] == 1.0f)
            unity = (int) i;
    ASSERT_GT (unity, 0);
    EXPECT_NEAR (unity / rate * 1000.0, 3.5, 0.3);

    auto x = whiteNoise (4096, 0.5f);
    auto y = x;
    gate.process (y.data(), (int) y.size());
    EXPECT_EQ (x, y);
}

TEST (NoiseGate, ResetLeavesItOpenAtUnity)
{
    auto gate = closedGate (-40.0f);
    gate.reset();
    EXPECT_TRUE (gate.isOpen());
    EXPECT_EQ (gate.getGain(), 1.0f);

    // Fully open after reset: quiet audio passes unchanged until the hold runs out.
    auto x = constant (ms (5), 0.001f);
    auto y = x;
    gate.process (y.data(), (int) y.size());
    EXPECT_EQ (x, y);
}

//==============================================================================
TEST (CompressorCurve, KnownPointsAtAmountsZeroHalfAndOne)
{
    struct Case
    {
        float amount, inputDb, outputDb;
    };
    // Thresholds -10, -25, -40 dB at ratios 1.5, 3.125 and 8 to 1.
    const Case cases[] = {
        { 0.0f, 0.0f, -10.0f + 10.0f / 1.5f },
        { 0.0f, -14.0f, -14.0f },  // 4 dB below: the knee's lower edge
        { 0.0f, -30.0f, -30.0f },
        { 0.5f, -14.0f, -21.48f },
        { 0.5f, -29.0f, -29.0f },
        { 0.5f, 0.0f, -25.0f + 25.0f / 3.125f },
        { 1.0f, -14.0f, -36.75f },
        { 1.0f, -44.0f, -44.0f },
        { 1.0f, -120.0f, -120.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "amount " << c.amount << ", input " << c.inputDb << " dB");
        EXPECT_NEAR (compressorGainDb (c.inputDb, c.amount), c.outputDb, 0.01f);
    }
}

TEST (CompressorCurve, ContinuousAndMonotonicThroughTheKnee)
{
    for (float amount : { 0.0f, 0.5f, 1.0f })
    {
        const float threshold = -10.0f - 30.0f * amount;
        for (float edge : { threshold - 4.0f, threshold + 4.0f })
        {
            SCOPED_TRACE (testing::Message() << "amount " << amount << ", edge " << edge);
            EXPECT_NEAR (compressorGainDb (edge - 1e-3f, amount), compressorGainDb (edge + 1e-3f, amount), 3e-3f);
        }

        float previous = compressorGainDb (-80.0f, amount);
        for (float x = -79.9f; x < 10.0f; x += 0.1f)
        {
            const float y = compressorGainDb (x, amount);
            ASSERT_GT (y, previous) << "amount " << amount << " at " << x;
            ASSERT_LE (y, x + 1e-4f);
            previous = y;
        }
    }
}

TEST (CompressorCurve, MakeupIsEightyPercentOfTheReductionAtMinus14PlusUpToTwoDb)
{
    EXPECT_NEAR (Compressor::makeupDb (0.0f), 0.0f, 1e-4f);
    EXPECT_NEAR (Compressor::makeupDb (0.5f), 6.98f, 0.01f);
    EXPECT_NEAR (Compressor::makeupDb (1.0f), 0.8f * 22.75f + 2.0f, 0.01f);
}

namespace
{
Compressor& preparedCompressor (Compressor& comp, bool on, float amount)
{
    comp.prepare (rate);
    comp.setParameters (on, amount);
    comp.reset();
    return comp;
}
} // namespace

TEST (Compressor, SteadyLevelSettlesOnTheStaticCurvePlusMakeup)
{
    // A steady level keeps the peak detector exactly on it, so the settled gain is the static curve's.
    for (float amount : { 0.0f, 0.5f, 1.0f })
        for (float levelDb : { -40.0f, -14.0f, -3.0f })
        {
            SCOPED_TRACE (testing::Message() << "amount " << amount << ", level " << levelDb << " dB");
            Compressor comp;
            preparedCompressor (comp, true, amount);
            const float level = std::pow (10.0f, levelDb / 20.0f);
            auto x = constant ((int) rate, level);
            comp.process (x.data(), (int) x.size());

            const float expectedGainDb = compressorGainDb (levelDb, amount) - levelDb + Compressor::makeupDb (amount);
            EXPECT_NEAR (toDb (x.back() / level), expectedGainDb, 0.02);
            EXPECT_NEAR (comp.compGainReduction.load(), levelDb - compressorGainDb (levelDb, amount), 0.02);
        }
}

TEST (Compressor, AttackIsFastAndReleaseSlow)
{
    Compressor comp;
    preparedCompressor (comp, true, 1.0f);

    // A jump from -40 to -6 dB: most of the 23 dB of extra reduction within 15 ms.
    auto quiet = constant (ms (500), 0.01f);
    comp.process (quiet.data(), (int) quiet.size());
    const float before = comp.getGainDb();
    auto loud = constant (ms (15), 0.5f);
    comp.process (loud.data(), (int) loud.size());
    const float target = compressorGainDb (-6.02f, 1.0f) + 6.02f;
    EXPECT_LT (comp.getGainDb() - target, 0.1f * (before - target));

    // Back to quiet: after 100 ms, well short of recovered (140 ms release on top of the detector's 60 ms).
    loud = constant (ms (500), 0.5f);
    comp.process (loud.data(), (int) loud.size());
    const float compressed = comp.getGainDb();
    quiet = constant (ms (100), 0.01f);
    comp.process (quiet.data(), (int) quiet.size());
    EXPECT_LT (comp.getGainDb(), before + 0.5f * (compressed - before));
}

TEST (Compressor, SilenceGivesNoReduction)
{
    Compressor comp;
    preparedCompressor (comp, true, 1.0f);
    auto x = constant (ms (200), 0.0f);
    comp.process (x.data(), (int) x.size());
    EXPECT_EQ (comp.compGainReduction.load(), 0.0f);
    EXPECT_EQ (peak (x), 0.0);
}

TEST (Compressor, SwitchedOffFadesOutInTwentyMsAndClearsItsReading)
{
    Compressor comp;
    preparedCompressor (comp, true, 1.0f);
    auto x = constant (ms (300), 0.5f);
    comp.process (x.data(), (int) x.size());
    ASSERT_GT (comp.compGainReduction.load(), 10.0f);

    comp.setParameters (false, 1.0f);
    auto fade = constant (ms (10), 0.5f);
    comp.process (fade.data(), (int) fade.size());
    EXPECT_GT (comp.compGainReduction.load(), 0.0f) << "still fading after 10 ms";

    fade = constant (ms (10), 0.5f);
    comp.process (fade.data(), (int) fade.size());
    EXPECT_EQ (comp.compGainReduction.load(), 0.0f);
    EXPECT_FLOAT_EQ (fade.back(), 0.5f);
    EXPECT_FALSE (comp.isActive());

    EXPECT_EQ (comp.getGainDb(), 0.0f) << "faded out, it clears itself so it starts clean when switched on";

    auto noise = whiteNoise (1024, 0.9f);
    auto y = noise;
    comp.process (y.data(), (int) y.size());
    EXPECT_EQ (noise, y) << "an inactive compressor leaves the audio bit-exact";
}

TEST (Compressor, SwitchingOnRampsInOverTwentyMs)
{
    Compressor comp;
    preparedCompressor (comp, false, 1.0f);
    comp.setParameters (true, 1.0f);
    const float level = 0.01f; // -40 dB: at the threshold, so mostly makeup
    auto x = constant (ms (40), level);
    comp.process (x.data(), (int) x.size());

    EXPECT_NEAR (x[0], level, level * 0.01f);
    // Gain at 10 ms lies between unity and the settled gain; by 20 ms the ramp is done.
    const float settled = x.back() / level;
    const float midway = x[(size_t) ms (10)] / level;
    EXPECT_GT (settled, 3.0f);
    EXPECT_GT (midway, 1.2f);
    EXPECT_LT (midway, settled * 0.8f);
}

//==============================================================================
namespace
{
struct Pick
{
    double startMs, amplitude;
};

// Picked notes: a 220 Hz tone that starts at its full level and dies away with a 5 ms time constant.
std::vector<float> picks (const std::vector<Pick>& notes, double lengthMs)
{
    std::vector<float> out ((size_t) ms (lengthMs), 0.0f);
    for (const auto& note : notes)
        for (int n = ms (note.startMs); n < (int) out.size(); ++n)
        {
            const double t = (n - ms (note.startMs)) / rate;
            out[(size_t) n] += (float) (note.amplitude * std::exp (-t / 0.005) * std::sin (2.0 * pi * 220.0 * t));
        }
    return out;
}

int countOnsets (const std::vector<float>& x, int chunk = 256)
{
    OnsetDetector onset;
    onset.prepare (rate);
    for (size_t start = 0; start < x.size(); start += (size_t) chunk)
        onset.process (x.data() + start, std::min (chunk, (int) (x.size() - start)));
    return onset.onsetCounter.load();
}
} // namespace

TEST (OnsetDetector, CountsAttacksOutsideThe80MsHoldOff)
{
    struct Case
    {
        std::vector<Pick> notes;
        int expected;
    };
    // A second pick 6 dB softer 50 ms later would count on its own; only the hold-off merges it.
    const Case cases[] = {
        { { { 100.0, 0.5 } }, 1 },
        { { { 100.0, 0.5 }, { 150.0, 0.25 } }, 1 },
        { { { 100.0, 0.5 }, { 200.0, 0.25 } }, 2 },
        { { { 100.0, 0.5 }, { 200.0, 0.5 } }, 2 },
        { { { 100.0, 0.5 }, { 200.0, 0.5 }, { 300.0, 0.5 }, { 400.0, 0.5 } }, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.notes.size() << " picks, expected " << c.expected);
        EXPECT_EQ (countOnsets (picks (c.notes, 800.0)), c.expected);
    }

    // The same softer pick alone, after silence, does count: the merge above is the hold-off's doing.
    EXPECT_EQ (countOnsets (picks ({ { 50.0, 0.25 } }, 300.0)), 1);
}

TEST (OnsetDetector, SteadyToneCountsNothingAfterItsAttackAndQuietNoiseNothing)
{
    // The slow average needs about 180 ms to catch up with a note held from silence; after that
    // a held note must not count again.
    const auto tone = sine (220.0, rate, (int) (2 * rate), 0.5f);
    const std::vector<float> attack (tone.begin(), tone.begin() + ms (250));
    const int duringAttack = countOnsets (attack);
    EXPECT_GE (duringAttack, 1);
    EXPECT_EQ (countOnsets (tone), duringAttack);

    EXPECT_EQ (countOnsets (whiteNoise ((int) rate, 0.008f)), 0);
}

//==============================================================================
TEST (LevelMeter, FollowsPeaksInstantlyAndReleasesWith180Ms)
{
    LevelMeter meter;
    meter.prepare (rate);

    auto loud = constant (64, 0.8f);
    meter.processInput (loud.data(), (int) loud.size());
    meter.processOutput (loud.data(), (int) loud.size());
    EXPECT_FLOAT_EQ (meter.inputLevel.load(), 0.8f);
    EXPECT_FLOAT_EQ (meter.outputLevel.load(), 0.8f);

    auto silence = constant (ms (180), 0.0f);
    meter.processInput (silence.data(), (int) silence.size());
    meter.processOutput (silence.data(), (int) silence.size());
    EXPECT_NEAR (meter.inputLevel.load() / 0.8, std::exp (-1.0), 0.005);
    EXPECT_NEAR (meter.outputLevel.load() / 0.8, std::exp (-1.0), 0.005);
}

TEST (LevelMeter, LowBandFollowsOnlyTheBassOfTheOutput)
{
    const auto lowBand = [] (double frequency)
    {
        LevelMeter meter;
        meter.prepare (rate);
        auto x = sine (frequency, rate, (int) rate / 2);
        meter.processOutput (x.data(), (int) x.size());
        return meter.outputLowLevel.load();
    };
    // Two one-pole low-passes at 150 Hz: 0.9 at 50 Hz, about -45 dB at 3 kHz.
    EXPECT_NEAR (lowBand (50.0), 0.9, 0.03);
    EXPECT_LT (lowBand (3000.0), 0.01);
}

TEST (LevelMeter, NonFiniteFollowerIsPublishedAsZero)
{
    LevelMeter meter;
    meter.prepare (rate);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float x[4] = { 0.5f, nan, nan, nan };
    meter.processInput (x, 4);
    meter.processOutput (x, 4);
    EXPECT_EQ (meter.inputLevel.load(), 0.0f);
    EXPECT_EQ (meter.outputLevel.load(), 0.0f);
    EXPECT_EQ (meter.outputLowLevel.load(), 0.0f);
}

TEST (LevelMeter, PrepareKeepsTheInputReadingButClearsTheOutput)
{
    LevelMeter meter;
    meter.prepare (rate);
    auto loud = constant (64, 0.8f);
    meter.processInput (loud.data(), (int) loud.size());
    meter.processOutput (loud.data(), (int) loud.size());

    meter.prepare (rate);
    float silence[1] = { 0.0f };
    meter.processInput (silence, 1);
    meter.processOutput (silence, 1);
    EXPECT_GT (meter.inputLevel.load(), 0.79f);
    EXPECT_EQ (meter.outputLevel.load(), 0.0f);
}
