#pragma once

#include "engine/Biquad.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ovra
{

struct TunerReading
{
    bool valid = false;
    float frequencyHz = 0.0f;
    int midiNote = 0;
    float cents = 0.0f;
    juce::String noteName;
};

// Nearest equal-tempered note (A4 = 440 Hz, MIDI 69) and the offset from it in cents.
inline TunerReading noteFromFrequency (float frequencyHz)
{
    if (! (frequencyHz > 0.0f))
        return {};

    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    const double semitones = 12.0 * std::log2 ((double) frequencyHz / 440.0) + 69.0;
    TunerReading reading;
    reading.valid = true;
    reading.frequencyHz = frequencyHz;
    reading.midiNote = (int) std::lround (semitones);
    reading.cents = (float) ((semitones - reading.midiNote) * 100.0);
    reading.noteName = juce::String (names[((reading.midiNote % 12) + 12) % 12]) + juce::String (reading.midiNote / 12 - 1);
    return reading;
}

// Period detection by the cumulative-mean-normalised difference function. Returns Hz, or 0 for no pitch.
// The lag range covers 27 Hz (below a five-string's low B) up to 1400 Hz.
inline float detectPitch (const float* x, int count, double rate)
{
    const int maxLag = std::min ((int) (rate / 27.0), count / 2);
    const int compared = count - maxLag;
    const int minLag = std::max (2, (int) (rate / 1400.0));
    if (compared < 64 || minLag + 2 >= maxLag)
        return 0.0f;

    double energy = 0.0;
    for (int i = 0; i < count; ++i)
        energy += (double) x[i] * x[i];
    if (energy / count < 1e-8)
        return 0.0f;

    std::vector<double> c ((size_t) maxLag + 1, 1.0);
    double runningSum = 0.0;
    for (int k = 1; k <= maxLag; ++k)
    {
        double d = 0.0;
        for (int l = 0; l < compared; ++l)
        {
            const double diff = (double) x[l] - (double) x[l + k];
            d += diff * diff;
        }
        runningSum += d;
        c[(size_t) k] = runningSum > 0.0 ? d * k / runningSum : 1.0;
    }

    constexpr double threshold = 0.12;
    int lag = 0;
    for (int k = minLag; k <= maxLag; ++k)
    {
        if (c[(size_t) k] < threshold)
        {
            // Walk down to the bottom of this dip.
            while (k + 1 <= maxLag && c[(size_t) k] > c[(size_t) k + 1])
                ++k;
            lag = k;
            break;
        }
    }

    if (lag == 0)
    {
        double best = 1.0;
        for (int k = minLag; k <= maxLag; ++k)
        {
            if (c[(size_t) k] < best)
            {
                best = c[(size_t) k];
                lag = k;
            }
        }
        if (lag == 0 || best > 0.3)
            return 0.0f;
    }

    double refined = lag;
    if (lag > 1 && lag < maxLag)
    {
        const double before = c[(size_t) lag - 1], at = c[(size_t) lag], after = c[(size_t) lag + 1];
        const double curvature = before - 2.0 * at + after;
        // At a true minimum the vertex lies within half a lag; a larger step means the three points
        // are no minimum (or nearly collinear) and would fling the estimate anywhere, even below zero.
        if (std::abs (curvature) > 1e-12)
            refined += std::clamp ((before - after) * 0.5 / curvature, -1.0, 1.0);
    }

    return (float) (rate / refined);
}

// Chromatic tuner. The audio thread low-passes, decimates to about 12 kHz and queues the input
// (pushSamples); the message thread analyses the newest 0.16 s (getReading). They share only the
// single-writer single-reader queue.
class Tuner final
{
public:
    static constexpr int queueCapacity = 32768;
    static constexpr int windowSize = 4096;
    static constexpr int chunkSize = 512;
    // Failed analyses a reading survives, so a decaying note does not flicker off.
    static constexpr int heldMisses = 6;

    Tuner() : ring ((size_t) queueCapacity, 0.0f), window ((size_t) windowSize, 0.0f) {}

    // Runs while audio is stopped; leaves the queue, window and held reading as they are.
    void prepare (double sampleRate, int /*maxBlockSize*/ = 0) noexcept
    {
        decimationFactor = std::max (1, (int) std::lround (sampleRate / 12000.0));
        decimatedRate = sampleRate / decimationFactor;
        // Fourth-order Butterworth at 1800 Hz, below the decimated Nyquist frequency at every rate.
        designLowPass (lowPass1.coeffs, sampleRate, 1800.0, 0.5412);
        designLowPass (lowPass2.coeffs, sampleRate, 1800.0, 1.3066);
        lowPass1.reset();
        lowPass2.reset();
        decimationCounter = 0;
    }

    // Audio thread.
    void pushSamples (const float* samples, int numSamples) noexcept
    {
        float chunk[chunkSize];
        int filled = 0;

        for (int i = 0; i < numSamples; ++i)
        {
            float x = samples[i];
            std::uint32_t bits;
            std::memcpy (&bits, &x, sizeof (bits));
            if ((bits & 0x7f800000u) == 0x7f800000u)
                x = 0.0f;

            const float filtered = lowPass2.processSample (lowPass1.processSample (x));
            if (++decimationCounter >= decimationFactor)
            {
                decimationCounter = 0;
                chunk[filled++] = filtered;
                if (filled == chunkSize)
                {
                    writeToFifo (chunk, filled);
                    filled = 0;
                }
            }
        }

        if (filled > 0)
            writeToFifo (chunk, filled);
    }

    // Audio thread. Whatever does not fit is dropped: the reader may be gone for minutes.
    void writeToFifo (const float* samples, int numSamples) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToWrite (numSamples, start1, size1, start2, size2);
        if (size1 > 0)
            std::copy (samples, samples + size1, ring.begin() + start1);
        if (size2 > 0)
            std::copy (samples + size1, samples + size1 + size2, ring.begin() + start2);
        fifo.finishedWrite (size1 + size2);
    }

    // Message thread.
    TunerReading getReading()
    {
        const int ready = fifo.getNumReady();
        if (ready > 0)
        {
            const int n = std::min (windowSize, ready);
            int start1, size1, start2, size2;
            fifo.prepareToRead (ready, start1, size1, start2, size2);

            std::memmove (window.data(), window.data() + n, (size_t) (windowSize - n) * sizeof (float));
            // Only the newest n samples matter; older ones are skipped unread.
            for (int i = ready - n, j = windowSize - n; i < ready; ++i, ++j)
                window[(size_t) j] = ring[(size_t) (i < size1 ? start1 + i : start2 + (i - size1))];

            fifo.finishedRead (size1 + size2);
        }

        const int count = std::min (windowSize, (int) (0.16 * decimatedRate));
        const float frequency = detectPitch (window.data() + (windowSize - count), count, decimatedRate);

        if (frequency > 0.0f)
        {
            held = noteFromFrequency (frequency);
            missCount = 0;
        }
        else
        {
            // Capped so a tuner left on for years cannot overflow the count.
            missCount = std::min (missCount + 1, heldMisses + 1);
            if (missCount > heldMisses)
                held = {};
        }

        return held;
    }

    int getDecimationFactor() const noexcept { return decimationFactor; }
    double getDecimatedRate() const noexcept { return decimatedRate; }
    int getNumQueued() const noexcept { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { queueCapacity };
    std::vector<float> ring;

    int decimationFactor = 4;
    int decimationCounter = 0;
    Biquad lowPass1, lowPass2;

    double decimatedRate = 12000.0;
    std::vector<float> window;
    TunerReading held;
    int missCount = 0;
};

} // namespace ovra
