/*
 * Draws the editor's rotary dials and binds them to parameters. DialKnob paints a radial shadow
 * and a knob picture turned to the value. At whole display scales up to 4 it keeps that rendering
 * in an offscreen image and redraws it only when the area, scale, angle, hover or press changes.
 * LedDial paints a base picture, lit ticks from the arc start up to the value, and a turned
 * pointer. Both shrink their pictures through downscaleImage to the physical pixel size. setupDial
 * attaches a dial to a parameter and records it, so that endOpenGesture can close a drag's host
 * gesture that the attachment can no longer end.
 */
#include "ui/Dials.h"

#include "ui/ArtLayout.h"
#include "ui/Theme.h"

#include "BinaryData.h"

#include <cmath>
#include <utility>

namespace ovra::ui
{
namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    // Clamps to 0..1 before scaling, so for example 0.3 gives 77 and 1.4 gives 255.
    juce::uint8 alphaByte (float alpha) { return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f); }

    // Draws `image` m wide, centred on `centre` and turned by `angle`.
    void drawTurned (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float m, float angle)
    {
        const auto iw = (float) image.getWidth();
        const auto ih = (float) image.getHeight();
        // The picture's centre is moved to the origin and scaled so its width becomes m, with the
        // height scaled by the same factor. It is then rotated about that centre and finally moved
        // to `centre`.
        g.drawImageTransformed (image, juce::AffineTransform::translation (-iw / 2.0f, -ih / 2.0f)
                                           .scaled (m / iw)
                                           .rotated (angle)
                                           .translated (centre.x, centre.y));
    }
} // namespace

int downscaleWidth (const juce::Image& source, int size)
{
    // With a 1024-pixel source: a size of 100 gives 100, a size of 5 gives 8, and a size of 2000
    // gives 1024.
    return size < 8 ? 8 : juce::jmin (source.getWidth(), size);
}

juce::Image downscaleImage (const juce::Image& source, const juce::Image& cached, int size)
{
    if (! source.isValid())
        return {};

    const auto target = downscaleWidth (source, size);
    if (cached.isValid() && cached.getWidth() == target)
        return cached;

    auto copy = source;
    // Halving keeps each resample within a factor of two. For example, 1024 to a target of 100
    // goes 1024, 512, 256, 128, and then a final step goes from 128 to 100. That last step is
    // square, target by target.
    while (copy.getWidth() / 2 >= target)
        copy = copy.rescaled (copy.getWidth() / 2, copy.getHeight() / 2, juce::Graphics::highResamplingQuality);
    if (copy.getWidth() != target)
        copy = copy.rescaled (target, target, juce::Graphics::highResamplingQuality);
    return copy;
}

//==============================================================================
DialKnob::DialKnob()
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setRotaryParameters (dialArcStart, dialArcEnd, true);
    setMouseDragSensitivity (240); // 240 pixels of drag cover the whole range
    // Holding Shift swaps the drag into velocity mode.
    setVelocityModeParameters (0.6, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    setScrollWheelEnabled (true);
    setPaintingIsUnclipped (true); // the shadow reaches past the bounds
    knobImage = juce::ImageCache::getFromMemory (BinaryData::ovra_dial_png, BinaryData::ovra_dial_pngSize);
}

DialKnob::~DialKnob()
{
    endOpenGesture();
}

void DialKnob::startedDragging()
{
    // The attachment opens the host gesture itself; this only remembers which parameter it is on.
    openGesture = boundParameter;
}

void DialKnob::stoppedDragging()
{
    // A drag that ends normally is closed by the attachment, so nothing remains open.
    openGesture = nullptr;
}

void DialKnob::endOpenGesture()
{
    // The pointer is cleared before the call, so a second call cannot end the same gesture twice.
    if (auto* parameter = std::exchange (openGesture, nullptr))
        parameter->endChangeGesture();
}

void DialKnob::mouseEnter (const juce::MouseEvent& event)
{
    hover = true;
    if (onHoverChange)
        onHoverChange (*this, true);
    repaint();
    juce::Slider::mouseEnter (event);
}

void DialKnob::mouseExit (const juce::MouseEvent& event)
{
    hover = false;
    // While the button is still held, leaving the dial reports true, so the owner keeps showing
    // the value during a drag outside.
    if (onHoverChange)
        onHoverChange (*this, pressed);
    repaint();
    juce::Slider::mouseExit (event);
}

void DialKnob::mouseDown (const juce::MouseEvent& event)
{
    pressed = true;
    if (onHoverChange)
        onHoverChange (*this, true);
    juce::Slider::mouseDown (event);
    repaint();
}

void DialKnob::mouseUp (const juce::MouseEvent& event)
{
    pressed = false;
    juce::Slider::mouseUp (event);
    if (onHoverChange)
        onHoverChange (*this, hover);
    repaint();
}

float DialKnob::valueAngle()
{
    const auto p = (float) valueToProportionOfLength (getValue());
    // Subtracting two pi puts the arc at -2.356 rad for a proportion of 0, at 0 (straight up) for
    // 0.5, and at 2.356 for 1.
    return dialArcStart + p * (dialArcEnd - dialArcStart) - twoPi;
}

int DialKnob::physicalSize (juce::Graphics& g, float size)
{
    // A scale below 1 counts as 1. A 40-unit size on a 2x display gives 80 pixels.
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    return juce::roundToInt (scale * size);
}

void DialKnob::scaledKnobImage (int size)
{
    scaledKnob = downscaleImage (knobImage, scaledKnob, size);
}

void DialKnob::paint (juce::Graphics& g)
{
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Drawn back pixel for pixel only at a whole scale; otherwise the dial is drawn afresh.
    if (scale != std::round (scale) || scale > 4.0f)
    {
        // The cache is dropped here, so returning to a whole scale rebuilds it.
        drawn = {};
        paintKnob (g);
        return;
    }

    const auto m = juce::jmin (getWidth(), getHeight());
    // The shadow ellipse has a radius of 0.56 m and is centred 0.06 m low, so it reaches 0.12 m
    // past the dial's edge. For m = 50 that is an expansion of 7 pixels.
    const auto area = getLocalBounds().expanded ((int) std::ceil (0.12f * (float) m) + 1); // the shadow's reach
    const auto angle = valueAngle();
    if (! drawn.image.isValid() || drawn.area != area || drawn.scale != scale || drawn.angle != angle
        || drawn.hover != hover || drawn.pressed != pressed)
    {
        const auto factor = (int) scale;
        // The image is sized in physical pixels and starts cleared, because the shadow is
        // translucent.
        drawn = { juce::Image (juce::Image::ARGB, juce::jmax (1, area.getWidth() * factor), juce::jmax (1, area.getHeight() * factor), true),
                  area, angle, scale, hover, pressed };
        juce::Graphics ig (drawn.image);
        // This maps the dial's coordinates into the image: area origin to (0,0), then up to
        // physical pixels.
        ig.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        paintKnob (ig);
    }
    // This is the inverse of the transform above, so each image pixel lands on one device pixel.
    g.drawImageTransformed (drawn.image, juce::AffineTransform::scale (1.0f / scale).translated ((float) area.getX(), (float) area.getY()));
}

void DialKnob::paintKnob (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto m = juce::jmin (w, h);
    const juce::Point<float> centre { w / 2.0f, h / 2.0f };
    const auto angle = valueAngle();

    const juce::Point<float> shadowCentre { centre.x, centre.y + 0.06f * m };
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x8c), shadowCentre,
                                             juce::Colours::transparentBlack, shadowCentre.translated (0.56f * m, 0.0f), true));
    g.fillEllipse (juce::Rectangle<float> (1.12f * m, 1.12f * m).withCentre (shadowCentre));

    if (knobImage.isValid())
    {
        // For example, m = 50 on a 2x display asks for a 100-pixel-wide knob.
        scaledKnobImage (physicalSize (g, m));
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        drawTurned (g, scaledKnob, centre, m, angle);
    }

    if (hover || pressed)
    {
        // The ring is stronger while pressed (0.55) than while only hovered (0.3).
        g.setColour (Theme::Colours::accent.withAlpha (alphaByte (pressed ? 0.55f : 0.3f)));
        g.drawEllipse (juce::Rectangle<float> (0.98f * m, 0.98f * m).withCentre (centre), juce::jmax (1.0f, 0.025f * m));
    }
}

//==============================================================================
LedDial::LedDial()
{
    baseImage = juce::ImageCache::getFromMemory (BinaryData::ovra_dial2_base_png, BinaryData::ovra_dial2_base_pngSize);
    pointerImage = juce::ImageCache::getFromMemory (BinaryData::ovra_dial2_pointer_png, BinaryData::ovra_dial2_pointer_pngSize);
}

LedDial::~LedDial() = default;

void LedDial::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto m = juce::jmin (w, h);
    const auto r = m / 2.0f;
    const juce::Point<float> centre { w / 2.0f, h / 2.0f };
    const auto angle = valueAngle();
    const auto n = physicalSize (g, m);
    const auto square = juce::Rectangle<float> (m, m).withCentre (centre);

    // Only the base's width is compared; the pointer is rebuilt together with it.
    if (baseImage.isValid() && (! scaledBase.isValid() || scaledBase.getWidth() != downscaleWidth (baseImage, n)))
    {
        scaledBase = downscaleImage (baseImage, scaledBase, n);
        scaledPointer = downscaleImage (pointerImage, scaledPointer, n);
    }

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (scaledBase.isValid())
        g.drawImage (scaledBase, square, juce::RectanglePlacement::stretchToFit);

    // Ticks from the start of the arc up to the value; 0.01 rad of slack at both ends.
    const auto u = juce::jmax (1.0f, 0.016f * m);
    const auto halo = Theme::Colours::accent.withAlpha ((juce::uint8) 0x47);
    const auto core = Theme::Colours::accent.interpolatedWith (juce::Colours::white, 0.35f);
    for (const auto degrees : art::dial::ledAngles)
    {
        const auto theta = degrees * 0.017453292f;
        // The arc starts at dialArcStart minus two pi, which is -2.356 rad. With the value at the
        // middle (angle 0), a tick at -90 degrees is lit and one at 30 degrees is skipped.
        if (theta < dialArcStart - twoPi - 0.01f || theta > angle + 0.01f)
            continue;
        const auto at = [&] (float radius)
        { return juce::Point<float> (centre.x + std::sin (theta) * radius * r, centre.y - std::cos (theta) * radius * r); };
        const juce::Line<float> tick { at (art::dial::ledInnerRadius), at (art::dial::ledOuterRadius) };
        g.setColour (halo);
        // A wide, translucent halo is drawn first, under a narrow, brighter core.
        g.drawLine (tick, 3.2f * u);
        g.setColour (core);
        g.drawLine (tick, u);
    }

    if (scaledPointer.isValid())
        drawTurned (g, scaledPointer, centre, m, angle);

    if (hover || pressed)
    {
        // The strength follows the live button state rather than `pressed`.
        g.setColour (Theme::Colours::accent.withAlpha (alphaByte (isMouseButtonDown() ? 0.5f : 0.25f)));
        g.drawEllipse (square, juce::jmax (1.0f, 0.02f * m));
    }
}

//==============================================================================
void setupDial (DialKnob& dial, juce::AudioProcessorValueTreeState& state, const char* parameterID,
                const char* caption, std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& holder,
                juce::Component& parent)
{
    dial.caption = caption;
    dial.setTitle (caption);
    parent.addAndMakeVisible (dial);

    // The new attachment exists before the old one goes.
    auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, dial);
    holder = std::move (attachment);
    // The pointer is null for an unknown ID; the dial then gets no double-click default.
    auto* parameter = state.getParameter (parameterID);
    dial.boundParameter = parameter;

    if (parameter != nullptr)
        dial.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                        juce::ModifierKeys::altModifier);

    // The safe pointer turns a callback that arrives after the parent is deleted into a no-op.
    dial.onHoverChange = [safeParent = juce::Component::SafePointer<juce::Component> (&parent)] (DialKnob&, bool)
    {
        if (safeParent != nullptr)
            safeParent->repaint();
    };
    dial.onValueChange = [safeParent = juce::Component::SafePointer<juce::Component> (&parent)]
    {
        if (safeParent != nullptr)
            safeParent->repaint();
    };
}

} // namespace ovra::ui
