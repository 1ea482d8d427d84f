/*
 * Checks the graphic equaliser engine through its public calls. Each test prepares a GraphicEq,
 * sets on/off and per-band gains, and may reset it. It then feeds stereo or mono blocks through
 * process(). The output is compared with the static responseDb curve, a lone Biquad reference, a
 * second engine, or the untouched input. The helpers fix the call order the engine is driven in:
 * prepare, then setParameters, then reset, so a test can skip the gain glide.
 */
#include "engine/GraphicEq.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace ovra;
using namespace ovra::test;

namespace
{
// Host rate for every case except the 22.05 kHz band case.
constexpr double fs = 48000.0;
// Index of the band centred on 1 kHz: the band case measures it at 1000 Hz and the reset test
// designs its reference peak there.
constexpr int band1k = 5;

// Starts from default settings, which the flat test shows are 0 dB on every band, and overwrites
// only the listed bands; a band listed twice keeps its last gain.
EqSettings withGains (std::initializer_list<std::pair<int, float>> bandGains)
{
    EqSettings s;
    for (auto [band, gain] : bandGains)
        s.gains[(size_t) band] = gain;
    return s;
}

// Host-like blocks; right may be empty for a mono engine.
void run (GraphicEq& eq, std::vector<float>& left, std::vector<float>& right, int block = 64)
{
    // Splits the buffer into host-sized blocks with a shorter last block, e.g. 4800 samples in 64s
    // are 75 full calls.
    for (size_t start = 0; start < left.size(); start += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, left.size() - start);
        // An empty right vector becomes a null pointer, which is how the engine is asked to run
        // mono.
        eq.process (left.data() + start, right.empty() ? nullptr : right.data() + start, n);
    }
}

// As the processor's resetDsp leaves it: on, sitting on its gains with no ramp running.
void switchOnSettled (GraphicEq& eq, const EqSettings& s, double sampleRate = fs)
{
    eq.prepare (sampleRate, 512);
    eq.setParameters (true, s);
    // reset after setParameters makes the engine start on the target gains instead of gliding
    // towards them.
    eq.reset();
}

void expectBitExact (const std::vector<float>& a, const std::vector<float>& b)
{
    ASSERT_EQ (a.size(), b.size());
    // Compares raw bytes, so NaN samples and signed zeros must match bit for bit, which float
    // equality would not allow.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (std::memcmp (&a[i], &b[i], sizeof (float)), 0) << "sample " << i;
}
} // namespace

struct BandCase
{
    double sampleRate;
    int band;
    double frequency; // where the band is measured
    // 6 dB for peaks measured at their centre, 3 dB for shelves measured at their corner, per the
    // +6 dB setting below.
    double expectedDb;
};

class GraphicEqBandTest : public ::testing::TestWithParam<BandCase>
{
};

// A peak gives its full gain at its centre, a shelf half its gain at its corner.
TEST_P (GraphicEqBandTest, BandAtPlusSixMeasuresItsGainAndMatchesTheDrawnCurve)
{
    const auto c = GetParam();
    const auto settings = withGains ({ { c.band, 6.0f } });
    GraphicEq eq;
    switchOnSettled (eq, settings, c.sampleRate);

    // 1536 samples are a whole number of periods of every centre at 48 kHz.
    const int settle = (int) (0.3 * c.sampleRate), length = c.sampleRate == fs ? 1536 * 32 : (int) c.sampleRate;
    // Amplitude 0.25 keeps a +6 dB band near 0.5; the first 0.3 s are skipped as filter settling.
    auto left = sine (c.frequency, c.sampleRate, settle + length, 0.25f);
    auto right = left;
    run (eq, left, right);

    // The curve the editor draws, computed without running audio, must agree with what the filters
    // actually do.
    const double drawn = GraphicEq::responseDb (settings.gains.data(), c.frequency, c.sampleRate);
    for (const auto* channel : { &left, &right })
    {
        // The level is taken only after the settling span and divided by the 0.25 input amplitude
        // to give gain in dB.
        const double measured = toDb (amplitudeAt (*channel, c.frequency, c.sampleRate, settle, settle + length) / 0.25);
        EXPECT_NEAR (measured, c.expectedDb, 0.05);
        EXPECT_NEAR (measured, drawn, 0.02);
    }
}

// Bands 0, 5 and 9 are peaks and bands 10 and 11 are shelves, so both filter shapes are checked.
INSTANTIATE_TEST_SUITE_P (Bands,
                          GraphicEqBandTest,
                          ::testing::Values (BandCase { fs, 0, 31.25, 6.0 },
                                             BandCase { fs, band1k, 1000.0, 6.0 },
                                             BandCase { fs, 9, 16000.0, 6.0 },
                                             BandCase { fs, 10, 90.0, 3.0 },
                                             BandCase { fs, 11, 6500.0, 3.0 },
                                             // 16 kHz lies above 0.49 x 22050 and is designed at 10804.5 Hz.
                                             BandCase { 22050.0, 9, 10804.5, 6.0 }));

TEST (GraphicEq, ResponseIsFlatForFlatGainsAndUnclampedForTheDrawing)
{
    const EqSettings flat;
    // The list includes both shelf corners and the frequency extremes, so every filter shape must
    // be exactly flat at 0 dB.
    for (double f : { 10.0, 90.0, 1000.0, 6500.0, 20000.0 })
        EXPECT_NEAR (GraphicEq::responseDb (flat.gains.data(), f, fs), 0.0, 1e-9) << f;

    const auto loud = withGains ({ { band1k, 15.0f } });
    // 15 dB lies beyond the 12 dB the audio path is held to, yet the drawing reports it unchanged.
    EXPECT_NEAR (GraphicEq::responseDb (loud.gains.data(), 1000.0, fs), 15.0, 0.01);
}

TEST (GraphicEq, GainsBeyondTwelveDbActAsTwelve)
{
    GraphicEq beyond, limit;
    // Gains beyond the range in both directions: +15, -20 and +40 dB.
    switchOnSettled (beyond, withGains ({ { band1k, 15.0f }, { 7, -20.0f }, { 10, 40.0f } }));
    switchOnSettled (limit, withGains ({ { band1k, 12.0f }, { 7, -12.0f }, { 10, 12.0f } }));

    // The right channel uses another noise seed so each channel is checked on its own signal.
    auto a = whiteNoise (4800, 0.5f), aRight = whiteNoise (4800, 0.5f, 2);
    auto b = a, bRight = aRight;
    run (beyond, a, aRight);
    run (limit, b, bRight);
    // Bit-exact equality shows the gains are limited before the filters are designed, not after.
    expectBitExact (a, b);
    expectBitExact (aRight, bRight);
}

TEST (GraphicEq, FlatGainsPassAudioBitExactly)
{
    const auto input = whiteNoise (9600, 0.8f);

    // Switched on from off: the crossfade mixes identical signals and the settled EQ is the identity.
    GraphicEq eq;
    eq.prepare (fs, 512);
    // No reset here, so the engine runs its off-to-on crossfade.
    eq.setParameters (true, {});
    auto left = input, right = input;
    run (eq, left, right);
    expectBitExact (left, input);
    expectBitExact (right, input);

    // A band gliding back to 0 dB: once the glide and the filter's two-sample memory are over.
    switchOnSettled (eq, withGains ({ { band1k, 9.0f } }));
    auto warm = whiteNoise (4800, 0.8f, 3), warmRight = warm;
    run (eq, warm, warmRight);
    eq.setParameters (true, {});
    // At 48 kHz the 30 ms glide is 1440 samples, plus two design intervals for the last
    // coefficient update and the filter memory to pass.
    const int glide = (int) (0.03 * fs) + 2 * GraphicEq::designInterval;
    left = input;
    right = input;
    run (eq, left, right);
    // Sample 10 still differs from the input, proving the glide from 9 dB was actually running.
    EXPECT_NE (left[10], input[10]);
    expectBitExact (std::vector<float> (left.begin() + glide, left.end()), std::vector<float> (input.begin() + glide, input.end()));
}

TEST (GraphicEq, ResetAppliesTheCurrentGainsFromTheFirstSample)
{
    GraphicEq eq;
    switchOnSettled (eq, withGains ({ { band1k, 12.0f } }));
    auto warm = whiteNoise (4800, 0.5f), warmRight = warm;
    run (eq, warm, warmRight);

    eq.setParameters (true, withGains ({ { band1k, -6.0f } }));
    // The reset comes after the new gains, so the -6 dB filter applies from sample 0 with cleared
    // memory.
    eq.reset();
    auto left = impulse (64), right = impulse (64);
    run (eq, left, right);

    Biquad reference;
    // With all other bands flat, the engine's impulse response must equal this single 1 kHz peak
    // with Q 1.41.
    designPeak (reference.coeffs, fs, 1000.0, 1.41, -6.0);
    for (int i = 0; i < 64; ++i)
    {
        const float expected = reference.processSample (i == 0 ? 1.0f : 0.0f);
        // Float equality within a few ULPs, not bit-exact, because the engine's cascade may round
        // differently from one biquad.
        ASSERT_FLOAT_EQ (left[(size_t) i], expected) << "sample " << i;
        ASSERT_FLOAT_EQ (right[(size_t) i], expected) << "sample " << i;
    }
}

TEST (GraphicEq, MovedFaderGlidesToItsGainWithin30Ms)
{
    GraphicEq eq;
    switchOnSettled (eq, {});
    // No reset, so the band glides from 0 to 12 dB.
    eq.setParameters (true, withGains ({ { band1k, 12.0f } }));

    // One 1 kHz period is 48 samples; the gain is read period by period.
    const int periods = 60;
    // 60 periods are 2880 samples, or 60 ms: twice the glide.
    auto left = sine (1000.0, fs, 48 * periods, 0.25f), right = left;
    run (eq, left, right);
    auto gainAt = [&] (int period) { return toDb (amplitudeAt (left, 1000.0, fs, 48 * period, 48 * (period + 1)) / 0.25); };

    EXPECT_LT (gainAt (0), 1.0);
    EXPECT_NEAR (gainAt (15), 6.0, 2.0); // half way through the 30 ms glide
    // The rise may dip by at most 0.3 dB from one period to the next.
    for (int p = 1; p < 30; ++p)
        EXPECT_GE (gainAt (p), gainAt (p - 1) - 0.3) << "period " << p;
    // From 33 ms on, the glide is over and the gain must hold at 12 dB.
    for (int p = 33; p < periods; ++p)
        EXPECT_NEAR (gainAt (p), 12.0, 0.2) << "period " << p;
}

TEST (GraphicEq, MonoRunsTheLeftChannelAlone)
{
    const auto settings = withGains ({ { 2, 8.0f }, { band1k, -5.0f }, { 11, 4.0f } });
    GraphicEq stereo, mono;
    stereo.prepare (fs, 512);
    mono.prepare (fs, 512);
    stereo.setParameters (true, settings);
    mono.setParameters (true, settings);

    auto left = whiteNoise (4800, 0.5f), right = whiteNoise (4800, 0.5f, 9);
    auto monoLeft = left;
    std::vector<float> none;
    run (stereo, left, right);
    // The mono engine gets a null right channel, and its left output must match the stereo
    // engine's bit for bit, so the right channel never leaks into the left.
    run (mono, monoLeft, none);
    expectBitExact (monoLeft, left);
}

TEST (GraphicEq, SwitchedOffDoesNoWorkAndRestartsFromCleanState)
{
    const auto settings = withGains ({ { 0, 9.0f }, { band1k, -7.0f }, { 10, 5.0f } });
    GraphicEq eq;
    switchOnSettled (eq, settings);
    auto warm = whiteNoise (4800, 0.9f), warmRight = warm;
    run (eq, warm, warmRight);

    eq.setParameters (false, settings);
    // 0.02 x 48000 + 1 = 961 samples, one past a 20 ms fade-out.
    auto fade = whiteNoise ((int) (0.02 * fs) + 1, 0.9f), fadeRight = fade;
    run (eq, fade, fadeRight);
    EXPECT_TRUE (eq.isSilent());

    // A NaN would poison the filters if anything still ran.
    auto input = whiteNoise (2048, 1.0f, 5);
    input[100] = std::numeric_limits<float>::quiet_NaN();
    auto left = input, right = input;
    run (eq, left, right);
    // With the NaN passed through unchanged and nothing else altered, no filter can still be
    // running.
    expectBitExact (left, input);
    expectBitExact (right, input);

    GraphicEq fresh;
    fresh.prepare (fs, 512);
    fresh.setParameters (false, settings);
    // A fresh engine that was prepared off and reset is the reference for a clean restart.
    fresh.reset();
    for (auto* e : { &eq, &fresh })
        e->setParameters (true, settings);
    auto a = whiteNoise (4800, 0.5f, 6), aRight = a;
    auto b = a, bRight = aRight;
    run (eq, a, aRight);
    run (fresh, b, bRight);
    expectBitExact (a, b);
    // This proves the matching outputs were really equalised, not passed through.
    EXPECT_NE (a[3000], whiteNoise (4800, 0.5f, 6)[3000]);
}

TEST (GraphicEq, PositionChangeFadesOutHoldsSilentAndFadesInWhenCompleted)
{
    const auto settings = withGains ({ { band1k, 12.0f } });
    GraphicEq eq;
    switchOnSettled (eq, settings);

    eq.requestPositionChange();
    const int block = 64;
    std::vector<float> left (block), right (block);
    // 1440 / 64 = 22 blocks, or 1408 samples, of fade-out while parameters keep arriving.
    for (int i = 0; i < (int) (0.03 * fs) / block; ++i)
    {
        eq.setParameters (true, settings); // the parameter pass keeps running meanwhile
        left = right = sine (1000.0, fs, block);
        eq.process (left.data(), right.data(), block);
    }
    EXPECT_TRUE (eq.isSilent());
    const auto input = sine (1000.0, fs, block);
    left = right = input;
    eq.setParameters (true, settings);
    eq.process (left.data(), right.data(), block);
    // While the change is held, a block passes unchanged and the engine stays silent.
    expectBitExact (left, input);
    EXPECT_TRUE (eq.isSilent());

    eq.completePositionChange();
    EXPECT_FALSE (eq.isSilent());
    auto tone = sine (1000.0, fs, 4800, 0.25f), toneRight = tone;
    run (eq, tone, toneRight);
    // The measurement starts 40 ms in, after the fade-in, and expects the full 12 dB.
    EXPECT_NEAR (toDb (amplitudeAt (tone, 1000.0, fs, 1920, 4800) / 0.25), 12.0, 0.1);
}

TEST (GraphicEq, NonFiniteValuesDoNotStick)
{
    GraphicEq eq;
    switchOnSettled (eq, withGains ({ { band1k, 6.0f } }));
    auto left = whiteNoise (256, 0.5f), right = left;
    // Only the left channel gets the NaN; right was copied before it was inserted.
    left[10] = std::numeric_limits<float>::quiet_NaN();
    run (eq, left, right);
    // The NaN has spread through the left filters' memory to later samples.
    EXPECT_FALSE (allFinite (left));

    eq.reset();
    GraphicEq fresh;
    switchOnSettled (fresh, withGains ({ { band1k, 6.0f } }));
    auto a = whiteNoise (2048, 0.5f, 4), aRight = a;
    auto b = a, bRight = aRight;
    run (eq, a, aRight);
    run (fresh, b, bRight);
    // After reset, the engine that had the NaN plays exactly as a fresh one.
    expectBitExact (a, b);

    // A non-finite gain counts as flat instead of poisoning the design.
    auto nanGains = withGains ({ { band1k, std::numeric_limits<float>::quiet_NaN() },
                                 { 3, std::numeric_limits<float>::infinity() } });
    // A NaN on band 5 and infinity on band 3 must be treated as 0 dB.
    eq.setParameters (true, nanGains);
    auto c = whiteNoise (4800, 0.5f, 7), cRight = c;
    run (eq, c, cRight);
    EXPECT_TRUE (allFinite (c));
    EXPECT_TRUE (allFinite (cRight));
}

TEST (GraphicEq, UnpreparedPassesAudio)
{
    GraphicEq eq;
    eq.setParameters (true, withGains ({ { band1k, 6.0f } }));
    auto left = whiteNoise (256, 0.5f), right = left;
    const auto input = left;
    // With no prepare, process must leave the block unchanged even though the engine is on with a
    // 6 dB band.
    eq.process (left.data(), right.data(), 256);
    expectBitExact (left, input);
}
