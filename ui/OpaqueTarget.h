#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace ovra::ui
{

// What a software renderer draws on, for laying an opaque RGB picture into it by copying rows. The
// renderer's own picture drawing goes a pixel at a time through a general filler, and first cuts the
// picture's whole area to the clip; for a picture repainted many times a second that costs as much as
// making it. Laying through this gives the pixels drawing the picture gives, where it may draw.
// It holds on to the graphics' clip: use it within the paint that made it, with the clip unchanged.
class OpaqueTarget
{
public:
    // Where `g` is a software renderer whose clip is a list of rectangles, at full opacity, drawing on
    // an RGB or ARGB picture, and a picture placed by `placement` lands on it at whole pixels (rounded
    // as the renderer rounds); otherwise none, and the picture is to be drawn as usual.
    static std::optional<OpaqueTarget> of (juce::Graphics& g, const juce::AffineTransform& placement);

    // How a picture's bytes lie in memory: a pixel's three bytes (in an RGB pixel's order) lie
    // `channelStep` apart, and its first byte lies `pixelStep` after that of the pixel before it in
    // its row.
    struct Layout
    {
        int pixelStep, channelStep;
    };
    static constexpr Layout interleaved { 3, 1 }; // as in an RGB picture
    static constexpr Layout planar (int planeStep) { return { 1, planeStep }; }

    // Lays the part of the picture within `area` (in the picture's pixels) that the clip lets through.
    // `pixelAt (x, y)` gives a pointer to the first byte of a pixel of the picture; the pixels after it
    // in its row, up to the next multiple of `run`, follow it as `layout` says.
    template <typename PixelAt>
    void lay (juce::Rectangle<int> area, int run, Layout layout, PixelAt&& pixelAt) const
    {
        auto into = image;
        for (const auto& r : *clip)
        {
            const auto part = (r - offset).getIntersection (area).getIntersection (image.getBounds() - offset);
            if (part.isEmpty())
                continue;
            const juce::Image::BitmapData to (into, part.getX() + offset.x, part.getY() + offset.y, part.getWidth(),
                                              part.getHeight(), juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < part.getHeight(); ++y)
                for (int x = part.getX(); x < part.getRight();)
                {
                    const auto n = juce::jmin (part.getRight(), (x / run + 1) * run) - x;
                    layRow (to, x - part.getX(), y, pixelAt (x, part.getY() + y), n, layout);
                    x += n;
                }
        }
    }

private:
    OpaqueTarget (const juce::Image& imageIn, juce::Point<int> offsetIn, const juce::RectangleList<int>& clipIn)
        : image (imageIn), offset (offsetIn), clip (&clipIn)
    {
    }
    static void layRow (const juce::Image::BitmapData& to, int x, int y, const juce::uint8* rgb, int n, Layout);

    juce::Image image;
    juce::Point<int> offset; // of the picture's pixels on the target's
    const juce::RectangleList<int>* clip;
};

} // namespace ovra::ui
