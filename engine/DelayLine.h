#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

namespace ovra
{

// Circular float delay line. Only resize() allocates, and only prepare calls it.
//
// Read contract: the newest sample sits at delay 1 and the oldest at delay `length`, so an
// interpolated read whose taps straddle the write point would mix the newest with the oldest
// sample. Linear reads are valid for 1 <= delay <= length - 1, cubic reads (four taps) for
// 2 <= delay <= length - 2. Debug builds assert; release builds clamp.
struct DelayLine
{
    std::vector<float> buffer;
    int writeIndex = 0;

    void resize (int length)
    {
        buffer.assign ((size_t) std::max (1, length), 0.0f);
        writeIndex = 0;
        written = size();
    }

    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
        written = size();
    }

    // Reads as clear() leaves the line, without touching its memory: until a position is pushed
    // again it reads as 0. For lines too long to clear within an audio block.
    void forget() noexcept
    {
        writeIndex = 0;
        written = 0;
    }

    int size() const noexcept { return (int) buffer.size(); }

    inline void push (float x) noexcept
    {
        buffer[(size_t) writeIndex] = x;
        if (++writeIndex >= size())
            writeIndex = 0;
        if (written < size())
            ++written;
    }

    inline float readCubic (double delay) const noexcept
    {
        const int length = size();
        assert (delay >= 2.0 && delay <= length - 2.0);
        delay = std::clamp (delay, 2.0, std::max (2.0, length - 2.0));

        double position = writeIndex - delay;
        while (position < 0.0)
            position += length;
        const int i = (int) position;
        const float t = (float) (position - i);

        const float sm1 = sample (wrap (i - 1));
        const float s0 = sample (wrap (i));
        const float s1 = sample (wrap (i + 1));
        const float s2 = sample (wrap (i + 2));
        return ((((s0 - s1) * 1.5f + (s2 - sm1) * 0.5f) * t + (sm1 - 2.5f * s0 + 2.0f * s1 - 0.5f * s2)) * t
                + (s1 - sm1) * 0.5f)
                   * t
               + s0;
    }

    inline float readLinear (double delay) const noexcept
    {
        const int length = size();
        assert (delay >= 1.0 && delay <= length - 1.0);
        delay = std::clamp (delay, 1.0, std::max (1.0, length - 1.0));

        double position = writeIndex - delay;
        while (position < 0.0)
            position += length;
        const int i = (int) position;
        const float t = (float) (position - i);
        return (1.0f - t) * sample (wrap (i)) + t * sample (wrap (i + 1));
    }

    // Any index, negative ones included, taken modulo the length.
    inline float at (int index) const noexcept
    {
        const int length = size();
        return sample ((length + index % length) % length);
    }

private:
    // Samples pushed since forget(), up to the length.
    int written = 0;

    // Position `index` (0..length-1); one not pushed since forget() reads as 0.
    inline float sample (int index) const noexcept
    {
        if (written < size())
        {
            const int age = writeIndex > index ? writeIndex - index : writeIndex - index + size();
            if (age > written)
                return 0.0f;
        }
        return buffer[(size_t) index];
    }

    inline int wrap (int index) const noexcept
    {
        const int length = size();
        if (index >= length)
            return index - length;
        if (index < 0)
            return index + length;
        return index;
    }
};

} // namespace ovra
