#pragma once

#include <algorithm>
#include <cmath>

namespace ovra
{

// The one smoothing primitive of the engine: every switch, amount, level and gain moves through it.
// A new target always takes a full `length` ticks from wherever `current` is.
struct LinearRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int remaining = 0;
    int length = 1;

    void setTarget (float x) noexcept
    {
        // Blocks set their targets every block; repeating the pending target must not restart it.
        if (std::abs ((double) x - (double) target) < 1e-9)
            return;
        target = x;
        remaining = length;
        step = (x - current) / (float) length;
    }

    inline float tick() noexcept
    {
        if (remaining > 0)
        {
            current += step;
            if (--remaining == 0)
                current = target;
        }
        return current;
    }

    void advance (int n) noexcept
    {
        if (remaining > n)
        {
            current += (float) n * step;
            remaining -= n;
        }
        else if (remaining > 0)
        {
            current = target;
            remaining = 0;
        }
    }

    void snap() noexcept
    {
        current = target;
        step = 0.0f;
        remaining = 0;
    }

    void setTime (double sampleRate, double seconds) noexcept { length = std::max (1, (int) (sampleRate * seconds)); }

    bool isActive() const noexcept { return current > 0.0f || target > 0.0f; }
};

} // namespace ovra
