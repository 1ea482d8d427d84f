/*
 * Gates a mono signal in place: a fast-attack, slow-release envelope of the sample magnitudes
 * opens the gate at the threshold and, after a hold, closes it 6 dB lower, while the applied gain
 * glides quickly toward 1 and slowly toward 0. prepare derives the time constants and hold length,
 * then resets; until setThreshold runs, closeLevel is 0, so the gate never closes.
 */
#pragma once

#include "engine/DspHelpers.h"

#include <cmath>

namespace ovra
{

// Mono noise gate with 6 dB of hysteresis and a 12 ms hold before closing.
class NoiseGate final
{
public:
    void prepare (double newSampleRate, int /*maxBlockSize*/ = 0) noexcept
    {
        sampleRate = newSampleRate;
        envelopeAttack = timeCoefficient (0.1, sampleRate);
        envelopeRelease = timeCoefficient (20.0, sampleRate);
        gainOpening = timeCoefficient (0.3, sampleRate);
        gainClosing = timeCoefficient (35.0, sampleRate);
        // At 48 kHz this is 576 samples.
        holdSamples = (int) (0.012 * sampleRate);
        reset();
    }

    void reset() noexcept
    {
        // Starting open at full gain lets the first signal after a reset through while the
        // envelope builds.
        holdCounter = holdSamples;
        envelope = 0.0f;
        open = true;
        gateGain = 1.0f;
    }

    void setParameters (bool on, float thresholdDb) noexcept
    {
        setEnabled (on);
        setThreshold (thresholdDb);
    }

    void setEnabled (bool on) noexcept { enabled = on; }

    // The gate closes 6 dB below where it opens, so a note decaying around the threshold does not chatter.
    void setThreshold (float thresholdDb) noexcept
    {
        // For -40 dB: openLevel 0.01, closeLevel about 0.005.
        openLevel = std::pow (10.0f, thresholdDb * 0.05f);
        closeLevel = std::pow (10.0f, (thresholdDb - 6.0f) * 0.05f);
    }

    void process (float* samples, int count) noexcept
    {
        // Switched off, the gate still lets its gain climb back to 1, then does no work.
        if (! enabled && gateGain >= 1.0f)
            return;

        for (int i = 0; i < count; ++i)
        {
            const float v = std::abs (samples[i]);
            envelope = v + (envelope - v) * (v > envelope ? envelopeAttack : envelopeRelease);

            if (open)
            {
                if (envelope >= closeLevel)
                    holdCounter = holdSamples;
                else if (holdCounter < 1)
                    open = false;
                else
                    --holdCounter;
            }
            else if (envelope >= openLevel)
            {
                open = true;
                holdCounter = holdSamples;
            }

            // Disabled, the target is 1 whatever the detector says, so the gain fades back in at
            // the opening rate.
            const float target = (! enabled || open) ? 1.0f : 0.0f;
            gateGain = target + (gateGain - target) * (target > gateGain ? gainOpening : gainClosing);
            // Snapping ends the exponential approach, so the early return can see exactly 1 and a
            // closed gate outputs exact zeros.
            if (gateGain > 0.99999f)
                gateGain = 1.0f;
            else if (gateGain < 1e-6f)
                gateGain = 0.0f;

            samples[i] *= gateGain;
        }
    }

    bool isOpen() const noexcept { return open; }
    bool isEnabled() const noexcept { return enabled; }
    float getGain() const noexcept { return gateGain; }
    float getEnvelope() const noexcept { return envelope; }

private:
    double sampleRate = 48000.0;
    bool enabled = false;
    bool open = true;
    float openLevel = 0.0f, closeLevel = 0.0f;
    float envelope = 0.0f;
    float gateGain = 1.0f;
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f, gainOpening = 0.0f, gainClosing = 0.0f;
    int holdSamples = 0, holdCounter = 0;
};

} // namespace ovra
