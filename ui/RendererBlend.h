#pragma once

#include <juce_graphics/juce_graphics.h>

#include <emmintrin.h>

// The software renderer's arithmetic for laying a colour or a picture over a pixel at an extra alpha,
// byte by byte, for code that lays pictures the renderer would draw: one byte at a time, and in
// 16-bit lanes eight at a time. A layer's bytes are premultiplied by its alpha; the extra alpha `e`
// runs from 1 to 256 (0 for a layer not laid).
namespace ovra::ui::blend
{

// The extra alpha the renderer lays a picture or a colour with at an opacity.
inline int extraAlpha (float opacity)
{
    return (int) juce::Colour().withAlpha (opacity).getAlpha() + 1;
}

// What of the byte below a layer of alpha `alpha` at an extra alpha `e` is kept, in 256ths.
inline int keep (int alpha, int e)
{
    return 256 - ((e * alpha) >> 8);
}

// A layer's byte at an extra alpha over the byte below, of which `kept` 256ths are kept.
inline int over (int below, int layer, int e, int kept)
{
    return ((e * layer) >> 8) + ((below * kept) >> 8);
}

// An opaque colour's byte premultiplied by an alpha, to the nearest level: (y + 1 + y / 256) / 256 is
// y / 255 for every y below 65535.
inline int premultiplied (int colour, int alpha)
{
    const auto y = colour * alpha + 127;
    return (y + 1 + (y >> 8)) >> 8;
}

namespace lanes
{
    // keep(), over() and premultiplied() in each 16-bit lane.
    inline __m128i keep (__m128i alpha, __m128i e)
    {
        return _mm_sub_epi16 (_mm_set1_epi16 (256), _mm_srli_epi16 (_mm_mullo_epi16 (alpha, e), 8));
    }

    inline __m128i atExtra (__m128i layer, __m128i e)
    {
        return _mm_srli_epi16 (_mm_mullo_epi16 (layer, e), 8);
    }

    // A layer's bytes already at their extra alpha over those below.
    inline __m128i over (__m128i below, __m128i laid, __m128i kept)
    {
        return _mm_add_epi16 (laid, _mm_srli_epi16 (_mm_mullo_epi16 (below, kept), 8));
    }

    inline __m128i premultiplied (__m128i colour, __m128i alpha)
    {
        const auto y = _mm_add_epi16 (_mm_mullo_epi16 (colour, alpha), _mm_set1_epi16 (127));
        return _mm_srli_epi16 (_mm_add_epi16 (_mm_add_epi16 (y, _mm_set1_epi16 (1)), _mm_srli_epi16 (y, 8)), 8);
    }

    // Sixteen bytes in two registers of 16-bit lanes.
    inline void load (const juce::uint8* at, __m128i (&to)[2])
    {
        const auto bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (at));
        to[0] = _mm_unpacklo_epi8 (bytes, _mm_setzero_si128());
        to[1] = _mm_unpackhi_epi8 (bytes, _mm_setzero_si128());
    }
} // namespace lanes

} // namespace ovra::ui::blend
