#pragma once

#include "engine/DspHelpers.h"
#include "engine/LinearRamp.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ovra
{

namespace detail
{
    // Soft knee 8 dB wide, centred on the threshold.
    inline float compressorCurve (float inputDb, float thresholdDb, float ratio) noexcept
    {
        const float d = inputDb - thresholdDb;
        if (d <= -4.0f)
            return inputDb;
        if (d >= 4.0f)
            return thresholdDb + d / ratio;
        return inputDb + (1.0f / ratio - 1.0f) * (d + 4.0f) * (d + 4.0f) * 0.0625f;
    }

    inline float compressorThresholdDb (float amount) noexcept { return -10.0f - 30.0f * amount; }
    inline float compressorRatio (float amount) noexcept { return 1.5f + 6.5f * amount * amount; }
} // namespace detail

// Static curve of the one-knob compressor: amount 0 is -10 dB at 1.5:1, amount 1 is -40 dB at 8:1.
inline float compressorGainDb (float inputDb, float amount) noexcept
{
    return detail::compressorCurve (inputDb, detail::compressorThresholdDb (amount), detail::compressorRatio (amount));
}

// One-knob soft-knee compressor with automatic makeup gain.
class Compressor final
{
public:
    // Largest gain reduction of the last processed chunk in dB (>= 0); written by the audio thread only.
    std::atomic<float> compGainReduction { 0.0f };

    // 80 % of the reduction a -14 dB input (a typical guitar level) receives, plus up to 2 dB.
    static float makeupDb (float amount) noexcept { return (-14.0f - compressorGainDb (-14.0f, amount)) * 0.8f + 2.0f * amount; }

    void prepare (double newSampleRate, int /*maxBlockSize*/ = 0) noexcept
    {
        sampleRate = newSampleRate;
        detectorAttack = timeCoefficient (0.8, sampleRate);
        detectorRelease = timeCoefficient (60.0, sampleRate);
        gainAttack = timeCoefficient (4.0, sampleRate);
        gainRelease = timeCoefficient (140.0, sampleRate);
        onRamp.setTime (sampleRate, 0.02);
        amountRamp.setTime (sampleRate, 0.05);
        reset();
    }

    void setParameters (bool on, float amount) noexcept
    {
        amountRamp.setTarget (std::clamp (amount, 0.0f, 1.0f));
        onRamp.setTarget (on ? 1.0f : 0.0f);
    }

    void reset() noexcept
    {
        onRamp.snap();
        amountRamp.snap();
        envelope = 0.0f;
        gainDb = 0.0f;
        compGainReduction.exchange (0.0f);
    }

    void process (float* samples, int count) noexcept
    {
        if (! onRamp.isActive())
        {
            // Also catches a NaN that got into the smoother.
            if (gainDb != 0.0f)
                reset();
            return;
        }

        float reduction = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const float amount = amountRamp.tick();
            if (amount != cachedAmount)
                updateCurve (amount);

            const float x = samples[i];
            const float v = std::abs (x);
            envelope = v + (envelope - v) * (v > envelope ? detectorAttack : detectorRelease);

            const float inputDb = envelope > 0.0f ? std::max (-120.0f, 20.0f * std::log10 (envelope)) : -120.0f;
            const float g = detail::compressorCurve (inputDb, threshold, ratio) - inputDb;
            gainDb = g + (gainDb - g) * (g < gainDb ? gainAttack : gainRelease);

            const float total = gainDb + makeup;
            const float gain = total > -100.0f ? decibelsToGain (total) : 0.0f;
            const float on = onRamp.tick();
            samples[i] = x + on * (x * gain - x);
            reduction = std::max (reduction, -gainDb * on);
        }

        compGainReduction.store (reduction, std::memory_order_relaxed);

        // Faded out: start clean when switched on again.
        if (! onRamp.isActive())
            reset();
    }

    bool isActive() const noexcept { return onRamp.isActive(); }
    float getGainDb() const noexcept { return gainDb; }

private:
    void updateCurve (float amount) noexcept
    {
        cachedAmount = amount;
        threshold = detail::compressorThresholdDb (amount);
        ratio = detail::compressorRatio (amount);
        makeup = makeupDb (amount);
    }

    double sampleRate = 48000.0;
    float envelope = 0.0f;
    float gainDb = 0.0f;
    float detectorAttack = 0.0f, detectorRelease = 0.0f, gainAttack = 0.0f, gainRelease = 0.0f;
    LinearRamp onRamp, amountRamp;

    // The curve's settings follow the amount ramp; recomputed only when it moves.
    float cachedAmount = 0.0f;
    float threshold = detail::compressorThresholdDb (0.0f);
    float ratio = detail::compressorRatio (0.0f);
    float makeup = makeupDb (0.0f);
};

} // namespace ovra
