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

    // Forced inline: the line-filling branch otherwise tips the compiler into a call per read.
    [[gnu::always_inline]] inline float readCubic (double delay) const noexcept
    {
        const int length = size();
        assert (delay >= 2.0 && delay <= length - 2.0);
        delay = std::clamp (delay, 2.0, std::max (2.0, length - 2.0));

        double position = writeIndex - delay;
        while (position < 0.0)
            position += length;
        const int i = (int) position;
        const float t = (float) (position - i);

        const int im1 = wrap (i - 1), i0 = wrap (i), i1 = wrap (i + 1), i2 = wrap (i + 2);
        float sm1, s0, s1, s2;
        // Once the line has filled again after forget(), every position reads as stored.
        if (written >= length)
        {
            sm1 = buffer[(size_t) im1];
            s0 = buffer[(size_t) i0];
            s1 = buffer[(size_t) i1];
            s2 = buffer[(size_t) i2];
        }
        else
        {
            sm1 = sample (im1);
            s0 = sample (i0);
            s1 = sample (i1);
            s2 = sample (i2);
        }
        return ((((s0 - s1) * 1.5f + (s2 - sm1) * 0.5f) * t + (sm1 - 2.5f * s0 + 2.0f * s1 - 0.5f * s2)) * t
                + (s1 - sm1) * 0.5f)
                   * t
               + s0;
    }

    [[gnu::always_inline]] inline float readLinear (double delay) const noexcept
    {
        const int length = size();
        assert (delay >= 1.0 && delay <= length - 1.0);
        delay = std::clamp (delay, 1.0, std::max (1.0, length - 1.0));

        double position = writeIndex - delay;
        while (position < 0.0)
            position += length;
        const int i = (int) position;
        const float t = (float) (position - i);
        const int i0 = wrap (i), i1 = wrap (i + 1);
        if (written >= length)
            return (1.0f - t) * buffer[(size_t) i0] + t * buffer[(size_t) i1];
        return (1.0f - t) * sample (i0) + t * sample (i1);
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
    float sample (int index) const noexcept
    {
        const int age = writeIndex > index ? writeIndex - index : writeIndex - index + size();
        return age > written ? 0.0f : buffer[(size_t) index];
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
