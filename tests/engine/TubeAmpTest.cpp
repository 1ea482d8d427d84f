/*
 * Tests the tube amp through its public calls and through a test access struct that reaches its
 * oversampled chain. A replaced global operator new counts heap allocations so that audio-thread
 * calls can be shown not to allocate. The access struct runs a plain per-sample form of the chain
 * on a second amp's coefficients, keeping its filter state in ReferenceState. The final test
 * interleaves control ticks and segments on both amps the way process places them and compares the
 * outputs. Other tests cover the oversampling factor, silence, DC, distortion versus gain, knob
 * ramp timing, channel clamping, block-cut independence, presence stability, reset after NaN and
 * the saturation formula.
 */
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
// Incremented by every call to the replaced operator new; it is atomic so increments from any
// thread are all counted.
std::atomic<long> allocationCount { 0 };
}

void* operator new (std::size_t size)
{
    ++allocationCount;
    // A zero-size request asks malloc for one byte, because malloc(0) may return null, which would
    // otherwise be reported as bad_alloc.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Both the unsized and the sized delete release memory with free, matching the malloc in operator
// new.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace ovra
{

// Drives the amp's oversampled chain directly, and runs the plain form of that chain (one sample at
// a time through each block, every block's state in double where the amp kept it so) on the amp's
// own coefficients, as the reference the regrouped loops must match.
struct TubeAmpTestAccess
{
    // Every filter and follower state the reference path carries between segments,
    // zero-initialised. The bounds allow up to four stages with three optional biquads each, four
    // post filters, three knob EQ bands and the three tone-stack histories.
    struct ReferenceState
    {
        double inputHighPass[2] {}, stageFilters[4][3][2] {}, coupling[4][2] {}, smoothing[4] {};
        double post[4][2] {}, knobEq[3][2] {}, toneStack[3] {};
        double presenceIn = 0.0, presenceOut = 0.0, resonance = 0.0, dcIn = 0.0, dcOut = 0.0;
        float feedback = 0.0f, sag = 0.0f;
    };

    static void controlTick (TubeAmp& amp) { amp.controlTick(); }
    static void processSegment (TubeAmp& amp, float* x, int n) { amp.processSegment (x, n); }

    // Transposed direct form II biquad with double state: the input is widened and only the output
    // is rounded to float.
    static float biquad (const BiquadCoeffs& c, double (&z)[2], float x)
    {
        const double in = x, y = c.b0 * in + z[0];
        z[0] = c.b1 * in - c.a1 * y + z[1];
        z[1] = c.b2 * in - c.a2 * y;
        return (float) y;
    }

    // Asymmetric soft clip. The positive side is v / sqrt(1 + r^2), which tends to 1 /
    // invKneePositive; the negative side is v / (1 + r^4)^(1/4), a sharper knee that tends to -1 /
    // invKneeNegative. At r = 1 these give about 0.707 v and 0.841 v.
    static float clip (float v, float invKneePositive, float invKneeNegative)
    {
        if (v >= 0.0f)
        {
            const float r = v * invKneePositive;
            return v / std::sqrt (1.0f + r * r);
        }
        const float r = v * invKneeNegative, r2 = r * r;
        return v / std::sqrt (std::sqrt (1.0f + r2 * r2));
    }

    // Keeps the stage envelopes in the amp, where its control tick reads them for the bias shift.
    static void referenceSegment (TubeAmp& amp, ReferenceState& state, float* x, int n)
    {
        // Copies the amp's tone stack to pick up the coefficients from the latest control tick,
        // but loads the history from state. The amp's own tone stack state is therefore never
        // advanced, and the histories are written back to state at the end.
        ToneStack toneStack = amp.toneStack;
        toneStack.s1 = state.toneStack[0];
        toneStack.s2 = state.toneStack[1];
        toneStack.s3 = state.toneStack[2];

        for (int i = 0; i < n; ++i)
        {
            float s = amp.inputHighPassOn ? biquad (amp.inputHighPass.coeffs, state.inputHighPass, x[i]) : x[i];
            s *= amp.inputGain;

            for (int k = 0; k < amp.voicing.numStages; ++k)
            {
                auto& stage = amp.stages[(size_t) k];
                auto& coupling = state.coupling[k];
                const double in = s;
                // One-pole high-pass coupling, y = c * (x - previous x + previous y), with x kept
                // in double.
                coupling[1] = stage.couplingCoeff * ((in - coupling[0]) + coupling[1]);
                coupling[0] = in;
                float f = (float) coupling[1];
                if (stage.shelfOn)
                    f = biquad (stage.shelf.coeffs, state.stageFilters[k][0], f);
                if (stage.peakOn)
                    f = biquad (stage.peak.coeffs, state.stageFilters[k][1], f);
                if (stage.brightOn)
                    f = biquad (stage.bright.coeffs, state.stageFilters[k][2], f);

                const float v = f * stage.drive, p = std::max (v, 0.0f);
                // Envelope follower on the positive part of the drive, using the attack
                // coefficient while rising and the release coefficient otherwise.
                stage.envelope = p + (stage.envelope - p) * (stage.envelope < p ? amp.envelopeAttack : amp.envelopeRelease);
                // The stage output is the offset minus the clipped, biased drive; it is then
                // one-pole low-passed and scaled by the voicing's level for that stage.
                const float t = stage.offset - clip (v + stage.bias, stage.invKneePositive, stage.invKneeNegative);
                state.smoothing[k] = state.smoothing[k] * stage.smoothingCoeff + t * (1.0 - stage.smoothingCoeff);
                s = (float) state.smoothing[k] * amp.voicing.stages[(size_t) k].level;
            }

            // postLowPass1 feeds postLowPass2, and both always run; the shelf and peak run only
            // when enabled.
            s = biquad (amp.postLowPass2.coeffs, state.post[1], biquad (amp.postLowPass1.coeffs, state.post[0], s));
            if (amp.postShelfOn)
                s = biquad (amp.postShelf.coeffs, state.post[2], s);
            if (amp.postPeakOn)
                s = biquad (amp.postPeak.coeffs, state.post[3], s);
            s = toneStack.processSample (s) * amp.toneMakeup;
            if (amp.knobEqOn)
            {
                s = biquad (amp.eqBass.coeffs, state.knobEq[0], s);
                s = biquad (amp.eqMid.coeffs, state.knobEq[1], s);
                s = biquad (amp.eqTreble.coeffs, state.knobEq[2], s);
            }

            const float headroom = amp.voicing.headroom;
            // The ceiling shrinks with sag, which is capped at 1, times sagDepthNow. For example,
            // sag 0.5 with depth 0.4 leaves 0.8 of the headroom.
            const float h = (1.0f - std::min (state.sag, 1.0f) * amp.sagDepthNow) * headroom;
            // The feedback subtracted here was formed from the previous output sample, so the loop
            // carries one sample of delay.
            const float y = TubeAmp::powerAmpSaturation (s * amp.powerDriveGain - amp.voicing.feedbackAmount * state.feedback, h);
            const float a = std::abs (y) * (1.0f / headroom);
            // Sag follows |y| as a fraction of full headroom, with separate attack and release
            // coefficients.
            state.sag = a + (state.sag - a) * (state.sag < a ? amp.sagAttack : amp.sagRelease);
            const double yd = y;
            // Presence is a one-pole high-pass and resonance a one-pole low-pass of the output.
            // Both are scaled and taken away from y to form the next sample's feedback.
            state.presenceOut = amp.presenceCoeff * ((yd - state.presenceIn) + state.presenceOut);
            state.presenceIn = yd;
            state.resonance = state.resonance * amp.resonanceCoeff + yd * (1.0 - amp.resonanceCoeff);
            state.feedback = y - amp.presenceFeedback * (float) state.presenceOut
                             - amp.voicing.resonanceAmount * (float) state.resonance;
            // DC blocker in the same high-pass form as the coupling, followed by the output gain.
            state.dcOut = amp.outputDcCoeff * ((yd - state.dcIn) + state.dcOut);
            state.dcIn = yd;
            x[i] = (float) state.dcOut * amp.outputGain;
        }

        state.toneStack[0] = toneStack.s1;
        state.toneStack[1] = toneStack.s2;
        state.toneStack[2] = toneStack.s3;
    }
};

} // namespace ovra

namespace
{

using ovra::AmpSettings;
using ovra::TubeAmp;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Only gain, presence and master are set; every other field keeps its AmpSettings default.
AmpSettings knobs (float gain, float presence = 0.55f, float master = 0.5f)
{
    AmpSettings s;
    s.gain = gain;
    s.presence = presence;
    s.master = master;
    return s;
}

// Calls are made in the order the tests rely on: prepare, then channel, then controls, then reset.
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
    // Processing is in place. The last chunk is shorter when the length is not a multiple of
    // block; for example, 9600 samples in 256-sample blocks end with a chunk of 128.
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
    // Host rates up to 50 kHz get 16x, up to 100 kHz get 8x, and higher rates get 4x; the pairs
    // sit on each side of both boundaries.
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
    // Before prepare, process must leave the buffer untouched; after prepare, a zero-length call
    // must do the same.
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
        // Master at zero must produce exact zeros, not merely quiet output.
        EXPECT_EQ (ovra::test::peak (out), 0.0);
    }
}

TEST (TubeAmp, EveryChannelAndGainGivesFiniteOutputWithoutDc)
{
    // One second at 48 kHz: the 24000-sample second half holds 55 whole periods of 110 Hz.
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
    // Ratio of the RMS of harmonics 2 through 8 (400 to 1600 Hz) to the 200 Hz fundamental, for a
    // 0.2-amplitude sine at the given channel and gain.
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

    // Channel 0 at gain 0 must stay under 1 % harmonics. At full gain, channel 0 must exceed 10 %
    // and channels 1 and 2 must exceed 15 %.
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

    // 4800 samples is 100 ms, a multiple of the 48-sample (1 ms) blocks, so the control change
    // lands exactly on a block start.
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

    // From 44 to 47 ms after the step the outputs must still differ by over 5 % of the reference
    // RMS; from 52 to 57 ms they must differ by under 0.1 %.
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
        // Outputs must be identical sample for sample, not just close.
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
    // Uneven sizes, used in a repeating cycle that totals 920 samples, so block edges fall at
    // places unrelated to 512 or the control interval.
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

        // Ten seconds of full-scale noise at maximum gain, presence and master, followed by one
        // second of silence.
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
    // A single NaN enters the recursive states; reset must clear them so the next run is both
    // finite and audible.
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
    // prepare and the test signal come before the baseline is read, so only the calls inside the
    // loop are counted.
    amp.prepare (rate, 512);
    auto buffer = ovra::test::whiteNoise (512, 0.5f);

    const long before = allocationCount.load();
    // Each pass switches channel, changes controls and resets, then processes eight full
    // 512-sample blocks.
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
    // One second of a 20 Hz to 2 kHz chirp at full scale, scaled by each level and tested against
    // ceilings h from 1 down to 0.1.
    const auto sweep = ovra::test::chirp (20.0, 2000.0, 48000.0, 48000, 1.0f);
    for (const float h : { 1.0f, 0.93f, 0.6f, 0.35f, 0.1f })
        for (const float level : { 0.01f, 0.5f, 3.0f, 40.0f })
        {
            double worst = 0.0, power = 0.0;
            for (const float s : sweep)
            {
                // Reference form: h * u / sqrt(1 + u^2) with u = z / h, which tends to plus or
                // minus h; at z = h it gives h / sqrt(2).
                const float z = level * s, u = z / h;
                const float expected = h * u / std::sqrt (1.0f + u * u);
                worst = std::max (worst, (double) std::abs (ovra::TubeAmp::powerAmpSaturation (z, h) - expected));
                power += (double) expected * expected;
            }
            // The worst error, relative to the reference RMS, must be below -120 dB.
            EXPECT_LT (ovra::test::toDb (worst / std::sqrt (power / (double) sweep.size())), -120.0) << h << " " << level;
        }
}

// The oversampled chain (input filter, triode stages, post filters, tone stack, knob EQ, power amp)
// against its plain per-sample form, at the oversampled rates of 44.1, 48 and 96 kHz, every channel,
// driven hard with the knobs moving and played quietly, in pieces that cut the control interval at
// odd places. Regrouped sums may round differently, but only far below what anyone could hear.
TEST (TubeAmp, OversampledChainMatchesItsPerSampleForm)
{
    // One drive case: input level, settings at the start and after the halfway change, and the
    // allowed worst error in dB relative to the output RMS.
    struct Drive
    {
        const char* name;
        float level;
        AmpSettings start, end;
        // Worst difference re the output's RMS. The power amp's feedback rounds differently since
        // it was regrouped; driven hard, the sag (a float follower that stands still while a step is
        // below its rounding) carries that a little further than a nearly linear amp does.
        double toleranceDb;
    };
    const Drive drives[] = {
        { "hard", 0.8f, { 1.0f, 0.8f, 0.2f, 0.9f, 1.0f, 1.0f }, { 0.6f, 0.1f, 1.0f, 0.3f, 0.2f, 0.8f }, -105.0 },
        // Flat tone knobs: the knob EQ is off.
        { "quiet", 0.002f, { 0.15f, 0.5f, 0.5f, 0.5f, 0.3f, 0.3f }, { 0.15f, 0.5f, 0.5f, 0.5f, 0.3f, 0.3f }, -115.0 },
    };

    for (const double hostRate : { 44100.0, 48000.0, 96000.0 })
        for (int channel = 0; channel < 3; ++channel)
            for (const auto& drive : drives)
            {
                SCOPED_TRACE (testing::Message() << hostRate << " Hz, channel " << channel << ", " << drive.name);
                TubeAmp amp, reference;
                setUp (amp, channel, drive.start, hostRate);
                setUp (reference, channel, drive.start, hostRate);
                // Signals are built at the oversampled rate because segments go straight into the
                // oversampled chain, bypassing the resampler.
                const double fo = amp.getOversampledRate();

                // A sweep that swells and stops, so the envelopes and the sag both attack and release.
                const int length = (int) (0.3 * fo);
                auto signal = ovra::test::chirp (40.0, 6000.0, fo, length, drive.level);
                // The gain ramps linearly to 1 over the first eighth of the signal, holds until
                // two thirds, then drops to zero.
                for (int i = 0; i < length; ++i)
                    signal[(size_t) i] *= i < length * 2 / 3 ? std::min (1.0f, 8.0f * (float) i / (float) length) : 0.0f;

                std::vector<float> out (signal), expected (signal);
                // The reference amp only supplies coefficients through controlTick; its signal
                // state lives in this ReferenceState, which starts at zero.
                ovra::TubeAmpTestAccess::ReferenceState state;
                // Piece sizes repeat in a cycle totalling 521 samples, so piece edges drift
                // against the 32-sample control interval.
                const int pieces[] = { 37, 100, 5, 64, 1, 250, 31, 33 };
                int countdown = 0;
                bool moved = false;
                for (int start = 0, piece = 0; start < length; ++piece)
                {
                    // Both amps get the end settings at the first piece boundary at or past
                    // halfway, so their next control ticks see the same change.
                    if (! moved && start >= length / 2)
                    {
                        amp.setControls (drive.end);
                        reference.setControls (drive.end);
                        moved = true;
                    }
                    const int end = std::min (length, start + pieces[piece % 8]);
                    // The control ticks fall as TubeAmp::process places them.
                    while (start < end)
                    {
                        // A tick fires when the countdown is 1 or less, and then at most countdown
                        // - 1 samples run. Resetting to 33 therefore allows 32 samples, giving a
                        // tick every 32 oversampled samples regardless of piece edges.
                        if (countdown <= 1)
                        {
                            ovra::TubeAmpTestAccess::controlTick (amp);
                            ovra::TubeAmpTestAccess::controlTick (reference);
                            countdown = 33;
                        }
                        const int count = std::min (end - start, countdown - 1);
                        ovra::TubeAmpTestAccess::processSegment (amp, out.data() + start, count);
                        ovra::TubeAmpTestAccess::referenceSegment (reference, state, expected.data() + start, count);
                        countdown -= count;
                        start += count;
                    }
                }

                // The worst absolute sample difference over the whole run is compared with the
                // reference RMS. The level check beforehand rules out both sides being near
                // silent.
                double worst = 0.0;
                for (int i = 0; i < length; ++i)
                    worst = std::max (worst, (double) std::abs (out[(size_t) i] - expected[(size_t) i]));
                const double level = ovra::test::rms (expected);
                EXPECT_GT (level, drive.level * 1e-3);
                EXPECT_LT (ovra::test::toDb (worst / level), drive.toleranceDb);
            }
}
