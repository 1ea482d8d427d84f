#pragma once

#include "engine/RoomReverb.h"
#include "engine/SpringReverb.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ovra
{

// The REVERB block: spring and room run in parallel on one copy of the dry signal and add their
// sound to it; the dry signal is never attenuated.
class ReverbUnit final
{
public:
    void prepare (double sampleRate, int maxBlockSize)
    {
        spring.prepare (sampleRate);
        room.prepare (sampleRate);
        dryLeft.assign ((size_t) std::max (1, maxBlockSize), 0.0f);
        dryRight.assign ((size_t) std::max (1, maxBlockSize), 0.0f);
    }

    void reset() noexcept
    {
        spring.reset();
        room.reset();
    }

    // springShare and roomShare are each engine's part of the mix (0..1); when both are high they
    // are scaled down together so the sum never sounds louder than one engine at full mix.
    void setParameters (bool on, float mix, float springShare, float roomShare) noexcept
    {
        const float s = std::clamp (springShare, 0.0f, 1.0f);
        const float r = std::clamp (roomShare, 0.0f, 1.0f);
        const float norm = std::sqrt (std::max (1.0f, s * s + r * r));
        const float m = on ? std::clamp (mix, 0.0f, 1.0f) / norm : 0.0f;
        spring.setLevel (true, s * m);
        room.setLevel (m > 0.0f, r * m);
    }

    bool isActive() const noexcept { return spring.isActive() || room.isActive(); }

    // right may be null (mono).
    void process (float* left, float* right, int numSamples) noexcept
    {
        if (! isActive())
            return;

        // Chunked by the dry buffers, so a call longer than the prepared block is still processed whole.
        const int capacity = (int) dryLeft.size();
        for (int start = 0; start < numSamples; start += capacity)
        {
            const int count = std::min (capacity, numSamples - start);
            float* l = left + start;
            float* r = right != nullptr ? right + start : nullptr;

            std::copy (l, l + count, dryLeft.data());
            if (r != nullptr)
                std::copy (r, r + count, dryRight.data());
            const float* dr = r != nullptr ? dryRight.data() : nullptr;

            spring.process (dryLeft.data(), dr, l, r, count);
            room.process (dryLeft.data(), dr, l, r, count);
        }
    }

    SpringReverb& getSpring() noexcept { return spring; }
    RoomReverb& getRoom() noexcept { return room; }

private:
    SpringReverb spring;
    RoomReverb room;
    std::vector<float> dryLeft, dryRight;
};

} // namespace ovra
