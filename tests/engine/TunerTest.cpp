#include "engine/Tuner.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace ovra;
using namespace ovra::test;

namespace
{
// Feeds the tuner the way processBlock does, in host-sized chunks.
void feed (Tuner& tuner, const std::vector<float>& x, int chunk = 512)
{
    for (size_t start = 0; start < x.size(); start += (size_t) chunk)
        tuner.pushSamples (x.data() + start, std::min (chunk, (int) (x.size() - start)));
}

// A guitar-like tone: a fundamental with decaying harmonics, the case that trips octave errors.
std::vector<float> guitarTone (double frequency, double sampleRate, int numSamples)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    const double amplitudes[] = { 0.5, 0.35, 0.2, 0.12, 0.06 };
    for (int h = 0; h < 5; ++h)
    {
        if (frequency * (h + 1) > 0.45 * sampleRate)
            break;
        const auto partial = sine (frequency * (h + 1), sampleRate, numSamples, (float) amplitudes[h], 0.7 * h);
        for (int n = 0; n < numSamples; ++n)
            out[(size_t) n] += partial[(size_t) n];
    }
    return out;
}

double centsBetween (double measured, double actual) { return 1200.0 * std::log2 (measured / actual); }

std::unique_ptr<Tuner> preparedTuner (double sampleRate)
{
    auto tuner = std::make_unique<Tuner>();
    tuner->prepare (sampleRate);
    return tuner;
}
} // namespace

TEST (Tuner, DecimatesToAbout12kHzAtEveryRate)
{
    struct Case
    {
        double sampleRate;
        int factor;
    };
    const Case cases[] = { { 22050.0, 2 }, { 44100.0, 4 }, { 48000.0, 4 },   { 88200.0, 7 },
                           { 96000.0, 8 }, { 192000.0, 16 }, { 8000.0, 1 }, { 18000.0, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        auto tuner = preparedTuner (c.sampleRate);
        EXPECT_EQ (tuner->getDecimationFactor(), c.factor);
        EXPECT_DOUBLE_EQ (tuner->getDecimatedRate(), c.sampleRate / c.factor);

        // One second of input queues one second at the decimated rate.
        feed (*tuner, std::vector<float> ((size_t) c.sampleRate, 0.0f), 333);
        EXPECT_EQ (tuner->getNumQueued(), (int) c.sampleRate / c.factor);
    }
}

TEST (Tuner, MeasuresPitchAcrossTheGuitarRange)
{
    // Worst error allowed per note. Parabolic refinement over a lag of only 9 to 30 samples reads
    // high notes sharp: measured at most 0.04 cents below 100 Hz, 0.5 up to 330 Hz, 2.9 up to 660 Hz,
    // 3.2 at 1 kHz, 8.7 at 1175 Hz and 10.6 at 1319 Hz (44.1, 48 and 96 kHz, sine and harmonic tones).
    struct Case
    {
        double frequency, toleranceCents;
    };
    const Case cases[] = {
        { 41.20, 0.1 },  { 55.00, 0.1 },  { 82.41, 0.1 },   { 110.00, 0.2 },   { 146.83, 0.25 },
        { 196.00, 0.5 }, { 246.94, 0.5 }, { 329.63, 0.75 }, { 440.00, 2.0 },   { 659.26, 3.5 },
        { 880.00, 3.0 }, { 1046.50, 4.0 }, { 1174.66, 10.0 }, { 1318.51, 12.0 },
    };
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
            for (bool harmonics : { false, true })
            {
                SCOPED_TRACE (testing::Message() << c.frequency << " Hz at " << sampleRate
                                                 << (harmonics ? " with harmonics" : " sine"));
                auto tuner = preparedTuner (sampleRate);
                const int length = (int) (0.5 * sampleRate);
                feed (*tuner, harmonics ? guitarTone (c.frequency, sampleRate, length)
                                        : sine (c.frequency, sampleRate, length, 0.3f));
                const auto reading = tuner->getReading();
                ASSERT_TRUE (reading.valid);
                EXPECT_NEAR (centsBetween (reading.frequencyHz, c.frequency), 0.0, c.toleranceCents);
            }
}

TEST (Tuner, NamesNotesAndCents)
{
    struct Case
    {
        float frequency;
        int midiNote;
        const char* name;
        float cents;
    };
    const Case cases[] = {
        { 440.0f, 69, "A4", 0.0f },     { 261.63f, 60, "C4", 0.0f },    { 82.41f, 40, "E2", 0.0f },
        { 466.16f, 70, "A#4", 0.0f },   { 27.5f, 21, "A0", 0.0f },      { 4186.01f, 108, "C8", 0.0f },
        { 445.0f, 69, "A4", 19.56f },   { 435.0f, 69, "A4", -19.79f },  { 16.35f, 12, "C0", 0.0f },
        { 8.18f, 0, "C-1", 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        const auto reading = noteFromFrequency (c.frequency);
        EXPECT_TRUE (reading.valid);
        EXPECT_EQ (reading.midiNote, c.midiNote);
        EXPECT_EQ (reading.noteName, juce::String (c.name));
        EXPECT_NEAR (reading.cents, c.cents, 1.0f); // the table's frequencies are rounded
        EXPECT_EQ (reading.frequencyHz, c.frequency);
    }

    // Just past halfway between A4 and A#4 goes up to A#4, just before stays on A4.
    const double half = 440.0 * std::pow (2.0, 0.5 / 12.0);
    EXPECT_EQ (noteFromFrequency ((float) (half * 1.0001)).midiNote, 70);
    EXPECT_NEAR (noteFromFrequency ((float) (half * 1.0001)).cents, -50.0f, 0.5f);
    EXPECT_EQ (noteFromFrequency ((float) (half * 0.9999)).midiNote, 69);

    for (float f : { 0.0f, -440.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        const auto empty = noteFromFrequency (f);
        EXPECT_FALSE (empty.valid);
        EXPECT_TRUE (empty.noteName.isEmpty());
        EXPECT_EQ (empty.midiNote, 0);
    }
}

TEST (Tuner, HoldsAReadingThroughSixMissesAndClearsOnTheSeventh)
{
    auto tuner = preparedTuner (48000.0);
    feed (*tuner, sine (440.0, 48000.0, 24000, 0.3f));
    ASSERT_EQ (tuner->getReading().noteName, "A4");

    // Enough silence to flush the analysed 0.16 s and the filters' tail.
    feed (*tuner, std::vector<float> (24000, 0.0f));
    for (int miss = 1; miss <= 6; ++miss)
    {
        SCOPED_TRACE (miss);
        const auto held = tuner->getReading();
        EXPECT_TRUE (held.valid);
        EXPECT_EQ (held.noteName, "A4");
    }
    const auto cleared = tuner->getReading();
    EXPECT_FALSE (cleared.valid);
    EXPECT_TRUE (cleared.noteName.isEmpty());
    EXPECT_EQ (cleared.frequencyHz, 0.0f);

    // A new note is picked up at once.
    feed (*tuner, sine (329.63, 48000.0, 24000, 0.3f));
    EXPECT_EQ (tuner->getReading().noteName, "E4");
}

TEST (Tuner, FullQueueDropsSamplesWithoutGrowingAndRecovers)
{
    auto tuner = preparedTuner (48000.0);

    // Ten seconds with nobody reading: far more than the queue holds.
    feed (*tuner, sine (440.0, 48000.0, 480000, 0.3f));
    EXPECT_EQ (tuner->getNumQueued(), Tuner::queueCapacity - 1);
    feed (*tuner, sine (440.0, 48000.0, 4800, 0.3f));
    EXPECT_EQ (tuner->getNumQueued(), Tuner::queueCapacity - 1);

    // The first read analyses the newest of the stale samples and empties the queue.
    EXPECT_EQ (tuner->getReading().noteName, "A4");
    EXPECT_EQ (tuner->getNumQueued(), 0);

    feed (*tuner, sine (196.0, 48000.0, 24000, 0.3f));
    EXPECT_EQ (tuner->getReading().noteName, "G3");
}

TEST (Tuner, NonFiniteInputIsTakenAsSilence)
{
    auto tuner = preparedTuner (48000.0);
    auto x = sine (110.0, 48000.0, 24000, 0.3f);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (size_t i = 0; i < x.size(); i += 997)
        x[i] = bad[(i / 997) % 3];
    feed (*tuner, x);

    const auto reading = tuner->getReading();
    ASSERT_TRUE (reading.valid);
    EXPECT_EQ (reading.noteName, "A2");
    EXPECT_TRUE (std::isfinite (reading.cents));
}

TEST (DetectPitch, RejectsSilenceNoiseAndTooShortWindows)
{
    constexpr double rate = 12000.0;
    // 200 Hz is exactly 60 samples a period, so the 1920-sample window holds whole periods.
    const auto level = [] (double meanSquare) { return (float) std::sqrt (2.0 * meanSquare); };
    const auto justBelow = sine (200.0, rate, 1920, level (0.99e-8));
    const auto justAbove = sine (200.0, rate, 1920, level (1.01e-8));
    EXPECT_EQ (detectPitch (justBelow.data(), 1920, rate), 0.0f);
    EXPECT_NEAR (detectPitch (justAbove.data(), 1920, rate), 200.0f, 0.5f);

    const auto noise = whiteNoise (1920, 0.5f);
    EXPECT_EQ (detectPitch (noise.data(), 1920, rate), 0.0f);

    // Fewer than 64 compared samples.
    const auto shortTone = sine (500.0, rate, 120, 0.5f);
    EXPECT_EQ (detectPitch (shortTone.data(), 120, rate), 0.0f);
}

TEST (DetectPitch, FindsTheFundamentalNotASubharmonicOrOvertone)
{
    constexpr double rate = 12000.0;
    for (double f : { 30.0, 41.2, 98.0, 392.0, 1396.9 })
    {
        SCOPED_TRACE (f);
        const auto x = guitarTone (f, rate, 1920);
        const float measured = detectPitch (x.data(), 1920, rate);
        EXPECT_NEAR (centsBetween (measured, f), 0.0, 15.0);
    }
}
