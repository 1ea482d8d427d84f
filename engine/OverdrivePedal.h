#pragma once

#include "engine/Biquad.h"
#include "engine/LinearRamp.h"
#include "engine/Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ovra
{

// Mono soft-clipping overdrive. The clipping path (high-pass, drive gain, low-pass, clipper) is
// added to its own input, then a tone low-pass, a DC blocker and an output level follow; all of it
// runs oversampled and is mixed with the dry signal. The oversampler's latency is not compensated.
class OverdrivePedal final
{
public:
    void prepare (double newSampleRate, int blockSize)
    {
        sampleRate = newSampleRate;
        const bool lowRate = sampleRate <= 50000.0;
        const int numStages = lowRate ? 2 : 1;
        const int maxBlock = std::max (1, blockSize);

        oversampler = std::make_unique<Oversampler> (numStages, maxBlock);

        oversampledRate = (lowRate ? 4.0 : 2.0) * sampleRate;
        workBuffer.setSize (1, maxBlock);

        // 720.48 Hz is the corner of the pedal's 0.047 uF / 4.7 kOhm input network.
        inputHighPassCoefficient = onePoleCoefficient (oversampledRate, 720.4841244540306);
        dcBlockerCoefficient = onePoleCoefficient (oversampledRate, 10.0);
        setDrive (driveTarget);
        mixRamp.setTime (sampleRate, 0.02);
        reset();
    }

    // amount is the knob's 0..1 share; it sets both the drive and the wet share.
    void setParameters (bool on, float amount) noexcept
    {
        const float a = amount > 0.0f ? std::min (1.0f, amount) : 0.0f;
        mixRamp.setTarget (on ? a : 0.0f);
        driveTarget = a;
    }

    // Everything derived from the drive, at the oversampled rate.
    void setDrive (float d) noexcept
    {
        drive = d;
        const double fs = oversampledRate;
        const float d3 = d * d * d;

        const float taper = 0.5f * d3 + 0.2f;
        // Drive pot (500 kOhm, log taper) in series with 51 kOhm, in ohms.
        const double resistance = 51000.0 + 500000.0 * (std::pow (10.0, 2.0 * (double) taper) - 1.0) / 99.0;

        const auto limitCorner = [fs] (double f) { return f > 0.49 * fs ? 0.49 * fs : std::max (1.0, f); };
        // The feedback capacitor (51 pF) across the drive resistance.
        const double driveCorner = limitCorner (1.0 / (detail::twoPi * resistance * 51.0e-12));
        driveLowPassCoefficient = std::exp (-detail::twoPi * driveCorner / fs);

        const double toneCorner = limitCorner (723.0 * std::pow (10.0, 1.08 * (0.15 * (double) d3 + 0.6)));
        toneCoefficient = std::exp (-detail::twoPi * toneCorner / fs);

        // Non-inverting gain against the 4.7 kOhm leg.
        driveGain = (float) (resistance / 4700.0);
        pedalLevel = (float) std::pow (10.0, 4.0 * (double) d3 / 20.0);
    }

    void reset() noexcept
    {
        clearState();
        mixRamp.snap();
    }

    void process (float* samples, int count) noexcept
    {
        if (! mixRamp.isActive() || oversampler == nullptr)
        {
            active = false;
            return;
        }

        // Switching on starts from clean filters and oversampler; the mix ramp keeps its fade-in.
        if (! active)
        {
            clearState();
            active = true;
        }

        if (std::abs (driveTarget - drive) > 1.0e-4f)
            setDrive (drive + std::clamp (driveTarget - drive, -maxDriveStepPerChunk, maxDriveStepPerChunk));

        const int n = std::min (workBuffer.getNumSamples(), count);
        if (n <= 0)
            return;

        float* upsampled = oversampler->processSamplesUp (samples, n);
        runOversampled (upsampled, n * (int) oversampler->getOversamplingFactor());
        oversampler->processSamplesDown (workBuffer.getWritePointer (0), n);

        const float* wet = workBuffer.getReadPointer (0);
        for (int i = 0; i < n; ++i)
        {
            const float m = mixRamp.tick();
            samples[i] = samples[i] + (wet[i] - samples[i]) * m;
        }
    }

    // Smooth symmetric clipper: linear for small x, tending to +-0.55.
    static float clip (float x) noexcept
    {
        const float r = std::pow (std::abs (x) / 0.55f, 2.4f);
        return x / std::pow (1.0f + r, 0.41666666f);
    }

    int getOversamplingFactor() const noexcept
    {
        return oversampler != nullptr ? (int) oversampler->getOversamplingFactor() : 1;
    }

    double getOversampledRate() const noexcept { return oversampledRate; }
    float getDrive() const noexcept { return drive; }
    float getMix() const noexcept { return mixRamp.current; }
    // True while the pedal processed its last chunk; false once it stopped and passes audio untouched.
    bool isProcessing() const noexcept { return active; }

private:
    static constexpr float maxDriveStepPerChunk = 0.02f;

    void clearState() noexcept
    {
        if (oversampler != nullptr)
            oversampler->reset();

        highPassInput = highPassOutput = 0.0;
        driveLowPassState = 0.0;
        toneState = 0.0;
        dcBlockerInput = dcBlockerOutput = 0.0;

        if (oversampler != nullptr)
            setDrive (driveTarget);
    }

    void runOversampled (float* x, int numSamples) noexcept
    {
        const double cHp = inputHighPassCoefficient, cDrive = driveLowPassCoefficient;
        const double cTone = toneCoefficient, cDc = dcBlockerCoefficient;
        const float gain = driveGain, level = pedalLevel;
        double hpIn = highPassInput, hpOut = highPassOutput, lp = driveLowPassState;
        double tone = toneState, dcIn = dcBlockerInput, dcOut = dcBlockerOutput;

        for (int k = 0; k < numSamples; ++k)
        {
            const float u = x[k];
            hpOut = cHp * (hpOut + (double) u - hpIn);
            hpIn = u;
            const float g = gain * (float) hpOut;
            lp = g + (lp - g) * cDrive;
            const float s = u + clip ((float) lp);
            tone = s + (tone - s) * cTone;
            const float t = (float) tone;
            dcOut = cDc * (dcOut + (double) t - dcIn);
            dcIn = t;
            x[k] = level * (float) dcOut;
        }

        highPassInput = hpIn;
        highPassOutput = hpOut;
        driveLowPassState = lp;
        toneState = tone;
        dcBlockerInput = dcIn;
        dcBlockerOutput = dcOut;
    }

    double sampleRate = 48000.0;
    double oversampledRate = 192000.0;
    std::unique_ptr<Oversampler> oversampler;
    juce::AudioBuffer<float> workBuffer;

    double inputHighPassCoefficient = 0.0, highPassInput = 0.0, highPassOutput = 0.0;
    double driveLowPassCoefficient = 0.0, driveLowPassState = 0.0;
    double toneCoefficient = 0.0, toneState = 0.0;
    double dcBlockerCoefficient = 0.0, dcBlockerInput = 0.0, dcBlockerOutput = 0.0;

    float driveGain = 1.0f, pedalLevel = 1.0f;
    float driveTarget = 0.0f, drive = 0.0f;
    LinearRamp mixRamp;
    bool active = false;
};

} // namespace ovra
