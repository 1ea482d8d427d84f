#pragma once

#include "engine/DspHelpers.h"

#include <atomic>
#include <cmath>

namespace ovra
{

// Counts note attacks: a fast peak follower jumping well above a slow average of itself.
class OnsetDetector final
{
public:
    // Grows by one per detected attack (wrapping); readers act on any change.
    std::atomic<int> onsetCounter { 0 };

    void prepare (double sampleRate, int /*maxBlockSize*/ = 0) noexcept
    {
        fastRelease = timeCoefficient (30.0, sampleRate);
        slowCoefficient = timeCoefficient (300.0, sampleRate);
        holdOffSamples = (int) (0.08 * sampleRate);
        reset();
    }

    void reset() noexcept
    {
        fast = 0.0f;
        slow = 0.0f;
        holdOff = 0;
    }

    void process (const float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const float v = std::abs (samples[i]);
            fast = v > fast ? v : v + (fast - v) * fastRelease;
            slow = fast + (slow - fast) * slowCoefficient;

            // The 0.01 floor keeps noise from counting; the 80 ms hold-off makes one pick stroke one onset.
            if (holdOff > 0)
            {
                --holdOff;
            }
            else if (fast > 0.01f && fast > 2.2f * slow + 0.002f)
            {
                onsetCounter.fetch_add (1, std::memory_order_relaxed);
                holdOff = holdOffSamples;
            }
        }
    }

private:
    float fast = 0.0f, slow = 0.0f;
    float fastRelease = 0.0f, slowCoefficient = 0.0f;
    int holdOff = 0, holdOffSamples = 0;
};

} // namespace ovra
