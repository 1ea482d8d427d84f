#pragma once

#include <juce_dsp/juce_dsp.h>

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <vector>

namespace ovra
{

// Mono 2x / 4x / 8x / 16x oversampling through a cascade of 2x half-band stages, each a pair of
// polyphase allpass chains (the elliptic half-band design of juce::dsp::FilterDesign). Stage k,
// counted from the host rate, has the filters of juce::dsp::Oversampling's maximum-quality cascade:
// up: transition width 0.05 (then 0.10), -90 + 10 k dB; down: 0.06 (then 0.12), -75 + 10 k dB.
// The sums are JUCE's, operation for operation, so the output matches juce::dsp::Oversampling to the
// bit; the latency is the same, and like there it is neither compensated nor reported.
//
// Why it is faster: JUCE runs each stage as its own pass over the whole block, keeps the allpass
// states in memory and walks a run-time count of sections. Here
// - all stages run fused, sample by sample: only the outermost rate touches memory, and while the
//   last stage works through its eight samples the earlier stages' sums fill the idle slots (each
//   allpass state is a serial chain of a multiply, an add, a multiply and a subtract, so a lone
//   stage leaves most of the core waiting);
// - the direct and the delayed chain of a stage are independent, so they run side by side in the
//   two low lanes of one SSE register: one instruction does both, and an up stage's two output
//   samples come out as one adjacent pair, a down stage's two inputs go in as one;
// - section counts are compile-time, so every loop unrolls and the states live in registers
//   (at 16x the first stage's few spill, off the critical path: the last stage sets the pace).
// The chain that has fewer sections is padded with a = 1 and a zero state: y = x + 0 = x and
// s = x - y = 0 exactly, so the padding changes no bit.
class Oversampler final
{
public:
    static constexpr int maxStages = 4;

    // Allocates; call off the audio thread. numStages is 1..4, the factor 2^numStages.
    Oversampler (int numStagesToUse, int maxBlockSize)
        : numStages (std::clamp (numStagesToUse, 1, maxStages)), maxBlock (std::max (1, maxBlockSize))
    {
        for (int k = 0; k < numStages; ++k)
        {
            const auto widthUp = k == 0 ? 0.05f : 0.10f;
            const auto widthDown = k == 0 ? 0.06f : 0.12f;
            design (stages[(size_t) k].upA, upPairs[k], widthUp, -90.0f + 10.0f * (float) k);
            design (stages[(size_t) k].downA, downPairs[k], widthDown, -75.0f + 10.0f * (float) k);
        }
        buffer.assign ((size_t) maxBlock << numStages, 0.0f);
        reset();
    }

    void reset() noexcept
    {
        for (auto& stage : stages)
        {
            stage.upS = {};
            stage.downS = {};
            stage.delay = 0.0f;
        }
    }

    size_t getOversamplingFactor() const noexcept { return (size_t) 1 << numStages; }

    // Upsamples min (numSamples, maxBlockSize) samples into the oversampled buffer and returns it;
    // the caller may process it in place before processSamplesDown.
    float* processSamplesUp (const float* input, int numSamples) noexcept
    {
        const int n = std::clamp (numSamples, 0, maxBlock);
        switch (numStages)
        {
            case 1: runUp<1> (input, n); break;
            case 2: runUp<2> (input, n); break;
            case 3: runUp<3> (input, n); break;
            default: runUp<4> (input, n); break;
        }
        return buffer.data();
    }

    // Downsamples the first min (numSamples, maxBlockSize) << stages samples of the oversampled
    // buffer into output.
    void processSamplesDown (float* output, int numSamples) noexcept
    {
        const int n = std::clamp (numSamples, 0, maxBlock);
        switch (numStages)
        {
            case 1: runDown<1> (output, n); break;
            case 2: runDown<2> (output, n); break;
            case 3: runDown<3> (output, n); break;
            default: runDown<4> (output, n); break;
        }
    }

private:
    // Sections per lane (the longer chain) of each stage's up and down filter, for the widths and
    // attenuations above; design() checks them.
    static constexpr int upPairs[maxStages] = { 4, 3, 2, 2 };
    static constexpr int downPairs[maxStages] = { 3, 2, 2, 2 };
    static constexpr int maxPairs = 4;

    // A plain array: std::array<__m128> would drop the type's alignment attribute (GCC warns).
    struct Sections
    {
        __m128 v[maxPairs];

        __m128& operator[] (int j) noexcept { return v[j]; }
        const __m128& operator[] (int j) const noexcept { return v[j]; }
    };

    struct Stage
    {
        // Lane 0: the direct chain, lane 1: the delayed chain; lanes 2 and 3 have a = 0 and never
        // reach an output.
        Sections upA {}, upS {}, downA {}, downS {};
        float delay = 0.0f; // the delayed chain's last output, waiting one low-rate sample
    };

    static void design (Sections& a, int pairs, float width, float attenuationDb)
    {
        const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (width, attenuationDb);
        // The delayed path starts with the pure delay that the polyphase form does implicitly.
        const int direct = structure.directPath.size(), delayed = structure.delayedPath.size() - 1;
        jassert (direct <= pairs && delayed <= pairs);
        juce::ignoreUnused (direct, delayed);

        for (int j = 0; j < maxPairs; ++j)
        {
            const auto coefficient = [j, pairs] (const auto& path, int index)
            {
                if (j >= pairs)
                    return 0.0f;
                return index < path.size() ? path.getObjectPointer (index)->coefficients[0] : 1.0f;
            };
            a[j] = _mm_setr_ps (coefficient (structure.directPath, j), coefficient (structure.delayedPath, j + 1),
                                0.0f, 0.0f);
        }
    }

    // One sample through a chain of first-order allpass sections, y = a x + s, s = x - a y, in
    // JUCE's order of operations. P is a constant, so the loop unrolls and the states stay in registers.
    template <int P>
    static forcedinline __m128 allpass (const Sections& a, Sections& s, __m128 x) noexcept
    {
        for (int j = 0; j < P; ++j)
        {
            const __m128 y = _mm_add_ps (_mm_mul_ps (a[j], x), s[j]);
            s[j] = _mm_sub_ps (x, _mm_mul_ps (a[j], y));
            x = y;
        }
        return x;
    }

    // JUCE (with its default JUCE_DSP_ENABLE_SNAP_TO_ZERO) flushes every state within 1e-8 of zero,
    // and any NaN, after each block; the same here keeps the two identical.
    static void snapToZero (Sections& s) noexcept
    {
        const __m128 limit = _mm_set1_ps (1.0e-8f);
        const __m128 negativeLimit = _mm_set1_ps (-1.0e-8f);
        for (auto& v : s.v)
            v = _mm_and_ps (v, _mm_or_ps (_mm_cmplt_ps (v, negativeLimit), _mm_cmpgt_ps (v, limit)));
    }

    // The states live in locals for the whole block, so the compiler can keep them in registers.
    // The coefficients are read from the members at each use: loads off the critical path, which
    // leave the sixteen SSE registers to the states.
    template <int N>
    struct Work
    {
        Sections s[(size_t) N];
        __m128 delay[(size_t) N]; // in lane 0
    };

    // Stage K takes one sample and writes its two outputs; the last stage stores them as a pair.
    template <int K, int N>
    forcedinline void upTree (Work<N>& w, __m128 x, float*& out) const noexcept
    {
        const __m128 y = allpass<upPairs[K]> (stages[(size_t) K].upA, w.s[K], x);
        if constexpr (K + 1 == N)
        {
            _mm_storel_pi (reinterpret_cast<__m64*> (out), y);
            out += 2;
        }
        else
        {
            upTree<K + 1, N> (w, _mm_shuffle_ps (y, y, _MM_SHUFFLE (0, 0, 0, 0)), out);
            upTree<K + 1, N> (w, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)), out);
        }
    }

    template <int N>
    void runUp (const float* input, int n) noexcept
    {
        Work<N> w;
        for (int k = 0; k < N; ++k)
            w.s[k] = stages[(size_t) k].upS;

        float* out = buffer.data();
        for (int i = 0; i < n; ++i)
            upTree<0, N> (w, _mm_set1_ps (input[i]), out);

        for (int k = 0; k < N; ++k)
        {
            snapToZero (w.s[k]);
            stages[(size_t) k].upS = w.s[k];
        }
    }

    // Stage K returns one sample at its lower rate, in lane 0, from two at its higher rate:
    // (delay + direct) / 2, the delayed chain's output kept for the next sample, as JUCE does. The
    // samples stay in vector registers from stage to stage (a float would go through a general
    // register to clear the upper lanes, which costs latency on every stage's input).
    template <int K, int N>
    forcedinline __m128 downTree (Work<N>& w, const float*& in) const noexcept
    {
        __m128 x;
        if constexpr (K + 1 == N)
        {
            x = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (in));
            in += 2;
        }
        else
        {
            const __m128 first = downTree<K + 1, N> (w, in);
            const __m128 second = downTree<K + 1, N> (w, in);
            x = _mm_unpacklo_ps (first, second);
        }
        const __m128 y = allpass<downPairs[K]> (stages[(size_t) K].downA, w.s[K], x);
        const __m128 result = _mm_mul_ss (_mm_add_ss (w.delay[K], y), _mm_set_ss (0.5f));
        w.delay[K] = _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1));
        return result;
    }

    template <int N>
    void runDown (float* output, int n) noexcept
    {
        Work<N> w;
        for (int k = 0; k < N; ++k)
        {
            w.s[k] = stages[(size_t) k].downS;
            w.delay[k] = _mm_set_ss (stages[(size_t) k].delay);
        }

        const float* in = buffer.data();
        for (int i = 0; i < n; ++i)
            output[i] = _mm_cvtss_f32 (downTree<0, N> (w, in));

        for (int k = 0; k < N; ++k)
        {
            snapToZero (w.s[k]);
            stages[(size_t) k].downS = w.s[k];
            stages[(size_t) k].delay = _mm_cvtss_f32 (w.delay[k]);
        }
    }

    int numStages = 1, maxBlock = 1;
    std::array<Stage, maxStages> stages {};
    std::vector<float> buffer;
};

} // namespace ovra
