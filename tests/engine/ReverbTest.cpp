#include "engine/ReverbUnit.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace ovra;
using namespace ovra::test;

namespace
{

struct Stereo
{
    std::vector<float> left, right;
};

// Runs an engine (spring or room) alone at full level on a stereo or mono input, returning only
// what it adds.
template <typename Engine>
Stereo runEngine (Engine& engine, const std::vector<float>& left, const std::vector<float>* right, int blockSize = 256)
{
    Stereo out { std::vector<float> (left.size()), std::vector<float> (right != nullptr ? left.size() : 0) };
    for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
    {
        const int count = (int) std::min ((size_t) blockSize, left.size() - start);
        engine.process (left.data() + start, right != nullptr ? right->data() + start : nullptr, out.left.data() + start,
                        right != nullptr ? out.right.data() + start : nullptr, count);
    }
    return out;
}

template <typename Engine>
void prepareAtFullLevel (Engine& engine, double sampleRate)
{
    engine.prepare (sampleRate);
    engine.setLevel (true, 1.0f);
    engine.reset(); // lands the level ramp on its target
}

void runUnit (ReverbUnit& unit, std::vector<float>& left, std::vector<float>* right, int blockSize = 512)
{
    for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
    {
        const int count = (int) std::min ((size_t) blockSize, left.size() - start);
        unit.process (left.data() + start, right != nullptr ? right->data() + start : nullptr, count);
    }
}

// Reverberation time from the backward-integrated energy of an impulse response: the slope
// between -5 and -25 dB, extrapolated to 60 dB.
double reverbTimeSeconds (const std::vector<float>& response, double sampleRate)
{
    std::vector<double> energy (response.size() + 1, 0.0);
    for (size_t n = response.size(); n-- > 0;)
        energy[n] = energy[n + 1] + (double) response[n] * response[n];

    auto crossing = [&] (double dB) {
        const double threshold = energy[0] * std::pow (10.0, dB / 10.0);
        for (size_t n = 0; n < response.size(); ++n)
            if (energy[n] < threshold)
                return (double) n;
        return (double) response.size();
    };
    return 3.0 * (crossing (-25.0) - crossing (-5.0)) / sampleRate;
}

std::vector<float> bandOf (const std::vector<float>& x, double sampleRate, double lowHz, double highHz)
{
    Biquad highPass[2], lowPass[2];
    for (auto& f : highPass)
        designHighPass (f.coeffs, sampleRate, lowHz, 0.7071);
    for (auto& f : lowPass)
        designLowPass (f.coeffs, sampleRate, highHz, 0.7071);

    std::vector<float> y (x.size());
    for (size_t n = 0; n < x.size(); ++n)
        y[n] = lowPass[1].processSample (lowPass[0].processSample (highPass[1].processSample (highPass[0].processSample (x[n]))));
    return y;
}

} // namespace

TEST (Reverb, LengthsScaleWithSampleRate)
{
    struct Case
    {
        double sampleRate;
        int springLines[2];
        float allpassCoefficient;
        int preDelay, preDelayLine, firstTapLeft, firstTapRight;
        int diffusers[8];
        double line0;
        int line0Buffer;
        double modulationDepth;
    };
    const Case cases[] = {
        { 48000.0, { 1817, 2182 }, -0.6f, 672, 4808, 336, 412, { 142, 107, 379, 277, 151, 113, 397, 263 }, 1153.0, 1177, 6.0 },
        { 96000.0, { 3627, 4356 }, -0.71352f, 1344, 9608, 672, 825, { 284, 214, 758, 554, 302, 226, 794, 526 }, 2306.0, 2346, 12.0 },
        { 192000.0, { 7246, 8705 }, -0.84853f, 2688, 19208, 1344, 1651, { 568, 428, 1516, 1108, 604, 452, 1588, 1052 }, 4612.0, 4684, 24.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        SpringReverb spring;
        spring.prepare (c.sampleRate);
        EXPECT_EQ (c.springLines[0], spring.getLineLength (0));
        EXPECT_EQ (c.springLines[1], spring.getLineLength (1));
        EXPECT_NEAR (c.allpassCoefficient, spring.getAllpassCoefficient(), 1e-4f);

        RoomReverb room;
        room.prepare (c.sampleRate);
        EXPECT_EQ (c.preDelay, room.getPreDelay());
        EXPECT_EQ (c.preDelayLine, room.getPreDelayLineLength());
        EXPECT_EQ (c.firstTapLeft, room.getTapLeft (0));
        EXPECT_EQ (c.firstTapRight, room.getTapRight (0));
        for (int i = 0; i < RoomReverb::numDiffusers; ++i)
            EXPECT_EQ (c.diffusers[i], room.getDiffuserLength (i)) << "diffuser " << i;
        EXPECT_DOUBLE_EQ (c.line0, room.getLineLength (0));
        EXPECT_EQ (c.line0Buffer, room.getLineBufferLength (0));
        EXPECT_DOUBLE_EQ (c.modulationDepth, room.getModulationDepth());

        // The first reflection is the first thing heard, 7 ms after an impulse (a tap reads the
        // newest sample as one back, so it arrives one sample early).
        prepareAtFullLevel (room, c.sampleRate);
        const auto out = runEngine (room, impulse ((int) (0.05 * c.sampleRate)), nullptr);
        const auto first = std::find_if (out.left.begin(), out.left.end(), [] (float v) { return v != 0.0f; });
        EXPECT_NEAR (0.007 * c.sampleRate, (double) (first - out.left.begin()), 1.0);
    }
}

// The reflections alternate in sign, so they do not pile up into a comb at low frequencies.
TEST (Reverb, EarlyReflectionGainsAlternate)
{
    RoomReverb room;
    room.prepare (48000.0);
    EXPECT_NEAR (0.55f, room.getTapGain (0), 1e-5f);
    EXPECT_NEAR (-0.473f, room.getTapGain (1), 1e-5f);
    EXPECT_NEAR (0.40678f, room.getTapGain (2), 1e-5f);
    for (int k = 1; k < RoomReverb::numTaps; ++k)
        EXPECT_LT (room.getTapGain (k) * room.getTapGain (k - 1), 0.0f);
}

// Decay measured from an impulse in a mid band, and shorter in the highs where the damping acts.
TEST (Reverb, DecayTimesFromImpulse)
{
    const double sampleRate = 48000.0;
    const auto input = impulse ((int) (5.0 * sampleRate), 0.5f);

    RoomReverb room;
    prepareAtFullLevel (room, sampleRate);
    const auto roomOut = runEngine (room, input, &input);
    const double roomMid = reverbTimeSeconds (bandOf (roomOut.left, sampleRate, 500.0, 1000.0), sampleRate);
    const double roomHigh = reverbTimeSeconds (bandOf (roomOut.left, sampleRate, 5000.0, 7000.0), sampleRate);
    RecordProperty ("roomMidT60", std::to_string (roomMid));
    RecordProperty ("roomHighT60", std::to_string (roomHigh));
    EXPECT_GT (roomMid, 1.2);
    EXPECT_LT (roomMid, 1.7); // 1.6 s from the line gains alone, a little less with damping
    EXPECT_LT (roomHigh, 0.6 * roomMid);

    SpringReverb spring;
    prepareAtFullLevel (spring, sampleRate);
    const auto springOut = runEngine (spring, input, nullptr);
    const double springMid = reverbTimeSeconds (bandOf (springOut.left, sampleRate, 500.0, 1000.0), sampleRate);
    const double springHigh = reverbTimeSeconds (bandOf (springOut.left, sampleRate, 3000.0, 4500.0), sampleRate);
    RecordProperty ("springMidT60", std::to_string (springMid));
    RecordProperty ("springHighT60", std::to_string (springHigh));
    EXPECT_GT (springMid, 0.9);
    EXPECT_LT (springMid, 2.2); // 2.1 s from the feedback alone; damping and DC blocking only shorten it
    EXPECT_LT (springHigh, 0.8 * springMid);

    std::printf ("T60 room mid %.3f s, high %.3f s; spring mid %.3f s, high %.3f s\n", roomMid, roomHigh, springMid, springHigh);
}

// Each engine at full level on a mono signal: the mono call equals half the sum of a stereo call
// fed the same signal on both sides.
TEST (Reverb, MonoCallSumsBothSidesAtHalfGain)
{
    const double sampleRate = 48000.0;
    const auto input = whiteNoise (24000, 0.5f, 5);

    auto check = [&] (auto makeEngine) {
        auto stereoEngine = makeEngine();
        auto monoEngine = makeEngine();
        const auto stereo = runEngine (stereoEngine, input, &input);
        const auto mono = runEngine (monoEngine, input, nullptr);
        float worst = 0.0f;
        for (size_t n = 0; n < input.size(); ++n)
            worst = std::max (worst, std::abs (mono.left[n] - 0.5f * (stereo.left[n] + stereo.right[n])));
        EXPECT_LT (worst, 1e-5f);
        EXPECT_GT (rms (mono.left), 0.01);
    };

    check ([&] {
        SpringReverb s;
        prepareAtFullLevel (s, sampleRate);
        return s;
    });
    check ([&] {
        RoomReverb r;
        prepareAtFullLevel (r, sampleRate);
        return r;
    });
}

// The unit adds both engines, each at its share of the mix, to the untouched dry signal.
TEST (Reverb, UnitBlendsSpringAndRoomOverDrySignal)
{
    const double sampleRate = 48000.0;
    const auto dryLeft = whiteNoise (14400, 0.5f, 21), dryRight = whiteNoise (14400, 0.5f, 22);

    SpringReverb spring;
    prepareAtFullLevel (spring, sampleRate);
    const auto springAlone = runEngine (spring, dryLeft, &dryRight);
    RoomReverb room;
    prepareAtFullLevel (room, sampleRate);
    const auto roomAlone = runEngine (room, dryLeft, &dryRight);

    struct Case
    {
        bool on;
        float mix, springShare, roomShare;
        float springGain, roomGain;
    };
    const Case cases[] = {
        { true, 0.5f, 1.0f, 1.0f, 0.35355f, 0.35355f }, // both full: scaled down together
        { true, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f },
        { true, 1.0f, 0.6f, 0.8f, 0.6f, 0.8f },
        { true, 0.5f, 0.3f, 0.4f, 0.15f, 0.2f }, // small shares are not scaled up
        { true, 1.5f, 0.0f, 2.0f, 0.0f, 1.0f }, // out-of-range settings are clamped
        { false, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "on " << c.on << " mix " << c.mix << " spring " << c.springShare << " room " << c.roomShare);
        ReverbUnit unit;
        unit.prepare (sampleRate, 512);
        unit.setParameters (c.on, c.mix, c.springShare, c.roomShare);
        unit.reset();
        EXPECT_EQ (c.springGain > 0.0f || c.roomGain > 0.0f, unit.isActive());

        auto left = dryLeft, right = dryRight;
        runUnit (unit, left, &right, 300); // not a whole number of the unit's blocks

        float worst = 0.0f;
        for (size_t n = 0; n < left.size(); ++n)
        {
            worst = std::max (worst, std::abs (left[n] - (dryLeft[n] + c.springGain * springAlone.left[n] + c.roomGain * roomAlone.left[n])));
            worst = std::max (worst, std::abs (right[n] - (dryRight[n] + c.springGain * springAlone.right[n] + c.roomGain * roomAlone.right[n])));
        }
        EXPECT_LT (worst, 1e-5f);
    }
}

// A call longer than the prepared block still gets reverb over its whole length.
TEST (Reverb, UnitProcessesCallsLongerThanItsBlock)
{
    const auto dry = whiteNoise (4096, 0.5f, 8);
    auto inBlocks = dry, inOneCall = dry;

    ReverbUnit a, b;
    for (auto* unit : { &a, &b })
    {
        unit->prepare (48000.0, 256);
        unit->setParameters (true, 1.0f, 1.0f, 1.0f);
        unit->reset();
    }
    runUnit (a, inBlocks, nullptr, 256);
    b.process (inOneCall.data(), nullptr, (int) inOneCall.size());
    for (size_t n = 0; n < dry.size(); ++n)
        ASSERT_EQ (inBlocks[n], inOneCall[n]) << "at " << n;
}

// Switched off, the unit fades out over 80 ms, then clears its tails: switched on again it starts
// from silence, and while off it leaves the signal untouched.
TEST (Reverb, FadedOutUnitResetsItsTails)
{
    const double sampleRate = 48000.0;
    ReverbUnit unit;
    unit.prepare (sampleRate, 512);
    unit.setParameters (true, 1.0f, 1.0f, 1.0f);

    auto left = whiteNoise (48000, 0.5f, 1), right = whiteNoise (48000, 0.5f, 2);
    runUnit (unit, left, &right);

    unit.setParameters (false, 1.0f, 1.0f, 1.0f);
    std::vector<float> fadeLeft (4800, 0.0f), fadeRight (4800, 0.0f); // 100 ms of silence
    runUnit (unit, fadeLeft, &fadeRight);
    EXPECT_GT (peak (fadeLeft, 0, 480), 1e-3) << "the tail should still sound during the fade";
    EXPECT_FALSE (unit.isActive());

    auto offLeft = whiteNoise (2048, 0.5f, 3), offRight = whiteNoise (2048, 0.5f, 4);
    const auto offInLeft = offLeft, offInRight = offRight;
    runUnit (unit, offLeft, &offRight);
    EXPECT_EQ (offInLeft, offLeft);
    EXPECT_EQ (offInRight, offRight);

    unit.setParameters (true, 1.0f, 1.0f, 1.0f);
    std::vector<float> silentLeft (48000, 0.0f), silentRight (48000, 0.0f);
    runUnit (unit, silentLeft, &silentRight);
    EXPECT_EQ (0.0, peak (silentLeft));
    EXPECT_EQ (0.0, peak (silentRight));
}

// A full minute of full-scale noise into both engines at full mix: the output stays finite,
// bounded and steady (no slow build-up in the feedback paths).
TEST (Reverb, BoundedThroughAMinuteOfFullScaleNoise)
{
    const double sampleRate = 48000.0;
    const int blockSize = 512, seconds = 60;
    ReverbUnit unit;
    unit.prepare (sampleRate, blockSize);
    unit.setParameters (true, 1.0f, 1.0f, 1.0f);

    double worstPeak = 0.0;
    std::vector<double> wetRmsPerSecond;
    bool finite = true;
    for (int second = 0; second < seconds; ++second)
    {
        auto left = whiteNoise ((int) sampleRate, 1.0f, (uint32_t) (2 * second + 1));
        auto right = whiteNoise ((int) sampleRate, 1.0f, (uint32_t) (2 * second + 2));
        const auto dryLeft = left, dryRight = right;
        runUnit (unit, left, &right, blockSize);
        finite = finite && allFinite (left) && allFinite (right);

        std::vector<float> wetLeft (left.size()), wetRight (left.size());
        for (size_t n = 0; n < left.size(); ++n)
        {
            wetLeft[n] = left[n] - dryLeft[n];
            wetRight[n] = right[n] - dryRight[n];
        }
        worstPeak = std::max ({ worstPeak, peak (wetLeft), peak (wetRight) });
        wetRmsPerSecond.push_back (rms (wetLeft));
    }

    EXPECT_TRUE (finite);
    EXPECT_LT (worstPeak, 2.0);
    std::printf ("wet peak %.3f, wet rms %.3f (s 5) %.3f (s 59)\n", worstPeak, wetRmsPerSecond[5], wetRmsPerSecond.back());
    const auto [lowest, highest] = std::minmax_element (wetRmsPerSecond.begin() + 5, wetRmsPerSecond.end());
    EXPECT_LT (toDb (*highest / *lowest), 1.0);
}

TEST (Reverb, NaNDoesNotStickAfterReset)
{
    ReverbUnit unit;
    unit.prepare (48000.0, 512);
    unit.setParameters (true, 1.0f, 1.0f, 1.0f);
    unit.reset();

    auto left = whiteNoise (4096, 0.5f), right = whiteNoise (4096, 0.5f, 9);
    left[1000] = std::numeric_limits<float>::quiet_NaN();
    runUnit (unit, left, &right);
    ASSERT_FALSE (allFinite (left)) << "the NaN should have reached the tails for this test to mean anything";

    unit.reset();
    auto cleanLeft = whiteNoise (48000, 0.5f, 10), cleanRight = whiteNoise (48000, 0.5f, 11);
    runUnit (unit, cleanLeft, &cleanRight);
    EXPECT_TRUE (allFinite (cleanLeft));
    EXPECT_TRUE (allFinite (cleanRight));
    EXPECT_LT (peak (cleanLeft), 4.0);
}

// The room's early part runs a chunk at a time: in any call sizes it must give, to the bit, what
// it gives one sample per call (the per-sample reads it replaced), for both inputs and outputs,
// at each rate.
TEST (Reverb, RoomChunksPlayAsSampleBySample)
{
    const std::vector<int> calls { 500, 37, 128, 1000, 3, 129, 256 };
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const bool stereo : { true, false })
        {
            SCOPED_TRACE (std::to_string (sampleRate) + (stereo ? " stereo" : " mono"));
            const int total = (int) (0.5 * sampleRate);
            auto left = whiteNoise (total, 0.5f, 31);
            const auto right = whiteNoise (total, 0.5f, 32);
            left[100] = 1.0f;

            std::array<RoomReverb, 2> rooms;
            std::array<std::vector<float>, 2> outLeft, outRight;
            for (size_t r = 0; r < 2; ++r)
            {
                rooms[r].prepare (sampleRate);
                rooms[r].setLevel (true, 0.8f);
                outLeft[r].assign ((size_t) total, 0.0f);
                outRight[r].assign ((size_t) total, 0.0f);
            }
            for (size_t r = 0; r < 2; ++r)
                for (int done = 0, call = 0; done < total; ++call)
                {
                    const int n = std::min (total - done, r == 0 ? 1 : calls[(size_t) call % calls.size()]);
                    rooms[r].process (left.data() + done, stereo ? right.data() + done : nullptr, outLeft[r].data() + done,
                                      stereo ? outRight[r].data() + done : nullptr, n);
                    done += n;
                }
            EXPECT_GT (rms (outLeft[0]), 1e-3);
            EXPECT_TRUE (outLeft[0] == outLeft[1]);
            EXPECT_TRUE (outRight[0] == outRight[1]);
        }
}
