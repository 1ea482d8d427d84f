// Laying pictures straight into the renderer's target gives what drawing them gives.

#include "ui/RendererTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
using ovra::ui::RendererTarget;

// Fills every pixel from a juce::Random seeded with the given number, so the same seed gives the
// same picture on each run and a drawn copy and a laid copy start from identical backgrounds; the
// alpha is drawn separately in 0..255.
juce::Image noise (juce::Image::PixelFormat format, int w, int h, int seed)
{
    // Left uncleared because the loops below set every pixel.
    juce::Image image (format, w, h, false);
    juce::Random random (seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) random.nextInt (256)));
    return image;
}

// The graphics as a component's paint may meet them: moved to the component, clipped to a few
// rectangles with a hole, as a repaint of several areas with a child excluded leaves them.
void prepare (juce::Graphics& g)
{
    // The rectangles and the hole are given after the origin moves, so in the target's pixels the
    // clip is x 4..33, y 3..11 and x 10..47, y 17..28, less a hole at x 14..18, y 7..21 that cuts
    // through both.
    g.setOrigin ({ 4, 3 });
    juce::RectangleList<int> areas;
    areas.add ({ 0, 0, 30, 9 });
    areas.add ({ 6, 14, 40, 12 });
    g.reduceClipRegion (areas);
    g.excludeClipRegion ({ 10, 4, 5, 15 });
}

// A picture's bytes each in a plane of their own, as a tiled frame keeps them.
struct Planes
{
    // Copies the first three bytes of each pixel into three planes of w * h bytes, plane c
    // starting at c * w * h; for the 37 by 23 picture that is 851 bytes a plane and 2553 in all.
    explicit Planes (const juce::Image& picture)
        : w (picture.getWidth()), h (picture.getHeight()), bytes ((size_t) (3 * w * h))
    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    bytes[(size_t) (c * w * h + y * w + x)] = pixels.getPixelPointer (x, y)[c];
    }
    // Points into the first plane; the same pixel's byte in plane c lies c * w * h further on,
    // which is the stride handed to RendererTarget::planar.
    const juce::uint8* at (int x, int y) const { return bytes.data() + y * w + x; }

    int w, h;
    std::vector<juce::uint8> bytes;
};

// One way of placing the picture, drawn through the renderer and laid through the target under the
// same graphics state.
struct Case
{
    const char* name;
    juce::Image::PixelFormat target;
    juce::AffineTransform placement;
    bool lowQuality = false; // which rounds any shift to the nearest pixel
    // Takes the source bytes from Planes rather than straight from the picture's bitmap.
    bool planar = false;
};

TEST (RendererTarget, LaysThePixelsDrawingThePictureGives)
{
    const auto picture = noise (juce::Image::RGB, 37, 23, 1);
    // Kept alive for the whole test, because the lay callbacks below hand out pointers into it.
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    const Planes planes (picture);
    // Worked through the graphics' origin of 4, 3: the edge case starts the picture at x -5, so
    // its first five columns fall off the target. In the scaled case the picture is shrunk by 0.5
    // and then grown by the graphics' 2, so it lands 1:1 at 3 * 2 + 4, 2 * 2 + 3 = 10, 7.
    const Case cases[] {
        { "on ARGB", juce::Image::ARGB, juce::AffineTransform::translation (2.0f, 1.0f) },
        { "on RGB", juce::Image::RGB, juce::AffineTransform::translation (2.0f, 1.0f) },
        { "off the target's edge", juce::Image::ARGB, juce::AffineTransform::translation (-9.0f, 12.0f) },
        { "a shift just past whole pixels", juce::Image::ARGB, juce::AffineTransform::translation (2.06f, 1.05f) },
        { "a scale that undoes the graphics'", juce::Image::ARGB,
          juce::AffineTransform::scale (0.5f).translated (3.0f, 2.0f) },
        { "a shift rounded at low quality", juce::Image::ARGB, juce::AffineTransform::translation (2.6f, 1.4f), true },
        { "from planes on ARGB", juce::Image::ARGB, juce::AffineTransform::translation (2.0f, 1.0f), false, true },
        { "from planes on RGB", juce::Image::RGB, juce::AffineTransform::translation (2.0f, 1.0f), false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto background = noise (c.target, 48, 32, 2);
        auto drawn = background.createCopy(), laid = background.createCopy();
        // Only the case built with scale (0.5f) has mat00 below 1; that case alone gets the
        // doubling graphics transform.
        const auto scaled = c.placement.mat00 < 1.0f;
        {
            juce::Graphics g (drawn);
            prepare (g);
            if (c.lowQuality)
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            if (scaled)
                g.addTransform (juce::AffineTransform::scale (2.0f));
            g.drawImageTransformed (picture, c.placement);
        }
        {
            juce::Graphics g (laid);
            prepare (g);
            if (c.lowQuality)
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            if (scaled)
                g.addTransform (juce::AffineTransform::scale (2.0f));
            // Taken only after the same clip, quality and transform as the drawn copy are set, so
            // both meet the same graphics state.
            const auto target = RendererTarget::of (g);
            ASSERT_TRUE (target.has_value());
            // The whole-pixel offset in the target at which the placement puts the picture's
            // corner; each case here expects one.
            const auto offset = target->offsetOf (c.placement);
            ASSERT_TRUE (offset.has_value());
            // Runs of seven pixels, so that a row is laid in pieces; a plane's row of 37 is laid sixteen
            // pixels at a time and one by one.
            if (c.planar)
                target->lay (*offset, picture.getBounds(), 37, RendererTarget::planar (planes.w * planes.h),
                             [&] (int x, int y) { return planes.at (x, y); });
            else
                target->lay (*offset, picture.getBounds(), 7, RendererTarget::interleaved,
                             [&] (int x, int y) { return pixels.getPixelPointer (x, y); });
        }
        // Counted rather than asserted per pixel, so a failing case reports once with the number
        // of pixels that differ.
        int differing = 0;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                differing += drawn.getPixelAt (x, y) != laid.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
        // Pixel 20, 20 lies in the second clip rectangle and right of the hole, so every case's
        // picture should cover it.
        EXPECT_NE (drawn.getPixelAt (20, 20), background.getPixelAt (20, 20)); // something was drawn
    }
}

// No origin, clip or transform here, and the offset is zero, so the part's pixels land at their
// own coordinates.
TEST (RendererTarget, LaysAPartOnly)
{
    const auto picture = noise (juce::Image::RGB, 37, 23, 3);
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    // An ARGB background under an RGB picture: each laid pixel must equal the picture's pixel, and
    // every pixel outside x 5..14, y 6..9 must stay as it was.
    const auto background = noise (juce::Image::ARGB, 48, 32, 4);
    auto laid = background.createCopy();
    {
        juce::Graphics g (laid);
        const auto target = RendererTarget::of (g);
        ASSERT_TRUE (target.has_value());
        // A run of 32 is wider than the part's 10 pixels, so each row is laid in a single run.
        target->lay ({}, { 5, 6, 10, 4 }, 32, RendererTarget::interleaved, [&] (int x, int y) { return pixels.getPixelPointer (x, y); });
    }
    for (int y = 0; y < laid.getHeight(); ++y)
        for (int x = 0; x < laid.getWidth(); ++x)
        {
            const auto inPart = juce::Rectangle<int> (5, 6, 10, 4).contains (x, y);
            ASSERT_EQ (laid.getPixelAt (x, y), inPart ? picture.getPixelAt (x, y) : background.getPixelAt (x, y)) << x << ", " << y;
        }
}

// The blend at an opacity must give exactly the pixels that drawImageAt gives at that opacity.
TEST (RendererTarget, BlendsAPictureAsTheRendererDrawsItAtAnOpacity)
{
    // Premultiplied, with every alpha from clear to opaque.
    const auto sprite = noise (juce::Image::ARGB, 21, 13, 6);
    struct Blend
    {
        const char* name;
        juce::Image::PixelFormat target;
        float opacity;
        juce::Point<int> at;
    };
    // With the origin of 4, 3 the edge case puts the sprite's columns at x 42..62 of a 48-pixel
    // target, so only six of its 21 columns are blended.
    const Blend blends[] {
        { "opaque", juce::Image::ARGB, 1.0f, { 5, 4 } },
        { "all but opaque, which the renderer takes as opaque", juce::Image::ARGB, 0.995f, { 5, 4 } },
        { "half", juce::Image::ARGB, 0.5f, { 5, 4 } },
        { "faint", juce::Image::ARGB, 0.07f, { 20, 10 } },
        { "over the target's edge", juce::Image::ARGB, 0.6f, { 38, 12 } },
        { "clear", juce::Image::ARGB, 0.0f, { 5, 4 } },
        { "half on RGB", juce::Image::RGB, 0.5f, { 5, 4 } },
    };
    for (const auto& b : blends)
    {
        SCOPED_TRACE (b.name);
        const auto background = noise (b.target, 48, 32, 7);
        auto drawn = background.createCopy(), laid = background.createCopy();
        {
            juce::Graphics g (drawn);
            prepare (g);
            g.setOpacity (b.opacity);
            g.drawImageAt (sprite, b.at.x, b.at.y);
        }
        {
            juce::Graphics g (laid);
            prepare (g);
            // The graphics stays at full opacity, since the last test expects of to decline a
            // graphics with an opacity; the opacity goes to blend instead.
            const auto target = RendererTarget::of (g);
            ASSERT_TRUE (target.has_value());
            const auto at = target->offsetOf (juce::AffineTransform::translation (b.at.toFloat()));
            ASSERT_TRUE (at.has_value());
            target->blend (sprite, *at, b.opacity);
        }
        int differing = 0, changed = 0;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
            {
                differing += drawn.getPixelAt (x, y) != laid.getPixelAt (x, y) ? 1 : 0;
                changed += drawn.getPixelAt (x, y) != background.getPixelAt (x, y) ? 1 : 0;
            }
        EXPECT_EQ (differing, 0);
        // A clear opacity must leave every pixel as it was; any other opacity must change at least
        // one.
        EXPECT_EQ (changed > 0, b.opacity > 0.0f);
    }
}

// A window paints a full repaint with the picture's origin at its own corner, and a partial one with it
// at the area's corner: the same placement then lies whole pixels apart, often below zero, and must
// land on the same pixel of the window either way.
TEST (RendererTarget, AShiftToWholePixelsLandsAlikeFromAnyWholePixelOrigin)
{
    // Cleared and never drawn into; it only carries the graphics, and the origins below put the
    // placement far outside it.
    juce::Image image (juce::Image::RGB, 8, 8, true);
    const float fractions[] { 0.0f, 0.25f, 0.5f, 0.75f, 0.125f, 0.625f };
    // Whole origins, several of them negative, so that a position and the same position many
    // pixels lower must round alike: 148.5 at origin 0 and -541.5 at origin -690 have to move the
    // same way.
    const int origins[] { 0, -690, -1, 3, -1237 };
    for (const float scale : { 1.0f, 1.5f })
        for (const float fraction : fractions)
        {
            SCOPED_TRACE ("scale " + juce::String (scale) + ", at " + juce::String (fraction));
            std::optional<juce::Point<int>> first;
            for (const int origin : origins)
            {
                juce::Graphics g (image);
                g.setOrigin ({ origin, 2 * origin });
                g.addTransform (juce::AffineTransform::scale (scale));
                // A picture made at the display's pixels, as the pages keep theirs.
                const auto placement = juce::AffineTransform::scale (1.0f / scale).translated ((148.0f + fraction) / scale, (97.0f + fraction) / scale);
                const auto target = RendererTarget::of (g);
                ASSERT_TRUE (target.has_value());
                // A shift in device pixels that brings the placement to whole pixels; it may be as
                // much as half a pixel plus a thirty-second.
                const auto shift = target->shiftToWholePixels (placement);
                ASSERT_TRUE (shift.has_value());
                EXPECT_LE (std::abs (shift->x), 0.5f + 1.0f / 32.0f);
                // Divided by the scale because the shift is in device pixels, while the placement
                // is given before the graphics' scale.
                const auto landed = target->offsetOf (placement.translated (shift->x / scale, shift->y / scale));
                ASSERT_TRUE (landed.has_value()) << "origin " << origin;
                // Removes the origin, both the x origin and the doubled y origin, so each origin's
                // landing is measured from the window's own corner and can be compared with the
                // first.
                const auto inWindow = *landed - juce::Point<int> (origin, 2 * origin);
                if (! first)
                    first = inWindow;
                EXPECT_EQ (inWindow, *first) << "origin " << origin;
            }
        }
}

TEST (RendererTarget, DeclinesGraphicsAndPlacementsItCannotLayInto)
{
    auto image = noise (juce::Image::ARGB, 48, 32, 5);
    {
        juce::Graphics g (image);
        const auto target = RendererTarget::of (g);
        ASSERT_TRUE (target.has_value());
        // Half a pixel off is declined, while the 2.06, 1.05 shift in the first test is accepted.
        EXPECT_FALSE (target->offsetOf (juce::AffineTransform::translation (2.5f, 0.0f)).has_value()) << "half a pixel off";
        EXPECT_FALSE (target->offsetOf (juce::AffineTransform::scale (1.5f)).has_value()) << "scaled";
        EXPECT_FALSE (target->offsetOf (juce::AffineTransform::rotation (0.3f)).has_value()) << "rotated";
    }
    // Each call builds a fresh Graphics on the image, so a set-up cannot carry over into the next
    // case.
    const auto declines = [&] (const char* name, std::function<void (juce::Graphics&)> setUp) {
        SCOPED_TRACE (name);
        juce::Graphics g (image);
        setUp (g);
        EXPECT_FALSE (RendererTarget::of (g).has_value());
    };
    declines ("at an opacity", [] (juce::Graphics& g) { g.setOpacity (0.5f); });
    declines ("clipped to a shape", [] (juce::Graphics& g) {
        juce::Path p;
        p.addEllipse (2.0f, 2.0f, 30.0f, 20.0f);
        g.reduceClipRegion (p);
    });
    // A single-channel target is declined even with no opacity, clip or transform set.
    auto alpha = juce::Image (juce::Image::SingleChannel, 8, 8, true);
    juce::Graphics g (alpha);
    EXPECT_FALSE (RendererTarget::of (g).has_value()) << "on a single channel";
}

} // namespace
