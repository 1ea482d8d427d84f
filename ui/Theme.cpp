#include "ui/Theme.h"

#include "BinaryData.h"

#include <array>
#include <cmath>
#include <vector>

namespace ovra::ui::Theme
{
namespace
{
    struct FontCache
    {
        FontCache()
        {
            const std::pair<const char*, int> files[] = {
                { BinaryData::MontserratLight_ttf, BinaryData::MontserratLight_ttfSize },
                { BinaryData::MontserratRegular_ttf, BinaryData::MontserratRegular_ttfSize },
                { BinaryData::MontserratMedium_ttf, BinaryData::MontserratMedium_ttfSize },
                { BinaryData::MontserratSemiBold_ttf, BinaryData::MontserratSemiBold_ttfSize },
            };
            for (size_t i = 0; i < typefaces.size(); ++i)
                typefaces[i] = juce::Typeface::createSystemTypefaceFor (files[i].first, (size_t) files[i].second);
        }

        std::array<juce::Typeface::Ptr, 4> typefaces;
    };

    using SharedFontCache = juce::SharedResourcePointer<FontCache>;

    int clampWeight (FontWeight weight) { return juce::jlimit (0, 3, weight); }
} // namespace

struct FontCacheHolder::Pointer
{
    SharedFontCache cache;
};

FontCacheHolder::FontCacheHolder() : pointer (std::make_unique<Pointer>()) {}
FontCacheHolder::~FontCacheHolder() = default;

juce::Typeface::Ptr typeface (FontWeight weight)
{
    SharedFontCache cache;
    return cache->typefaces[(size_t) clampWeight (weight)];
}

juce::Font font (float height, FontWeight weight, float extraKerning)
{
    auto result = juce::Font (typeface (weight)).withHeight (juce::jmax (height, 1.0f));
    if (extraKerning != 0.0f)
        result.setExtraKerningFactor (extraKerning);
    return result;
}

void glowText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
               juce::Justification justification, juce::Colour textColour, juce::Colour glowColour, float glowAlpha,
               float glowRadius)
{
    if (glowAlpha > 0.0f && glowRadius >= 1.0f)
    {
        const auto pad = (int) std::ceil (3.0f * glowRadius);
        const auto xi = juce::roundToInt (area.getX());
        const auto yi = juce::roundToInt (area.getY());
        const auto wi = juce::roundToInt (area.getWidth());
        const auto hi = juce::roundToInt (area.getHeight());
        const juce::Point<int> origin { xi - pad, yi - pad };
        const auto blur = juce::jmax (1, (int) std::round (glowRadius)); // halves away from zero

        const auto local = area.translated ((float) -origin.x, (float) -origin.y);
        const auto image = renderGlow ({ 0, 0, juce::jmax (0, wi + 2 * pad), juce::jmax (0, hi + 2 * pad) },
                                       [&] (juce::Graphics& glow)
                                       {
                                           glow.setFont (font);
                                           glow.drawText (text, local, justification, false);
                                       },
                                       blur);

        // Only glowAlpha sets the glow's opacity: the glow colour's own alpha is replaced.
        const auto alpha = glowAlpha >= 1.0f ? (juce::uint8) 255 : (juce::uint8) juce::roundToInt (glowAlpha * 255.0f);
        g.setColour (glowColour.withAlpha (alpha));
        g.drawImageTransformed (image, juce::AffineTransform::translation ((float) origin.x, (float) origin.y), true);
    }

    g.setColour (textColour);
    g.setFont (font);
    g.drawText (text, area, justification, false);
}

juce::Image renderGlow (juce::Rectangle<int> size, std::function<void (juce::Graphics&)> draw, int radius)
{
    juce::Image image (juce::Image::SingleChannel, juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()),
                       true, juce::NativeImageType());
    {
        juce::Graphics g (image);
        if (draw)
            draw (g);
    }
    if (radius > 0)
        boxBlur (image, radius);
    return image;
}

namespace
{
    // One box pass along `count` samples spaced `stride` apart, from `in` to `out`.
    void boxPass (const float* in, float* out, int count, int stride, int radius)
    {
        const auto last = count - 1;
        const auto at = [&] (int index) { return in[(size_t) juce::jlimit (0, last, index) * (size_t) stride]; };
        const auto scale = 1.0f / (float) (2 * radius + 1);

        auto sum = 0.0f;
        for (int k = -radius; k <= radius; ++k)
            sum += at (k);

        for (int i = 0; i < count; ++i)
        {
            out[(size_t) i * (size_t) stride] = sum * scale;
            sum += at (i + radius + 1) - at (i - radius);
        }
    }
} // namespace

void boxBlur (juce::Image& image, int radius)
{
    if (radius <= 0 || ! image.isValid())
        return;

    const auto w = image.getWidth();
    const auto h = image.getHeight();
    std::vector<float> buffer ((size_t) w * (size_t) h), second (buffer.size());

    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                buffer[(size_t) y * (size_t) w + (size_t) x] = (float) *data.getPixelPointer (x, y);
    }

    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < h; ++y)
            boxPass (buffer.data() + (size_t) y * (size_t) w, second.data() + (size_t) y * (size_t) w, w, 1, radius);
        for (int x = 0; x < w; ++x)
            boxPass (second.data() + x, buffer.data() + x, h, w, radius);
    }

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *data.getPixelPointer (x, y) = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (buffer[(size_t) y * (size_t) w + (size_t) x]));
}

void drawGlowImage (juce::Graphics& g, const juce::Image& glow, juce::Rectangle<float> area, juce::Colour colour)
{
    if (! glow.isValid())
        return;
    g.setColour (colour);
    g.drawImage (glow, area, juce::RectanglePlacement::stretchToFit, true);
}

juce::Image rescaleImage (const juce::Image& image, int width, int height)
{
    if (! image.isValid())
        return image;

    const auto tw = juce::jmax (1, width);
    const auto th = juce::jmax (1, height);
    auto current = image;

    while (current.getWidth() / 2 >= tw && current.getHeight() / 2 >= th)
        current = current.rescaled (current.getWidth() / 2, current.getHeight() / 2, juce::Graphics::highResamplingQuality);

    if (current.getWidth() != tw || current.getHeight() != th)
        current = current.rescaled (tw, th, juce::Graphics::highResamplingQuality);

    return current;
}

juce::Image grabbingHandImage()
{
    // 24 x 24, the usual size of an X cursor. A white hand with a black rim shows on any background,
    // and keeps its shape where the server takes only two colours.
    juce::Image image (juce::Image::ARGB, 24, 24, true);
    juce::Graphics g (image);

    // On whole pixels, so the rim stays crisp at this size.
    juce::Path hand;
    hand.addRoundedRectangle (5.0f, 10.0f, 14.0f, 11.0f, 4.0f); // the back of the hand
    for (int finger = 0; finger < 4; ++finger)                  // four knuckles curled over the palm
        hand.addRoundedRectangle (6.0f + 3.0f * (float) finger, 6.0f, 3.0f, 7.0f, 1.5f);
    hand.addRoundedRectangle (2.0f, 12.0f, 7.0f, 4.0f, 2.0f);   // the thumb folded in at the side

    g.setColour (juce::Colours::black);
    g.strokePath (hand, juce::PathStrokeType (2.0f));
    g.setColour (juce::Colours::white);
    g.fillPath (hand);

    g.setColour (juce::Colours::black);
    for (int gap = 1; gap < 4; ++gap)
        g.fillRect (6 + 3 * gap, 7, 1, 3);
    g.fillRect (6, 15, 3, 1); // the thumb's edge over the palm
    return image;
}

juce::MouseCursor grabbingHandCursor()
{
    return { grabbingHandImage(), grabbingHandHotspot.x, grabbingHandHotspot.y };
}

} // namespace ovra::ui::Theme
