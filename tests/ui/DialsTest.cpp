// The dials: dragging, defaults, hover state, the LED ring and the reduced images.

#include "core/PluginProcessor.h"
#include "support/JuceEnvironment.h"
#include "support/MouseEvents.h"
#include "tests/ui/PageProbes.h"
#include "ui/ArtLayout.h"
#include "ui/Dials.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace ovra::ui;

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    return ovra::test::syntheticMouseEvent (component, position, mods, clicks, downPosition, position != downPosition);
}

class DialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent.setSize (300, 300);
        setupDial (dial, processor.valueTreeState, "gain", "GAIN", attachment, parent);
        dial.setBounds (100, 100, 100, 100);
    }

    juce::RangedAudioParameter& gain() { return *processor.valueTreeState.getParameter ("gain"); }

    // A press at the dial's centre, a drag by (dx, dy) and the release.
    void drag (float dx, float dy, juce::ModifierKeys extra = {})
    {
        const juce::Point<float> centre { 50.0f, 50.0f };
        const auto mods = extra.withFlags (juce::ModifierKeys::leftButtonModifier);
        dial.mouseDown (mouseAt (dial, centre, centre, mods));
        for (int step = 1; step <= 8; ++step)
            dial.mouseDrag (mouseAt (dial, centre + juce::Point<float> (dx, dy) * ((float) step / 8.0f), centre, mods));
        dial.mouseUp (mouseAt (dial, centre + juce::Point<float> (dx, dy), centre, extra));
    }

    const Theme::FontCacheHolder fonts;
    OvraAudioProcessor processor;
    juce::Component parent;
    DialKnob dial;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    ovra::test::GestureRecorder gestures { processor };
};

TEST_F (DialTest, SetupBindsTheDialToItsParameter)
{
    EXPECT_EQ (dial.caption, "GAIN");
    EXPECT_EQ (dial.getTitle(), "GAIN");
    EXPECT_EQ (dial.getParentComponent(), &parent);
    EXPECT_TRUE (dial.isVisible());
    EXPECT_DOUBLE_EQ (dial.getMinimum(), gain().getNormalisableRange().start);
    EXPECT_DOUBLE_EQ (dial.getMaximum(), gain().getNormalisableRange().end);

    // The host's changes reach the dial; the dial shows the parameter's own value text.
    gain().setValueNotifyingHost (gain().convertTo0to1 (7.0f));
    EXPECT_NEAR (dial.getValue(), 7.0, 1e-4);
    EXPECT_EQ (dial.getTextFromValue (dial.getValue()), gain().getCurrentValueAsText());
}

TEST_F (DialTest, TwoHundredFortyPixelsOfDragSpanTheRange)
{
    struct Case
    {
        float startProportion, dx, dy, expectedProportion;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, -240.0f, 1.0f },  // straight up: the whole range
        { 0.0f, 0.0f, -120.0f, 0.5f },  // half of it
        { 0.0f, 120.0f, 0.0f, 0.5f },   // sideways counts as well
        { 0.5f, 60.0f, -60.0f, 1.0f },  // both together
        { 0.5f, 0.0f, 600.0f, 0.0f },   // stops at the ends, no wrap
        { 1.0f, 0.0f, -100.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.startProportion) + ": " + juce::String (c.dx) + ", " + juce::String (c.dy));
        gain().setValueNotifyingHost (c.startProportion);
        gestures.clear();
        drag (c.dx, c.dy);
        EXPECT_NEAR (dial.valueToProportionOfLength (dial.getValue()), c.expectedProportion, 0.01);
        EXPECT_NEAR (gain().getValue(), c.expectedProportion, 0.01);
        EXPECT_EQ (gestures.total (true), 1); // one complete gesture per drag
        EXPECT_EQ (gestures.total (false), 1);
    }

    // Shift swaps to the velocity mode: the same 120 pixels no longer land on the middle.
    gain().setValueNotifyingHost (0.0f);
    drag (0.0f, -120.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_GT (std::abs (dial.valueToProportionOfLength (dial.getValue()) - 0.5), 0.05);
}

TEST_F (DialTest, DoubleClickAndAltClickReturnToTheDefault)
{
    const auto defaultValue = gain().convertFrom0to1 (gain().getDefaultValue());
    const juce::Point<float> centre { 50.0f, 50.0f };

    gain().setValueNotifyingHost (1.0f);
    dial.mouseDoubleClick (mouseAt (dial, centre, centre, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_NEAR (dial.getValue(), defaultValue, 1e-4);
    EXPECT_NEAR (gain().convertFrom0to1 (gain().getValue()), defaultValue, 1e-4);

    gain().setValueNotifyingHost (0.0f);
    const auto altClick = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    dial.mouseDown (mouseAt (dial, centre, centre, altClick));
    dial.mouseUp (mouseAt (dial, centre, centre, juce::ModifierKeys::altModifier));
    EXPECT_NEAR (gain().convertFrom0to1 (gain().getValue()), defaultValue, 1e-4);

    // Alt with another modifier is an ordinary press.
    gain().setValueNotifyingHost (0.0f);
    const auto altShift = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier
                                              | juce::ModifierKeys::leftButtonModifier);
    dial.mouseDown (mouseAt (dial, centre, centre, altShift));
    dial.mouseUp (mouseAt (dial, centre, centre, {}));
    EXPECT_NEAR (gain().getValue(), 0.0f, 1e-6);

    // A dial bound to an ID the state lacks has no default to return to.
    DialKnob stray;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> strayAttachment;
    setupDial (stray, processor.valueTreeState, "noSuchParameter", "STRAY", strayAttachment, parent);
    stray.setBounds (0, 0, 50, 50);
    stray.setValue (3.0);
    stray.mouseDoubleClick (mouseAt (stray, { 25.0f, 25.0f }, { 25.0f, 25.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_DOUBLE_EQ (stray.getValue(), 3.0);
}

TEST_F (DialTest, HoverAndPressFollowTheMouseAndRepaintTheOwnerSafely)
{
    std::vector<bool> calls;
    const auto installed = dial.onHoverChange;
    dial.onHoverChange = [&] (DialKnob& d, bool on)
    {
        calls.push_back (on);
        installed (d, on);
    };
    const juce::Point<float> centre { 50.0f, 50.0f };

    // A drag that ends outside the dial: release and exit both handled, in either order.
    dial.mouseEnter (mouseAt (dial, centre, centre, {}));
    dial.mouseDown (mouseAt (dial, centre, centre));
    EXPECT_TRUE (dial.hover && dial.pressed);
    dial.mouseExit (mouseAt (dial, { 400.0f, 50.0f }, centre));
    EXPECT_FALSE (dial.hover);
    EXPECT_TRUE (dial.pressed);
    dial.mouseUp (mouseAt (dial, { 400.0f, 50.0f }, centre, {}));
    EXPECT_FALSE (dial.hover || dial.pressed);
    EXPECT_EQ (calls, (std::vector<bool> { true, true, true, false }));

    // The owner's repaint callbacks do nothing once the owner is gone.
    auto owner = std::make_unique<juce::Component>();
    DialKnob orphan;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> orphanAttachment;
    setupDial (orphan, processor.valueTreeState, "bass", "BASS", orphanAttachment, *owner);
    owner->removeChildComponent (&orphan);
    owner.reset();
    orphan.onHoverChange (orphan, true);
    orphan.onValueChange();
    orphanAttachment.reset();
}

// How many LED ticks are lit, probed at the middle of each tick.
int litTicks (LedDial& dial)
{
    juce::Image image (juce::Image::ARGB, dial.getWidth(), dial.getHeight(), true);
    {
        juce::Graphics g (image);
        dial.paintEntireComponent (g, false);
    }
    const auto r = (float) dial.getWidth() / 2.0f;
    const auto lit = Theme::Colours::accent.interpolatedWith (juce::Colours::white, 0.35f);
    int count = 0;
    for (const auto degrees : art::dial::ledAngles)
    {
        const auto theta = degrees * juce::MathConstants<float>::pi / 180.0f;
        const auto pixel = image.getPixelAt (juce::roundToInt (r + std::sin (theta) * 0.9075f * r - 0.5f),
                                             juce::roundToInt (r - std::cos (theta) * 0.9075f * r - 0.5f));
        const auto near = std::abs (pixel.getRed() - lit.getRed()) < 40 && std::abs (pixel.getGreen() - lit.getGreen()) < 30
                          && pixel.getBlue() > 225;
        count += near ? 1 : 0;
    }
    return count;
}

TEST (LedDial, TicksLightFromTheStartOfTheArcToTheValue)
{
    LedDial dial;
    ASSERT_TRUE (dial.baseImage.isValid());
    ASSERT_TRUE (dial.pointerImage.isValid());
    dial.setBounds (0, 0, 200, 200);
    dial.setRange (0.0, 1.0);

    struct Case
    {
        double proportion;
        int lit;
    };
    // The lowest tick (-130.2 degrees) lies beyond the start of the arc plus the tolerance and
    // lights from a proportion of about 0.016.
    for (const auto c : { Case { 0.0, 0 }, Case { 0.01, 0 }, Case { 0.02, 1 }, Case { 0.5, 13 }, Case { 0.97, 24 }, Case { 1.0, 25 } })
    {
        SCOPED_TRACE (c.proportion);
        dial.setValue (c.proportion);
        EXPECT_EQ (litTicks (dial), c.lit);
    }

    // Wider than high: everything is drawn in the centred square.
    dial.setBounds (0, 0, 300, 200);
    dial.setValue (1.0);
    juce::Image image (juce::Image::ARGB, 300, 200, true);
    juce::Graphics g (image);
    dial.paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (20, 100).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (150, 100).getAlpha(), 0);
}

// Where the dial's drawn marker points, in whole degrees clockwise from straight up: the angle of
// the brightest spoke between two fractions of the radius (the knob's white line, the LED dial's pointer).
int drawnDegrees (DialKnob& dial, float innerFraction, float outerFraction)
{
    juce::Image image (juce::Image::ARGB, dial.getWidth(), dial.getHeight(), true);
    {
        juce::Graphics g (image);
        dial.paintEntireComponent (g, false);
    }
    const auto r = (float) dial.getWidth() / 2.0f;
    int best = 0;
    float bestBrightness = -1.0f;
    for (int degrees = -180; degrees < 180; ++degrees)
    {
        const auto theta = juce::degreesToRadians ((float) degrees);
        float brightness = 0.0f;
        for (auto fraction = innerFraction; fraction <= outerFraction; fraction += 0.05f)
            brightness += image.getPixelAt (juce::roundToInt (r + std::sin (theta) * fraction * r - 0.5f),
                                            juce::roundToInt (r - std::cos (theta) * fraction * r - 0.5f))
                              .getBrightness();
        if (brightness > bestBrightness)
        {
            bestBrightness = brightness;
            best = degrees;
        }
    }
    return best;
}

TEST (Dials, DrawnMarkerTurnsClockwiseFromMinus135ToPlus135Degrees)
{
    DialKnob knob;
    LedDial led;
    struct Case
    {
        DialKnob* dial;
        float innerFraction, outerFraction;
        double proportion;
        int degrees;
    };
    const Case cases[] {
        { &knob, 0.65f, 0.85f, 0.0, -135 }, { &knob, 0.65f, 0.85f, 0.5, 0 }, { &knob, 0.65f, 0.85f, 1.0, 135 },
        { &led, 0.35f, 0.65f, 0.0, -135 },  { &led, 0.35f, 0.65f, 0.5, 0 },  { &led, 0.35f, 0.65f, 1.0, 135 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dial == &knob ? "knob " : "LED dial ") + juce::String (c.proportion));
        c.dial->setBounds (0, 0, 200, 200);
        c.dial->setRange (0.0, 1.0);
        c.dial->setValue (c.proportion);
        EXPECT_NEAR (drawnDegrees (*c.dial, c.innerFraction, c.outerFraction), c.degrees, 3);
    }
}

TEST (DialImages, ReducedCopiesStayBetweenEightPixelsAndTheSource)
{
    const juce::Image source (juce::Image::ARGB, 384, 384, true);
    struct Case
    {
        int wanted, expected;
    };
    for (const auto c : { Case { 100, 100 }, Case { 192, 192 }, Case { 383, 383 }, Case { 384, 384 }, Case { 1000, 384 },
                          Case { 8, 8 }, Case { 4, 8 }, Case { 0, 8 } })
    {
        SCOPED_TRACE (c.wanted);
        const auto copy = downscaleImage (source, {}, c.wanted);
        EXPECT_EQ (copy.getWidth(), c.expected);
        EXPECT_EQ (copy.getHeight(), c.expected);
    }

    const auto cached = downscaleImage (source, {}, 100);
    EXPECT_EQ (downscaleImage (source, cached, 100), cached); // kept while the size holds
    EXPECT_FALSE (downscaleImage ({}, {}, 100).isValid());

    // A knob painted on a display with twice the pixels gets a copy of twice the size.
    DialKnob knob;
    knob.setBounds (0, 0, 60, 60);
    juce::Image target (juce::Image::ARGB, 120, 120, true);
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    knob.paintEntireComponent (g, false);
    EXPECT_EQ (knob.scaledKnob.getWidth(), 120);
    // The shadow reaches below the dial's own square.
    EXPECT_GT (target.getPixelAt (60, 119).getAlpha(), 0);
}

} // namespace
