#include "BinaryData.h"
#include "ControlTestSupport.h"
#include "core/PluginProcessor.h"
#include "support/JuceEnvironment.h"
#include "support/TemporaryHome.h"
#include "ui/Theme.h"
#include "ui/AmpPage.h"
#include "ui/ArtLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace ovra::test;
using ovra::ui::AmpPage;

float gain (float decibels)
{
    return std::pow (10.0f, decibels / 20.0f);
}

class AmpPageTest : public ::testing::Test
{
protected:
    AmpPageTest()
    {
        page.setBounds (0, 0, 1504, 624); // the page's design size: one meter unit per pixel
        page.setVisible (true);
    }

    void play (float input, float output, float low)
    {
        processor.meters.inputLevel.store (input);
        processor.meters.outputLevel.store (output);
        processor.meters.outputLowLevel.store (low);
    }

    void onsets (int count) { processor.onsetDetector.onsetCounter.fetch_add (count); }

    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            page.tick();
    }

    void setParameter (const char* id, float realValue)
    {
        auto& p = *processor.valueTreeState.getParameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
    }

    float parameter (const char* id)
    {
        auto& p = *processor.valueTreeState.getParameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    juce::Image snapshot() { return page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f); }

    // A component as a window at a content scale shows it: at exactly that scale (a snapshot's scale
    // is rounded to whole pixels of its size).
    static juce::Image paintedAt (juce::Component& component, float scale)
    {
        juce::Image image (juce::Image::RGB, (int) std::ceil ((float) component.getWidth() * scale),
                           (int) std::ceil ((float) component.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
        return image;
    }

    // Runs `change` and expects the page to have asked for a repaint of every pixel it changed by more
    // than `unseen` levels (of 255), without repainting the whole page.
    template <typename Change>
    void expectChangesOnlyWhereRepainted (const juce::String& what, Change&& change, int unseen = 0)
    {
        SCOPED_TRACE (what);
        const auto before = snapshot();
        auto& repaints = recordRepaints (page);
        change();
        const auto areas = repaints.areas;
        stopRecordingRepaints (page);
        const auto after = snapshot();
        ASSERT_FALSE (areas.empty());
        juce::RectangleList<int> repainted;
        for (const auto& area : areas)
        {
            EXPECT_NE (area, page.getLocalBounds()) << "the whole page";
            repainted.add (area);
        }
        int changed = 0, outside = 0;
        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
            {
                const auto a = before.getPixelAt (x, y), b = after.getPixelAt (x, y);
                const auto moved = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                               std::abs (a.getBlue() - b.getBlue()) });
                if (moved > unseen)
                {
                    ++changed;
                    outside += repainted.containsPoint ({ x, y }) ? 0 : 1;
                }
            }
        EXPECT_GT (changed, 0);
        EXPECT_EQ (outside, 0) << "changed pixels left as they were";
    }

    ovra::ui::Theme::FontCacheHolder fonts; // as the editor does: the typefaces load once
    TemporaryHome home;
    OvraAudioProcessor processor;
    AmpPage page { processor };
};

//==============================================================================
TEST_F (AmpPageTest, SilenceSettlesDarkAndThenAsksForNoRepaints)
{
    play (gain (-6), gain (-3), gain (-10));
    ticks (60);
    EXPECT_GT (page.ampGlow, 0.8f);
    EXPECT_FALSE (page.embers.empty());

    play (0, 0, 0);
    ticks (400);
    EXPECT_NEAR (page.offAmount, 0.92f, 1e-3f) << "the unlit picture at 92 %";
    EXPECT_EQ (page.auraLevel, 0.0f);
    EXPECT_EQ (page.lowGlow, 0.0f);
    EXPECT_EQ (page.onsetFlash, 0.0f);
    EXPECT_TRUE (page.embers.empty());
    EXPECT_EQ (page.inPeak, 0.0f);
    EXPECT_EQ (page.outPeak, 0.0f);

    auto& repaints = recordRepaints (page);
    ticks (60);
    EXPECT_TRUE (repaints.areas.empty()) << repaints.areas.size() << " repaints in silence";

    // A guitar plugged in but not played: noise around -80 dB that changes at every tick draws no
    // segment and reads "-∞", so nothing visible moves.
    for (int i = 0; i < 60; ++i)
    {
        const auto noise = gain (i % 2 == 0 ? -80.0f : -77.0f);
        play (noise, noise * 0.5f, noise * 0.2f);
        page.tick();
    }
    EXPECT_GT (page.inPeak, 0.0f);
    EXPECT_TRUE (repaints.areas.empty()) << repaints.areas.size() << " repaints for inaudible noise";
    stopRecordingRepaints (page);
}

TEST_F (AmpPageTest, AMeterThatMovesAloneRepaintsOnlyItself)
{
    play (0, 0, 0);
    ticks (400);

    // Played into a bypassed amp: the IN meter moves, nothing else on the page does. It repaints what
    // of it changed: the segments that rise or fall, and its readout.
    setParameter ("bypass", 1.0f);
    auto& repaints = recordRepaints (page);
    for (int i = 0; i < 30; ++i)
    {
        play (gain (i % 2 == 0 ? -20.0f : -14.0f), gain (-10), gain (-20));
        page.tick();
    }
    ASSERT_FALSE (repaints.areas.empty());
    EXPECT_FALSE (repaints.anyWholeRepaint());
    for (const auto& area : repaints.areas)
        EXPECT_LE (area.getRight(), 80) << "outside the IN meter: " << area.toString();
    stopRecordingRepaints (page);

    for (const auto decibels : { -3.0f, -30.0f, -12.5f, -12.0f, -60.0f })
        expectChangesOnlyWhereRepainted (juce::String (decibels) + " dB", [&] {
            play (gain (decibels), gain (-10), gain (-20));
            page.tick();
        });
}

// The frame is mixed again tile by tile, only where the light moved by a visible step. Played with
// changing readings and painted at every tick, then held steady, the page must look as a new page does
// that draws the same state at once, and no tick may repaint the whole page.
TEST_F (AmpPageTest, AFrameMixedTileByTileLooksLikeOneDrawnAtOnce)
{
    snapshot(); // a window shows the page from the start
    auto& repaints = recordRepaints (page);
    for (int i = 0; i < 90; ++i)
    {
        const auto level = gain (-30.0f + 27.0f * (float) (i % 9) / 8.0f);
        play (level, level, level * 0.5f);
        if (i % 9 == 0)
            onsets (1);
        page.tick();
        snapshot();
        ASSERT_FALSE (repaints.anyWholeRepaint()) << "tick " << i;
        repaints.areas.clear();
    }
    stopRecordingRepaints (page);
    for (int i = 0; i < 30; ++i)
    {
        page.tick();
        snapshot();
    }
    ASSERT_GT (page.ampGlow, 0.5f);
    const auto mixed = snapshot();

    AmpPage fresh (processor);
    fresh.setBounds (page.getBounds());
    fresh.offAmount = page.offAmount;
    fresh.ampGlow = page.ampGlow;
    fresh.auraLevel = page.auraLevel;
    fresh.lowGlow = page.lowGlow;
    fresh.onsetFlash = page.onsetFlash;
    fresh.inPeak = page.inPeak;
    fresh.outPeak = page.outPeak;
    fresh.embers = page.embers;
    const auto drawn = fresh.createComponentSnapshot (fresh.getLocalBounds(), true, 1.0f);

    int most = 0;
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
        {
            const auto a = mixed.getPixelAt (x, y), b = drawn.getPixelAt (x, y);
            most = std::max ({ most, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                               std::abs (a.getBlue() - b.getBlue()) });
        }
    EXPECT_LE (most, 2) << "levels of 255";
}

// The frame is the page's picture with its lights laid over it in turn: the unlit picture, the
// captions' glow, the aura, the floor glow, and each valve's shade, glow and core. Drawn one by one
// with the framework's graphics at known light levels, they must give the frame to a couple of levels.
TEST_F (AmpPageTest, TheFrameIsItsLightsDrawnOneByOne)
{
    namespace amp = ovra::ui::art::amp;
    namespace Theme = ovra::ui::Theme;
    for (auto& dial : page.dials)
        dial.setVisible (false);
    page.channelSwitch.setVisible (false);
    page.offAmount = 0.55f;
    page.ampGlow = 0.7f;
    page.auraLevel = 0.8f;
    page.lowGlow = 0.9f;
    const auto frame = snapshot();
    const auto w = page.lights();
    ASSERT_GT (w.unlit * w.caption * w.aura * w.floor * w.shade * w.glow, 0.0f);

    const auto width = page.getWidth(), height = page.getHeight();
    const auto s = page.artScale();
    juce::Image expected = page.cache.createCopy(); // the lit picture and the captions
    {
        juce::Graphics g (expected);
        g.setOpacity (w.unlit);
        g.drawImageAt (Theme::loadPicture (BinaryData::amp_off_jpg, BinaryData::amp_off_jpgSize, width, height), 0, 0);

        juce::Image captions (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics c (captions);
            for (size_t i = 0; i < 6; ++i)
                Theme::glowText (c, juce::String (ovra::ampKnobTable[i].name).toUpperCase(),
                                 juce::Rectangle<float> (amp::captionBoxWidth * s, amp::captionBoxHeight * s)
                                     .withCentre (page.artPoint (amp::knobX[i], amp::captionY)),
                                 Theme::font (30.0f * s, Theme::medium, 0.28f), juce::Justification::centred, Theme::Colours::text,
                                 Theme::Colours::accent.interpolatedWith (juce::Colours::white, 0.5f), 0.35f, 6.0f * s);
        }
        g.setOpacity (w.caption);
        g.drawImageAt (captions, 0, 0);

        juce::Image aura (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics a (aura);
            a.setColour (juce::Colour (0xffffa24a).interpolatedWith (juce::Colour (0xffffd9a0), 0.15f));
            const auto mask = ovra::ui::makeAuraMask (
                juce::ImageFileFormat::loadFrom (BinaryData::aura_amp_png, (size_t) BinaryData::aura_amp_pngSize));
            a.drawImageAt (Theme::rescaleImage (mask, width, height).convertedToFormat (juce::Image::SingleChannel), 0, 0, true);
        }
        g.setOpacity (w.aura);
        g.drawImageAt (aura, 0, 0);
        g.setOpacity (1.0f);

        // A radial fill in one colour, with (position, alpha) stops.
        const auto radial = [] (juce::Colour colour, juce::Point<float> centre, float radius,
                                std::initializer_list<std::pair<double, float>> stops) {
            juce::ColourGradient gradient (colour.withAlpha (0.0f), centre, colour.withAlpha (0.0f), centre.translated (radius, 0.0f), true);
            gradient.clearColours();
            for (const auto& [position, alpha] : stops)
                gradient.addColour (position, colour.withAlpha (alpha));
            return gradient;
        };
        const auto ellipse = [] (juce::Point<float> centre, float rx, float ry) {
            return juce::Rectangle<float> (2.0f * rx, 2.0f * ry).withCentre (centre);
        };

        {
            juce::Graphics::ScopedSaveState state (g);
            const auto centre = page.artPoint (amp::floorGlowCentre.x, amp::floorGlowCentre.y);
            const auto radius = amp::floorGlowRadius * s;
            g.addTransform (juce::AffineTransform::scale (1.0f, amp::floorGlowHalfHeight / amp::floorGlowRadius, centre.x, centre.y));
            g.setGradientFill (radial (Theme::Colours::accent.interpolatedWith (juce::Colours::white, 0.25f), centre, radius,
                                       { { 0.0, 0.11f * w.floor }, { 0.45, 0.05f * w.floor }, { 1.0, 0.0f } }));
            g.fillEllipse (ellipse (centre, radius, radius));
        }

        struct Valve
        {
            float x, y, halfWidth, halfHeight, level;
        };
        std::vector<Valve> valves;
        for (const auto x : amp::valveX)
            valves.push_back ({ x, amp::valveY, amp::valveHalfWidth, amp::valveHalfHeight, 1.0f });
        for (const auto x : amp::outerGlowX)
            valves.push_back ({ x, amp::outerGlowY, amp::outerGlowHalfWidth, amp::outerGlowHalfHeight, 0.8f });
        for (const auto& valve : valves)
        {
            const auto centre = page.artPoint (valve.x, valve.y);
            const auto rx = valve.halfWidth * s, ry = valve.halfHeight * s;
            const auto v = std::min (1.0f, w.glow * valve.level);
            g.setGradientFill (radial (juce::Colour (0xff05070a), centre, 1.05f * rx, { { 0.0, w.shade }, { 0.6, w.shade * 0.8f }, { 1.0, 0.0f } }));
            g.fillEllipse (ellipse (centre, 1.05f * rx, 1.05f * ry));
            g.setGradientFill (radial (juce::Colour (0xffffa24a), centre, rx, { { 0.0, v * 0.85f }, { 0.35, v * 0.45f }, { 1.0, 0.0f } }));
            g.fillEllipse (ellipse (centre, rx, ry));
            const auto core = centre.translated (0.0f, 18.0f * s);
            g.setGradientFill (radial (juce::Colour (0xffffd9a0), core, 0.35f * rx, { { 0.0, v * 0.95f }, { 1.0, 0.0f } }));
            g.fillEllipse (ellipse (core, 0.35f * rx, 0.35f * ry));
        }
    }

    juce::PNGImageFormat png;
    const juce::File artefacts { OVRA_SCALE_ARTEFACTS_DIR };
    artefacts.createDirectory();
    for (const auto& [name, picture] : { std::pair { "frame", frame }, std::pair { "frame-expected", expected } })
        if (auto out = artefacts.getChildFile (juce::String (name) + ".png"); out.deleteFile())
            if (juce::FileOutputStream stream (out); stream.openedOk())
                png.writeImageToStream (picture, stream);

    // The logo and the meters are drawn over the frame.
    juce::RectangleList<int> over;
    over.add (page.artRect (amp::logoCentre.x, amp::logoCentre.y, 3.0f * amp::logoMaxWidth, 3.0f * amp::logoMaxWidth).getSmallestIntegerContainer());
    for (const auto x : amp::meterDesignX)
        over.add (juce::Rectangle<int> ((int) x - 40, 0, 80, height));
    // The gradients' alphas are rounded at full strength in the frame and at the light's in the drawing,
    // which parts them by a level here and there.
    int most = 0, off = 0, lit = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            if (over.containsPoint ({ x, y }))
                continue;
            const auto a = frame.getPixelAt (x, y), b = expected.getPixelAt (x, y);
            lit += b.getRed() > 200 ? 1 : 0;
            const auto moved = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                           std::abs (a.getBlue() - b.getBlue()) });
            most = std::max (most, moved);
            off += moved > 2 ? 1 : 0;
        }
    EXPECT_GT (lit, 500) << "the valves glow";
    EXPECT_LE (most, 4) << "levels of 255";
    EXPECT_LT (off, width * height / 500) << "pixels off by more than two levels";
}

// Where the graphics cannot take the frame, the embers and the logo's glow straight into the window's
// picture, the page draws them as pictures, to the same pixels.
TEST_F (AmpPageTest, DrawnWhereItCannotBeLaidStraightIntoTheWindowItLooksTheSame)
{
    // Clipped to a shape, the graphics are no list of rectangles, so the frame, the embers and the
    // logo's glow are drawn as pictures rather than laid straight in.
    for (int i = 0; i < 40; ++i)
    {
        play (gain (-6.0f), gain (-6.0f), gain (-12.0f));
        if (i % 10 == 0)
            onsets (1);
        page.tick();
    }
    ASSERT_FALSE (page.embers.empty());
    const auto laid = snapshot();
    const auto oval = page.getLocalBounds().toFloat().reduced (20.0f);
    juce::Image drawn (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    {
        juce::Graphics g (drawn);
        juce::Path shape;
        shape.addEllipse (oval);
        g.reduceClipRegion (shape);
        page.paintEntireComponent (g, true);
    }
    int most = 0, compared = 0;
    const auto inner = oval.reduced (3.0f);
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
        {
            const auto p = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f) - inner.getCentre();
            if (juce::square (p.x / (inner.getWidth() / 2.0f)) + juce::square (p.y / (inner.getHeight() / 2.0f)) > 1.0f)
                continue;
            const auto a = laid.getPixelAt (x, y), b = drawn.getPixelAt (x, y);
            most = std::max ({ most, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                               std::abs (a.getBlue() - b.getBlue()) });
            ++compared;
        }
    EXPECT_GT (compared, page.getWidth() * page.getHeight() / 2);
    EXPECT_EQ (most, 0) << "levels of 255";
}

// Played hard, every light moves at once: the aura, the valves, the logo, the floor, the meters, and
// embers that rise, fade and die; held at one level, the lights settle while the embers go on rising.
// Whatever a tick changes by more than the step a light may lag, it repaints.
TEST_F (AmpPageTest, APlayedTickRepaintsEverythingItVisiblyChanges)
{
    snapshot();
    for (int i = 0; i < 100; ++i)
    {
        const auto level = gain (i < 50 ? -12.0f + 10.0f * (float) (i % 7) / 6.0f : -4.0f);
        play (level, level, level * 0.5f);
        if (i < 50 && i % 7 == 0)
            onsets (1);
        if (i % 50 < (i < 50 ? 20 : 30))
            page.tick();
        else
            expectChangesOnlyWhereRepainted ("tick " + juce::String (i), [&] { page.tick(); }, i < 50 ? 3 : 2);
    }
    EXPECT_FALSE (page.embers.empty());
}

// A host's display scale (a content scale of 1.25, 1.5, 1.75) puts the page's origin between whole
// pixels at most editor sizes. There the page moves its own drawing onto the nearest whole pixel, so
// that its frame is laid straight into the window. Placed as in the editor at sizes a corner drag lands
// on, silent and played, the page must look as its own picture (drawn at a whole pixel) does laid at
// that nearest pixel: no dark region, no dark row at a strip's edge, nothing off. The rows and columns
// the page shares with its neighbours must not be left dark either: a seam would show there between the
// page and the header, rail or footer. The dials, the switch and the meters stay where they land, a
// fraction of a pixel from the picture under them: they are left out.
TEST_F (AmpPageTest, AtEveryContentScaleThePageLooksAsItsPictureAtTheNearestWholePixel)
{
    const juce::File artefacts { OVRA_SCALE_ARTEFACTS_DIR };
    artefacts.createDirectory();
    juce::Component editor;
    editor.addAndMakeVisible (page);
    for (auto& dial : page.dials)
        dial.setVisible (false);
    page.channelSwitch.setVisible (false);

    for (const auto played : { false, true })
    {
        if (played)
            for (int i = 0; i < 40; ++i)
            {
                play (gain (-6.0f), gain (-6.0f), gain (-12.0f));
                if (i % 10 == 0)
                    onsets (1);
                page.tick();
            }
        else
            ticks (3);
        ASSERT_EQ (page.embers.empty(), ! played);

        // Widths whose page lands a half or a quarter of a pixel off in both directions at some scales.
        for (const auto width : { 1225, 1455, 2075 })
        {
            // As the editor places its page.
            const auto at = [width] (int design) { return juce::roundToInt ((float) design * (float) width / 1600.0f); };
            editor.setSize (width, width / 2);
            page.setBounds (at (96), at (64), at (1504), at (624));
            for (const auto scale : { 1.0f, 1.25f, 1.5f, 1.75f, 2.0f })
            {
                const auto name = juce::String (played ? "played" : "idle") + "-" + juce::String (width) + "-" + juce::String (scale);
                SCOPED_TRACE (name);
                const auto shown = paintedAt (editor, scale);
                const auto alone = paintedAt (page, scale);
                const juce::Point<int> nearest (juce::roundToInt (std::round ((float) page.getX() * scale)),
                                                juce::roundToInt (std::round ((float) page.getY() * scale)));
                juce::Image expected (juce::Image::RGB, shown.getWidth(), shown.getHeight(), true);
                {
                    juce::Graphics g (expected);
                    g.drawImageAt (alone, nearest.x, nearest.y);
                }
                juce::PNGImageFormat png;
                for (const auto& [suffix, picture] : { std::pair { "", shown }, std::pair { "-expected", expected } })
                    if (auto out = artefacts.getChildFile (name + suffix + ".png"); out.deleteFile())
                        if (juce::FileOutputStream stream (out); stream.openedOk())
                            png.writeImageToStream (picture, stream);

                // Within the page, away from its edges and the meters; a region or a row the frame
                // missed is darker throughout.
                const auto physical = (page.getBounds().toFloat() * scale).getSmallestIntegerContainer().getIntersection (shown.getBounds());
                const auto area = physical.reduced (2);
                juce::RectangleList<int> meters;
                for (const auto x : ovra::ui::art::amp::meterDesignX)
                    meters.add ((juce::Rectangle<float> ((x - 40.0f) * (float) page.getWidth() / 1504.0f, 0.0f, 80.0f * (float) page.getWidth() / 1504.0f,
                                                         (float) page.getHeight())
                                 + page.getPosition().toFloat())
                                    .transformedBy (juce::AffineTransform::scale (scale))
                                    .getSmallestIntegerContainer());
                int dark = 0, off = 0, compared = 0;
                double worstRow = 0.0;
                for (int y = area.getY(); y < area.getBottom(); ++y)
                {
                    double row = 0.0;
                    for (int x = area.getX(); x < area.getRight(); ++x)
                    {
                        if (meters.containsPoint ({ x, y }))
                            continue;
                        ++compared;
                        const auto a = shown.getPixelAt (x, y), b = expected.getPixelAt (x, y);
                        const auto moved = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                                       std::abs (a.getBlue() - b.getBlue()) });
                        row += (a.getRed() + a.getGreen() + a.getBlue()) - (b.getRed() + b.getGreen() + b.getBlue());
                        off += moved > 2 ? 1 : 0;
                        dark += a.getBrightness() < 0.04f && b.getBrightness() > 0.12f ? 1 : 0;
                    }
                    worstRow = std::max (worstRow, std::abs (row) / (3.0 * area.getWidth()));
                }
                EXPECT_EQ (dark, 0) << "pixels black where the picture is not";
                EXPECT_LT (worstRow, 0.5) << "levels of 255 darker or lighter, on average over a row";
                EXPECT_LT (off, compared / 1000) << "pixels off by more than two levels, of " << compared;

                // Each outermost row and column the page touches, beside the one within it: the page is
                // drawn over black here, which shows through wherever the page leaves an edge pixel.
                const auto brightness = [&] (juce::Rectangle<int> line) {
                    double sum = 0.0;
                    for (int y = line.getY(); y < line.getBottom(); ++y)
                        for (int x = line.getX(); x < line.getRight(); ++x)
                        {
                            const auto p = shown.getPixelAt (x, y);
                            sum += p.getRed() + p.getGreen() + p.getBlue();
                        }
                    return sum / (3.0 * line.getWidth() * line.getHeight());
                };
                const auto inner = area;
                const struct
                {
                    const char* edge;
                    juce::Rectangle<int> outer, within;
                } edges[] { { "top", inner.withY (physical.getY()).withHeight (1), inner.withY (physical.getY() + 1).withHeight (1) },
                            { "bottom", inner.withY (physical.getBottom() - 1).withHeight (1), inner.withY (physical.getBottom() - 2).withHeight (1) },
                            { "left", inner.withX (physical.getX()).withWidth (1), inner.withX (physical.getX() + 1).withWidth (1) },
                            { "right", inner.withX (physical.getRight() - 1).withWidth (1), inner.withX (physical.getRight() - 2).withWidth (1) } };
                for (const auto& e : edges)
                    EXPECT_GT (brightness (e.outer), brightness (e.within) * 0.7) << "a dark " << e.edge << " edge";
            }
        }
    }
    editor.removeChildComponent (&page);
    for (auto& dial : page.dials)
        dial.setVisible (true);
    page.channelSwitch.setVisible (true);
}

// Between whole pixels, a repaint of bands far apart (the meters at both edges) mixes and lays only
// what the bands reach: moved onto whole pixels under a display scale above 1, and drawn as a picture
// under one below 1, where the page keeps its frame at the page's own pixels. Every pixel in the bands
// must come out as it does with the whole frame mixed, the bands' edges too.
TEST_F (AmpPageTest, BetweenPixelsBandsFarApartRepaintAsTheWholePage)
{
    for (const auto scale : { 1.25f, 0.8f })
    {
        SCOPED_TRACE (scale);
        juce::Component editor;
        editor.addAndMakeVisible (page);
        constexpr int width = 1225;
        const auto at = [] (int design) { return juce::roundToInt ((float) design * (float) width / 1600.0f); };
        editor.setSize (width, width / 2);
        page.setBounds (at (96), at (64), at (1504), at (624));
        ASSERT_NE ((float) page.getX() * scale, std::round ((float) page.getX() * scale)) << "the page should land between pixels";

        const auto paint = [&] (juce::Image& image, const juce::RectangleList<int>& physicalClip) {
            juce::Graphics g (image);
            g.reduceClipRegion (physicalClip);
            g.addTransform (juce::AffineTransform::scale (scale));
            editor.paintEntireComponent (g, true);
        };
        const juce::Rectangle<int> all (0, 0, (int) std::ceil ((float) width * scale), (int) std::ceil ((float) (width / 2) * scale));
        auto banded = juce::Image (juce::Image::RGB, all.getWidth(), all.getHeight(), true);
        paint (banded, all);

        // The lights move, so that what the frame held before differs around the bands.
        for (int i = 0; i < 12; ++i)
        {
            play (gain (-3.0f), gain (-3.0f), gain (-6.0f));
            if (i % 4 == 0)
                onsets (1);
            page.tick();
        }
        const auto physical = (page.getBounds().toFloat() * scale).getSmallestIntegerContainer();
        juce::RectangleList<int> bands;
        bands.add (physical.withTrimmedLeft (physical.getWidth() / 4).withWidth (83).withTrimmedTop (37));
        bands.add (physical.withTrimmedLeft (physical.getWidth() * 2 / 3).withWidth (91).withTrimmedBottom (29));
        paint (banded, bands);
        // Then the same bands again once a whole paint has mixed and copied the whole frame: the renderer
        // lays the same runs, so any pixel apart comes from what the first paint left stale around a band.
        auto again = banded.createCopy();
        auto whole = juce::Image (juce::Image::RGB, all.getWidth(), all.getHeight(), true);
        paint (whole, all);
        paint (again, bands);

        // Not the page's edge pixels, which it shares with what lies under it, drawn over twice in `again`;
        // nor the last pixel of each run of the clip, where the renderer lets a level of what lay under
        // the picture through.
        bands.clipTo (physical.reduced (1));
        int off = 0;
        for (const auto& band : bands)
            for (int y = band.getY(); y < band.getBottom(); ++y)
                for (int x = band.getX(); x < band.getRight() - 1; ++x)
                    off += banded.getPixelAt (x, y) != again.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (off, 0) << "pixels in the bands unlike those painted with the whole frame mixed";
        editor.removeChildComponent (&page);
    }
}

// Hovering a dial and turning it shows its value in a bubble below it. The page repaints only where
// the bubble was and is (the dial repaints itself), and every pixel that changes lies in what it repaints.
TEST_F (AmpPageTest, ADialsHoverAndValueRepaintOnlyAroundIt)
{
    play (0, 0, 0);
    ticks (400);
    auto& dial = page.dials[2];
    dial.setValue (dial.getMinimum(), juce::sendNotificationSync);
    snapshot();


    // As the pointer's enter and exit do, and a drag's value changes.
    expectChangesOnlyWhereRepainted ("hover", [&] {
        dial.hover = true;
        dial.onHoverChange (dial, true);
        dial.repaint();
    });
    expectChangesOnlyWhereRepainted ("a wider value", [&] { dial.setValue (dial.getMaximum(), juce::sendNotificationSync); });
    expectChangesOnlyWhereRepainted ("a narrower value", [&] { dial.setValue (dial.getMinimum(), juce::sendNotificationSync); });
    expectChangesOnlyWhereRepainted ("exit", [&] {
        dial.hover = false;
        dial.onHoverChange (dial, false);
        dial.repaint();
    });
}

TEST_F (AmpPageTest, BypassDimsTheAmpAndEmptiesTheOutputMeter)
{
    play (0, 0, 0);
    ticks (400);
    const auto silentActive = snapshot();

    setParameter ("bypass", 1.0f);
    play (gain (-6), gain (-6), gain (-12));
    for (int i = 0; i < 60; ++i)
    {
        onsets (1);
        page.tick();
        ASSERT_TRUE (page.embers.empty());
        ASSERT_EQ (page.onsetFlash, 0.0f);
    }
    EXPECT_EQ (page.outPeak, 0.0f) << "OUT falls";
    EXPECT_EQ (page.inPeak, gain (-6)) << "IN keeps following the input, steadily";
    EXPECT_LT (page.ampGlow, 0.01f);
    const auto bypassed = snapshot();

    // Around the logo's centre (artwork 1532, 516): drawn at full strength, and at 0.35 when bypassed.
    const juce::Point<int> logoCentre { juce::roundToInt ((1532.0f + 54.0f) / 3180.0f * 1504.0f),
                                        juce::roundToInt ((516.0f - 190.0f) / 1320.0f * 624.0f) };
    float brightest[2] {};
    for (int dy = -20; dy <= 20; ++dy)
        for (int dx = -20; dx <= 20; ++dx)
        {
            brightest[0] = juce::jmax (brightest[0], silentActive.getPixelAt (logoCentre.x + dx, logoCentre.y + dy).getBrightness());
            brightest[1] = juce::jmax (brightest[1], bypassed.getPixelAt (logoCentre.x + dx, logoCentre.y + dy).getBrightness());
        }
    EXPECT_LT (brightest[1], brightest[0] * 0.75f);
}

TEST_F (AmpPageTest, TheTunerStopsTheLightShowButNotTheGlow)
{
    processor.tunerOn = true;
    play (gain (-3), gain (-3), gain (-6));
    for (int i = 0; i < 100; ++i)
    {
        onsets (1);
        page.tick();
        ASSERT_EQ (page.auraLevel, 0.0f);
        ASSERT_EQ (page.lowGlow, 0.0f);
        ASSERT_EQ (page.onsetFlash, 0.0f);
        ASSERT_TRUE (page.embers.empty());
    }
    EXPECT_GT (page.ampGlow, 0.8f);
}

TEST_F (AmpPageTest, OnsetsFlashAfterTheFirstTickAndEmbersStayCapped)
{
    onsets (7); // counted before the page existed
    play (gain (-3), gain (-3), gain (-6));
    page.tick();
    EXPECT_EQ (page.onsetFlash, 0.0f) << "the first tick only learns the count";

    onsets (5);
    page.tick();
    EXPECT_GE (page.onsetFlash, 0.55f) << "however much the count grew, one onset";

    size_t most = 0;
    for (int i = 0; i < 300; ++i)
    {
        onsets (1);
        page.tick();
        ASSERT_LE (page.embers.size(), (size_t) AmpPage::maxEmbers);
        most = std::max (most, page.embers.size());
    }
    EXPECT_EQ (most, (size_t) AmpPage::maxEmbers) << "playing hard owes more embers than the cap";
}

TEST_F (AmpPageTest, EveryPageDrawsTheSameEmbers)
{
    AmpPage twin (processor);
    twin.setBounds (page.getBounds());
    play (gain (-3), gain (-3), gain (-6));
    for (int i = 0; i < 40; ++i)
    {
        onsets (1);
        page.tick();
        twin.tick();
    }
    ASSERT_EQ (page.embers.size(), twin.embers.size());
    ASSERT_FALSE (page.embers.empty());
    for (size_t i = 0; i < page.embers.size(); ++i)
    {
        EXPECT_EQ (page.embers[i].x, twin.embers[i].x);
        EXPECT_EQ (page.embers[i].size, twin.embers[i].size);
    }
}

//==============================================================================
TEST_F (AmpPageTest, MetersLightSegmentsAndReadDecibels)
{
    const struct
    {
        float level;
        int litSegments;
        const char* readout;
    } cases[] = {
        { 0.0f, 0, "-\xe2\x88\x9e" },      { gain (-61.0f), 0, "-\xe2\x88\x9e" }, { gain (-59.0f), 0, "-59.0" },
        { gain (-48.0f), 0, "-48.0" },      { gain (-24.0f), 12, "-24.0" },       { gain (-4.0f), 22, "-4.0" },
        { 1.0f, 24, "0.0" },                { gain (6.0f), 24, "6.0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        const auto look = AmpPage::meterLook (c.level);
        int lit = 0;
        for (auto fill : look.fill)
            lit += fill > 0 ? 1 : 0;
        EXPECT_EQ (lit, c.litSegments);
        EXPECT_EQ (look.readout, juce::String::fromUTF8 (c.readout));
    }

    // On screen (one design unit per pixel): segment i of a meter is centred at y 470 - (i + 0.5) x 13.33.
    play (gain (-24.0f), 1.0f, 0.5f);
    page.tick();
    const auto image = snapshot();
    auto segmentColour = [&] (int x, int segment) {
        return image.getPixelAt (x, juce::roundToInt (470.0f - ((float) segment + 0.5f) * 320.0f / 24.0f));
    };
    const auto inLit = segmentColour (44, 5);
    EXPECT_GT (inLit.getGreen(), 200);
    EXPECT_LT (inLit.getRed(), 150) << "green below -12 dB";
    EXPECT_LT (segmentColour (44, 15).getBrightness(), 0.3f) << "IN at -24 dB leaves the upper half dark";
    const auto outTop = segmentColour (1460, 23);
    EXPECT_GT (outTop.getRed(), 200);
    EXPECT_LT (outTop.getGreen(), 120) << "red above -3 dB";
    const auto outYellow = segmentColour (1460, 19);
    EXPECT_GT (outYellow.getRed(), 200);
    EXPECT_GT (outYellow.getGreen(), 180) << "yellow from -12 to -3 dB";
}

//==============================================================================
TEST_F (AmpPageTest, KnobsReturnToTheirTableDefaults)
{
    for (size_t i = 0; i < page.dials.size(); ++i)
    {
        const auto& knob = ovra::ampKnobTable[i];
        SCOPED_TRACE (knob.id);
        auto& dial = page.dials[i];
        const auto centre = dial.getLocalBounds().getCentre().toFloat();

        setParameter (knob.id, 0.5f);
        dial.mouseDoubleClick (mouseAt (dial, centre, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_FLOAT_EQ (parameter (knob.id), knob.defaultValue) << "double-click";

        setParameter (knob.id, 9.5f);
        const juce::ModifierKeys altClick (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
        dial.mouseDown (mouseAt (dial, centre, altClick));
        dial.mouseUp (mouseAt (dial, centre, altClick));
        EXPECT_FLOAT_EQ (parameter (knob.id), knob.defaultValue) << "Alt-click";
    }
}

TEST_F (AmpPageTest, APressSelectsEachChannel)
{
    auto& channels = page.channelSwitch;
    ASSERT_FALSE (channels.getBounds().isEmpty());
    for (int i : { 2, 0, 1 })
    {
        SCOPED_TRACE (ovra::ui::channelNames[(size_t) i]);
        const auto segment = channels.segmentRects[(size_t) i];
        ASSERT_TRUE (channels.getLocalBounds().toFloat().contains (segment)) << segment.toString();
        channels.mouseDown (mouseAt (channels, segment.getCentre()));
        EXPECT_EQ (parameter ("channel"), (float) i);
        EXPECT_EQ (channels.channel, i);
    }
}

TEST_F (AmpPageTest, ATouchedKnobShowsItsValueBelowIt)
{
    play (0, 0, 0);
    ticks (10);
    auto& dial = page.dials[0];
    // The bubble is centred 96 artwork units (45 pixels here) below the knob's centre.
    const auto below = juce::Rectangle<int> (24, 12).withCentre (dial.getBounds().getCentre().translated (0, 45));

    const auto before = snapshot().getClippedImage (below).createCopy();
    dial.mouseEnter (mouseAt (dial, { 5, 5 }));
    const auto after = snapshot().getClippedImage (below).createCopy();
    dial.mouseExit (mouseAt (dial, { -5, -5 }));

    int changed = 0;
    for (int y = 0; y < below.getHeight(); ++y)
        for (int x = 0; x < below.getWidth(); ++x)
            changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, below.getWidth() * below.getHeight() / 2);
}

} // namespace
