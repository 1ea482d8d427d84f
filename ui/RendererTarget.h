#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace ovra::ui
{

// What a software renderer draws on, for laying pictures straight into it. The renderer draws a
// picture a pixel at a time through a general filler, after cutting the picture's whole area to the
// clip; for pictures repainted many times a second that costs more than making them. Laying through
// this gives the pixels the renderer gives, where it may draw.
// It holds on to the graphics' clip: use it within the paint that made it, with the clip unchanged.
class RendererTarget
{
public:
    // Where `g` is a software renderer whose clip is a list of rectangles, at full opacity, drawing on
    // an RGB or ARGB picture; otherwise none, and pictures are to be drawn as usual. It reaches the
    // renderer's internals as JUCE 7.0.5 keeps them, and is none under any other version.
    static std::optional<RendererTarget> of (juce::Graphics& g);

    // Where a picture placed in the graphics' space by `placement` puts its pixel (0, 0) on the target,
    // where that is at whole pixels (rounded as the renderer rounds); otherwise none.
    std::optional<juce::Point<int>> offsetOf (const juce::AffineTransform& placement) const;

    // How far (in the target's pixels) a picture placed by `placement` must move for its pixel (0, 0)
    // to land on the nearest whole pixel (from a half, the one above), where the placement leaves it
    // unscaled on the target; otherwise none. Moved so, it lands a little past the whole pixel, where the
    // renderer takes the shift as whole and offsetOf gives it.
    std::optional<juce::Point<float>> shiftToWholePixels (const juce::AffineTransform& placement) const;

    // The clip's rectangles in the pixels of a picture placed by `placement`, each grown to the whole
    // pixels it touches: where drawing the picture may change the target, but for the pixels its
    // resampling reads around them.
    juce::RectangleList<int> clipIn (const juce::AffineTransform& placement) const;

    // How an opaque picture's bytes lie in memory: a pixel's three bytes (in an RGB pixel's order) lie
    // `channelStep` apart, and its first byte lies `pixelStep` after that of the pixel before it in
    // its row.
    struct Layout
    {
        int pixelStep, channelStep;
    };
    static constexpr Layout interleaved { 3, 1 }; // as in an RGB picture
    static constexpr Layout planar (int planeStep) { return { 1, planeStep }; }

    // Interleaves `n` pixels from three planes `planeStep` apart into RGB bytes, the first plane
    // giving each pixel's first byte; writes nothing past the `3 * n` bytes.
    static void interleave (const juce::uint8* planes, int planeStep, juce::uint8* rgb, int n);

    // Lays the part within `area` (in its own pixels) of an opaque picture whose pixel (0, 0) lands at
    // `offset`, where the clip lets it. `pixelAt (x, y)` gives a pointer to the first byte of a pixel
    // of the picture; the pixels after it in its row, up to the next multiple of `run`, follow it as
    // `layout` says.
    template <typename PixelAt>
    void lay (juce::Point<int> offset, juce::Rectangle<int> area, int run, Layout layout, PixelAt&& pixelAt) const
    {
        forEachRow (offset, area, [&] (const juce::Image::BitmapData& to, int toX, int toY, int x, int y, int width) {
            for (int end = x + width; x < end;)
            {
                const auto n = juce::jmin (end, (x / run + 1) * run) - x;
                layRow (to, toX, toY, pixelAt (x, y), n, layout);
                toX += n;
                x += n;
            }
        });
    }

    // Lays an ARGB picture whose pixel (0, 0) lands at `offset`, at an opacity, as the renderer lays it.
    // Below full opacity the renderer lays the first pixel of each run of its clip a level stronger than
    // the rest; it joins two clip rectangles that touch on one row into one run, where this starts a run
    // at each, so the first pixel of the right one may differ from the renderer's by a level.
    void blend (const juce::Image& picture, juce::Point<int> offset, float opacity) const;

private:
    RendererTarget (const juce::Image& imageIn, const juce::AffineTransform& transformIn, bool roundsAnyShiftIn,
                    const juce::RectangleList<int>& clipIn)
        : image (imageIn), transform (transformIn), roundsAnyShift (roundsAnyShiftIn), clip (&clipIn)
    {
    }

    // Calls `row (to, toX, toY, x, y, width)` for each row of pixels of `area` (in a picture's pixels,
    // the picture placed at `offset`) that the clip lets through, with where it lands in `to`.
    template <typename Row>
    void forEachRow (juce::Point<int> offset, juce::Rectangle<int> area, Row&& row) const
    {
        auto into = image;
        for (const auto& r : *clip)
        {
            const auto part = (r - offset).getIntersection (area).getIntersection (image.getBounds() - offset);
            if (part.isEmpty())
                continue;
            const juce::Image::BitmapData to (into, part.getX() + offset.x, part.getY() + offset.y, part.getWidth(),
                                              part.getHeight(), juce::Image::BitmapData::readWrite);
            for (int y = 0; y < part.getHeight(); ++y)
                row (to, 0, y, part.getX(), part.getY() + y, part.getWidth());
        }
    }

    static void layRow (const juce::Image::BitmapData& to, int x, int y, const juce::uint8* rgb, int n, Layout);

    juce::Image image;
    juce::AffineTransform transform; // from the graphics' space to the target's
    bool roundsAnyShift; // at low resampling quality, the renderer lays any shift at the nearest pixel
    const juce::RectangleList<int>* clip;
};

} // namespace ovra::ui
