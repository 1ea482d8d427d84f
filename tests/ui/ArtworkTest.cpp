// The editor's pictures in assets/: each decodes at the size and in the format its users rely on, and
// the artwork generator (tools/artgen) makes exactly the committed files again.

#include "support/JuceEnvironment.h"
#include "ui/ArtLayout.h"
#include "ui/Page.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
enum class Format { Jpeg, PngAlpha, PngGrey };

struct Asset
{
    const char* file;
    Format format;
    int width, height;
};

const Asset assets[] = {
    { "ovra_dial.png", Format::PngAlpha, 384, 384 },
    { "ovra_dial2_base.png", Format::PngAlpha, 400, 400 },
    { "ovra_dial2_pointer.png", Format::PngAlpha, 400, 400 },
    { "page_amp.jpg", Format::Jpeg, 3200, 1328 },
    { "amp_off.jpg", Format::Jpeg, 3200, 1328 },
    { "page_pre.jpg", Format::Jpeg, 3200, 1328 },
    { "page_post.jpg", Format::Jpeg, 3200, 1328 },
    { "pre_off_od.jpg", Format::Jpeg, 750, 1328 },
    { "pre_off_vowel.jpg", Format::Jpeg, 750, 1328 },
    { "post_off_rev.jpg", Format::Jpeg, 1018, 1328 },
    { "post_off_tape.jpg", Format::Jpeg, 1018, 1328 },
    { "aura_amp.png", Format::PngGrey, 1600, 664 },
    { "logo.png", Format::PngAlpha, 512, 470 },
    { "reel.png", Format::PngAlpha, 512, 512 },
    { "icon_pre.png", Format::PngAlpha, 256, 256 },
    { "icon_amp.png", Format::PngAlpha, 256, 256 },
    { "icon_cab.png", Format::PngAlpha, 256, 256 },
    { "icon_post.png", Format::PngAlpha, 256, 256 },
    { "icon_eq.png", Format::PngAlpha, 256, 256 },
    { "page_eq.jpg", Format::Jpeg, 3200, 1328 },
    { "eq_off.jpg", Format::Jpeg, 3200, 1328 },
    { "eq_fader.png", Format::PngAlpha, 200, 273 },
};

const juce::File assetDir { OVRA_ASSETS_DIR };

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// The colour type byte of a PNG's header chunk: 0 grey, 2 RGB, 6 RGBA.
int pngColourType (const juce::MemoryBlock& data) { return data.getSize() > 25 ? (int) (uint8_t) data[25] : -1; }
int pngBitDepth (const juce::MemoryBlock& data) { return data.getSize() > 24 ? (int) (uint8_t) data[24] : -1; }

TEST (Artwork, EveryAssetDecodesAtItsSizeAndFormat)
{
    for (const auto& asset : assets)
    {
        SCOPED_TRACE (asset.file);
        const auto data = bytesOf (assetDir.getChildFile (asset.file));
        ASSERT_GT (data.getSize(), 0u);
        const auto image = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), asset.width);
        EXPECT_EQ (image.getHeight(), asset.height);
        switch (asset.format)
        {
            case Format::Jpeg:
                EXPECT_EQ ((uint8_t) data[0], 0xff);
                EXPECT_EQ ((uint8_t) data[1], 0xd8);
                break;
            case Format::PngAlpha:
                EXPECT_EQ (pngColourType (data), 6);
                EXPECT_TRUE (image.hasAlphaChannel());
                break;
            case Format::PngGrey:
                EXPECT_EQ (pngColourType (data), 0);
                EXPECT_EQ (pngBitDepth (data), 8);
                break;
        }
    }
}

// Pictures that are drawn turned, or whose alpha alone is used, must be clear outside their shape.
TEST (Artwork, RoundPicturesAreClearOutsideAndShapesUseAlpha)
{
    for (const auto* file : { "ovra_dial.png", "ovra_dial2_base.png", "ovra_dial2_pointer.png", "reel.png" })
    {
        SCOPED_TRACE (file);
        const auto image = juce::ImageCache::getFromFile (assetDir.getChildFile (file));
        ASSERT_TRUE (image.isValid());
        const auto w = image.getWidth(), h = image.getHeight();
        for (const auto& corner : { juce::Point<int> (0, 0), { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 }, { w / 10, h / 10 } })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0);
    }
    // The pointer is a blade pointing up: opaque above the centre, clear below it.
    const auto pointer = juce::ImageCache::getFromFile (assetDir.getChildFile ("ovra_dial2_pointer.png"));
    EXPECT_GT (pointer.getPixelAt (200, 100).getAlpha(), 200);
    EXPECT_EQ (pointer.getPixelAt (200, 300).getAlpha(), 0);
    // The reel turns about its centre: its bore is open there, so the fixed spindle behind shows.
    const auto reel = juce::ImageCache::getFromFile (assetDir.getChildFile ("reel.png"));
    EXPECT_EQ (reel.getPixelAt (256, 256).getAlpha(), 0);
    EXPECT_GT (reel.getPixelAt (256, 256 + 40).getAlpha(), 200);
    // The logo and the icons carry their shape in alpha, on a clear ground.
    for (const auto* file : { "logo.png", "icon_pre.png", "icon_amp.png", "icon_cab.png", "icon_post.png", "icon_eq.png" })
    {
        SCOPED_TRACE (file);
        const auto image = juce::ImageCache::getFromFile (assetDir.getChildFile (file));
        int opaque = 0;
        for (int y = 0; y < image.getHeight(); y += 4)
            for (int x = 0; x < image.getWidth(); x += 4)
                opaque += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        const auto samples = (image.getWidth() / 4) * (image.getHeight() / 4);
        EXPECT_GT (opaque, samples / 20);
        EXPECT_LT (opaque, samples / 2);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    }
}

// The LED dial's base carries a tick at every LED angle, within the ring band the dial lights, and
// nothing but the dark ring between two ticks.
TEST (Artwork, LedBaseHasItsTicksAtTheLedAngles)
{
    using namespace ovra::ui::art::dial;
    const auto base = juce::ImageCache::getFromFile (assetDir.getChildFile ("ovra_dial2_base.png"));
    ASSERT_EQ (base.getWidth(), 400);
    const auto brightnessAt = [&] (float degrees, float fraction)
    {
        const auto a = juce::degreesToRadians (degrees);
        const auto r = 200.0f * fraction;
        return base.getPixelAt (juce::roundToInt (200.0f + std::sin (a) * r), juce::roundToInt (200.0f - std::cos (a) * r)).getBrightness();
    };
    std::vector<float> sorted (std::begin (ledAngles), std::end (ledAngles));
    std::sort (sorted.begin(), sorted.end());
    const auto middle = (ledInnerRadius + ledOuterRadius) * 0.5f;
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        SCOPED_TRACE (sorted[i]);
        const auto tick = brightnessAt (sorted[i], middle);
        const auto next = i + 1 < sorted.size() ? sorted[i + 1] : sorted[0] + 360.0f;
        EXPECT_GT (tick, brightnessAt ((sorted[i] + next) * 0.5f, middle) + 0.05f);
        EXPECT_GT (tick, brightnessAt (sorted[i], ledInnerRadius - 0.03f) + 0.05f); // the tick stays in its band
    }
}

// Each unlit picture and where it sits on its lit page.
struct UnlitCut
{
    const char* page;
    const char* off;
    int x0;
};

const UnlitCut unlitCuts[] { { "page_pre.jpg", "pre_off_od.jpg", 775 },     { "page_pre.jpg", "pre_off_vowel.jpg", 1675 },
                             { "page_post.jpg", "post_off_rev.jpg", 548 },  { "page_post.jpg", "post_off_tape.jpg", 1634 },
                             { "page_amp.jpg", "amp_off.jpg", 0 },          { "page_eq.jpg", "eq_off.jpg", 0 } };

// An unlit picture is a cut of the same scene: it sits over the lit page, so away from the lights the
// two agree and on the whole the unlit one is darker.
TEST (Artwork, UnlitPicturesMatchTheirPagesFraming)
{
    for (const auto& cut : unlitCuts)
    {
        SCOPED_TRACE (cut.off);
        const auto page = juce::ImageCache::getFromFile (assetDir.getChildFile (cut.page));
        const auto off = juce::ImageCache::getFromFile (assetDir.getChildFile (cut.off));
        double litSum = 0, offSum = 0, edgeDifference = 0;
        int edgeSamples = 0;
        for (int y = 0; y < off.getHeight(); y += 8)
            for (int x = 0; x < off.getWidth(); x += 8)
            {
                const auto a = page.getPixelAt (x + cut.x0, y).getBrightness(), b = off.getPixelAt (x, y).getBrightness();
                litSum += a;
                offSum += b;
                if (y < 24 || y > off.getHeight() - 24) // the room's dark floor and ceiling, away from the unit
                {
                    edgeDifference += std::abs (a - b);
                    ++edgeSamples;
                }
            }
        EXPECT_LT (offSum, litSum);
        EXPECT_LT (edgeDifference / edgeSamples, 0.05);
    }
}

// The page lays an unlit picture over the lit one at 1 - glow, so any difference in the room or the board
// would show as a darker rectangle with hard seams. A few pixels in from each edge, down the whole height,
// the two must agree within JPEG noise (compared in blocks of 5 x 16 pixels, so single noisy pixels do not count).
TEST (Artwork, UnlitPicturesMeetTheLitPageWithoutSeams)
{
    for (const auto& cut : unlitCuts)
    {
        SCOPED_TRACE (cut.off);
        const auto page = juce::ImageCache::getFromFile (assetDir.getChildFile (cut.page));
        const auto off = juce::ImageCache::getFromFile (assetDir.getChildFile (cut.off));
        ASSERT_TRUE (page.isValid() && off.isValid());
        for (const auto x : { 4, off.getWidth() - 5 })
        {
            float worst = 0.0f;
            int worstY = 0;
            for (int y0 = 0; y0 + 16 <= off.getHeight(); y0 += 16)
            {
                float lit[3] {}, unlit[3] {};
                for (int y = y0; y < y0 + 16; ++y)
                    for (int dx = -2; dx <= 2; ++dx)
                    {
                        const auto a = page.getPixelAt (x + dx + cut.x0, y), b = off.getPixelAt (x + dx, y);
                        lit[0] += a.getRed(), lit[1] += a.getGreen(), lit[2] += a.getBlue();
                        unlit[0] += b.getRed(), unlit[1] += b.getGreen(), unlit[2] += b.getBlue();
                    }
                for (int c = 0; c < 3; ++c)
                    if (std::abs (lit[c] - unlit[c]) / 80.0f > worst)
                    {
                        worst = std::abs (lit[c] - unlit[c]) / 80.0f;
                        worstY = y0;
                    }
            }
            EXPECT_LT (worst, 4.0f) << "column " << x << ", rows from " << worstY;
        }
    }
}

// The AMP page tints the aura mask and lays it over the played amp: it must light the valves, the vents,
// a rim round the cabinet and the floor below, and leave the controls and their captions dark.
TEST (Artwork, AmpAuraGlowsRoundTheLightsAndLeavesTheControlsDark)
{
    namespace a = ovra::ui::art::amp;
    const auto mask = ovra::ui::makeAuraMask (juce::ImageCache::getFromFile (assetDir.getChildFile ("aura_amp.png")));
    ASSERT_TRUE (mask.isValid());
    const auto frame = ovra::ui::pageArtRects::amp;
    const auto sx = (float) mask.getWidth() / frame.width, sy = (float) mask.getHeight() / frame.height;
    // mask level (0..1) at an artwork point, and at a point of the picture's own pixels (3200 x 1328)
    const auto at = [&] (float x, float y)
    { return mask.getPixelAt (juce::roundToInt ((x + frame.xOffset) * sx), juce::roundToInt ((y - frame.top) * sy)).getFloatAlpha(); };
    const auto atPicture = [&] (int x, int y) { return mask.getPixelAt (x * mask.getWidth() / 3200, y * mask.getHeight() / 1328).getFloatAlpha(); };

    for (const auto x : a::valveX)
        EXPECT_GT (at (x, a::valveY), 0.6f) << "valve " << x;
    for (const auto x : a::outerGlowX)
        EXPECT_GT (at (x, a::outerGlowY), 0.6f) << "vent " << x;

    // the whole row of knobs and captions, out to the channel panel's labels
    float controls = 0.0f;
    for (auto x = a::knobX[0] - a::knobSize; x <= a::channelPanelBottomRight.x; x += 4.0f)
        for (const auto y : { a::captionY, a::knobY, a::knobY + a::knobSize * 0.5f })
            controls = std::max (controls, at (x, y));
    for (const auto y : a::channelBarY)
        controls = std::max (controls, at (a::channelLabelX + 60.0f, y));
    EXPECT_LT (controls, 0.05f);

    // a faint rim just outside the cabinet's sides, a warm spill on the floor below it
    for (const auto x : { 455, 2765 })
    {
        EXPECT_GT (atPicture (x, 600), 0.08f) << "rim " << x;
        EXPECT_LT (atPicture (x, 600), 0.5f) << "rim " << x;
    }
    EXPECT_GT (atPicture (1610, 1110), 0.1f);
    EXPECT_LT (atPicture (1610, 1110), 0.6f);

    // nothing over the meters at the page's edges or in the room's far corners
    for (const auto mx : a::meterDesignX)
        EXPECT_LT (mask.getPixelAt (juce::roundToInt (mx / 1504.0f * (float) mask.getWidth()), mask.getHeight() / 2).getFloatAlpha(), 0.01f);
    EXPECT_EQ (atPicture (0, 0), 0.0f);
    EXPECT_EQ (atPicture (3199, 1327), 0.0f);

    // a soft glow: no hard edge between neighbouring pixels
    int steepest = 0;
    const juce::Image::BitmapData data (mask, juce::Image::BitmapData::readOnly);
    for (int y = 1; y < mask.getHeight(); ++y)
        for (int x = 1; x < mask.getWidth(); ++x)
        {
            const int v = *data.getPixelPointer (x, y);
            steepest = std::max ({ steepest, std::abs (v - *data.getPixelPointer (x - 1, y)), std::abs (v - *data.getPixelPointer (x, y - 1)) });
        }
    EXPECT_LT (steepest, 24);
}

#if defined(OVRA_ARTGEN)
// The generator is deterministic: its files are the committed ones, byte for byte.
TEST (Artwork, GeneratorReproducesTheCommittedFiles)
{
    const juce::TemporaryFile output;
    const auto dir = output.getFile();
    juce::ChildProcess generator;
    ASSERT_TRUE (generator.start (juce::StringArray { OVRA_ARTGEN, dir.getFullPathName() }));
    ASSERT_TRUE (generator.waitForProcessToFinish (120000));
    ASSERT_EQ (generator.getExitCode(), 0u);
    for (const auto& asset : assets)
    {
        SCOPED_TRACE (asset.file);
        EXPECT_TRUE (bytesOf (dir.getChildFile (asset.file)) == bytesOf (assetDir.getChildFile (asset.file)));
    }
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), (int) std::size (assets));
    dir.deleteRecursively();
}
#endif
} // namespace
