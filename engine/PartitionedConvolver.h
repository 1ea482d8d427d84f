#pragma once

// Zero-latency convolution of a mono signal with a response of one or two channels, cheap enough
// for a 2 s response at any rate and block size, with no block that costs much more than another.
//
// Partitions grow with distance from the head. The head level (partitions of `headSize`) runs
// per call: each call transforms the part of the current frame received so far, so the output
// has no latency. Every later level k has partitions of S = headSize * 4^k samples starting 2 S
// into the response, so a frame of input that completes at time t is first heard at t + S. Its
// work (forward transform, products, inverse transform) is cut into slices done over the
// S / headSize ticks (one per head frame) before that deadline, an equal share per tick, so a long tail costs every block
// the same instead of one block everything.
//
// The input is real and the response's two channels are packed as one complex response
// (left + i right): one complex transform per frame serves both output channels. The spectra
// stay in the bit-reversed order the decimation-in-frequency transform leaves them in; the
// decimation-in-time inverse takes that order back, so no permutation pass is needed.
//
// Everything is sized by the constructor (message thread); reset and process (audio thread)
// neither allocate nor lock. reset is cheap at any length: partitions whose frames predate the
// reset are skipped rather than cleared, and each level's output ring is overwritten, not
// accumulated, where no earlier frame of this run overlaps.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <memory>
#include <vector>

namespace ovra
{

class PartitionedConvolver final
{
public:
    static constexpr int maxPartitionSize = 65536;

    // response: one or two channels at the rate the convolver runs at. headPartition: a power of
    // two; calls of at least that many samples cost least, smaller calls each redo the head's
    // transforms, so it suits the host's block size.
    PartitionedConvolver (const juce::AudioBuffer<float>& response, int headPartition)
        : length (std::max (1, response.getNumSamples())),
          stereo (response.getNumChannels() > 1),
          headSize (juce::nextPowerOfTwo (std::max (1, headPartition)))
    {
        const float* left = response.getNumChannels() > 0 ? response.getReadPointer (0) : nullptr;
        const float* right = stereo ? response.getReadPointer (1) : nullptr;
        const int available = response.getNumSamples();

        // A response that ends soon after the first level would start is cheaper all in the head
        // than with a level's two transforms for a few partitions.
        const int headEnd = length <= 24 * headSize ? length : 8 * headSize;
        head.build (headSize, 0, headEnd, left, right, available);
        for (int size = 4 * headSize; headEnd < length && 2 * size < length; size *= 4)
        {
            const int offset = 2 * size;
            const bool last = size >= maxPartitionSize || 8 * size >= length;
            const int end = last ? length : 8 * size;
            levels.push_back (std::make_unique<Level>());
            levels.back()->build (size, offset, headSize, end, left, right, available);
            if (last)
                break;
        }

        int historySize = 2 * headSize;
        for (auto& level : levels)
            historySize = std::max (historySize, 2 * level->size);
        history.assign ((size_t) historySize, 0.0f);
        historyMask = historySize - 1;
        reset();
    }

    int getLength() const noexcept { return length; }
    bool isStereo() const noexcept { return stereo; }

    void reset() noexcept
    {
        time = 0;
        head.reset();
        for (auto& level : levels)
            level->reset();
    }

    // Convolves numSamples of `input` into left (and right, for a stereo response; may be null).
    // The outputs may alias the input. `twin`, when given, is a convolver that has just processed
    // the same call: where its head frame holds the very samples this one's does, its transform
    // is taken instead of computed again (the two cabinet slots play the same amp signal).
    void process (const float* input, float* left, float* right, int numSamples,
                  const PartitionedConvolver* twin = nullptr) noexcept
    {
        const Head* twinHead = twin != nullptr && twin->headSize == headSize ? &twin->head : nullptr;
        for (int done = 0; done < numSamples;)
        {
            const int position = (int) (time & (headSize - 1));
            const int count = std::min (numSamples - done, headSize - position);

            // The input is kept first: the outputs may be the same memory.
            for (int i = 0; i < count; ++i)
                history[(size_t) ((time + i) & historyMask)] = input[done + i];
            std::copy (input + done, input + done + count, head.frame.begin() + position);

            head.process (position, count, left + done, stereo && right != nullptr ? right + done : nullptr, twinHead);
            for (auto& level : levels)
                level->addOutput (time, count, left + done, stereo && right != nullptr ? right + done : nullptr);

            time += count;
            done += count;
            if ((time & (headSize - 1)) == 0)
                tick();
        }
    }

private:
    //==============================================================================
    // In-place complex transforms on split real and imaginary arrays, as ranges of butterflies so
    // a level can do a slice of one at a time. Twiddles of the stage with half-width h sit at
    // [h, 2h) of the tables: exp(-i pi k / h).
    struct Fft
    {
        int size = 0, stages = 0;
        std::vector<float> cosines, sines;

        void build (int n)
        {
            size = n;
            stages = 0;
            while ((1 << stages) < n)
                ++stages;
            cosines.assign ((size_t) n, 1.0f);
            sines.assign ((size_t) n, 0.0f);
            for (int h = 1; h < n; h *= 2)
                for (int k = 0; k < h; ++k)
                {
                    const double angle = juce::MathConstants<double>::pi * k / h;
                    cosines[(size_t) (h + k)] = (float) std::cos (angle);
                    sines[(size_t) (h + k)] = (float) std::sin (angle);
                }
        }

        int butterfliesPerStage() const noexcept { return size / 2; }

        // Forward stage s (0 first) of decimation in frequency: natural order in, bit-reversed out.
        void forwardStage (float* re, float* im, int stage, int from, int to) const noexcept
        {
            forEachButterfly (re, im, size >> (stage + 1), from, to,
                              [] (auto& r0, auto& i0, auto& r1, auto& i1, auto c, auto s) noexcept
                              {
                                  const auto ar = r0, ai = i0, br = r1, bi = i1;
                                  r0 = ar + br;
                                  i0 = ai + bi;
                                  const auto dr = ar - br, di = ai - bi;
                                  r1 = dr * c + di * s;
                                  i1 = di * c - dr * s;
                              });
        }

        // Inverse stage s (0 first) of decimation in time: bit-reversed in, natural order out,
        // without the 1 / size (the responses carry it).
        void inverseStage (float* re, float* im, int stage, int from, int to) const noexcept
        {
            forEachButterfly (re, im, 1 << stage, from, to,
                              [] (auto& r0, auto& i0, auto& r1, auto& i1, auto c, auto s) noexcept
                              {
                                  const auto br = r1 * c - i1 * s;
                                  const auto bi = r1 * s + i1 * c;
                                  const auto ar = r0, ai = i0;
                                  r0 = ar + br;
                                  i0 = ai + bi;
                                  r1 = ar - br;
                                  i1 = ai - bi;
                              });
        }

        // Butterflies [from, to) of a stage whose pairs lie h apart, in groups of 2h. The butterfly
        // is written once for a float and for four in an SSE register (the same operations on each
        // lane, so the same result to the bit), and four at a time take every stage: the wide ones
        // straight from memory, the two narrowest (pairs one and two apart, within four floats)
        // through shuffles. Pairs one apart need no twiddle, so both directions share that plain sum
        // and difference.
        template <typename Butterfly>
        void forEachButterfly (float* re, float* im, int h, int from, int to, Butterfly&& butterfly) const noexcept
        {
            if (h == 1)
            {
                int b = from;
                for (; b + 4 <= to; b += 4)
                    for (float* x : { re + 2 * b, im + 2 * b })
                    {
                        const __m128 v0 = _mm_loadu_ps (x), v1 = _mm_loadu_ps (x + 4);
                        const __m128 first = _mm_shuffle_ps (v0, v1, _MM_SHUFFLE (2, 0, 2, 0));
                        const __m128 second = _mm_shuffle_ps (v0, v1, _MM_SHUFFLE (3, 1, 3, 1));
                        const __m128 sum = _mm_add_ps (first, second), difference = _mm_sub_ps (first, second);
                        _mm_storeu_ps (x, _mm_unpacklo_ps (sum, difference));
                        _mm_storeu_ps (x + 4, _mm_unpackhi_ps (sum, difference));
                    }
                for (; b < to; ++b)
                {
                    const int i = 2 * b;
                    const float ar = re[i], ai = im[i], br = re[i + 1], bi = im[i + 1];
                    re[i] = ar + br;
                    im[i] = ai + bi;
                    re[i + 1] = ar - br;
                    im[i + 1] = ai - bi;
                }
                return;
            }

            const float* c = cosines.data() + h;
            const float* s = sines.data() + h;
            if (h == 2)
            {
                // Two groups of four floats: the first two of each against the last two.
                const auto scalar = [&] (int b)
                {
                    const int k = b & 1, at = 4 * (b >> 1) + k;
                    butterfly (re[at], im[at], re[at + 2], im[at + 2], c[k], s[k]);
                };
                int b = from;
                if ((b & 1) != 0 && b < to)
                    scalar (b++);
                const __m128 cv = _mm_setr_ps (c[0], c[1], c[0], c[1]), sv = _mm_setr_ps (s[0], s[1], s[0], s[1]);
                for (; b + 4 <= to; b += 4)
                {
                    float* r = re + 2 * b;
                    float* i = im + 2 * b;
                    const __m128 r0 = _mm_loadu_ps (r), r1 = _mm_loadu_ps (r + 4);
                    const __m128 i0 = _mm_loadu_ps (i), i1 = _mm_loadu_ps (i + 4);
                    __m128 rTop = _mm_shuffle_ps (r0, r1, _MM_SHUFFLE (1, 0, 1, 0));
                    __m128 rBottom = _mm_shuffle_ps (r0, r1, _MM_SHUFFLE (3, 2, 3, 2));
                    __m128 iTop = _mm_shuffle_ps (i0, i1, _MM_SHUFFLE (1, 0, 1, 0));
                    __m128 iBottom = _mm_shuffle_ps (i0, i1, _MM_SHUFFLE (3, 2, 3, 2));
                    butterfly (rTop, iTop, rBottom, iBottom, cv, sv);
                    _mm_storeu_ps (r, _mm_shuffle_ps (rTop, rBottom, _MM_SHUFFLE (1, 0, 1, 0)));
                    _mm_storeu_ps (r + 4, _mm_shuffle_ps (rTop, rBottom, _MM_SHUFFLE (3, 2, 3, 2)));
                    _mm_storeu_ps (i, _mm_shuffle_ps (iTop, iBottom, _MM_SHUFFLE (1, 0, 1, 0)));
                    _mm_storeu_ps (i + 4, _mm_shuffle_ps (iTop, iBottom, _MM_SHUFFLE (3, 2, 3, 2)));
                }
                for (; b < to; ++b)
                    scalar (b);
                return;
            }

            while (from < to)
            {
                const int group = from / h, k0 = from - group * h, k1 = std::min (h, k0 + (to - from));
                float* r0 = re + 2 * group * h;
                float* i0 = im + 2 * group * h;
                float* r1 = r0 + h;
                float* i1 = i0 + h;
                int k = k0;
                for (; k + 4 <= k1; k += 4)
                {
                    __m128 a = _mm_loadu_ps (r0 + k), b = _mm_loadu_ps (i0 + k);
                    __m128 d = _mm_loadu_ps (r1 + k), e = _mm_loadu_ps (i1 + k);
                    butterfly (a, b, d, e, _mm_loadu_ps (c + k), _mm_loadu_ps (s + k));
                    _mm_storeu_ps (r0 + k, a);
                    _mm_storeu_ps (i0 + k, b);
                    _mm_storeu_ps (r1 + k, d);
                    _mm_storeu_ps (i1 + k, e);
                }
                for (; k < k1; ++k)
                    butterfly (r0[k], i0[k], r1[k], i1[k], c[k], s[k]);
                from += k1 - k0;
            }
        }

        void forward (float* re, float* im) const noexcept
        {
            for (int s = 0; s < stages; ++s)
                forwardStage (re, im, s, 0, size / 2);
        }

        void inverse (float* re, float* im) const noexcept
        {
            for (int s = 0; s < stages; ++s)
                inverseStage (re, im, s, 0, size / 2);
        }
    };

    // Spectra of one level's partitions (frames of `size` samples transformed at 2 * size).
    struct Partitions
    {
        int size = 0, count = 0, bins = 0;
        Fft fft;
        std::vector<float> responseRe, responseIm; // count * bins, scaled by 1 / bins
        std::vector<float> inputRe, inputIm;       // count * bins: the spectra of the last frames

        void build (int partitionSize, int offset, int end, const float* left, const float* right, int available)
        {
            size = partitionSize;
            bins = 2 * size;
            count = std::max (1, (end - offset + size - 1) / size);
            fft.build (bins);
            responseRe.assign ((size_t) (count * bins), 0.0f);
            responseIm.assign ((size_t) (count * bins), 0.0f);
            inputRe.assign ((size_t) (count * bins), 0.0f);
            inputIm.assign ((size_t) (count * bins), 0.0f);
            const float scale = 1.0f / (float) bins;
            for (int p = 0; p < count; ++p)
            {
                float* re = responseRe.data() + p * bins;
                float* im = responseIm.data() + p * bins;
                for (int n = 0; n < size; ++n)
                {
                    const int index = offset + p * size + n;
                    if (index >= end || index >= available)
                        break;
                    re[n] = left != nullptr ? left[index] * scale : 0.0f;
                    im[n] = right != nullptr ? right[index] * scale : 0.0f;
                }
                fft.forward (re, im);
            }
        }

        // out (+)= the spectrum in slot `slot` times partition p, over bins [from, to).
        void multiply (int slot, int p, float* outRe, float* outIm, int from, int to, bool accumulate) const noexcept
        {
            const float* xr = inputRe.data() + slot * bins;
            const float* xi = inputIm.data() + slot * bins;
            const float* hr = responseRe.data() + p * bins;
            const float* hi = responseIm.data() + p * bins;
            if (accumulate)
                for (int k = from; k < to; ++k)
                {
                    outRe[k] += xr[k] * hr[k] - xi[k] * hi[k];
                    outIm[k] += xr[k] * hi[k] + xi[k] * hr[k];
                }
            else
                for (int k = from; k < to; ++k)
                {
                    outRe[k] = xr[k] * hr[k] - xi[k] * hi[k];
                    outIm[k] = xr[k] * hi[k] + xi[k] * hr[k];
                }
        }
    };

    //==============================================================================
    // The first partitions, from the response's first sample: computed at every call for the
    // part of the current frame received so far.
    struct Head : Partitions
    {
        std::vector<float> frame, olderRe, olderIm, outRe, outIm, overlapRe, overlapIm;
        int slot = 0, frames = 0;
        // The slot transformed last and how many samples of the frame it held, for a twin.
        int transformedSlot = 0, transformedLength = 0;

        void build (int partitionSize, int offset, int end, const float* left, const float* right, int available)
        {
            Partitions::build (partitionSize, offset, end, left, right, available);
            for (auto* v : { &frame, &overlapRe, &overlapIm })
                v->assign ((size_t) size, 0.0f);
            for (auto* v : { &olderRe, &olderIm, &outRe, &outIm })
                v->assign ((size_t) bins, 0.0f);
        }

        void reset() noexcept
        {
            slot = 0;
            frames = 0;
            transformedLength = 0;
            std::fill (frame.begin(), frame.end(), 0.0f);
            std::fill (overlapRe.begin(), overlapRe.end(), 0.0f);
            std::fill (overlapIm.begin(), overlapIm.end(), 0.0f);
        }

        void process (int position, int received, float* left, float* right, const Head* twin) noexcept
        {
            if (position == 0)
            {
                // What the earlier frames contribute to this one; they are complete.
                std::fill (olderRe.begin(), olderRe.end(), 0.0f);
                std::fill (olderIm.begin(), olderIm.end(), 0.0f);
                for (int p = 1; p < count && p <= frames; ++p)
                    multiply ((slot - p + count) % count, p, olderRe.data(), olderIm.data(), 0, bins, true);
            }

            // The current frame so far, zero-padded, transformed into its own slot. Comparing the
            // frames costs far less than a transform, and a twin whose frame differs (another
            // phase, a reset) simply isn't used.
            float* xr = inputRe.data() + slot * bins;
            float* xi = inputIm.data() + slot * bins;
            const int filled = position + received;
            if (twin != nullptr && twin->transformedLength == filled
                && std::memcmp (twin->frame.data(), frame.data(), sizeof (float) * (size_t) filled) == 0)
            {
                const float* twinRe = twin->inputRe.data() + twin->transformedSlot * bins;
                const float* twinIm = twin->inputIm.data() + twin->transformedSlot * bins;
                std::copy (twinRe, twinRe + bins, xr);
                std::copy (twinIm, twinIm + bins, xi);
            }
            else
            {
                std::copy (frame.begin(), frame.begin() + filled, xr);
                std::fill (xr + filled, xr + bins, 0.0f);
                std::fill (xi, xi + bins, 0.0f);
                fft.forward (xr, xi);
            }
            transformedSlot = slot;
            transformedLength = filled;

            std::copy (olderRe.begin(), olderRe.end(), outRe.begin());
            std::copy (olderIm.begin(), olderIm.end(), outIm.begin());
            multiply (slot, 0, outRe.data(), outIm.data(), 0, bins, true);
            fft.inverse (outRe.data(), outIm.data());

            for (int i = position; i < position + received; ++i)
                left[i - position] = outRe[(size_t) i] + overlapRe[(size_t) i];
            if (right != nullptr)
                for (int i = position; i < position + received; ++i)
                    right[i - position] = outIm[(size_t) i] + overlapIm[(size_t) i];

            if (position + received == size)
            {
                std::copy (outRe.begin() + size, outRe.end(), overlapRe.begin());
                std::copy (outIm.begin() + size, outIm.end(), overlapIm.begin());
                slot = (slot + 1) % count;
                ++frames;
            }
        }
    };

    //==============================================================================
    // A later level: one frame's work is a job of steps (load, forward stages, products,
    // inverse stages, output), each a run of units, done a quota of units per tick.
    struct Level : Partitions
    {
        int offset = 0, ticksPerFrame = 1, quota = 0, totalUnits = 0;
        std::vector<float> accRe, accIm, ringRe, ringIm;
        int ringMask = 0;
        int frame = -1;  // index since reset of the frame whose job runs, -1 before the first
        int step = 0, unit = 0;
        std::int64_t jobEnd = 0; // time at which that frame completed

        void build (int partitionSize, int partitionOffset, int tickSize, int end, const float* left, const float* right,
                    int available)
        {
            Partitions::build (partitionSize, partitionOffset, end, left, right, available);
            offset = partitionOffset;
            accRe.assign ((size_t) bins, 0.0f);
            accIm.assign ((size_t) bins, 0.0f);
            ringRe.assign ((size_t) (4 * size), 0.0f);
            ringIm.assign ((size_t) (4 * size), 0.0f);
            ringMask = 4 * size - 1;
            ticksPerFrame = size / tickSize;
            totalUnits = 0;
            for (int s = 0; s < numSteps(); ++s)
                totalUnits += stepUnits (s);
            quota = (totalUnits + ticksPerFrame - 1) / ticksPerFrame;
        }

        void reset() noexcept
        {
            frame = -1;
            step = numSteps();
            unit = 0;
        }

        int numSteps() const noexcept { return 2 * fft.stages + 3; }

        int stepUnits (int s) const noexcept
        {
            if (s == 0 || s == numSteps() - 1)
                return bins;
            if (s == fft.stages + 1)
                return count * bins;
            return fft.butterfliesPerStage();
        }

        // Starts the job of the frame that completed at `now`.
        void begin (std::int64_t now, const PartitionedConvolver& owner) noexcept
        {
            finish (owner); // only when a job fell behind; the quota prevents it
            ++frame;
            jobEnd = now;
            step = 0;
            unit = 0;
        }

        void finish (const PartitionedConvolver& owner) noexcept { advance (totalUnits, owner); }

        void advance (int units, const PartitionedConvolver& owner) noexcept
        {
            while (units > 0 && step < numSteps())
            {
                const int available = stepUnits (step) - unit;
                const int n = std::min (units, available);
                run (step, unit, unit + n, owner);
                unit += n;
                units -= n;
                if (unit == stepUnits (step))
                {
                    ++step;
                    unit = 0;
                }
            }
        }

        void run (int s, int from, int to, const PartitionedConvolver& owner) noexcept
        {
            const int slot = frame % count;
            float* xr = inputRe.data() + slot * bins;
            float* xi = inputIm.data() + slot * bins;
            const int stages = fft.stages;
            if (s == 0)
            {
                // The frame's samples, then zeros; the imaginary part is zero.
                const std::int64_t first = jobEnd - size;
                for (int i = from; i < to; ++i)
                {
                    xr[i] = i < size ? owner.history[(size_t) ((first + i) & owner.historyMask)] : 0.0f;
                    xi[i] = 0.0f;
                }
            }
            else if (s <= stages)
            {
                fft.forwardStage (xr, xi, s - 1, from, to);
            }
            else if (s == stages + 1)
            {
                // Partition p meets the frame p frames back; frames from before the reset are
                // skipped, as if they were silent.
                while (from < to)
                {
                    const int p = from / bins, k0 = from - p * bins, k1 = std::min (bins, k0 + (to - from));
                    if (p == 0 || p <= frame)
                        multiply ((frame - p) % count, p, accRe.data(), accIm.data(), k0, k1, p != 0);
                    from += k1 - k0;
                }
            }
            else if (s <= 2 * stages + 1)
            {
                fft.inverseStage (accRe.data(), accIm.data(), s - stages - 2, from, to);
            }
            else
            {
                // Overlap-add into the ring at the frame's start plus the level's offset. The second
                // half has no earlier frame under it, nor the first half of the first frame.
                const std::int64_t start = jobEnd - size + offset;
                for (int i = from; i < to; ++i)
                {
                    const auto at = (size_t) ((start + i) & ringMask);
                    if (i < size && frame > 0)
                    {
                        ringRe[at] += accRe[(size_t) i];
                        ringIm[at] += accIm[(size_t) i];
                    }
                    else
                    {
                        ringRe[at] = accRe[(size_t) i];
                        ringIm[at] = accIm[(size_t) i];
                    }
                }
            }
        }

        // Adds this level's output for [now, now + n): silent until its first frame is heard.
        void addOutput (std::int64_t now, int n, float* left, float* right) const noexcept
        {
            if (now < offset)
                return;
            for (int i = 0; i < n; ++i)
                left[i] += ringRe[(size_t) ((now + i) & ringMask)];
            if (right != nullptr)
                for (int i = 0; i < n; ++i)
                    right[i] += ringIm[(size_t) ((now + i) & ringMask)];
        }
    };

    void tick() noexcept
    {
        for (auto& level : levels)
        {
            if (time % level->size == 0)
                level->begin (time, *this);
            level->advance (level->quota, *this);
        }
    }

    const int length;
    const bool stereo;
    const int headSize;
    Head head;
    std::vector<std::unique_ptr<Level>> levels;
    std::vector<float> history;
    std::int64_t historyMask = 0;
    std::int64_t time = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PartitionedConvolver)
};

} // namespace ovra
