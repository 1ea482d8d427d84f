// The theme: fonts over the shared cache, glowing text, the blur and the image helpers.

#include "support/JuceEnvironment.h"
#include "ui/Theme.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
namespace Theme = ovra::ui::Theme;

juce::Image blackImage (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    return image;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST (Theme, FontWeightsAreClampedAndHeightsFloored)
{
    const Theme::FontCacheHolder holder; // one cache for the whole test, as an open editor keeps it

    struct Case
    {
        int weight, expected;
    };
    for (const auto c : { Case { -1, 0 }, Case { 0, 0 }, Case { 2, 2 }, Case { 3, 3 }, Case { 9, 3 } })
    {
        SCOPED_TRACE (c.weight);
        EXPECT_EQ (Theme::typeface (c.weight).get(), Theme::typeface (c.expected).get());
        EXPECT_EQ (Theme::font (12.0f, c.weight).getTypefacePtr().get(), Theme::typeface (c.expected).get());
    }
    for (const auto height : { 0.0f, 0.4f, -3.0f })
        EXPECT_FLOAT_EQ (Theme::font (height, 1).getHeight(), 1.0f) << height;
    EXPECT_FLOAT_EQ (Theme::font (14.5f, 1).getHeight(), 14.5f);

    EXPECT_FLOAT_EQ (Theme::font (12.0f, 1).getExtraKerningFactor(), 0.0f);
    EXPECT_FLOAT_EQ (Theme::font (12.0f, 1, 0.3f).getExtraKerningFactor(), 0.3f);
}

TEST (Theme, TheFourWeightsAreDistinctFacesGrowingWider)
{
    const Theme::FontCacheHolder holder;
    const juce::String text ("OVRA AMP  MANUAL 123");
    float previous = 0.0f;
    for (int weight = 0; weight < 4; ++weight)
    {
        SCOPED_TRACE (weight);
        ASSERT_NE (Theme::typeface (weight), nullptr);
        const auto width = Theme::font (20.0f, weight).getStringWidthFloat (text);
        EXPECT_GT (width, previous + 1.0f);
        previous = width;
    }
}

TEST (Theme, GlowTextWithoutGlowIsPlainText)
{
    const Theme::FontCacheHolder holder;
    const auto font = Theme::font (18.0f, 2);
    const juce::Rectangle<float> area { 10.0f, 10.0f, 160.0f, 30.0f };

    auto plain = blackImage (180, 50);
    {
        juce::Graphics g (plain);
        g.setColour (Theme::Colours::text);
        g.setFont (font);
        g.drawText ("GAIN", area, juce::Justification::centred, false);
    }

    struct Case
    {
        float alpha, radius;
        bool glows;
    };
    for (const auto c : { Case { 0.0f, 5.0f, false }, Case { -1.0f, 5.0f, false }, Case { 1.0f, 0.9f, false },
                          Case { 1.0f, 1.0f, true }, Case { 0.5f, 1.4f, true } })
    {
        SCOPED_TRACE (juce::String (c.alpha) + " / " + juce::String (c.radius));
        auto image = blackImage (180, 50);
        juce::Graphics g (image);
        Theme::glowText (g, "GAIN", area, font, juce::Justification::centred, Theme::Colours::text, Theme::Colours::accent,
                         c.alpha, c.radius);
        EXPECT_EQ (! samePixels (image, plain), c.glows);
    }
}

// Spaced-out titles are centred by their letters: the space JUCE counts after the last one is left out,
// with or without a glow, so a title and its plain twin (a dial's caption and its hovered value) agree.
TEST (Theme, SpacedTextIsCentredByItsInk)
{
    const Theme::FontCacheHolder holder;
    const auto inkCentre = [] (const juce::Image& image)
    {
        int first = -1, last = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.4f)
                {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        return (float) (first + last + 1) / 2.0f;
    };

    struct Case
    {
        const char* text;
        int weight;
        float kerning;
    };
    for (const auto c : { Case { "OVRA", Theme::light, 0.62f }, Case { "OVERDRIVE", Theme::regular, 0.42f },
                          Case { "HOHOH", Theme::medium, 0.0f } })
    {
        SCOPED_TRACE (c.text);
        const auto font = Theme::font (40.0f, c.weight, c.kerning);
        const juce::Rectangle<float> area { 30.0f, 10.0f, 420.0f, 50.0f };

        auto glowing = blackImage (480, 70);
        {
            juce::Graphics g (glowing);
            Theme::glowText (g, c.text, area, font, juce::Justification::centred, juce::Colours::white, juce::Colours::black, 0.0f, 0.0f);
        }
        auto plain = blackImage (480, 70);
        {
            juce::Graphics g (plain);
            g.setColour (juce::Colours::white);
            Theme::drawText (g, c.text, area, font, juce::Justification::centred);
        }

        // The letters' own side bearings leave a pixel or two; half a space here is 8 to 12.
        EXPECT_NEAR (inkCentre (glowing), area.getCentreX(), 2.5f);
        EXPECT_TRUE (samePixels (glowing, plain));
    }
}

TEST (Theme, OnlyGlowAlphaSetsTheGlowOpacity)
{
    const Theme::FontCacheHolder holder;
    const auto render = [] (juce::Colour glowColour, float glowAlpha)
    {
        auto image = blackImage (200, 60);
        juce::Graphics g (image);
        Theme::glowText (g, "OVRA", { 20.0f, 10.0f, 160.0f, 40.0f }, Theme::font (24.0f, 3), juce::Justification::centred,
                         juce::Colours::transparentBlack, glowColour, glowAlpha, 4.0f);
        return image;
    };

    const auto full = render (Theme::Colours::accent, 1.0f);
    EXPECT_TRUE (samePixels (render (Theme::Colours::accent.withAlpha ((juce::uint8) 0x40), 1.0f), full));
    EXPECT_TRUE (samePixels (render (Theme::Colours::accent, 1.5f), full));
    EXPECT_FALSE (samePixels (render (Theme::Colours::accent, 0.5f), full));

    // The glow reaches past the glyphs' ink: the text itself is transparent here.
    int lit = 0;
    for (int y = 0; y < full.getHeight(); ++y)
        for (int x = 0; x < full.getWidth(); ++x)
            lit += full.getPixelAt (x, y).getBlue() > 0 ? 1 : 0;
    EXPECT_GT (lit, 500);
}

TEST (Theme, RenderGlowSizesAndBlurs)
{
    const auto empty = Theme::renderGlow ({}, [] (juce::Graphics&) {}, 3);
    EXPECT_EQ (empty.getWidth(), 1);
    EXPECT_EQ (empty.getHeight(), 1);
    EXPECT_EQ (empty.getFormat(), juce::Image::SingleChannel);

    const auto dot = [] (juce::Graphics& g) { g.fillRect (10, 10, 1, 1); };
    const auto sharp = Theme::renderGlow ({ 5, 5, 21, 21 }, dot, 0);
    EXPECT_EQ (sharp.getWidth(), 21);
    EXPECT_EQ (sharp.getPixelAt (10, 10).getAlpha(), 255);
    EXPECT_EQ (sharp.getPixelAt (11, 10).getAlpha(), 0);

    const auto soft = Theme::renderGlow ({ 0, 0, 21, 21 }, dot, 1);
    EXPECT_LT (soft.getPixelAt (10, 10).getAlpha(), 255);
    EXPECT_GT (soft.getPixelAt (12, 10).getAlpha(), 0);
    EXPECT_EQ (soft.getPixelAt (10, 12).getAlpha(), soft.getPixelAt (10, 8).getAlpha());
}

TEST (Theme, BoxBlurClampsAtTheEnds)
{
    // A row narrower than the window: the end samples count again and again (11 samples per output).
    juce::Image row (juce::Image::SingleChannel, 3, 1, true);
    row.setPixelAt (0, 0, juce::Colour::fromRGBA (0, 0, 0, 255));
    Theme::boxBlur (row, 5);
    EXPECT_EQ (row.getPixelAt (0, 0).getAlpha(), 117);
    EXPECT_EQ (row.getPixelAt (1, 0).getAlpha(), 116);
    EXPECT_EQ (row.getPixelAt (2, 0).getAlpha(), 115);

    // An even field stays even up to its edges, and a spot keeps its energy and its symmetry.
    juce::Image field (juce::Image::SingleChannel, 40, 30, true);
    field.clear (field.getBounds(), juce::Colour::fromRGBA (0, 0, 0, 200));
    Theme::boxBlur (field, 4);
    for (const auto p : { juce::Point<int> (0, 0), { 39, 29 }, { 20, 15 }, { 0, 29 } })
        EXPECT_EQ (field.getPixelAt (p.x, p.y).getAlpha(), 200);

    juce::Image spot (juce::Image::SingleChannel, 61, 61, true);
    spot.clear ({ 29, 29, 3, 3 }, juce::Colour::fromRGBA (0, 0, 0, 255));
    Theme::boxBlur (spot, 3);
    int total = 0;
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 61; ++x)
            total += spot.getPixelAt (x, y).getAlpha();
    EXPECT_NEAR (total, 9 * 255, 9 * 255 / 10);
    EXPECT_EQ (spot.getPixelAt (25, 30).getAlpha(), spot.getPixelAt (35, 30).getAlpha());

    juce::Image untouched = spot.createCopy();
    Theme::boxBlur (untouched, 0);
    EXPECT_TRUE (samePixels (untouched, spot));
}

TEST (Theme, RescaleImageHitsTheTargetSize)
{
    juce::Image picture (juce::Image::RGB, 1000, 500, true);
    struct Case
    {
        int w, h, expectedW, expectedH;
    };
    for (const auto c : { Case { 200, 100, 200, 100 }, Case { 0, 0, 1, 1 }, Case { 999, 333, 999, 333 }, Case { 2000, 1000, 2000, 1000 } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto scaled = Theme::rescaleImage (picture, c.w, c.h);
        EXPECT_EQ (scaled.getWidth(), c.expectedW);
        EXPECT_EQ (scaled.getHeight(), c.expectedH);
    }
    EXPECT_EQ (Theme::rescaleImage (picture, 1000, 500), picture); // the same image, not a copy
    EXPECT_FALSE (Theme::rescaleImage ({}, 10, 10).isValid());

    // Detail survives a long way down: a fine checkerboard becomes an even grey, not aliased stripes.
    juce::Image checker (juce::Image::RGB, 1024, 1024, false);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            checker.setPixelAt (x, y, ((x + y) & 1) != 0 ? juce::Colours::white : juce::Colours::black);
    const auto small = Theme::rescaleImage (checker, 100, 100);
    for (const auto p : { juce::Point<int> (10, 10), { 50, 73 }, { 99, 0 } })
        EXPECT_NEAR (small.getPixelAt (p.x, p.y).getRed(), 128, 24);
}

// Leaves `pattern` in freed heap blocks of a picture's size, as earlier work leaves what it held: the
// next picture of that size is likely handed the same memory.
void dirtyTheHeap (int width, int height, juce::uint8 pattern)
{
    std::vector<void*> blocks;
    for (const auto bytes : { (size_t) (((3 * width + 3) & ~3) * height), (size_t) (4 * width * height) })
        for (int i = 0; i < 4; ++i)
        {
            blocks.push_back (std::malloc (bytes));
            std::memset (blocks.back(), pattern, bytes);
        }
    for (auto* block : blocks)
        std::free (block);
}

// A picture rescaled must not depend on what the heap held: the renderer blends a picture's last
// partial row and column with what lies under it, which must be a cleared picture, whatever ran before.
TEST (Theme, RescaleImageGivesTheSamePixelsWhateverTheHeapHeld)
{
    struct Case
    {
        juce::Image::PixelFormat format;
        int w, h, toW, toH;
    };
    for (const auto c : { Case { juce::Image::RGB, 997, 411, 311, 129 }, Case { juce::Image::RGB, 640, 480, 213, 157 },
                          Case { juce::Image::RGB, 300, 200, 77, 91 } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + " to " + juce::String (c.toW) + " x " + juce::String (c.toH));
        juce::Image picture (c.format, c.w, c.h, false);
        picture.clear (picture.getBounds(), juce::Colour (0xff808080));
        dirtyTheHeap (c.toW, c.toH, 0x00);
        const auto overZeros = Theme::rescaleImage (picture, c.toW, c.toH);
        dirtyTheHeap (c.toW, c.toH, 0xff);
        const auto overOnes = Theme::rescaleImage (picture, c.toW, c.toH);
        EXPECT_TRUE (samePixels (overZeros, overOnes));
    }
}

// Mean difference of the colour channels over two images of one size, in 0..255.
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * a.getWidth() * a.getHeight());
}

TEST (Theme, LoadPictureLooksLikeTheFullDecodeReduced)
{
    // JPEGs decode straight at a reduced scale (the page picture and an unlit strip, to the sizes of
    // the smallest, design and largest editors and a display with twice the pixels); a PNG through
    // the framework. Each must give exactly the size asked for and the look of the picture decoded
    // whole and reduced: a wrong channel order, a wrong scale or a shifted row would all show here.
    struct Case
    {
        const char* name;
        const void* data;
        int size, w, h;
    };
    const Case cases[] {
        { "page 1128", BinaryData::page_pre_jpg, BinaryData::page_pre_jpgSize, 1128, 468 },
        { "page 1504", BinaryData::page_pre_jpg, BinaryData::page_pre_jpgSize, 1504, 624 },
        { "page 2406", BinaryData::page_pre_jpg, BinaryData::page_pre_jpgSize, 2406, 998 },
        { "page 3008", BinaryData::page_pre_jpg, BinaryData::page_pre_jpgSize, 3008, 1248 },
        { "strip", BinaryData::pre_off_vowel_jpg, BinaryData::pre_off_vowel_jpgSize, 275, 624 },
        { "png", BinaryData::aura_amp_png, BinaryData::aura_amp_pngSize, 1504, 624 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto picture = Theme::loadPicture (c.data, c.size, c.w, c.h);
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), c.w);
        EXPECT_EQ (picture.getHeight(), c.h);
        const auto whole = Theme::rescaleImage (juce::ImageFileFormat::loadFrom (c.data, (size_t) c.size), c.w, c.h);
        EXPECT_LT (meanDifference (picture, whole), 1.5);
    }

    // The framework's image cache is not filled: nothing keeps a decode once the call returns.
    EXPECT_FALSE (juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) BinaryData::page_pre_jpg).isValid());
}

TEST (Theme, LoadPictureOfNothingOrOfABrokenStreamIsNull)
{
    EXPECT_FALSE (Theme::loadPicture (nullptr, 100, 10, 10).isValid());
    EXPECT_FALSE (Theme::loadPicture (BinaryData::page_eq_jpg, 0, 10, 10).isValid());

    // A JPEG start followed by garbage: libjpeg's error ends the decode, not the process.
    std::vector<unsigned char> broken (4000, 0x5a);
    broken[0] = 0xff, broken[1] = 0xd8, broken[2] = 0xff, broken[3] = 0xe0;
    EXPECT_FALSE (Theme::loadPicture (broken.data(), (int) broken.size(), 100, 50).isValid());

    // A stream cut short still gives a picture of the size asked for (libjpeg fills what is missing).
    const auto cut = Theme::loadPicture (BinaryData::eq_off_jpg, BinaryData::eq_off_jpgSize / 2, 0, 0);
    ASSERT_TRUE (cut.isValid());
    EXPECT_EQ (cut.getWidth(), 1);
    EXPECT_EQ (cut.getHeight(), 1);
}

TEST (Theme, DrawGlowImageFillsTheAlphaInOneColourAndSkipsANullImage)
{
    auto image = blackImage (40, 20);
    juce::Graphics g (image);
    g.setColour (juce::Colours::red);
    Theme::drawGlowImage (g, {}, { 0.0f, 0.0f, 40.0f, 20.0f }, juce::Colours::blue);
    g.fillRect (0, 0, 1, 1); // still the colour set before
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::red);

    juce::Image glow (juce::Image::SingleChannel, 2, 1, true);
    glow.setPixelAt (1, 0, juce::Colour::fromRGBA (0, 0, 0, 255));
    Theme::drawGlowImage (g, glow, { 0.0f, 0.0f, 40.0f, 20.0f }, Theme::Colours::accent);
    EXPECT_EQ (image.getPixelAt (35, 10), Theme::Colours::accent); // stretched over the whole area
    EXPECT_EQ (image.getPixelAt (5, 10), juce::Colours::black);
}

} // namespace
