// The page base: artwork mapping, the cached background and the shared drawing helpers.

#include "core/PluginProcessor.h"
#include "support/JuceEnvironment.h"
#include "ui/Page.h"
#include "ui/Theme.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
using namespace ovra::ui;

// Counts the static paints, which may only happen when the cache is rebuilt.
struct CountingPage final : Page
{
    CountingPage (OvraAudioProcessor& p, ArtFrame frame, const void* data, int size) : Page (p, frame, data, size) {}
    void paintStatic (juce::Graphics& g) override
    {
        ++staticPaints;
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 4, 4);
    }
    void paintDynamic (juce::Graphics&) override { ++dynamicPaints; }
    void layout() override { ++layouts; }
    // Reduces a picture over the page's right half, as a page does with its other pictures.
    void loadPictures() override
    {
        ++pictureLoads;
        half = loadPictureFor (getLocalBounds().toFloat().withTrimmedLeft ((float) getWidth() / 2.0f), BinaryData::eq_off_jpg,
                               BinaryData::eq_off_jpgSize);
    }
    int staticPaints = 0, dynamicPaints = 0, layouts = 0, pictureLoads = 0;
    juce::Image half;
};

juce::Image paintAt (Page& page, float scale)
{
    juce::Image target (juce::Image::RGB, juce::roundToInt ((float) page.getWidth() * scale),
                        juce::roundToInt ((float) page.getHeight() * scale), true);
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (scale));
    page.paintEntireComponent (g, false);
    return target;
}

class PageTest : public ::testing::Test
{
protected:
    const Theme::FontCacheHolder fonts;
    OvraAudioProcessor processor;
};

TEST_F (PageTest, ArtworkMapsOntoThePageAtAnySize)
{
    // The PRE-FX frame on a page of the design size and on the smallest and largest editor's page.
    CountingPage page (processor, pageArtRects::pre, nullptr, 0);
    struct Case
    {
        int w, h;
    };
    for (const auto c : { Case { 1504, 624 }, Case { 1128, 468 }, Case { 2406, 998 } })
    {
        SCOPED_TRACE (c.w);
        page.setSize (c.w, c.h);
        const auto s = (float) c.w / 4096.0f;
        // The frame's corners land on the page's corners.
        EXPECT_NEAR (page.artPoint (-512.0f, 180.0f).x, 0.0f, 1e-3);
        EXPECT_NEAR (page.artPoint (-512.0f, 180.0f).y, 0.0f, 1e-3);
        EXPECT_NEAR (page.artPoint (3584.0f, 1880.0f).x, (float) c.w, 1e-2);
        EXPECT_NEAR (page.artPoint (3584.0f, 1880.0f).y, (float) c.h, 1e-2);

        // Sizes use the horizontal scale in both directions.
        const auto r = page.artRect (1000.0f, 500.0f, 200.0f, 100.0f);
        EXPECT_NEAR (r.getWidth(), 200.0f * s, 1e-3);
        EXPECT_NEAR (r.getHeight(), 100.0f * s, 1e-3);
        EXPECT_NEAR (r.getCentreX(), page.artPoint (1000.0f, 500.0f).x, 1e-3);
        EXPECT_NEAR (r.getCentreY(), page.artPoint (1000.0f, 500.0f).y, 1e-3);
    }

    // placeAt rounds every value on its own, ties to even: at 1504 wide the AMP frame puts the
    // artwork point (1486, 850) at (677.5..., 312) and a 130-unit child is 61.48 wide.
    CountingPage amp (processor, pageArtRects::amp, nullptr, 0);
    amp.setSize (1504, 624);
    juce::Component child;
    amp.placeAt (child, 1486.0f, 850.0f, 130.0f);
    const auto side = 130.0f * 1504.0f / 3180.0f;
    const auto centre = amp.artPoint (1486.0f, 850.0f);
    EXPECT_EQ (child.getX(), juce::roundToInt (centre.x - side / 2.0f));
    EXPECT_EQ (child.getY(), juce::roundToInt (centre.y - side / 2.0f));
    EXPECT_EQ (child.getWidth(), 61);
    EXPECT_EQ (child.getHeight(), 61);
}

TEST_F (PageTest, TheCacheIsRebuiltOnlyForANewSizeOrScale)
{
    CountingPage page (processor, pageArtRects::amp, BinaryData::page_amp_jpg, BinaryData::page_amp_jpgSize);
    ASSERT_NE (page.backgroundData, nullptr);
    page.setSize (1128, 468);
    EXPECT_EQ (page.layouts, 1);

    paintAt (page, 1.0f);
    EXPECT_EQ (page.staticPaints, 1);
    EXPECT_EQ (page.cache.getWidth(), 1128);
    EXPECT_EQ (page.cache.getFormat(), juce::Image::RGB);

    paintAt (page, 1.0f); // a plain repaint reuses the cache
    paintAt (page, 0.5f); // a scale below 1 counts as 1
    EXPECT_EQ (page.staticPaints, 1);
    EXPECT_EQ (page.dynamicPaints, 3);

    paintAt (page, 2.0f); // a display with twice the pixels
    EXPECT_EQ (page.staticPaints, 2);
    EXPECT_EQ (page.cache.getWidth(), 2256);
    EXPECT_EQ (page.cache.getHeight(), 936);
    EXPECT_FLOAT_EQ (page.cacheScale, 2.0f);
    // The page's other pictures are reduced with the cache, to the physical pixels they cover.
    EXPECT_EQ (page.pictureLoads, 2);
    EXPECT_EQ (page.half.getWidth(), 1128);
    EXPECT_EQ (page.half.getHeight(), 936);

    page.setSize (1504, 624); // a resize drops the cache and lays out again
    EXPECT_FALSE (page.cache.isValid());
    EXPECT_EQ (page.layouts, 2);
    paintAt (page, 2.0f);
    EXPECT_EQ (page.staticPaints, 3);
    EXPECT_EQ (page.cache.getWidth(), 3008);

    // The picture fills the page: the middle shows artwork, not the plain background colour, and
    // the static layer lies on top of it.
    const auto shot = paintAt (page, 1.0f);
    EXPECT_NE (shot.getPixelAt (752, 312), Theme::Colours::background);
    EXPECT_EQ (shot.getPixelAt (1, 1), juce::Colours::red);
}

TEST_F (PageTest, APageWithoutArtOrSizeStillGetsACache)
{
    CountingPage page (processor, pageArtRects::cab, nullptr, 0);
    EXPECT_EQ (page.backgroundData, nullptr);
    page.setSize (300, 120);
    const auto shot = paintAt (page, 1.0f);
    EXPECT_EQ (shot.getPixelAt (150, 60), Theme::Colours::background);
    EXPECT_EQ (shot.getPixelAt (2, 2), juce::Colours::red);
    EXPECT_EQ (page.staticPaints, 1);

    page.setSize (0, 0);
    juce::Image target (juce::Image::RGB, 4, 4, true);
    juce::Graphics g (target);
    page.paint (g);
    EXPECT_EQ (page.cache.getWidth(), 1);
    EXPECT_EQ (page.cache.getHeight(), 1);
}

// Under a display scale a page's origin may land between whole physical pixels. However the page
// places its picture there, every pixel it touches gets some of it: none is left showing what lay
// beneath (here magenta), which in a window would be a seam of stale pixels along its edge.
TEST_F (PageTest, BetweenWholePixelsThePageLeavesNoneOfItsEdgePixelsUnpainted)
{
    struct Case
    {
        float scale;
        int x, y; // in the editor's units: at these scales they land a quarter or a half pixel off
    };
    for (const auto& c : { Case { 1.25f, 101, 67 }, Case { 1.5f, 101, 67 }, Case { 1.75f, 101, 67 }, Case { 1.5f, 100, 67 } })
    {
        SCOPED_TRACE (juce::String (c.scale) + " at " + juce::String (c.x) + ", " + juce::String (c.y));
        CountingPage page (processor, pageArtRects::amp, BinaryData::page_amp_jpg, BinaryData::page_amp_jpgSize);
        juce::Component window;
        window.setSize (1300, 600);
        window.addAndMakeVisible (page);
        page.setBounds (c.x, c.y, 1128, 468);

        juce::Image target (juce::Image::RGB, juce::roundToInt (1300 * c.scale), juce::roundToInt (600 * c.scale), true);
        {
            juce::Graphics g (target);
            g.fillAll (juce::Colours::magenta);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            window.paintEntireComponent (g, false);
        }
        const auto touched = (page.getBounds().toFloat() * c.scale).getSmallestIntegerContainer();
        int unpainted = 0;
        for (int y = touched.getY(); y < touched.getBottom(); ++y)
            for (int x = touched.getX(); x < touched.getRight(); ++x)
                unpainted += target.getPixelAt (x, y) == juce::Colours::magenta ? 1 : 0;
        EXPECT_EQ (unpainted, 0);
    }
}

TEST (PageHelpers, GlowDotThresholds)
{
    struct Case
    {
        float radius, alpha;
        bool draws;
    };
    for (const auto c : { Case { 10.0f, 0.002f, false }, Case { 10.0f, 0.0f, false }, Case { 0.5f, 1.0f, false },
                          Case { 10.0f, 0.01f, true }, Case { 1.5f, 1.0f, true } })
    {
        SCOPED_TRACE (juce::String (c.radius) + " / " + juce::String (c.alpha));
        juce::Image image (juce::Image::ARGB, 30, 30, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::red);
        drawGlowDot (g, { 15.5f, 15.5f }, c.radius, juce::Colours::white, c.alpha);
        int total = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                total += image.getPixelAt (x, y).getAlpha();
        EXPECT_EQ (total > 0, c.draws);
    }

    // Bright in the middle, fading to nothing at the rim; the colour's own alpha plays no part.
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    drawGlowDot (g, { 50.5f, 50.5f }, 40.0f, Theme::Colours::accent.withAlpha ((juce::uint8) 0x10), 1.0f);
    EXPECT_EQ (image.getPixelAt (50, 50).getAlpha(), 255);
    const auto atThird = image.getPixelAt (64, 50).getAlpha(); // 0.35 of the radius: 0.45 of the peak
    EXPECT_NEAR (atThird, 115, 8);
    EXPECT_LT (image.getPixelAt (89, 50).getAlpha(), 8);
    EXPECT_EQ (image.getPixelAt (95, 50).getAlpha(), 0);
}

TEST (PageHelpers, GlowLabelsAreRenderedAheadAndDrawnWithAlpha)
{
    const Theme::FontCacheHolder fonts;
    const auto label = renderGlowLabel ("REVERB", { 100.3f, 40.6f, 80.0f, 20.0f }, Theme::font (14.0f, 3),
                                        Theme::Colours::glow, Theme::Colours::accent, 0.8f, 4.0f);
    // Padding ceil(3 x 4) + 2 = 14 around the smallest integer rectangle holding the area.
    EXPECT_EQ (label.origin, juce::Point<int> (100 - 14, 40 - 14));
    EXPECT_EQ (label.image.getWidth(), 81 + 28);
    EXPECT_EQ (label.image.getHeight(), 21 + 28);
    EXPECT_EQ (label.image.getFormat(), juce::Image::ARGB);

    const auto empty = renderGlowLabel ("", {}, Theme::font (14.0f, 3), Theme::Colours::glow, Theme::Colours::accent, 0.0f, 0.0f);
    EXPECT_TRUE (empty.image.isValid());

    const auto drawn = [&label] (float alpha)
    {
        juce::Image target (juce::Image::ARGB, 300, 100, true);
        juce::Graphics g (target);
        drawImageAlpha (g, label, alpha);
        g.fillRect (0, 0, 1, 1); // the opacity is back to 1 afterwards
        juce::uint8 brightest = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 1; x < 300; ++x)
                brightest = juce::jmax (brightest, target.getPixelAt (x, y).getAlpha());
        EXPECT_EQ (target.getPixelAt (0, 0).getAlpha(), 255);
        return brightest;
    };
    EXPECT_EQ (drawn (0.0f), 0);
    EXPECT_EQ (drawn (1.0f), 255);
    EXPECT_EQ (drawn (3.0f), 255);
    EXPECT_NEAR (drawn (0.5f), 128, 2);
}

TEST (PageHelpers, AuraMaskTakesAlphaTimesGreen)
{
    EXPECT_FALSE (makeAuraMask ({}).isValid());

    juce::Image argb (juce::Image::ARGB, 3, 1, true);
    argb.setPixelAt (0, 0, juce::Colour::fromRGBA (10, 200, 30, 255));
    argb.setPixelAt (1, 0, juce::Colour::fromRGBA (10, 200, 30, 128)); // stored premultiplied
    argb.setPixelAt (2, 0, juce::Colour::fromRGBA (255, 0, 255, 255));
    const auto fromArgb = makeAuraMask (argb);
    EXPECT_EQ (fromArgb.getFormat(), juce::Image::SingleChannel);
    EXPECT_EQ (fromArgb.getPixelAt (0, 0).getAlpha(), 200);
    EXPECT_NEAR (fromArgb.getPixelAt (1, 0).getAlpha(), (128 * 200 + 127) / 255, 1);
    EXPECT_EQ (fromArgb.getPixelAt (2, 0).getAlpha(), 0);

    juce::Image rgb (juce::Image::RGB, 1, 1, true);
    rgb.setPixelAt (0, 0, juce::Colour (20, 77, 200));
    EXPECT_EQ (makeAuraMask (rgb).getPixelAt (0, 0).getAlpha(), 77);

    // A grey picture's value stands for every channel: the mask is value x value / 255.
    juce::Image grey (juce::Image::SingleChannel, 1, 1, true);
    grey.setPixelAt (0, 0, juce::Colour::fromRGBA (0, 0, 0, 100));
    EXPECT_EQ (makeAuraMask (grey).getPixelAt (0, 0).getAlpha(), (100 * 100 + 127) / 255);

    // The embedded aura decodes and gives a mask of its own size.
    const auto aura = loadImage (BinaryData::aura_amp_png, BinaryData::aura_amp_pngSize);
    ASSERT_TRUE (aura.isValid());
    EXPECT_EQ (makeAuraMask (aura).getBounds(), aura.getBounds());
    EXPECT_FALSE (loadImage (nullptr, 10).isValid());
}

} // namespace
