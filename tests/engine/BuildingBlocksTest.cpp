/*
 * Checks the DSP building blocks by measuring them or running them against simple references. The
 * biquad designers are run through a fresh filter to read their gain, compared bit for bit to test
 * clamping and the exact identity, and the BiquadPair is run against two Biquads in series.
 * LinearRamp is checked for its length, its landing, its restart rules and block advance.
 * DelayLine is checked at integer and fractional delays across the buffer's start, and after
 * clear, resize and forget. The file ends with the helper functions and the SineLfo measured
 * against std::sin of a running phase.
 */
#include "engine/Biquad.h"
#include "engine/DelayLine.h"
#include "engine/DspHelpers.h"
#include "engine/LinearRamp.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

using namespace ovra;
using namespace ovra::test;

namespace
{
// A new Biquad is built on every call, so each measurement starts from zero state. The lambda
// captures the filter by reference, so its state carries from sample to sample within one
// measurement.
double measuredGainDb (const BiquadCoeffs& coeffs, double frequency, double sampleRate)
{
    Biquad filter;
    filter.coeffs = coeffs;
    return measureGainDb ([&filter] (float x) { return filter.processSample (x); }, frequency, sampleRate);
}

// Uses exact == on all five coefficients, so any test that relies on it requires bit-identical
// designs, not nearly equal ones.
bool sameCoeffs (const BiquadCoeffs& a, const BiquadCoeffs& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

using Designer = std::function<void (BiquadCoeffs&, double sampleRate, double frequency)>;
} // namespace

//==============================================================================
TEST (BiquadDesigners, MagnitudeAtCornerOrCentreMatchesTheCookbook)
{
    // designFrequency goes to the designer, and the gain is read at measuredFrequency, which lets
    // one design be probed both at its corner and in its passband.
    struct Case
    {
        const char* name;
        Designer design;
        double designFrequency, measuredFrequency, expectedDb;
    };
    // At this Q the low- and high-pass cases expect 20·log10(1/√2) ≈ -3.0103 dB at the corner. The
    // shelf cases expect half their gain at the corner, for example 4 dB for an 8 dB shelf.
    constexpr double butterworthQ = 0.70710678;
    const Case cases[] = {
        { "low-pass corner", [] (auto& c, double sr, double f) { designLowPass (c, sr, f, butterworthQ); }, 1000.0, 1000.0, -3.0103 },
        { "low-pass passband", [] (auto& c, double sr, double f) { designLowPass (c, sr, f, butterworthQ); }, 1000.0, 50.0, 0.0 },
        { "high-pass corner", [] (auto& c, double sr, double f) { designHighPass (c, sr, f, butterworthQ); }, 200.0, 200.0, -3.0103 },
        { "high-pass passband", [] (auto& c, double sr, double f) { designHighPass (c, sr, f, butterworthQ); }, 200.0, 5000.0, 0.0 },
        { "peak +6 centre", [] (auto& c, double sr, double f) { designPeak (c, sr, f, 1.0, 6.0); }, 2000.0, 2000.0, 6.0 },
        { "peak -9 centre", [] (auto& c, double sr, double f) { designPeak (c, sr, f, 2.5, -9.0); }, 700.0, 700.0, -9.0 },
        { "peak far away", [] (auto& c, double sr, double f) { designPeak (c, sr, f, 2.5, 9.0); }, 2000.0, 100.0, 0.0 },
        { "low shelf corner", [] (auto& c, double sr, double f) { designLowShelf (c, sr, f, butterworthQ, 8.0); }, 300.0, 300.0, 4.0 },
        { "low shelf bass", [] (auto& c, double sr, double f) { designLowShelf (c, sr, f, butterworthQ, 8.0); }, 300.0, 20.0, 8.0 },
        { "high shelf corner", [] (auto& c, double sr, double f) { designHighShelf (c, sr, f, butterworthQ, -10.0); }, 3000.0, 3000.0, -5.0 },
        { "high shelf treble", [] (auto& c, double sr, double f) { designHighShelf (c, sr, f, butterworthQ, -10.0); }, 3000.0, 20000.0, -10.0 },
    };
    // Running every case at two rates requires the designers to scale with the sample rate rather
    // than assume one.
    for (double sampleRate : { 44100.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << sampleRate);
            BiquadCoeffs coeffs;
            c.design (coeffs, sampleRate, c.designFrequency);
            // Near Nyquist the shelf is still approaching its full gain.
            const double tolerance = c.measuredFrequency >= 8000.0 ? 0.2 : 0.02;
            // Only the high-shelf treble case, measured at 20000 Hz, reaches the 8000 Hz cutoff
            // and gets the 0.2 dB tolerance. Every other case must land within 0.02 dB.
            EXPECT_NEAR (measuredGainDb (coeffs, c.measuredFrequency, sampleRate), c.expectedDb, tolerance);
        }
}

// Each designer must give exactly the same coefficients for 30000 Hz as for 23520 Hz (0.49 of
// 48000), and for 1 Hz as for 5 Hz. Both requests of a pair must also design finite coefficients.
TEST (BiquadDesigners, ClampFrequenciesIntoTheDesignableRange)
{
    const Designer designers[] = {
        [] (auto& c, double sr, double f) { designLowPass (c, sr, f, 0.7071); },
        [] (auto& c, double sr, double f) { designHighPass (c, sr, f, 0.7071); },
        [] (auto& c, double sr, double f) { designLowShelf (c, sr, f, 0.7071, 6.0); },
        [] (auto& c, double sr, double f) { designHighShelf (c, sr, f, 0.7071, 6.0); },
        [] (auto& c, double sr, double f) { designPeak (c, sr, f, 0.7071, 6.0); },
    };
    for (size_t i = 0; i < std::size (designers); ++i)
    {
        SCOPED_TRACE (i);
        BiquadCoeffs requested, clamped;
        // requested and clamped are designed again for the low pair, so the finiteness check below
        // sees the low-frequency designs.
        designers[i] (requested, 48000.0, 30000.0);
        designers[i] (clamped, 48000.0, 23520.0);
        EXPECT_TRUE (sameCoeffs (requested, clamped));

        designers[i] (requested, 48000.0, 1.0);
        designers[i] (clamped, 48000.0, 5.0);
        EXPECT_TRUE (sameCoeffs (requested, clamped));

        for (const auto& c : { requested, clamped })
            EXPECT_TRUE (std::isfinite (c.b0) && std::isfinite (c.a1) && std::isfinite (c.a2));
    }

    // onePoleCoefficient is held to the same ends, 0.1 Hz acting as 0.5 Hz and 40000 Hz as 23520
    // Hz. Its value is exp(-2π·f/sr); for 0.5 Hz at 48000 that is exp(-6.545e-5) ≈ 0.9999345.
    EXPECT_EQ (onePoleCoefficient (48000.0, 0.1), onePoleCoefficient (48000.0, 0.5));
    EXPECT_EQ (onePoleCoefficient (48000.0, 40000.0), onePoleCoefficient (48000.0, 23520.0));
    EXPECT_NEAR (onePoleCoefficient (48000.0, 0.5), std::exp (-2.0 * pi * 0.5 / 48000.0), 1e-15);
}

// Gains of ±0.00005 dB must give exactly {1, 0, 0, 0, 0}, while 0.0002 dB must not. The cut-off
// lies between those two magnitudes.
TEST (BiquadDesigners, NegligibleGainGivesTheExactIdentity)
{
    const std::function<void (BiquadCoeffs&, double)> designers[] = {
        [] (auto& c, double g) { designLowShelf (c, 48000.0, 200.0, 0.7, g); },
        [] (auto& c, double g) { designHighShelf (c, 48000.0, 4000.0, 0.7, g); },
        [] (auto& c, double g) { designPeak (c, 48000.0, 1000.0, 2.0, g); },
    };
    for (const auto& design : designers)
    {
        BiquadCoeffs c;
        design (c, 6.0);
        // The 6 dB design first fills c with non-default values. An identity found afterwards must
        // therefore have been written by the designer and not left over.
        ASSERT_FALSE (sameCoeffs (c, BiquadCoeffs {}));
        design (c, 0.00005);
        EXPECT_TRUE (sameCoeffs (c, { 1.0, 0.0, 0.0, 0.0, 0.0 }));
        design (c, -0.00005);
        EXPECT_TRUE (sameCoeffs (c, { 1.0, 0.0, 0.0, 0.0, 0.0 }));
        design (c, 0.0002);
        EXPECT_FALSE (sameCoeffs (c, { 1.0, 0.0, 0.0, 0.0, 0.0 }));
    }

    // The identity is bit-transparent.
    Biquad filter;
    // Uses a default-constructed Biquad, so this also requires its default coefficients to pass
    // each sample through bit-equal.
    const auto x = whiteNoise (256);
    for (float v : x)
        ASSERT_EQ (filter.processSample (v), v);
}

// One hundred samples of 1.0 leave non-zero state. The redesign must change only the coefficients
// and leave z1 and z2 as they were, while reset must zero them so that silence in gives exactly
// 0.0 out.
TEST (Biquad, RedesignKeepsStateAndResetClearsIt)
{
    Biquad filter;
    designLowPass (filter.coeffs, 48000.0, 500.0, 0.7071);
    for (int i = 0; i < 100; ++i)
        filter.processSample (1.0f);
    const double z1 = filter.z1, z2 = filter.z2;
    designLowPass (filter.coeffs, 48000.0, 800.0, 0.7071);
    EXPECT_EQ (filter.z1, z1);
    EXPECT_EQ (filter.z2, z2);

    filter.reset();
    EXPECT_EQ (filter.processSample (0.0f), 0.0f);
}

// The pair against the two biquads it replaces, run in series sample by sample. Runs of odd
// lengths (one included) with the coefficients redesigned between runs, as the amp's control
// ticks do, at the amp's oversampled rates for 44.1, 48 and 96 kHz hosts.
TEST (BiquadPair, MatchesTwoBiquadsInSeriesToTheBit)
{
    using PairDesigner = std::function<void (BiquadCoeffs& first, BiquadCoeffs& second, double rate, float knob)>;
    // Each case designs the first and second sections together. The two fixed cases ignore the
    // knob argument.
    const std::pair<const char*, PairDesigner> cases[] = {
        { "low-pass cascade",
          [] (BiquadCoeffs& a, BiquadCoeffs& b, double rate, float)
          {
              designLowPass (a, rate, 6500.0, 0.5412);
              designLowPass (b, rate, 6500.0, 1.3066);
          } },
        { "shelf then peak",
          [] (BiquadCoeffs& a, BiquadCoeffs& b, double rate, float)
          {
              designLowShelf (a, rate, 190.0, 0.7071, -2.0);
              designPeak (b, rate, 800.0, 0.6, 5.0);
          } },
        // Knob bands that move from run to run and pass through flat (the identity).
        { "moving bass and mid",
          [] (BiquadCoeffs& a, BiquadCoeffs& b, double rate, float knob)
          {
              designLowShelf (a, rate, 110.0, 0.7071, 7.0 * knob);
              designPeak (b, rate, 720.0, 0.75, -7.0 * knob);
          } },
        { "moving mid and treble",
          [] (BiquadCoeffs& a, BiquadCoeffs& b, double rate, float knob)
          {
              designPeak (a, rate, 720.0, 0.75, 7.0 * knob);
              designHighShelf (b, rate, 3200.0, 0.7071, 7.0 * knob);
          } },
    };
    // These lengths sum to 127 and repeat. They include runs of 1, 2 and 3 samples, so the pair's
    // start and finish edges are hit with little or no process in between.
    const int runLengths[] = { 1, 32, 7, 31, 2, 17, 1, 3, 33 };

    // The oversampled rates are 705600, 768000 and 768000 Hz.
    for (const double rate : { 44100.0 * 16.0, 48000.0 * 16.0, 96000.0 * 8.0 })
        for (const auto& [name, design] : cases)
        {
            SCOPED_TRACE (testing::Message() << name << " at " << rate << " Hz");
            // A loud sweep, then noise, then silence, where the states decay towards denormals.
            auto signal = chirp (20.0, 20000.0, rate, 6000, 0.9f);
            // Together with the 6000-sample chirp and the 2000 zeros appended below, this makes
            // 10000 samples per case.
            const auto noise = whiteNoise (2000, 0.5f, 7);
            signal.insert (signal.end(), noise.begin(), noise.end());
            signal.resize (signal.size() + 2000, 0.0f);
            const int length = (int) signal.size();

            Biquad first, second, referenceFirst, referenceSecond;
            std::vector<float> out (signal.size()), expected (signal.size());
            // Each run redesigns both sections and copies the coefficients to the reference
            // filters, so the two paths always share the same coefficients. The state of each path
            // carries over from the previous run.
            for (int start = 0, run = 0; start < length; ++run)
            {
                // Every fifth run (0, 5, 10, …) has knob 0, which gives 0 dB and the identity
                // designs. Other runs use sin(0.37·run); run 1 gives ≈ 0.3616, so a 7·0.3616 ≈
                // 2.53 dB shelf.
                const float knob = run % 5 == 0 ? 0.0f : std::sin (0.37f * (float) run);
                design (first.coeffs, second.coeffs, rate, knob);
                referenceFirst.coeffs = first.coeffs;
                referenceSecond.coeffs = second.coeffs;

                // The min only shortens a final run that would pass the end of the signal.
                const int count = std::min (length - start, runLengths[run % (int) std::size (runLengths)]);
                for (int i = start; i < start + count; ++i)
                    expected[(size_t) i] = referenceSecond.processSample (referenceFirst.processSample (signal[(size_t) i]));

                // The pair is built from first and second. start takes the run's first input, and
                // each process call takes the next input and returns the output of the previous
                // one, hence the index i - 1. finish returns the last output. For a run of 1 the
                // loop is skipped and finish alone gives the output.
                BiquadPair pair (first, second);
                pair.start (signal[(size_t) start]);
                for (int i = start + 1; i < start + count; ++i)
                    out[(size_t) i - 1] = pair.process (signal[(size_t) i]);
                out[(size_t) (start + count - 1)] = pair.finish();
                // store writes the pair's state back into first and second. The next run's
                // redesign then continues from it, which the final state checks depend on.
                pair.store (first, second);
                start += count;
            }

            // Both the outputs and the states must match with exact float equality, not within a
            // tolerance.
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (out[(size_t) i], expected[(size_t) i]) << "sample " << i;
            EXPECT_EQ (first.z1, referenceFirst.z1);
            EXPECT_EQ (first.z2, referenceFirst.z2);
            EXPECT_EQ (second.z1, referenceSecond.z1);
            EXPECT_EQ (second.z2, referenceSecond.z2);
        }
}

//==============================================================================
TEST (LinearRamp, LengthComesFromSecondsTruncatedAndAtLeastOne)
{
    struct Case
    {
        double sampleRate, seconds;
        int length;
    };
    // The length is rate × seconds truncated, with a minimum of 1. So 40 × 0.02 = 0.8 gives 1,
    // 44100 × 0.015 = 661.5 gives 661, 10 × 0.19 = 1.9 gives 1, and 10 × 0.21 = 2.1 gives 2.
    const Case cases[] = { { 40.0, 0.02, 1 }, { 48000.0, 0.02, 960 }, { 44100.0, 0.015, 661 },
                           { 48000.0, 0.0, 1 }, { 10.0, 0.19, 1 },    { 10.0, 0.21, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.seconds << " s at " << c.sampleRate);
        LinearRamp ramp;
        ramp.setTime (c.sampleRate, c.seconds);
        EXPECT_EQ (ramp.length, c.length);
    }

    LinearRamp single;
    single.setTime (40.0, 0.02);
    single.setTarget (0.7f);
    // With length 1 the first tick must already return the target.
    EXPECT_EQ (single.tick(), 0.7f) << "a ramp of length 1 lands on the first tick";
}

TEST (LinearRamp, LandsExactlyOnTheTargetAfterLengthTicks)
{
    for (int length : { 3, 7, 960 })
        for (float target : { 0.3f, 1.0f, -0.77f })
        {
            SCOPED_TRACE (testing::Message() << length << " ticks to " << target);
            LinearRamp ramp;
            ramp.length = length;
            // Setting current and target directly starts the ramp settled at 0.1, so setTarget
            // begins a full ramp from there.
            ramp.current = ramp.target = 0.1f;
            ramp.setTarget (target);

            float previous = ramp.current;
            for (int i = 1; i < length; ++i)
            {
                const float v = ramp.tick();
                ASSERT_NE (v, target) << "arrived early at tick " << i;
                // The direction must match the sign of the move: values rise each tick when the
                // target is above 0.1 and fall otherwise.
                ASSERT_EQ (v > previous, target > 0.1f) << "moves monotonically";
                previous = v;
            }
            // Ticks beyond the landing must hold exactly on the target with remaining at 0.
            EXPECT_EQ (ramp.tick(), target);
            EXPECT_EQ (ramp.remaining, 0);
            EXPECT_EQ (ramp.tick(), target);
        }
}

// After 4 of 10 ticks, repeating the same target must leave remaining at 6. Five more ticks then
// stay short of the target and the sixth lands, which makes 10 ticks in all.
TEST (LinearRamp, RepeatedTargetDoesNotRestartButANewOneTakesAFullLength)
{
    LinearRamp ramp;
    ramp.length = 10;
    ramp.setTarget (1.0f);
    for (int i = 0; i < 4; ++i)
        ramp.tick();

    ramp.setTarget (1.0f);
    EXPECT_EQ (ramp.remaining, 6);
    for (int i = 0; i < 5; ++i)
        ramp.tick();
    EXPECT_EQ (ramp.tick(), 1.0f) << "arrives on the original schedule";

    // A new target from mid-ramp restarts the full length from where the ramp stands.
    ramp.snap();
    // snap has put current on 1.0, so the ramp goes toward 0 in steps of 0.1. After 4 ticks it
    // reads 0.6, and the new target 0.5 then takes ten steps of -0.01.
    ramp.setTarget (0.0f);
    for (int i = 0; i < 4; ++i)
        ramp.tick();
    EXPECT_NEAR (ramp.current, 0.6f, 1e-6f);
    ramp.setTarget (0.5f);
    EXPECT_EQ (ramp.remaining, 10);
    for (int i = 0; i < 9; ++i)
        ramp.tick();
    EXPECT_NE (ramp.current, 0.5f);
    EXPECT_EQ (ramp.tick(), 0.5f);
}

// advance(32) must match 32 ticks within 1e-6 and leave 68 of 100 remaining. Advancing past what
// remains (68, then 1000) must land exactly on the target.
TEST (LinearRamp, AdvanceMovesInBlocksAndLandsExactly)
{
    LinearRamp stepped, ticked;
    stepped.length = ticked.length = 100;
    stepped.setTarget (0.9f);
    ticked.setTarget (0.9f);

    stepped.advance (32);
    for (int i = 0; i < 32; ++i)
        ticked.tick();
    EXPECT_NEAR (stepped.current, ticked.current, 1e-6f);
    EXPECT_EQ (stepped.remaining, 68);

    stepped.advance (68);
    EXPECT_EQ (stepped.current, 0.9f);
    EXPECT_EQ (stepped.remaining, 0);

    stepped.setTarget (0.2f);
    stepped.advance (1000);
    EXPECT_EQ (stepped.current, 0.2f);
    EXPECT_EQ (stepped.remaining, 0);
}

// A fresh ramp must be inactive. The ramp must stay active while it fades from 1 to 0 and become
// inactive only once current has reached 0.
TEST (LinearRamp, ActiveWhileEitherEndIsAboveZero)
{
    LinearRamp ramp;
    ramp.length = 4;
    EXPECT_FALSE (ramp.isActive());
    ramp.setTarget (1.0f);
    EXPECT_TRUE (ramp.isActive());
    ramp.snap();
    ramp.setTarget (0.0f);
    EXPECT_TRUE (ramp.isActive()) << "still fading out";
    for (int i = 0; i < 4; ++i)
        ramp.tick();
    EXPECT_FALSE (ramp.isActive());
}

//==============================================================================
namespace
{
// A line of `length` whose write index sits at `writeIndex` after pushing f(n) for n = 0 .. pushes-1.
DelayLine filledLine (int length, int pushes, const std::function<float (int)>& f)
{
    DelayLine line;
    line.resize (length);
    // Each push moves the write index on by one, wrapping at the length; for example, 33 pushes
    // into a line of 16 leave it at 1.
    for (int n = 0; n < pushes; ++n)
        line.push (f (n));
    return line;
}
} // namespace

// readLinear at an integer k must return exactly the sample pushed k pushes ago. readCubic is
// checked only for k from 2 to length - 2, the same range the fractional cubic checks keep to.
TEST (DelayLine, IntegerDelaysReturnTheStoredSampleExactly)
{
    constexpr int length = 16;
    // Several fill levels put the write index everywhere, so reads cross the buffer's start.
    for (int pushes : { 20, 33, 47 })
    {
        // The values lie in [0.25, 1.24], since (n·7919) % 101 runs from 0 to 100.
        const auto value = [] (int n) { return 0.25f + (float) ((n * 7919) % 101) / 101.0f; };
        const auto line = filledLine (length, pushes, value);
        for (int k = 1; k <= length - 1; ++k)
        {
            SCOPED_TRACE (testing::Message() << pushes << " pushes, delay " << k);
            EXPECT_EQ (line.readLinear (k), value (pushes - k));
            if (k >= 2 && k <= length - 2)
            {
                EXPECT_EQ (line.readCubic (k), value (pushes - k));
            }
            // writeIndex - k goes negative here (20 pushes leave 4, and 4 - 15 = -11), so at must
            // wrap negative indices.
            EXPECT_EQ (line.at (line.writeIndex - k), value (pushes - k));
        }
    }
}

TEST (DelayLine, FractionalReadsInterpolateAcrossTheBufferStart)
{
    // 33 mod 16 = 1, so a delay of 2 or more reaches behind the buffer's start.
    constexpr int length = 16, pushes = 33; // write index 1: most reads wrap
    const auto line = filledLine (length, pushes, [] (int n) { return std::sin (0.9f * (float) n); });
    ASSERT_EQ (line.writeIndex, 1);

    // Linear reads lie between the two neighbouring samples.
    for (double d = 1.0; d <= length - 1.0; d += 0.125)
    {
        SCOPED_TRACE (d);
        // floor and ceil pick the two neighbouring samples; at an integer d both pick the same
        // sample.
        const float newer = line.at (line.writeIndex - (int) std::floor (d));
        const float older = line.at (line.writeIndex - (int) std::ceil (d));
        const float v = line.readLinear (d);
        EXPECT_GE (v, std::min (newer, older) - 1e-6f);
        EXPECT_LE (v, std::max (newer, older) + 1e-6f);
    }

    // The cubic reproduces a quadratic exactly, so a wrong or unwrapped tap anywhere shows.
    const auto quadratic = [] (double t) { return 0.01 * t * t - 0.2 * t + 0.5; };
    // The sample pushed k ago holds quadratic(-k), so a read at delay d must return quadratic(-d).
    // The ramp line does the same for a straight line under linear reads.
    const auto q = filledLine (length, pushes, [&] (int n) { return (float) quadratic (n - pushes); });
    const auto ramp = filledLine (length, pushes, [&] (int n) { return 0.05f * (float) (n - pushes); });
    for (double d = 2.0; d <= length - 2.0; d += 0.1)
    {
        SCOPED_TRACE (d);
        EXPECT_NEAR (q.readCubic (d), quadratic (-d), 1e-5);
        EXPECT_NEAR (ramp.readLinear (d), -0.05 * d, 1e-5);
    }
}

// clear must zero both the samples and the write index. resize must do the same even after a push,
// so that both kinds of read return 0.
TEST (DelayLine, ClearAndResizeZeroTheLine)
{
    auto line = filledLine (8, 11, [] (int) { return 1.0f; });
    line.clear();
    EXPECT_EQ (line.writeIndex, 0);
    EXPECT_EQ (line.readLinear (3.5), 0.0f);

    line.push (2.0f);
    line.resize (32);
    EXPECT_EQ (line.size(), 32);
    EXPECT_EQ (line.writeIndex, 0);
    EXPECT_EQ (line.readCubic (2.5), 0.0f);
}

// forget() leaves the memory as it was but must read exactly like clear(), at every delay, while
// the line fills again and after it has wrapped.
TEST (DelayLine, ForgetReadsExactlyAsClear)
{
    // 400 pushes into 257 slots have already wrapped, so the forgotten copy still holds old
    // non-zero data in memory.
    const int length = 257;
    auto cleared = filledLine (length, 400, [] (int i) { return std::sin (0.37f * (float) i) + 2.0f; });
    auto forgotten = cleared;
    cleared.clear();
    forgotten.forget();
    // 514 pushes cover both the refill and a second full wrap, checking at each step.
    for (int pushes = 0; pushes < 2 * length; ++pushes)
    {
        const float x = std::cos (0.11f * (float) pushes);
        cleared.push (x);
        forgotten.push (x);
        for (double d = 2.0; d <= length - 2.0; d += 0.37)
        {
            ASSERT_EQ (forgotten.readCubic (d), cleared.readCubic (d)) << "after " << pushes << " pushes at " << d;
            ASSERT_EQ (forgotten.readLinear (d), cleared.readLinear (d));
        }
        // A k of length lands on the same slot as k of 0, which checks at's wrap at both ends.
        for (int k = 0; k <= length; ++k)
            ASSERT_EQ (forgotten.at (forgotten.writeIndex - k), cleared.at (cleared.writeIndex - k));
    }
}

//==============================================================================
TEST (DspHelpers, SoftClipIsOddAndBoundedByOneOver028)
{
    // softClip must be odd, positive for positive input, and below 1/0.28 ≈ 3.571. It must
    // approach that bound at 1e6 and return about x at 1e-4.
    EXPECT_EQ (softClip (0.0f), 0.0f);
    for (float x : { 1e-6f, 0.1f, 0.5f, 1.0f, 3.0f, 100.0f, 1e6f })
    {
        SCOPED_TRACE (x);
        EXPECT_EQ (softClip (-x), -softClip (x));
        EXPECT_LT (softClip (x), 1.0f / 0.28f);
        EXPECT_GT (softClip (x), 0.0f);
    }
    EXPECT_NEAR (softClip (1e6f), 1.0f / 0.28f, 1e-3f);
    EXPECT_NEAR (softClip (1e-4f), 1e-4f, 1e-8f) << "transparent for small signals";
}

TEST (DspHelpers, TimeCoefficientGivesItsTimeConstant)
{
    // A follower released from 1 toward 0 reads 1/e after the stated time, at any rate.
    for (double sampleRate : { 44100.0, 96000.0 })
    {
        // A 20 ms time takes 882 steps at 44100 and 1920 at 96000. The written form s = 0 + (s -
        // 0)·c is a follower step toward the target 0, and after those steps it must read e⁻¹ ≈
        // 0.3679.
        const float c = timeCoefficient (20.0, sampleRate);
        float s = 1.0f;
        for (int n = 0; n < (int) std::lround (0.02 * sampleRate); ++n)
            s = 0.0f + (s - 0.0f) * c;
        EXPECT_NEAR (s, std::exp (-1.0), 1e-3);
    }

    // -6.0206 dB must give a gain of 0.5 and 20 dB a gain of 10.
    EXPECT_NEAR (decibelsToGain (-6.0206f), 0.5f, 1e-5f);
    EXPECT_NEAR (decibelsToGain (20.0f), 10.0f, 1e-4f);
    // bipolarCurve must map 0, 0.5 and 1 to -1, 0 and 1, and stay under 0.01 at 0.6.
    EXPECT_EQ (bipolarCurve (0.0f), -1.0f);
    EXPECT_EQ (bipolarCurve (0.5f), 0.0f);
    EXPECT_EQ (bipolarCurve (1.0f), 1.0f);
    EXPECT_LT (bipolarCurve (0.6f), 0.01f) << "flat around the middle";
    // A difference of 5e-6 must count as unchanged and 2e-5 as changed, so hasChanged's threshold
    // lies between them.
    EXPECT_FALSE (hasChanged (0.5f, 0.500005f));
    EXPECT_TRUE (hasChanged (0.5f, 0.50002f));
}

// The rotating LFO against std::sin of the same running phase (what it replaced), over a minute
// at the highest rate, for the slowest and fastest rates in use, across a change of rate.
TEST (SineLfo, FollowsTheSineOfItsPhase)
{
    for (const double hz : { 0.13, 0.55, 6.3 })
    {
        SCOPED_TRACE (hz);
        ovra::SineLfo lfo;
        double phase = 0.0, worst = 0.0;
        // The same lfo carries on from 44100 to 192000 with only setIncrement, and the reference
        // phase also continues. The check therefore spans the change of rate.
        for (const double rate : { 44100.0, 192000.0 })
        {
            // At 6.3 Hz and 44100 the increment is 2π·6.3/44100 ≈ 8.976e-4 rad.
            const double increment = 2.0 * ovra::test::pi * hz / rate;
            lfo.setIncrement (increment);
            // Sixty seconds is 2,646,000 samples at 44100 and 11,520,000 at 192000.
            for (int n = 0; n < (int) (60.0 * rate); ++n)
            {
                worst = std::max (worst, std::abs (lfo.value() - std::sin (phase)));
                lfo.advance();
                phase += increment;
                // Wrapping the reference phase at 2π keeps std::sin's argument small.
                if (phase > 6.283185307179586476925286766559)
                    phase -= 6.283185307179586476925286766559;
            }
        }
        // worst is the largest error over both rates.
        EXPECT_LT (worst, 1e-9);
    }
}
