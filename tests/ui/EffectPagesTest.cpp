// The PRE-FX, POST-FX and EQ pages, in-process and without a window.

#include "BinaryData.h"
#include "core/Parameters.h"
#include "core/PluginProcessor.h"
#include "tests/support/JuceEnvironment.h"
#include "tests/support/TemporaryHome.h"
#include "tests/ui/PageProbes.h"
#include "ui/ArtLayout.h"
#include "ui/EqPage.h"
#include "ui/PostPage.h"
#include "ui/PrePage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

using namespace ovra;
using ovra::test::leftButton;
using ovra::test::mouseEventAt;

namespace
{
// Tests build a page against a real processor at 1504 by 624 pixels, set parameters the way a host
// does, and advance the page's animation by calling tick() directly. Mouse events go straight to
// child components. Pictures are checked by snapshotting the page and sampling pixel blocks at
// points given in artwork coordinates and mapped to page pixels through each page's ArtFrame.
// Gestures are checked by a GestureRecorder that exists only while a test creates one, and hostSet
// mutes it so host automation never counts as a user gesture. Repaint counters confirm that
// settled pages stop painting.
constexpr int pageWidth = 1504, pageHeight = 624; // a page of the editor at its design size

// Fixture shared by every test. Members are built in declaration order: the temporary home first,
// then the processor. So the home is in place while the processor is constructed and outlives it
// on teardown.
class EffectPagesTest : public ::testing::Test
{
protected:
    // Looks the ID up in the processor's value tree state and dereferences the result unchecked,
    // so the ID must name an existing parameter.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.valueTreeState.getParameter (id); }
    // Returns the parameter in its own units rather than 0 to 1, converting the normalised value
    // back through the parameter's range; e.g. delayTime reads as milliseconds, which is how the
    // tests compare it with 380.0f.
    float value (const char* id) { auto& p = parameter (id); return p.convertFrom0to1 (p.getValue()); }
    int indexOf (const char* id) { return parameter (id).getParameterIndex(); }

    // As the host does it: automation needs no gesture.
    void hostSet (const char* id, float realValue)
    {
        // Dummy target for the setter below when no recorder exists, so the same scoped setter
        // works in both cases.
        bool ignored = true;
        // Forces the recorder's counting flag to false for the rest of this call and restores its
        // previous value on return, so the host's change is not logged among the gestures under
        // test.
        const juce::ScopedValueSetter<bool> automation (recorder != nullptr ? recorder->counting : ignored, false);
        auto& p = parameter (id);
        // The real value is converted to 0 to 1 first, because setValueNotifyingHost takes a
        // normalised value.
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
    }

    // Each page is given the design size and made visible before use, so layout and
    // visibility-dependent behaviour match an open editor.
    template <typename PageType>
    std::unique_ptr<PageType> makePage()
    {
        auto page = std::make_unique<PageType> (processor);
        page->setBounds (0, 0, pageWidth, pageHeight);
        page->setVisible (true);
        return page;
    }

    // Ticks at most 200 times, stopping as soon as the condition holds. The final ASSERT fails the
    // test if it never does, but as a gtest ASSERT inside a void helper it returns only from this
    // helper.
    static void tickUntilSettled (ui::Page& page, const std::function<bool()>& settled)
    {
        for (int i = 0; i < 200 && ! settled(); ++i)
            page.tick();
        ASSERT_TRUE (settled());
    }

    // Renders the page and its children at scale 1, so snapshot pixels correspond one to one with
    // page coordinates.
    static juce::Image snapshot (ui::Page& page) { return page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f); }

    test::TemporaryHome home;
    OvraAudioProcessor processor;
    // Null except while a test measures gestures; hostSet checks it before muting it.
    std::unique_ptr<test::GestureRecorder> recorder;
};

//==============================================================================
// Where a unit's unlit picture shows: points of areas of the unit clear of its dials, titles, glows,
// lights and labels, at which the unlit picture and the page's own art differ clearly.
struct TellTale
{
    // A block of page pixels, block pixels square, in page coordinates.
    juce::Rectangle<int> pageBlock;
    // Mean colour of that block in the page's full art and in the unit's unlit picture, each as it
    // would appear stretched over the page.
    juce::Colour lit, unlit;
};

// Mean colour of a block of page pixels, from a picture stretched over `area` of the page. Means
// over blocks keep thin lines of the art, resampled differently, from deciding a comparison.
constexpr int block = 4;

// Maps the block's corners from page space into the image by proportion, clamping to the image.
// Example: with an image 3008 wide stretched over area 0 to 1504, page x 100 maps to image x 200,
// and a 4 pixel block covers image columns 200 to 207.
juce::Colour meanOf (const juce::Image& image, juce::Rectangle<float> area, juce::Rectangle<int> pageBlock)
{
    const auto toImage = [&] (float px, float py)
    {
        return juce::Point<int> (juce::jlimit (0, image.getWidth() - 1, (int) ((px - area.getX()) / area.getWidth() * (float) image.getWidth())),
                                 juce::jlimit (0, image.getHeight() - 1, (int) ((py - area.getY()) / area.getHeight() * (float) image.getHeight())));
    };
    const auto from = toImage ((float) pageBlock.getX(), (float) pageBlock.getY());
    const auto to = toImage ((float) pageBlock.getRight(), (float) pageBlock.getBottom());
    float r = 0.0f, g = 0.0f, b = 0.0f;
    int n = 0;
    // The std::max keeps at least one row and one column, so n is never zero even when the block
    // maps to less than a pixel of the image.
    for (int y = from.y; y <= std::max (from.y, to.y - 1); ++y)
        for (int x = from.x; x <= std::max (from.x, to.x - 1); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
            ++n;
        }
    // Channels are averaged separately; alpha is ignored, so the result is opaque.
    return juce::Colour ((juce::uint8) (r / (float) n), (juce::uint8) (g / (float) n), (juce::uint8) (b / (float) n));
}

// Largest single channel difference, 0 to 255. E.g. (10, 20, 30) against (40, 25, 30) gives 30.
int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
}

// Collects the blocks inside the given artwork areas where the lit art and the unit's unlit
// picture differ clearly, recording both colours for later comparison with a snapshot.
std::vector<TellTale> tellTales (const void* backgroundData, int backgroundSize, const void* offData, int offSize, ui::ArtFrame frame,
                                 ui::ArtSpan span, const std::vector<juce::Rectangle<float>>& freeAreas)
{
    const auto background = juce::ImageCache::getFromMemory (backgroundData, backgroundSize);
    const auto off = juce::ImageCache::getFromMemory (offData, offSize);
    // Art x to page x: shifted by the frame's xOffset, then scaled by pageWidth over the frame's
    // width.
    const auto pageX = [&] (float artX) { return (artX + frame.xOffset) / frame.width * (float) pageWidth; };
    // Art y to page y: measured from the frame's top and scaled by pageHeight over the frame's
    // height.
    const auto pageY = [&] (float artY) { return (artY - frame.top) / frame.height * (float) pageHeight; };
    const juce::Rectangle<float> pageArea (0.0f, 0.0f, (float) pageWidth, (float) pageHeight);
    // The unlit picture covers only the unit's span horizontally but the full page height, so it
    // is stretched over that narrower rectangle instead of the whole page.
    const juce::Rectangle<float> offArea (pageX (span.left), 0.0f, pageX (span.right) - pageX (span.left), (float) pageHeight);

    std::vector<TellTale> result;
    // Blocks step by block pixels across each free area, and only whole blocks that fit inside the
    // area are taken.
    for (const auto& area : freeAreas)
        for (int y = (int) pageY (area.getY()); y + block <= (int) pageY (area.getBottom()); y += block)
            for (int x = (int) pageX (area.getX()); x + block <= (int) pageX (area.getRight()); x += block)
            {
                const juce::Rectangle<int> pageBlock (x, y, block, block);
                const auto lit = meanOf (background, pageArea, pageBlock);
                const auto unlit = meanOf (off, offArea, pageBlock);
                // Keeps a block only if some channel differs by more than 24; with the example
                // above, a difference of 30 qualifies.
                if (colourDistance (lit, unlit) > 24)
                    result.push_back ({ pageBlock, lit, unlit });
            }
    return result;
}

// The share of the points at which the page shows the unlit picture rather than the lit art.
float unlitShare (const juce::Image& snapshot, const std::vector<TellTale>& points)
{
    // Each point votes for whichever recorded colour the snapshot's block is nearer to, by channel
    // distance; ties count as lit.
    int unlit = 0;
    for (const auto& p : points)
    {
        const auto shown = meanOf (snapshot, snapshot.getBounds().toFloat(), p.pageBlock);
        unlit += colourDistance (shown, p.unlit) < colourDistance (shown, p.lit) ? 1 : 0;
    }
    // With no points this returns 0 instead of dividing by zero, which would read as fully lit.
    return points.empty() ? 0.0f : (float) unlit / (float) points.size();
}

// One row of the foot switch table.
struct FootSwitchCase
{
    // Label for SCOPED_TRACE.
    const char* name;
    // Parameter the switch toggles.
    const char* parameterID;
    // Builds the page and writes the switch it owns into the out-parameter; the pointer is only
    // valid while that page lives.
    std::function<std::unique_ptr<ui::Page> (EffectPagesTest&, ui::FootSwitch*&)> make;
    // Embedded lit artwork of the whole page.
    const void* backgroundData;
    int backgroundSize;
    // Embedded picture of the unit switched off.
    const void* offData;
    int offSize;
    // How the page's artwork maps onto the page.
    ui::ArtFrame frame;
    // Horizontal extent of the unlit picture in artwork coordinates.
    ui::ArtSpan span;
    std::vector<juce::Rectangle<float>> freeAreas; // artwork x, y, width, height
};

// Adds a helper that reaches a page's switch through a member pointer, so one table can cover
// three page types.
class FootSwitchTable : public EffectPagesTest
{
public:
    template <typename PageType>
    std::unique_ptr<ui::Page> make (ui::FootSwitch*& footSwitch, ui::FootSwitch PageType::*member)
    {
        auto page = makePage<PageType>();
        // Applies the member pointer to the new page, so the out-parameter points into the page
        // the caller is about to own.
        footSwitch = &((*page).*member);
        return page;
    }
};

TEST_F (FootSwitchTable, ReleaseInsideFlipsInOneGestureAndTheUnlitPictureFades)
{
    using namespace ui::art;
    // Each case names its artwork, its unlit picture and areas clear of moving parts. The EQ case
    // writes its span inline instead of naming a constant.
    const FootSwitchCase cases[] {
        { "overdrive", "odOn", [] (EffectPagesTest& t, ui::FootSwitch*& s) { return static_cast<FootSwitchTable&> (t).make (s, &ui::PrePage::odSwitch); },
          BinaryData::page_pre_jpg, BinaryData::page_pre_jpgSize, BinaryData::pre_off_od_jpg, BinaryData::pre_off_od_jpgSize,
          ui::pageArtRects::pre, pre::overdrive.offSpan, { { 640, 400, 640, 170 }, { 640, 890, 640, 170 }, { 640, 1310, 75, 380 }, { 1205, 1310, 75, 380 } } },
        { "vowel", "vowelOn", [] (EffectPagesTest& t, ui::FootSwitch*& s) { return static_cast<FootSwitchTable&> (t).make (s, &ui::PrePage::vowelSwitch); },
          BinaryData::page_pre_jpg, BinaryData::page_pre_jpgSize, BinaryData::pre_off_vowel_jpg, BinaryData::pre_off_vowel_jpgSize,
          ui::pageArtRects::pre, pre::vowel.offSpan, { { 1790, 400, 630, 170 }, { 1820, 960, 560, 80 }, { 1788, 1310, 75, 380 }, { 2353, 1310, 75, 380 } } },
        { "reverb", "roomOn", [] (EffectPagesTest& t, ui::FootSwitch*& s) { return static_cast<FootSwitchTable&> (t).make (s, &ui::PostPage::reverbSwitch); },
          BinaryData::page_post_jpg, BinaryData::page_post_jpgSize, BinaryData::post_off_rev_jpg, BinaryData::post_off_rev_jpgSize,
          ui::pageArtRects::post, post::reverbSpan, { { 300, 600, 150, 300 }, { 1140, 600, 150, 300 }, { 230, 1300, 300, 400 }, { 1065, 1300, 300, 400 } } },
        { "tape delay", "delayOn", [] (EffectPagesTest& t, ui::FootSwitch*& s) { return static_cast<FootSwitchTable&> (t).make (s, &ui::PostPage::delaySwitch); },
          BinaryData::page_post_jpg, BinaryData::page_post_jpgSize, BinaryData::post_off_tape_jpg, BinaryData::post_off_tape_jpgSize,
          ui::pageArtRects::post, post::tapeSpan, { { 2150, 500, 240, 370 }, { 1700, 1300, 290, 400 }, { 2520, 1300, 320, 400 } } },
        { "eq", "eqOn", [] (EffectPagesTest& t, ui::FootSwitch*& s) { return static_cast<FootSwitchTable&> (t).make (s, &ui::EqPage::eqSwitch); },
          BinaryData::page_eq_jpg, BinaryData::page_eq_jpgSize, BinaryData::eq_off_jpg, BinaryData::eq_off_jpgSize,
          ui::pageArtRects::eq, { -787.0f, 4337.0f }, { { 560, 1380, 2420, 70 } } }, // the band names under the faders
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every switch is turned off before each case, because the case before left its own switch
        // on.
        for (const char* id : { "odOn", "vowelOn", "roomOn", "delayOn", "eqOn" })
            hostSet (id, 0.0f);
        // The vowel light is set dark this way, by storing directly into the processor's level,
        // not through a parameter.
        processor.vowel.vowelLevel.store (0.0f); // the vowel light, dark, leaves its window to the pictures
        // Every ID in eqBandIDs is reset to 0 as well.
        for (const char* id : eqBandIDs)
            hostSet (id, 0.0f);

        ui::FootSwitch* footSwitch = nullptr;
        // The page is built with its parameter off, so the switch's glow must start at 0 with no
        // tick.
        auto page = c.make (*this, footSwitch);
        ASSERT_NE (footSwitch, nullptr);
        EXPECT_EQ (footSwitch->glow, 0.0f);

        // Settled and idle: ticks paint nothing.
        page->tick();
        {
            test::RepaintCounter repaints (*page);
            for (int i = 0; i < 3; ++i)
                page->tick();
            EXPECT_EQ (repaints.count(), 0);
        }

        // Points are derived fresh from the artwork for each case, so the check does not depend on
        // hand-picked pixels.
        const auto points = tellTales (c.backgroundData, c.backgroundSize, c.offData, c.offSize, c.frame, c.span, c.freeAreas);
        ASSERT_GE (points.size(), 10u) << "the unlit picture hardly differs there";
        // With the unit off, nearly every point must show the unlit picture.
        EXPECT_GT (unlitShare (snapshot (*page), points), 0.95f);

        // Created only now, so it sees the click alone.
        recorder = std::make_unique<test::GestureRecorder> (processor);
        const auto centre = footSwitch->getLocalBounds().getCentre().toFloat();
        // A press and release at the switch's centre, the release carrying no button, should
        // toggle the parameter exactly once inside one gesture.
        footSwitch->mouseDown (mouseEventAt (*footSwitch, centre, leftButton));
        footSwitch->mouseUp (mouseEventAt (*footSwitch, centre));
        EXPECT_EQ (value (c.parameterID), 1.0f);
        EXPECT_EQ (recorder->begins (indexOf (c.parameterID)), 1);
        recorder->expectBalanced();
        // Dropped so that the next case's hostSet calls mute a dummy instead of a stale recorder.
        recorder.reset();

        // The glow ramps over several ticks; the snapshot is taken only once it reaches exactly 1.
        tickUntilSettled (*page, [&] { return footSwitch->glow == 1.0f; });
        EXPECT_LT (unlitShare (snapshot (*page), points), 0.05f);

        // Settled again, lit: ticks paint nothing (the tape reels aside, which keep turning).
        if (std::string (c.parameterID) != "delayOn")
        {
            test::RepaintCounter repaints (*page);
            for (int i = 0; i < 3; ++i)
                page->tick();
            EXPECT_EQ (repaints.count(), 0);
        }
    }
}

// The page draws a ring round a foot switch while the pointer is over it, wider than the switch; no
// tick notices the pointer, so entering and leaving repaint the whole ring themselves.
TEST_F (FootSwitchTable, EnteringAndLeavingRepaintTheHoverRing)
{
    using namespace ui::art;
    // Per switch: where its ring is centred in artwork coordinates and the ring's diameter in
    // artwork units.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<ui::Page> (FootSwitchTable&, ui::FootSwitch*&)> make;
        ui::ArtPoint centre;
        float ringDiameter;
    };
    // Only the EQ case derives its diameter, as a multiple of its button radius.
    const Case cases[] {
        { "overdrive", [] (FootSwitchTable& t, ui::FootSwitch*& s) { return t.make (s, &ui::PrePage::odSwitch); },
          { pre::overdrive.footSwitch.x, pre::overdrive.footSwitch.y }, pre::footHoverDiameter },
        { "vowel", [] (FootSwitchTable& t, ui::FootSwitch*& s) { return t.make (s, &ui::PrePage::vowelSwitch); },
          { pre::vowel.footSwitch.x, pre::vowel.footSwitch.y }, pre::footHoverDiameter },
        { "reverb", [] (FootSwitchTable& t, ui::FootSwitch*& s) { return t.make (s, &ui::PostPage::reverbSwitch); },
          { post::reverbSwitch.x, post::reverbSwitch.y }, post::footHoverDiameter },
        { "tape delay", [] (FootSwitchTable& t, ui::FootSwitch*& s) { return t.make (s, &ui::PostPage::delaySwitch); },
          { post::delaySwitch.x, post::delaySwitch.y }, post::footHoverDiameter },
        { "eq", [] (FootSwitchTable& t, ui::FootSwitch*& s) { return t.make (s, &ui::EqPage::eqSwitch); },
          { eq::eqSwitch.x, eq::eqSwitch.y }, 2.3f * eq::eqButtonRadius },
    };

    for (const auto& c : cases)
        for (const int width : { 1128, 1504, 2406 })
        {
            SCOPED_TRACE (juce::String (c.name) + " " + juce::String (width));
            ui::FootSwitch* footSwitch = nullptr;
            auto page = c.make (*this, footSwitch);
            // Height keeps the design aspect with integer division. E.g. 1128 * 624 / 1504 gives
            // exactly 468, while 2406 gives 998.2, truncated to 998.
            page->setSize (width, width * pageHeight / pageWidth);

            // The ring's stroke, 1.5 pixels wide, on the circle.
            const auto diameter = c.ringDiameter * page->artScale() + 1.5f;
            // Rounded outward to whole pixels, so the comparison demands the full ring, stroke
            // included.
            const auto ring = juce::Rectangle<float> (diameter, diameter).withCentre (page->artPoint (c.centre.x, c.centre.y)).getSmallestIntegerContainer();

            const auto centre = footSwitch->getLocalBounds().getCentre().toFloat();
            test::RepaintCounter repaints (*page);
            footSwitch->mouseEnter (mouseEventAt (*footSwitch, centre));
            // The union of every area repainted on entry must cover the ring; the message prints
            // both rectangles on failure.
            EXPECT_TRUE (repaints.unionOfAreas().contains (ring)) << repaints.unionOfAreas().toString() << " / " << ring.toString();
            repaints.reset();
            footSwitch->mouseExit (mouseEventAt (*footSwitch, centre));
            EXPECT_TRUE (repaints.unionOfAreas().contains (ring)) << repaints.unionOfAreas().toString() << " / " << ring.toString();
            // A full-page repaint would also cover the ring, so this bound requires the repaint to
            // stay local.
            EXPECT_LT (repaints.unionOfAreas().getWidth(), page->getWidth() / 3) << "the ring, not the page";
        }
}

//==============================================================================
TEST_F (EffectPagesTest, VowelLightFollowsThePedalOnlyWhileItIsOn)
{
    struct Case
    {
        bool on;
        float level, expectedLight;
    };
    // The cases fit a light of level times 1.3, capped at 1, while the pedal is on: 0.5 gives 0.65
    // and 1/1.3 gives 1. While it is off the light is 0 whatever the level.
    const Case cases[] {
        { false, 1.0f, 0.0f }, { false, 0.4f, 0.0f }, { true, 0.0f, 0.0f }, { true, 0.5f, 0.65f }, { true, 1.0f / 1.3f, 1.0f }, { true, 1.0f, 1.0f },
    };
    // The pedal is on before the page is built, so the page opens with it running.
    hostSet ("vowelOn", 1.0f);
    auto page = makePage<ui::PrePage>();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.on ? "on " : "off ") << c.level);
        hostSet ("vowelOn", c.on ? 1.0f : 0.0f);
        processor.vowel.vowelLevel.store (c.level);
        // Sixty ticks give the light's smoothing time to settle before it is compared.
        for (int i = 0; i < 60; ++i)
            page->tick();
        EXPECT_NEAR (page->getVowelLight(), c.expectedLight, 1.0e-3f);
        if (c.expectedLight == 0.0f)
        {
            EXPECT_EQ (page->getVowelLight(), 0.0f); // exactly dark, not nearly
        }
    }
}

//==============================================================================
TEST_F (EffectPagesTest, HostSyncSwitchRebindsTheTimeDial)
{
    hostSet ("delaySync", 0.0f);
    // Division and time start at their defaults for the two modes (4 and 380 are the defaults
    // checked below).
    hostSet ("delayDiv", 4.0f);
    hostSet ("delayTime", 500.0f);
    auto page = makePage<ui::PostPage>();
    auto& dial = page->timeDial;
    const auto* freeAttachment = page->getTimeAttachment();
    ASSERT_NE (freeAttachment, nullptr);

    struct Mode
    {
        float sync;
        const char* caption;
        double min, max, interval, defaultValue;
        const char* defaultText;
    };
    // Each mode lists the dial's expected caption, range, step, double-click value and the text
    // shown for that default.
    const Mode modes[] {
        { 1.0f, "DELAY DIVISION", 0.0, 13.0, 1.0, 4.0, "1/4" },
        { 0.0f, "DELAY TIME", 60.0, 1200.0, 1.0, 380.0, "380 ms" },
    };
    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.caption);
        // The host's switch alone must rebind the dial, with no tick in between.
        hostSet ("delaySync", mode.sync);
        EXPECT_EQ (page->isTimeDialSynced(), mode.sync > 0.5f);
        EXPECT_EQ (dial.caption, mode.caption);
        EXPECT_EQ (dial.getTitle(), mode.caption);
        EXPECT_EQ (dial.getMinimum(), mode.min);
        EXPECT_EQ (dial.getMaximum(), mode.max);
        EXPECT_EQ (dial.getInterval(), mode.interval);
        EXPECT_EQ (dial.getDoubleClickReturnValue(), mode.defaultValue);
        EXPECT_EQ (dial.getTextFromValue (mode.defaultValue), mode.defaultText);

        // A double-click returns the parameter to its default.
        recorder = std::make_unique<test::GestureRecorder> (processor);
        // A double-click with a click count of 2 should return whichever parameter the dial is
        // bound to, with its gesture balanced.
        dial.mouseDoubleClick (mouseEventAt (dial, dial.getLocalBounds().getCentre().toFloat(), leftButton, 2));
        EXPECT_EQ (value (mode.sync > 0.5f ? "delayDiv" : "delayTime"), mode.defaultValue);
        recorder->expectBalanced();
        recorder.reset();
        // Both parameters move away from their defaults so the next mode's double-click makes a
        // visible change.
        hostSet ("delayDiv", 7.0f);
        hostSet ("delayTime", 700.0f);
    }

    // While synced, the label under the dial names the division.
    hostSet ("delaySync", 1.0f);
    hostSet ("delayDiv", 4.0f);
    // The dial's text comes from the division list once rebound: index 4 reads 1/4.
    EXPECT_EQ (dial.getTextFromValue (dial.getValue()), "1/4");

    // Asking again for the mode the dial has keeps its attachment.
    const auto* attachment = page->getTimeAttachment();
    // Rebinding to the mode already in use, followed by a tick, must keep the same attachment
    // object and not rebuild it.
    page->bindTimeDial (true);
    page->tick();
    EXPECT_EQ (page->getTimeAttachment(), attachment);
}

TEST_F (EffectPagesTest, SyncChangeDuringATimeDragKeepsGesturesBalanced)
{
    hostSet ("delaySync", 0.0f);
    hostSet ("delayTime", 380.0f);
    hostSet ("delayDiv", 4.0f);
    auto page = makePage<ui::PostPage>();
    auto& dial = page->timeDial;
    recorder = std::make_unique<test::GestureRecorder> (processor);

    const auto centre = dial.getLocalBounds().getCentre().toFloat();
    dial.mouseDown (mouseEventAt (dial, centre, leftButton));
    // Dragging up by 30 pixels raises the time from 380.
    dial.mouseDrag (mouseEventAt (dial, centre.translated (0.0f, -30.0f), leftButton));
    const float timeAfterDrag = value ("delayTime");
    EXPECT_GT (timeAfterDrag, 380.0f);

    // A switch during the drag rebinds the dial at once, as the caption check shows.
    hostSet ("delaySync", 1.0f); // the host switches to sync in the middle of the drag
    EXPECT_EQ (dial.caption, "DELAY DIVISION");
    dial.mouseDrag (mouseEventAt (dial, centre.translated (0.0f, -90.0f), leftButton));
    // The tick between drags lets tick-driven rebinding run during the drag too; the drags on
    // either side of it must still edit nothing.
    page->tick();
    dial.mouseDrag (mouseEventAt (dial, centre.translated (0.0f, 40.0f), leftButton));
    dial.mouseUp (mouseEventAt (dial, centre.translated (0.0f, 40.0f)));

    // The rest of that drag edited nothing; every gesture began and ended on one parameter.
    EXPECT_EQ (value ("delayTime"), timeAfterDrag);
    EXPECT_EQ (value ("delayDiv"), 4.0f);
    // The only gesture is the one begun on delayTime before the switch; none is opened on
    // delayDiv.
    EXPECT_EQ (recorder->begins (indexOf ("delayTime")), 1);
    EXPECT_EQ (recorder->begins (indexOf ("delayDiv")), 0);
    recorder->expectBalanced();

    // Released, the dial works on the division.
    ASSERT_NE (page->getTimeAttachment(), nullptr);
    // After release the dial has the division's range, 0 to 13, and the division's value.
    EXPECT_EQ (dial.getMaximum(), 13.0);
    EXPECT_EQ (dial.getValue(), 4.0);
    dial.mouseDown (mouseEventAt (dial, centre, leftButton));
    dial.mouseDrag (mouseEventAt (dial, centre.translated (0.0f, -60.0f), leftButton));
    dial.mouseUp (mouseEventAt (dial, centre.translated (0.0f, -60.0f)));
    EXPECT_GT (value ("delayDiv"), 4.0f);
    EXPECT_EQ (recorder->begins (indexOf ("delayDiv")), 1);
    recorder->expectBalanced();

    // Rebound in the middle of a drag and closed before the release: the gesture ends once.
    recorder->clear();
    dial.mouseDown (mouseEventAt (dial, centre, leftButton));
    dial.mouseDrag (mouseEventAt (dial, centre.translated (0.0f, -30.0f), leftButton));
    hostSet ("delaySync", 0.0f);
    // The page is destroyed while the drag is open and after its rebind; the division's gesture
    // must still be closed exactly once.
    page.reset();
    EXPECT_EQ (recorder->begins (indexOf ("delayDiv")), 1);
    recorder->expectBalanced();
}

TEST_F (EffectPagesTest, ReelsTurnOnlyWhileTheDelayRunsAndThenStop)
{
    hostSet ("delayOn", 0.0f);
    {
        // A page opened with the delay off must keep the reels still and at their starting angles.
        auto page = makePage<ui::PostPage>();
        page->tick();
        EXPECT_EQ (page->getReelSpeed(), 0.0f);
        EXPECT_EQ (page->getReelAngle (0), 0.0);
        EXPECT_EQ (page->getReelAngle (1), 1.3);
    }

    hostSet ("delayOn", 1.0f);
    auto page = makePage<ui::PostPage>();
    EXPECT_EQ (page->getReelSpeed(), 1.0f); // opened running: already at full speed
    // The reel picture is drawn from an image no wider than 512 pixels.
    EXPECT_LE (page->getReelImage().getWidth(), 512);
    for (int i = 0; i < 100; ++i)
    {
        const double before = page->getReelAngle (0);
        page->tick();
        // The step is taken modulo 2π after adding 2π, so a wrap still reads as one step. E.g.
        // 6.25 advancing to 6.325 wraps to about 0.0418; the difference is about -6.2082, plus 2π
        // gives 0.075.
        const double step = std::fmod (page->getReelAngle (0) - before + 2.0 * juce::MathConstants<double>::pi, 2.0 * juce::MathConstants<double>::pi);
        ASSERT_NEAR (step, 0.075, 1.0e-9);
        // The angle is kept wrapped into [0, 2π).
        ASSERT_GE (page->getReelAngle (0), 0.0);
        ASSERT_LT (page->getReelAngle (0), 2.0 * juce::MathConstants<double>::pi);
    }

    hostSet ("delayOn", 0.0f);
    page->tick();
    // From full speed 1, one tick toward 0 by 0.04 of the gap leaves 0.96.
    EXPECT_NEAR (page->getReelSpeed(), 0.96f, 1.0e-6f); // slowing by 0.04 of the way per tick
    // Requires exactly zero, which steps of 4 percent alone would not reach within 200 ticks.
    tickUntilSettled (*page, [&] { return page->getReelSpeed() == 0.0f; });
    const double stopped = page->getReelAngle (1);
    test::RepaintCounter repaints (*page);
    for (int i = 0; i < 5; ++i)
        page->tick();
    EXPECT_EQ (page->getReelAngle (1), stopped);
    // Once stopped, the reels neither turn nor cause repaints.
    EXPECT_EQ (repaints.count(), 0);
}

//==============================================================================
// The ring of the EQ button, just above its centre, and the state text's box.
juce::Colour ringColour (const juce::Image& snapshot)
{
    // Pixels per artwork unit across the width of the EQ page at design size.
    const float s = (float) pageWidth / ui::pageArtRects::eq.width;
    const auto& button = ui::art::eq::eqSwitch;
    const float cx = (button.x + ui::pageArtRects::eq.xOffset) * s;
    // The centre's y is measured from the frame's top and scaled by height, as in tellTales.
    const float cy = (button.y - ui::pageArtRects::eq.top) / ui::pageArtRects::eq.height * (float) pageHeight;
    // The sample point lies above the button's centre by 0.81 of its radius, converted to page
    // pixels.
    const float ringY = cy - 0.81f * ui::art::eq::eqButtonRadius * s;
    // The brightest pixel across the thin ring.
    juce::Colour best;
    // Five rows centred on that point; the ring is thin, so the brightest of them stands for its
    // colour.
    for (int dy = -2; dy <= 2; ++dy)
    {
        const auto c = snapshot.getPixelAt (juce::roundToInt (cx), juce::roundToInt (ringY) + dy);
        if (c.getBrightness() > best.getBrightness())
            best = c;
    }
    return best;
}

// Pixels of the state text coloured like the accent (blue) and like the dim grey.
std::pair<int, int> stateTextColours (const juce::Image& snapshot)
{
    // Same art-to-page mapping as ringColour, here for the state text's box, whose position is its
    // centre.
    const float s = (float) pageWidth / ui::pageArtRects::eq.width;
    const auto& box = ui::art::eq::stateText;
    const float cx = (box.x + ui::pageArtRects::eq.xOffset) * s;
    const float cy = (box.y - ui::pageArtRects::eq.top) / ui::pageArtRects::eq.height * (float) pageHeight;
    int blue = 0, grey = 0;
    for (int y = (int) (cy - box.height * s / 2.0f); y < (int) (cy + box.height * s / 2.0f); ++y)
        for (int x = (int) (cx - box.width * s / 2.0f); x < (int) (cx + box.width * s / 2.0f); ++x)
        {
            const auto c = snapshot.getPixelAt (x, y);
            // Blue pixels need a strong blue channel well above red; the rest count as grey only
            // if bright enough and nearly neutral, so dark background adds to neither count.
            if (c.getBlue() > 200 && c.getBlue() - c.getRed() > 80)
                ++blue;
            else if (c.getBrightness() > 0.4f && c.getBlue() - c.getRed() < 40)
                ++grey;
        }
    return { blue, grey };
}

TEST_F (EffectPagesTest, EqSwitchedOffDimsEverythingAndSwitchingOnFadesBack)
{
    hostSet ("eqOn", 0.0f);
    auto page = makePage<ui::EqPage>();
    page->tick();

    EXPECT_EQ (page->eqSwitch.glow, 0.0f);
    // Both shelf dials are drawn at about half opacity while the EQ is off.
    EXPECT_NEAR (page->lowShelfDial.getAlpha(), 0.5f, 0.003f);
    EXPECT_NEAR (page->highShelfDial.getAlpha(), 0.5f, 0.003f);
    EXPECT_EQ (page->faders.getActivity(), 0.0f);
    EXPECT_EQ (page->positionSwitch.activity, 0.0f);

    auto image = snapshot (*page);
    const auto ringOff = ringColour (image);
    // Off, the ring is nearly neutral: blue and red differ by less than 40.
    EXPECT_LT (std::abs (ringOff.getBlue() - ringOff.getRed()), 40) << "grey ring";
    auto [blue, grey] = stateTextColours (image);
    EXPECT_GT (grey, 20);
    EXPECT_EQ (blue, 0);

    hostSet ("eqOn", 1.0f);
    page->tick();
    page->tick();
    // Two ticks after switching on, the glow is still below half.
    EXPECT_LT (page->eqSwitch.glow, 0.5f);
    image = snapshot (*page);
    // The state text turns blue only once the glow passes half, which the third tick achieves.
    EXPECT_EQ (stateTextColours (image).first, 0); // still "EQ OFF" below half
    page->tick();
    EXPECT_GT (page->eqSwitch.glow, 0.5f);
    image = snapshot (*page);
    EXPECT_GT (stateTextColours (image).first, 20);

    tickUntilSettled (*page, [&] { return page->eqSwitch.glow == 1.0f; });
    // One more tick after the glow settles lets the dials, faders and position switch reach their
    // full values.
    page->tick();
    EXPECT_EQ (page->lowShelfDial.getAlpha(), 1.0f);
    EXPECT_EQ (page->faders.getActivity(), 1.0f);
    EXPECT_EQ (page->positionSwitch.activity, 1.0f);
    const auto ringOn = ringColour (snapshot (*page));
    // On, the ring takes the accent: blue exceeds red by more than 60.
    EXPECT_GT (ringOn.getBlue() - ringOn.getRed(), 60) << "accent ring";
}

TEST_F (EffectPagesTest, EqFadersTakeHostChangesMadeWhileHiddenAtTheFirstTick)
{
    hostSet ("eq250", 0.0f);
    auto page = makePage<ui::EqPage>();
    page->tick();
    // While hidden, host changes must not be taken up at once.
    page->setVisible (false);
    hostSet ("eq250", 5.5f);
    hostSet ("eqLow", -3.0f);
    page->setVisible (true);
    // Showing the page again changes nothing by itself; the gains are updated only at the next
    // tick. This test reads eq250 at index 3 and eqLow at index 10.
    EXPECT_EQ (page->faders.getGain (3), 0.0f);
    page->tick();
    EXPECT_EQ (page->faders.getGain (3), 5.5f);
    EXPECT_EQ (page->faders.getGain (10), -3.0f);
}

TEST_F (EffectPagesTest, PagesAreLaidOutFromTheirArtwork)
{
    // The EQ faders' columns land on the artwork's fader slots, whatever the page size.
    for (const int width : { 1128, 1504, 2406 })
    {
        SCOPED_TRACE (width);
        ui::EqPage page (processor);
        page.setBounds (0, 0, width, width * pageHeight / pageWidth);
        // Scale of the EQ artwork at this width.
        const float s = (float) width / ui::pageArtRects::eq.width;
        for (int band = 0; band < 10; ++band)
        {
            const float expected = (ui::art::eq::faderColumnX[band] + ui::pageArtRects::eq.xOffset) * s;
            // Each column's centre, offset by the faders' own x, must land within 0.01 pixel of
            // its slot in the artwork.
            EXPECT_NEAR ((float) page.faders.getX() + page.faders.columnCentre (band), expected, 0.01f);
        }
        // The switch is a circle: a corner of its square bounds is not part of it.
        EXPECT_TRUE (page.eqSwitch.hitTest (page.eqSwitch.getWidth() / 2, page.eqSwitch.getHeight() / 2));
        // A point at (1, 1) lies outside the inscribed circle, so hitTest must refuse it there.
        EXPECT_FALSE (page.eqSwitch.hitTest (1, 1));
    }
}

// The faders paint unclipped, for speed; whatever they paint must still lie in their bounds, or a
// repaint of the faders alone (a drag) leaves the pixels outside behind. The curve's widest stroke has
// round ends, and the hovered cap shows its outline and value.
TEST_F (EffectPagesTest, EqFadersPaintNothingOutsideTheirBounds)
{
    hostSet ("eqOn", 1.0f);
    // Widths, and gains at both ends of the range and at zero, vary the curve's and caps'
    // extremes.
    for (const int width : { 1128, 1504, 2406 })
        for (const float gain : { 12.0f, -12.0f, 0.0f })
        {
            SCOPED_TRACE (juce::String (width) + " at " + juce::String (gain));
            for (const auto* id : eqBandIDs)
                hostSet (id, gain);
            hostSet ("eqLow", gain);
            // The high shelf goes the opposite way to everything else, so the curve reaches both
            // extremes.
            hostSet ("eqHigh", -gain);
            auto page = makePage<ui::EqPage>();
            page->setSize (width, width * pageHeight / pageWidth);
            page->tick();
            auto& faders = page->faders;
            // Bands 0 and 9 are the outermost columns, whose hovered caps lie nearest the sides.
            for (const int band : { 0, 9 })
            {
                const juce::Point<float> cap (faders.columnCentre (band), faders.gainToY (gain));
                // Hovers the cap at its drawn position, so its outline and value are painted too.
                faders.mouseMove (mouseEventAt (faders, cap));

                constexpr int margin = 40;
                // A transparent image 40 pixels larger on each side catches anything drawn past
                // the faders' bounds.
                juce::Image image (juce::Image::ARGB, faders.getWidth() + 2 * margin, faders.getHeight() + 2 * margin, true);
                {
                    juce::Graphics g (image);
                    g.setOrigin (margin, margin);
                    // Painted with the origin shifted by the margin, so the faders' own bounds map
                    // to the image's inner rectangle.
                    faders.paintEntireComponent (g, true);
                }
                const auto inside = image.getBounds().reduced (margin);
                int outside = 0;
                for (int y = 0; y < image.getHeight(); ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                        outside += ! inside.contains (x, y) && image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
                EXPECT_EQ (outside, 0) << "band " << band;
            }
        }
}

// Both reels are shaded alike while the delay is off: the shade laid over the first must not fade the
// second (an image takes the opacity of the colour last set).
TEST_F (EffectPagesTest, BothReelsDimAlikeWhileTheDelayIsOff)
{
    // mean brightness of a square round each reel's hub, on a page opened with the delay on or off
    const auto reelBrightness = [this] (bool delayOn)
    {
        hostSet ("delayOn", delayOn ? 1.0f : 0.0f);
        // Each call builds its own page after setting the parameter, so each page opens in that
        // state.
        auto page = makePage<ui::PostPage>();
        const auto image = snapshot (*page);
        std::array<float, 2> means {};
        for (size_t i = 0; i < 2; ++i)
        {
            const auto& reel = ui::art::post::reels[i];
            const auto centre = page->artPoint (reel.x, reel.y).toInt();
            // Half the side of the sampled square: half the reel's radius in page pixels.
            const auto half = juce::roundToInt (reel.radius * 0.5f * page->artScale());
            float sum = 0.0f;
            int n = 0;
            for (int y = centre.y - half; y <= centre.y + half; ++y)
                for (int x = centre.x - half; x <= centre.x + half; ++x, ++n)
                    sum += image.getPixelAt (x, y).getBrightness();
            means[i] = sum / (float) n;
        }
        return means;
    };
    const auto running = reelBrightness (true), stopped = reelBrightness (false);
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        // Stopped reels must be dimmed, to between 0.4 and 0.8 of their running brightness.
        EXPECT_LT (stopped[i], running[i] * 0.8f);
        EXPECT_GT (stopped[i], running[i] * 0.4f);
    }
    // The two reels' ratio must stay the same when stopped as when running, within 0.1, so shading
    // the first did not change how the second is shaded.
    EXPECT_NEAR (stopped[1] / stopped[0], running[1] / running[0], 0.1f);
}

} // namespace
