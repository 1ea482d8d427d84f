#include "ui/RendererTarget.h"

#include "ui/RendererBlend.h"

#include <cmath>
#include <cstring>


// The renderer's state and clip are its internals, reached as this one version of the framework lays
// them out; under any other, pictures are drawn as usual.
#define OVRA_RENDERER_INTERNALS_KNOWN (JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5)

namespace ovra::ui
{
namespace
{
   #if OVRA_RENDERER_INTERNALS_KNOWN
    using RendererState = juce::RenderingHelpers::SoftwareRendererSavedState;
    using RectangleClip = juce::RenderingHelpers::ClipRegions<RendererState>::RectangleListRegion;

    // The renderer keeps its state stack to itself; a pointer to the member, named through a class
    // derived from it, reaches it without pretending the renderer is of that class.
    struct StateOf : juce::LowLevelGraphicsSoftwareRenderer
    {
        static RendererState& in (juce::LowLevelGraphicsSoftwareRenderer& renderer)
        {
            return *(renderer.*(&StateOf::stack)).operator->();
        }
    };
   #endif

    // Whether a transform only shifts, as near as the renderer takes one to.
    bool isShiftOnly (const juce::AffineTransform& t)
    {
        constexpr auto error = 0.002f;
        return std::abs (t.mat00 - 1.0f) < error && std::abs (t.mat11 - 1.0f) < error && std::abs (t.mat01) < error
            && std::abs (t.mat10) < error;
    }

    // Whether an RGB pixel's three bytes are an ARGB pixel's first three, as on x86.
    const bool rgbLeadsArgb = [] {
        const juce::PixelARGB argb (255, 0x11, 0x22, 0x33);
        juce::PixelRGB rgb;
        rgb.set (argb);
        juce::uint32 v = 0xff000000u;
        std::memcpy (&v, &rgb, 3);
        return argb.getNativeARGB() == v;
    }();
} // namespace

std::optional<RendererTarget> RendererTarget::of (juce::Graphics& g)
{
   #if ! OVRA_RENDERER_INTERNALS_KNOWN
    juce::ignoreUnused (g);
    return {};
   #else
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return {};
    auto& state = StateOf::in (*renderer);
    const auto* clip = dynamic_cast<const RectangleClip*> (state.clip.get());
    const auto format = state.image.getFormat();
    if (clip == nullptr || state.fillType.colour.getAlpha() != 255 || (format != juce::Image::ARGB && format != juce::Image::RGB))
        return {};
    return RendererTarget (state.image, state.transform.getTransform(),
                           state.interpolationQuality == juce::Graphics::lowResamplingQuality, clip->clip);
   #endif
}

std::optional<juce::Point<int>> RendererTarget::offsetOf (const juce::AffineTransform& placement) const
{
    // A shift by whole pixels, allowed and rounded as the renderer allows and rounds one.
    const auto t = placement.followedBy (transform);
    if (! isShiftOnly (t))
        return {};
    const auto tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
    if (! roundsAnyShift && ((tx | ty) & 224) != 0)
        return {};
    return juce::Point<int> ((tx + 128) >> 8, (ty + 128) >> 8);
}

std::optional<juce::Point<float>> RendererTarget::shiftToWholePixels (const juce::AffineTransform& placement) const
{
    const auto t = placement.followedBy (transform);
    if (! isShiftOnly (t))
        return {};
    // A 64th of a pixel past the whole one: well within the renderer's eighth, and clear of its
    // rounding towards zero, which would take a hair below the whole pixel as a fraction. Halves go up
    // whatever the sign, as offsetOf rounds them: a window paints a partial repaint into a picture whose
    // origin is the area's corner, where the same placement lies at a negative offset, and it must land
    // on the pixel a full repaint gives it.
    const auto towards = [] (float v) { return std::floor (v + 0.5f) + 1.0f / 64.0f - v; };
    return juce::Point<float> (towards (t.getTranslationX()), towards (t.getTranslationY()));
}

juce::RectangleList<int> RendererTarget::clipIn (const juce::AffineTransform& placement) const
{
    const auto toPicture = placement.followedBy (transform).inverted();
    juce::RectangleList<int> parts;
    for (const auto& r : *clip)
        parts.add (r.toFloat().transformedBy (toPicture).getSmallestIntegerContainer());
    return parts;
}

void RendererTarget::blend (const juce::Image& picture, juce::Point<int> offset, float opacity) const
{
    jassert (picture.getFormat() == juce::Image::ARGB);
    // The renderer's extra alpha for an opacity, as it lays a picture through its clip's edge table: the
    // first pixel of each run at the alpha plus one, the rest at that times the table's full level of
    // 255, and as the picture is where that is near full.
    const auto first = blend::extraAlpha (opacity);
    auto extra = (255 * first) >> 8;
    if (extra >= 0xfe)
        extra = 256;
    if (extra == 0)
        return;
    const juce::Image::BitmapData from (picture, juce::Image::BitmapData::readOnly);
    forEachRow (offset, picture.getBounds(), [&] (const juce::Image::BitmapData& to, int toX, int toY, int x, int y, int width) {
        const auto* in = reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (x, y));
        if (to.pixelFormat == juce::Image::RGB)
            reinterpret_cast<juce::PixelRGB*> (to.getPixelPointer (toX, toY))->blend (in[0], (juce::uint32) first);
        else
            reinterpret_cast<juce::PixelARGB*> (to.getPixelPointer (toX, toY))->blend (in[0], (juce::uint32) first);
        int i = 1;
        if (to.pixelFormat == juce::Image::ARGB && to.pixelStride == 4)
        {
            auto* out = reinterpret_cast<juce::PixelARGB*> (to.getPixelPointer (toX, toY));
            if (juce::PixelARGB::indexA == 3)
            {
                // Four pixels at a time in 16-bit lanes, in the renderer's arithmetic: the picture's
                // components at the extra alpha, over the target's kept by what its alpha leaves.
                using namespace blend::lanes;
                const auto e = _mm_set1_epi16 ((short) extra), all = _mm_set1_epi16 (256);
                for (; i + 4 <= width; i += 4)
                {
                    __m128i s[2], d[2], v[2];
                    load (reinterpret_cast<const juce::uint8*> (in + i), s);
                    load (reinterpret_cast<const juce::uint8*> (out + i), d);
                    for (int h = 0; h < 2; ++h)
                    {
                        const auto laid = atExtra (s[h], e);
                        const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (laid, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
                        v[h] = over (d[h], laid, _mm_sub_epi16 (all, alpha));
                    }
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), _mm_packus_epi16 (v[0], v[1]));
                }
            }
            for (; i < width; ++i)
                out[i].blend (in[i], (juce::uint32) extra);
            return;
        }
        for (; i < width; ++i)
        {
            auto* out = to.getPixelPointer (toX + i, toY);
            if (to.pixelFormat == juce::Image::RGB)
                reinterpret_cast<juce::PixelRGB*> (out)->blend (in[i], (juce::uint32) extra);
            else
                reinterpret_cast<juce::PixelARGB*> (out)->blend (in[i], (juce::uint32) extra);
        }
    });
}

void RendererTarget::layRow (const juce::Image::BitmapData& to, int x, int y, const juce::uint8* rgb, int n, Layout layout)
{
    auto* out = to.getPixelPointer (x, y);
    const auto argb = to.pixelFormat == juce::Image::ARGB && to.pixelStride == 4 && rgbLeadsArgb;
    int i = 0;
    if (layout.pixelStep == 3 && layout.channelStep == 1)
    {
        if (to.pixelFormat == juce::Image::RGB && to.pixelStride == 3)
        {
            std::memcpy (out, rgb, (size_t) (3 * n));
            return;
        }
        if (argb)
        {
            // Four pixels at a time: each read as four bytes, the next pixel's first byte taking the
            // alpha's place, which is then made full. Sixteen bytes are read for twelve, so the last
            // pixels of a row are left to the loop below.
            const auto alpha = _mm_set1_epi32 ((int) 0xff000000u);
            for (; i + 6 <= n; i += 4)
            {
                const auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (rgb + 3 * i));
                const auto first = _mm_unpacklo_epi32 (v, _mm_srli_si128 (v, 3));
                const auto second = _mm_unpacklo_epi32 (_mm_srli_si128 (v, 6), _mm_srli_si128 (v, 9));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + 4 * i), _mm_or_si128 (_mm_unpacklo_epi64 (first, second), alpha));
            }
            // One pixel at a time likewise; the last is read as three, so that no row is read past its end.
            for (; i < n - 1; ++i)
            {
                juce::uint32 v;
                std::memcpy (&v, rgb + 3 * i, 4);
                v |= 0xff000000u;
                std::memcpy (out + 4 * i, &v, 4);
            }
        }
    }
    else if (layout.pixelStep == 1 && to.pixelFormat == juce::Image::RGB && to.pixelStride == 3)
    {
        interleave (rgb, layout.channelStep, out, n);
        return;
    }
    else if (layout.pixelStep == 1 && argb)
    {
        // Sixteen pixels at a time, their bytes interleaved from the three planes with a full alpha.
        const auto full = _mm_set1_epi8 ((char) 0xff);
        const auto* b = rgb;
        const auto* g = rgb + layout.channelStep;
        const auto* r = rgb + 2 * layout.channelStep;
        for (; i + 16 <= n; i += 16)
        {
            const auto bv = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b + i));
            const auto gv = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (g + i));
            const auto rv = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (r + i));
            const auto bgLow = _mm_unpacklo_epi8 (bv, gv), bgHigh = _mm_unpackhi_epi8 (bv, gv);
            const auto raLow = _mm_unpacklo_epi8 (rv, full), raHigh = _mm_unpackhi_epi8 (rv, full);
            auto* o = reinterpret_cast<__m128i*> (out + 4 * i);
            _mm_storeu_si128 (o, _mm_unpacklo_epi16 (bgLow, raLow));
            _mm_storeu_si128 (o + 1, _mm_unpackhi_epi16 (bgLow, raLow));
            _mm_storeu_si128 (o + 2, _mm_unpacklo_epi16 (bgHigh, raHigh));
            _mm_storeu_si128 (o + 3, _mm_unpackhi_epi16 (bgHigh, raHigh));
        }
    }
    for (; i < n; ++i)
    {
        const auto* in = rgb + layout.pixelStep * i;
        juce::PixelRGB pixel;
        auto* bytes = reinterpret_cast<juce::uint8*> (&pixel);
        for (int c = 0; c < 3; ++c)
            bytes[c] = in[c * layout.channelStep];
        if (to.pixelFormat == juce::Image::RGB)
            reinterpret_cast<juce::PixelRGB*> (out + to.pixelStride * i)->set (pixel);
        else
            reinterpret_cast<juce::PixelARGB*> (out + to.pixelStride * i)->set (pixel);
    }
}

void RendererTarget::interleave (const juce::uint8* planes, int planeStep, juce::uint8* rgb, int n)
{
    const auto* p0 = planes;
    const auto* p1 = planes + planeStep;
    const auto* p2 = planes + 2 * planeStep;
    int i = 0;
    // Sixteen pixels at a time: spread to four bytes each (the fourth zero), then each pair of
    // pixels in a 64-bit lane packed to six bytes and the two lanes joined to twelve.
    const auto zero = _mm_setzero_si128();
    const auto lowPixel = _mm_set1_epi64x (0x0000000000ffffffLL);
    const auto highPixel = _mm_set1_epi64x (0x0000ffffff000000LL);
    const auto lowLane = _mm_set_epi64x (0, -1);
    for (; i + 16 <= n; i += 16)
    {
        const auto a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p0 + i));
        const auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p1 + i));
        const auto c = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p2 + i));
        const auto abLow = _mm_unpacklo_epi8 (a, b), abHigh = _mm_unpackhi_epi8 (a, b);
        const auto cLow = _mm_unpacklo_epi8 (c, zero), cHigh = _mm_unpackhi_epi8 (c, zero);
        const __m128i quads[4] = { _mm_unpacklo_epi16 (abLow, cLow), _mm_unpackhi_epi16 (abLow, cLow),
                                   _mm_unpacklo_epi16 (abHigh, cHigh), _mm_unpackhi_epi16 (abHigh, cHigh) };
        auto* out = rgb + 3 * i;
        for (int q = 0; q < 4; ++q)
        {
            const auto v = quads[q];
            const auto pairs = _mm_or_si128 (_mm_and_si128 (v, lowPixel), _mm_and_si128 (_mm_srli_epi64 (v, 8), highPixel));
            const auto packed = _mm_or_si128 (_mm_and_si128 (pairs, lowLane), _mm_srli_si128 (_mm_andnot_si128 (lowLane, pairs), 2));
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + 12 * q), packed);
            const auto last = _mm_cvtsi128_si32 (_mm_srli_si128 (packed, 8));
            std::memcpy (out + 12 * q + 8, &last, 4);
        }
    }
    for (; i < n; ++i)
    {
        rgb[3 * i] = p0[i];
        rgb[3 * i + 1] = p1[i];
        rgb[3 * i + 2] = p2[i];
    }
}

} // namespace ovra::ui
