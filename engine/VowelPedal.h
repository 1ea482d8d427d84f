#pragma once

#include "engine/Biquad.h"
#include "engine/DspHelpers.h"
#include "engine/LinearRamp.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ovra
{

// Envelope-controlled formant filter: the playing level moves a position 0..1 that sweeps two
// resonant peaks and tilts a high shelf; the amount scales all three gains (no dry/wet mix).
class VowelPedal final
{
public:
    // The pedal keeps no per-block storage, so the block size is not needed.
    void prepare (double newSampleRate, int /*maxBlockSize*/ = 0) noexcept
    {
        sampleRate = newSampleRate;
        envelopeAttack = timeCoefficient (1.5, sampleRate);
        envelopeRelease = timeCoefficient (18.0, sampleRate);
        positionRise = timeCoefficient (9.0, sampleRate);
        positionFall = timeCoefficient (260.0, sampleRate);
        detectorCoefficient = onePoleCoefficient (sampleRate, 120.0);
        amountRamp.setTime (sampleRate, 0.03);
        reset();
    }

    void setParameters (bool on, float amount) noexcept
    {
        amountRamp.setTarget (on && amount >= 0.0f ? std::min (1.0f, amount) : 0.0f);
    }

    void reset() noexcept
    {
        designedAmount = amountRamp.target;
        amountRamp.snap();
        designCounter = 0;
        designedPosition = envelope = position = 0.0f;
        peakLow.reset();
        peakHigh.reset();
        shelf.reset();
        detectorInput = detectorOutput = 0.0;
        vowelLevel.exchange (0.0f);
        processedSinceReset = false;
    }

    void process (float* samples, int count) noexcept
    {
        if (! amountRamp.isActive())
        {
            // A pedal whose amount faded out restarts from clean state when switched on again.
            if (processedSinceReset)
                reset();
            return;
        }

        processedSinceReset = true;

        const double cDetector = detectorCoefficient;
        double hpIn = detectorInput, hpOut = detectorOutput;
        float env = envelope, pos = position;

        for (int i = 0; i < count; ++i)
        {
            const float x = samples[i];

            // The detector ignores the low strings' fundamentals below 120 Hz.
            hpOut = cDetector * (hpOut + (double) x - hpIn);
            hpIn = x;
            const float level = std::abs ((float) hpOut);
            env = level + (env - level) * (level > env ? envelopeAttack : envelopeRelease);

            const float target = std::clamp (5.0f * (1.0f + designedAmount) * (env - 0.006f), 0.0f, 1.0f);
            pos = target + (pos - target) * (target > pos ? positionRise : positionFall);

            if (designCounter-- <= 1)
            {
                designCounter = redesignInterval;
                amountRamp.advance (redesignInterval);
                designedAmount = amountRamp.current;
                designedPosition = pos;
                updateFilters (std::sqrt (pos), designedAmount);
            }

            samples[i] = shelf.processSample (peakHigh.processSample (peakLow.processSample (x)));
        }

        detectorInput = hpIn;
        detectorOutput = hpOut;
        envelope = env;
        position = pos;
        vowelLevel.store (position, std::memory_order_relaxed);
    }

    // s is the square root of the position, which spreads the sweep towards low levels.
    void updateFilters (float s, float a) noexcept
    {
        const double sd = s, ad = a;
        designPeak (peakLow.coeffs, sampleRate, 330.0 * std::pow (10.0 / 3.0, sd), 2.0 + 2.2 * ad, ad * (10.0 * sd + 6.0));
        designPeak (peakHigh.coeffs, sampleRate, 850.0 * std::pow (48.0 / 17.0, sd), 2.2 + 2.4 * ad, ad * (8.0 * sd + 4.0));
        designHighShelf (shelf.coeffs, sampleRate, 2400.0, 0.6, ad * (10.0 * sd - 8.0));
    }

    float getPosition() const noexcept { return position; }
    float getDesignedPosition() const noexcept { return designedPosition; }

    // Filter position published once per chunk for the editor, 0..1.
    std::atomic<float> vowelLevel { 0.0f };

private:
    // Filters move continuously but are redesigned at a decimated rate.
    static constexpr int redesignInterval = 16;

    double sampleRate = 48000.0;
    float envelope = 0.0f;
    float position = 0.0f;
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f, positionRise = 0.0f, positionFall = 0.0f;
    Biquad peakLow, peakHigh, shelf;
    double detectorCoefficient = 0.0, detectorInput = 0.0, detectorOutput = 0.0;
    int designCounter = 0;
    float designedPosition = 0.0f, designedAmount = 0.0f;
    LinearRamp amountRamp;
    bool processedSinceReset = false;
};

} // namespace ovra
