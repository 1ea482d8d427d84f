/*
 * Serves as a base for the editor's pages. Everything that does not move is painted once into a
 * cached RGB image at the display's physical scale: the fill, a background picture decoded while
 * the page loads its other pictures, then `paintStatic`. Each paint draws that cache, shifted to
 * whole pixels where the renderer allows, and then `paintDynamic` on top. The art helpers map
 * positions in the page's design frame (`ArtFrame`) to component pixels, for laying out children
 * and drawing labels. The free functions pre-render glowing labels, draw glow dots, build aura
 * masks from images and load embedded images.
 */
#include "ui/Page.h"

#include "ui/Dials.h"
#include "ui/RendererTarget.h"
#include "ui/Theme.h"

#include <cmath>
#include <future>

namespace ovra::ui
{
namespace
{
    // Clamps to 0 to 1 before scaling, so 0.92 gives 235 and a negative alpha gives 0.
    juce::uint8 alphaByte (float alpha) { return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f); }
} // namespace

Page::Page (OvraAudioProcessor& processorToUse, ArtFrame frame, const void* data, int size)
    : processor (processorToUse), art (frame), backgroundData (data), backgroundSize (data != nullptr ? size : 0)
{
    setOpaque (true);
}

Page::~Page()
{
    cache = {};
}

void Page::resized()
{
    // Dropping the cache makes the next paint rebuild it at the new size; `layout` places the
    // children before that paint.
    cache = {};
    layout();
}

float Page::physicalScale (juce::Graphics& g)
{
    // Never below 1, so the cache has at least one pixel per logical pixel.
    return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

bool Page::updateCache (float scale)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // An 800 x 500 page at scale 1.5 gets a 1200 x 750 cache; `jmax` keeps an empty page at 1 x 1.
    const auto cw = juce::jmax (1, juce::roundToInt (w * scale));
    const auto ch = juce::jmax (1, juce::roundToInt (h * scale));

    // Rebuilt only when the size or scale changes; otherwise the cache is reused and the function
    // returns false.
    if (! cache.isValid() || cache.getWidth() != cw || cache.getHeight() != ch || cacheScale != scale)
    {
        // Made without alpha because the page is opaque and the background fill covers it.
        cache = juce::Image (juce::Image::RGB, cw, ch, true, juce::NativeImageType());
        cacheScale = scale;

        juce::Graphics cg (cache);
        // Maps component units to cache pixels, so `paintStatic` draws in the same coordinates as
        // `paint`.
        cg.addTransform (juce::AffineTransform::scale ((float) cw / juce::jmax (1.0f, w), (float) ch / juce::jmax (1.0f, h)));
        cg.fillAll (Theme::Colours::background);
        // The picture is decoded on a thread of its own while the page reduces its other pictures on
        // this one, so a first show waits for the longest decode rather than for all of them. It exists
        // only as this reduced copy, and only until it is drawn into the cache.
        std::future<juce::Image> picture;
        if (backgroundData != nullptr)
            picture = std::async ([data = backgroundData, size = backgroundSize, cw, ch]
                                  { return Theme::loadPicture (data, size, cw, ch); });
        loadPictures();
        // Waits for the decode here, after `loadPictures`; with no data the future is invalid and
        // no picture is drawn.
        if (const auto reduced = picture.valid() ? picture.get() : juce::Image(); reduced.isValid())
        {
            cg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            cg.drawImage (reduced, { 0.0f, 0.0f, w, h }, juce::RectanglePlacement::stretchToFit);
        }
        // Drawn last, so static elements lie over the background picture.
        paintStatic (cg);
        return true;
    }
    return false;
}

void Page::paint (juce::Graphics& g)
{
    const auto scale = physicalScale (g);
    updateCache (scale);
    const auto page = getLocalBounds().toFloat();

    // Under a display scale the page's origin mostly lands between whole physical pixels, where the
    // cache could only be drawn through the renderer's resampling, at several times the cost of laying
    // it in: with the reels turning, at every frame. The page's own drawing moves instead to the
    // nearest whole pixel, by half a physical pixel at most (its children stay where they are). The
    // sliver of the page's edge pixels that the move uncovers is drawn from the cache as before, so
    // nothing of what lay under the page shows there.
    const auto placement = juce::AffineTransform::scale (1.0f / scale);
    // The drawing is moved only when RendererTarget gives a target and `offsetOf` reports nothing
    // for this placement; otherwise the cache is drawn as usual.
    if (const auto target = RendererTarget::of (g); target && ! target->offsetOf (placement))
    {
        if (const auto shift = target->shiftToWholePixels (placement))
        {
            const auto moved = page + *shift / scale;
            {
                const juce::Graphics::ScopedSaveState edges (g);
                // With even-odd filling, the two rectangles leave exactly the pixels inside one
                // and not the other: the strip the move uncovers.
                juce::Path uncovered;
                uncovered.addRectangle (page);
                uncovered.addRectangle (moved);
                uncovered.setUsingNonZeroWinding (false);
                g.reduceClipRegion (uncovered);
                g.drawImage (cache, page, juce::RectanglePlacement::stretchToFit);
            }
            // The shift is in physical pixels, so dividing by the scale turns it into the logical
            // units of `g`.
            g.addTransform (juce::AffineTransform::translation (*shift / scale));
        }
    }
    // The cache has `scale` pixels per unit, so stretching it over the page's bounds maps it one
    // to one onto physical pixels.
    g.drawImage (cache, page, juce::RectanglePlacement::stretchToFit);
    paintDynamic (g);
}

float Page::artScale() const
{
    // Component pixels per design unit, taken from the width only.
    return (float) getWidth() / art.width;
}

juce::Image Page::loadPictureFor (juce::Rectangle<float> area, const void* data, int size) const
{
    // The cache's own factors, so that a layer covering the page matches the cache pixel for pixel.
    const auto sx = cache.isValid() ? (float) cache.getWidth() / juce::jmax (1.0f, (float) getWidth()) : 1.0f;
    const auto sy = cache.isValid() ? (float) cache.getHeight() / juce::jmax (1.0f, (float) getHeight()) : 1.0f;
    // With a 1200 x 750 cache of an 800 x 500 page (factor 1.5), a 100 x 40 area loads at 150 x
    // 60.
    return Theme::loadPicture (data, size, juce::roundToInt (area.getWidth() * sx), juce::roundToInt (area.getHeight() * sy));
}

juce::Rectangle<float> Page::artStrip (const ArtSpan& span) const
{
    // Spans the full height, with only its horizontal edges taken from the frame.
    const float left = artPoint (span.left, 0.0f).x, right = artPoint (span.right, 0.0f).x;
    return { left, 0.0f, right - left, (float) getHeight() };
}

juce::Point<float> Page::artPoint (float x, float y) const
{
    // With xOffset 0, a frame 1600 wide and a page 800 wide, x = 400 lands at 200. y is measured
    // from `art.top` across `art.height`.
    return { (x + art.xOffset) / art.width * (float) getWidth(), (y - art.top) / art.height * (float) getHeight() };
}

juce::Rectangle<float> Page::artRect (float centreX, float centreY, float width, float height) const
{
    const auto s = artScale();
    // Both sides use the width's scale, so the rectangle keeps its design proportions even when
    // the page's aspect ratio differs from the frame's.
    return juce::Rectangle<float> (width * s, height * s).withCentre (artPoint (centreX, centreY));
}

void Page::placeAt (juce::Component& child, float x, float y, float size) const
{
    // A square child whose side scales with the width, centred on the design point; each edge is
    // rounded on its own.
    const auto side = size * artScale();
    const auto centre = artPoint (x, y);
    child.setBounds (juce::roundToInt (centre.x - side / 2.0f), juce::roundToInt (centre.y - side / 2.0f),
                     juce::roundToInt (side), juce::roundToInt (side));
}

void Page::drawDialLabel (juce::Graphics& g, DialKnob& dial, const juce::String& caption, float x, float y,
                          float textSize, bool lit, bool withPill) const
{
    // While the dial is hovered or pressed, its label shows the current value instead of the
    // caption, in semibold and glowing.
    const auto hot = dial.hover || dial.pressed;
    const auto s = artScale();
    const auto centre = artPoint (x, y);
    const auto box = juce::Rectangle<float> (440.0f * s, textSize * 1.6f * s).withCentre (centre);
    const auto text = hot ? dial.getTextFromValue (dial.getValue()) : caption;
    const auto font = Theme::font (textSize * s, hot ? Theme::semiBold : Theme::medium, 0.32f);

    if (withPill)
    {
        // JUCE 7 has no GlyphArrangement::getStringWidth; the font measures the same single line.
        const auto pillHeight = textSize * 1.55f * s;
        // The pill is the text's width plus 0.7 of the text size on each side; its radius is half
        // its height, so the ends are fully round.
        const auto pill = juce::Rectangle<float> (font.getStringWidthFloat (text) + textSize * 1.4f * s, pillHeight)
                              .withCentre (centre);
        g.setColour (juce::Colour (0xd0050709));
        g.fillRoundedRectangle (pill, pillHeight / 2.0f);
        g.setColour ((hot ? Theme::Colours::accent : Theme::Colours::line.brighter (0.3f)).withAlpha ((juce::uint8) 0xcc));
        g.drawRoundedRectangle (pill, pillHeight / 2.0f, 1.0f);
    }

    if (hot)
    {
        Theme::glowText (g, text, box, font, juce::Justification::centred, Theme::Colours::glow, Theme::Colours::accent,
                         0.55f, 10.0f * s);
        // Hot labels are finished once the glow is drawn; the plain text below is for the other
        // states.
        return;
    }

    // Lit labels use the text colour at 0.92 alpha; unlit ones use the dim colour at 0.7.
    g.setColour (lit ? Theme::Colours::text.withAlpha (alphaByte (0.92f)) : Theme::Colours::textDim.withAlpha (alphaByte (0.7f)));
    Theme::drawText (g, text, box, font, juce::Justification::centred);
}

//==============================================================================
GlowLabel renderGlowLabel (const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                           juce::Colour textColour, juce::Colour glowColour, float glowAlpha, float glowRadius)
{
    // Leaves room for the glow around the text: a glow radius of 10 gives 32 pixels on each side.
    const auto p = (int) std::ceil (3.0f * glowRadius) + 2;
    const auto b = area.getSmallestIntegerContainer();
    GlowLabel label;
    label.image = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::jmax (0, b.getWidth() + 2 * p)),
                               juce::jmax (1, juce::jmax (0, b.getHeight() + 2 * p)), true);
    // The origin is the area's corner minus the margin, so drawing the image there puts the text
    // back where `area` says.
    label.origin = { b.getX() - p, b.getY() - p };

    juce::Graphics g (label.image);
    // Moves the area into the image's own coordinates, where the margin starts at 0.
    Theme::glowText (g, text, area.translated ((float) (p - b.getX()), (float) (p - b.getY())), font,
                     juce::Justification::centred, textColour, glowColour, glowAlpha, glowRadius);
    return label;
}

void drawImageAlpha (juce::Graphics& g, const GlowLabel& label, float alpha)
{
    // Nothing to draw for a missing image or zero alpha.
    if (! label.image.isValid() || alpha <= 0.0f)
        return;
    // Opacity is capped at 1 and set back to 1 afterwards, so later drawing on `g` is unaffected.
    g.setOpacity (juce::jmin (1.0f, alpha));
    g.drawImageAt (label.image, label.origin.x, label.origin.y);
    g.setOpacity (1.0f);
}

void drawGlowDot (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float alpha)
{
    // Skips dots too faint or too small to see.
    if (alpha <= 0.002f || radius <= 0.5f)
        return;

    // A radial fade: full alpha at the centre, 45 % of it at 35 % of the radius, and transparent
    // at the rim.
    juce::ColourGradient gradient (colour.withAlpha (alphaByte (alpha)), centre, colour.withAlpha ((juce::uint8) 0),
                                   { centre.x + radius, centre.y }, true);
    gradient.addColour (0.35, colour.withAlpha (alphaByte (alpha * 0.45f)));
    g.setGradientFill (gradient);
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}

// Each mask pixel is alpha times green over 255, rounded: alpha 200 with green 128 gives 100. RGB
// pixels count as opaque, so the mask is their green. A single-channel value v counts as both,
// giving v times v over 255.
juce::Image makeAuraMask (const juce::Image& source)
{
    if (! source.isValid())
        return {};

    const auto w = source.getWidth();
    const auto h = source.getHeight();
    juce::Image mask (juce::Image::SingleChannel, w, h, true, juce::NativeImageType());
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (mask, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int a = 255, green = 0;
            const auto* pixel = in.getPixelPointer (x, y);
            switch (source.getFormat())
            {
                case juce::Image::SingleChannel:
                    a = green = *pixel;
                    break;
                case juce::Image::RGB:
                    green = reinterpret_cast<const juce::PixelRGB*> (pixel)->getGreen();
                    break;
                case juce::Image::ARGB:
                case juce::Image::UnknownFormat:
                {
                    auto argb = *reinterpret_cast<const juce::PixelARGB*> (pixel);
                    // ARGB pixels are stored premultiplied, so the green is unpremultiplied before
                    // it is used.
                    argb.unpremultiply();
                    a = argb.getAlpha();
                    green = argb.getGreen();
                    break;
                }
            }
            *out.getPixelPointer (x, y) = (juce::uint8) ((a * green + 127) / 255);
        }
    return mask;
}

juce::Image loadImage (const void* data, int size)
{
    // Null data gives an invalid image; other data is decoded through JUCE's image cache.
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

} // namespace ovra::ui
