#pragma once

#include "engine/Biquad.h"
#include "engine/DspHelpers.h"

#include <atomic>
#include <cmath>

namespace ovra
{

// Peak followers with instant attack and 180 ms release for the editor's level displays. The
// published values are single relaxed stores: a reader may see a value one chunk old, never a torn one.
class LevelMeter final
{
public:
    std::atomic<float> inputLevel { 0.0f };
    std::atomic<float> outputLevel { 0.0f };
    std::atomic<float> outputLowLevel { 0.0f };
    std::atomic<bool> gateOpen { false };

    // The input follower is deliberately kept, so the display does not drop when the host re-prepares.
    void prepare (double sampleRate, int /*maxBlockSize*/ = 0) noexcept
    {
        release = timeCoefficient (180.0, sampleRate);
        lowPassPole = (float) onePoleCoefficient (sampleRate, 150.0);
        outputFollower = 0.0f;
        lowFollower = 0.0f;
        lowPass1 = lowPass2 = 0.0f;
    }

    void reset() noexcept
    {
        inputFollower = outputFollower = lowFollower = 0.0f;
        lowPass1 = lowPass2 = 0.0f;
    }

    void processInput (const float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            follow (inputFollower, std::abs (samples[i]));
        publish (inputLevel, inputFollower);
    }

    // The host's input while the plug-in is fully bypassed and nothing else runs: both channels
    // averaged (`right` null for a mono input) and anything non-finite taken as silence, as the
    // chain itself takes its input.
    void processBypassedInput (const float* left, const float* right, int count) noexcept
    {
        if (right != nullptr)
            for (int i = 0; i < count; ++i)
                follow (inputFollower, std::abs (finiteOrSilence (0.5f * (left[i] + right[i]))));
        else
            for (int i = 0; i < count; ++i)
                follow (inputFollower, std::abs (finiteOrSilence (left[i])));
        publish (inputLevel, inputFollower);
    }

    // Follows the whole output and its band below about 150 Hz (two one-pole low-passes in series).
    void processOutput (const float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const float y = samples[i];
            follow (outputFollower, std::abs (y));
            lowPass1 = y + (lowPass1 - y) * lowPassPole;
            lowPass2 = lowPass1 + (lowPass2 - lowPass1) * lowPassPole;
            follow (lowFollower, std::abs (lowPass2));
        }
        publish (outputLevel, outputFollower);
        publish (outputLowLevel, lowFollower);
    }

    void publishGateOpen (bool open) noexcept { gateOpen.store (open, std::memory_order_relaxed); }

private:
    static float finiteOrSilence (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
    inline void follow (float& state, float v) const noexcept { state = v > state ? v : v + (state - v) * release; }

    static void publish (std::atomic<float>& destination, float value) noexcept
    {
        destination.store (std::isfinite (value) ? value : 0.0f, std::memory_order_relaxed);
    }

    // A usable release before the first prepare.
    float release = 0.999f;
    float lowPassPole = 0.0f;
    float inputFollower = 0.0f, outputFollower = 0.0f, lowFollower = 0.0f;
    float lowPass1 = 0.0f, lowPass2 = 0.0f;
};

} // namespace ovra
