/*
 * Implements four small controls. The choice selector and the round module toggle bind to a
 * parameter through a juce::ParameterAttachment, and the two push buttons call an onClick. A bound
 * control changes what it shows only in applyParameterValue, the attachment's callback: a click
 * writes the parameter, and the repaint follows when the value comes back. Every control acts in
 * mouseUp, and only when the release lands inside its own bounds, so dragging off a pressed
 * control cancels it. ArtButton leaves all drawing to its owner's drawArt and can also repaint an
 * area of its parent for a hover look that reaches past its bounds.
 */
#include "ui/Buttons.h"

#include "ui/Theme.h"

namespace ovra::ui
{

namespace
{
    // Tests the release point in the component's own coordinates. mouseUp goes to the component
    // that took the press, so a press dragged out and released elsewhere fails here.
    bool releasedInside (const juce::Component& component, const juce::MouseEvent& e)
    {
        return component.getLocalBounds().contains (e.getPosition());
    }

    // The release of PanelButton and ArtButton: a press released outside does nothing.
    void clickIfReleasedInside (const juce::Component& button, const juce::MouseEvent& e,
                                const std::function<void()>& onClick)
    {
        if (releasedInside (button, e) && onClick)
            onClick();
    }

    // Any parameter that is not an AudioParameterChoice gives an empty list. The selector then
    // draws no text, and step does nothing.
    juce::StringArray choicesOf (juce::RangedAudioParameter& parameter)
    {
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
            return choice->choices;
        return {};
    }
} // namespace

//==============================================================================
ChoiceSelector::ChoiceSelector (juce::RangedAudioParameter& parameter)
    : attachment (parameter, [this] (float v) { applyParameterValue (v); }, nullptr),
      choices (choicesOf (parameter))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Runs applyParameterValue with the parameter's current value, so index matches the parameter
    // from the start instead of sitting at 0.
    attachment.sendInitialUpdate();
}

ChoiceSelector::~ChoiceSelector() = default;

void ChoiceSelector::applyParameterValue (float value)
{
    // Rounds to a choice index and clamps it to 0..size-1; with no choices the upper bound stays
    // 0, so jlimit still gets a valid range. Example: 2.6 with three choices rounds to 3 and is
    // clamped to 2.
    index = juce::jlimit (0, juce::jmax (choices.size() - 1, 0), juce::roundToInt (value));
    repaint();
}

void ChoiceSelector::step (int amount)
{
    const int n = choices.size();
    // With one choice there is nowhere to go; the single-valued range would also turn the choice into
    // a NaN on its way to the host.
    if (n < 2)
        return;
    // The C++ remainder of a negative sum is negative, so n is added and the remainder taken
    // again. Example: n = 3, index 0, amount -1 gives (0 - 1) % 3 = -1, then (3 - 1) % 3 = 2.
    // index itself changes only when the callback returns the value.
    attachment.setValueAsCompleteGesture ((float) ((n + (index + amount) % n) % n));
}

void ChoiceSelector::mouseMove (const juce::MouseEvent& e)
{
    // The left half gives -1, and the right half, including the exact centre, gives +1. Repainting
    // only on a change of side keeps moves within one half from redrawing.
    const int side = (float) getWidth() / 2.0f > e.position.x ? -1 : 1;
    if (side != hoverSide)
    {
        hoverSide = side;
        repaint();
    }
}

void ChoiceSelector::mouseExit (const juce::MouseEvent&)
{
    hoverSide = 0;
    repaint();
}

void ChoiceSelector::mouseUp (const juce::MouseEvent& e)
{
    // Uses the same split as mouseMove, so the chevron lit under the pointer is the direction
    // taken.
    if (releasedInside (*this, e))
        step ((float) getWidth() / 2.0f > e.position.x ? -1 : 1);
}

// Wheel up (positive deltaY) steps back. Any other delta steps forward, including zero or a
// horizontal-only scroll.
void ChoiceSelector::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Not passed on: the wheel over a selector must not scroll what lies behind it.
    step (wheel.deltaY > 0.0f ? -1 : 1);
}

// The arms span 0.32 of the height around x, with the tip d/2 toward the pointing side. With h =
// 30, d = 4.8, so a left chevron runs from x + 2.4 at its ends to x - 2.4 at its tip.
void ChoiceSelector::drawChevron (juce::Graphics& g, float x, bool pointsLeft, bool lit) const
{
    const auto h = (float) getHeight();
    const auto d = h * 0.16f;
    const auto cy = h / 2.0f;
    const auto tip = pointsLeft ? -d / 2.0f : d / 2.0f;

    juce::Path chevron;
    chevron.startNewSubPath (x - tip, cy - d);
    chevron.lineTo (x + tip, cy);
    chevron.lineTo (x - tip, cy + d);

    g.setColour (lit ? Theme::Colours::accent : juce::Colour (0xff6f7b87));
    g.strokePath (chevron, { 1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}

void ChoiceSelector::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Inset by one pixel so the 1-pixel outline is not clipped at the edges. jmax keeps the size
    // non-negative below 2 pixels.
    const juce::Rectangle<float> body (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));

    g.setColour (juce::Colour (0xd90b0f14));
    g.fillRoundedRectangle (body, h * 0.18f);
    g.setColour (juce::Colour (0xff2b3540));
    g.drawRoundedRectangle (body, h * 0.18f, 1.0f);

    const bool over = isMouseOver();
    // Chevrons sit 0.45 h in from each end. The text box starts at 0.9 h and is 1.8 h narrower
    // than the selector, leaving each chevron a 0.9 h square.
    drawChevron (g, h * 0.45f, true, over && hoverSide < 0);
    drawChevron (g, w - h * 0.45f, false, over && hoverSide > 0);

    g.setColour (juce::Colour (0xffe3e9ef));
    g.setFont (Theme::font (h * 0.36f, Theme::medium, 0.18f));
    g.drawText (choices[index], juce::Rectangle<float> (h * 0.9f, 0.0f, juce::jmax (0.0f, w - 1.8f * h), h),
                juce::Justification::centred, true);
}

//==============================================================================
ModuleToggle::ModuleToggle()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ModuleToggle::~ModuleToggle() = default;

void ModuleToggle::attach (juce::RangedAudioParameter& parameter)
{
    // A second attach replaces and destroys the earlier attachment. sendInitialUpdate then makes
    // the look and onChange follow the new parameter at once.
    attachment = std::make_unique<juce::ParameterAttachment> (
        parameter, [this] (float v) { applyParameterValue (v); }, nullptr);
    attachment->sendInitialUpdate();
}

void ModuleToggle::applyParameterValue (float value)
{
    // Any value of 0.5 or more reads as on. onChange hears every value the parameter sends,
    // including the initial update from attach.
    on = value >= 0.5f;
    if (onChange)
        onChange (on);
    repaint();
}

void ModuleToggle::setOn (bool state, bool notify)
{
    if (attachment != nullptr && notify)
    {
        attachment->setValueAsCompleteGesture (state ? 1.0f : 0.0f);
        return;
    }
    on = state;
    if (notify && onChange)
        onChange (on);
    repaint();
}

void ModuleToggle::mouseUp (const juce::MouseEvent& e)
{
    if (! releasedInside (*this, e))
        return;

    // When bound, the opposite of the shown state goes to the parameter, and on flips only when
    // the callback returns. When unbound, on flips here and onChange is told.
    if (attachment != nullptr)
    {
        attachment->setValueAsCompleteGesture (on ? 0.0f : 1.0f); // the callback repaints
        return;
    }
    on = ! on;
    if (onChange)
        onChange (on);
    repaint();
}

void ModuleToggle::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void ModuleToggle::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void ModuleToggle::paint (juce::Graphics& g)
{
    const auto accent = Theme::Colours::accent;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto m = juce::jmin (w, h);
    const auto d = m * 0.42f;
    const juce::Rectangle<float> disc (w / 2.0f - d / 2.0f, h / 2.0f - d / 2.0f, d, d);

    if (on)
    {
        // Three halos are drawn from the widest (k = 3) inward, with alpha 0.1, 0.2 and 0.3 toward
        // the disc. With m = 40, d = 16.8 and the widest halo is 16.8 + 2 * 10.8 = 38.4 across.
        for (int k = 3; k >= 1; --k)
        {
            const auto grow = m * 0.09f * (float) k;
            const auto diameter = juce::jmax (0.0f, d + 2.0f * grow);
            g.setColour (accent.withAlpha ((float) (4 - k) * 0.1f));
            g.fillEllipse (disc.withSizeKeepingCentre (diameter, diameter));
        }
        g.setColour (accent);
        g.fillEllipse (disc);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xa6));
        // The highlight is 0.36 d wide and centred 0.42 d from the disc's top-left, just toward
        // the upper left of its middle.
        g.fillEllipse (disc.getX() + 0.24f * d, disc.getY() + 0.24f * d, 0.36f * d, 0.36f * d);
        return;
    }

    g.setColour (juce::Colour (0xff11161c));
    g.fillEllipse (disc);
    // Hover raises the outline from alpha 0xb2 to full. The stroke is never thinner than one
    // pixel.
    g.setColour (juce::Colour (0xff4a5560).withAlpha ((juce::uint8) (hover ? 0xff : 0xb2)));
    g.drawEllipse (disc, juce::jmax (1.0f, m * 0.05f));
}

//==============================================================================
PanelButton::PanelButton (juce::String buttonText)
    : text (std::move (buttonText))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

PanelButton::~PanelButton() = default;

void PanelButton::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void PanelButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void PanelButton::mouseUp (const juce::MouseEvent& e)
{
    clickIfReleasedInside (*this, e, onClick);
}

void PanelButton::paint (juce::Graphics& g)
{
    const auto accent = Theme::Colours::accent;
    const auto bw = (float) juce::jmax (0, getWidth() - 2);
    const auto bh = (float) juce::jmax (0, getHeight() - 2);
    const juce::Rectangle<float> box (1.0f, 1.0f, bw, bh);

    // Hover tints fill, outline and text with the accent. The corner radius follows the box
    // height, so the shape holds at any size.
    g.setColour (hover ? accent.withAlpha ((juce::uint8) 0x24) : juce::Colour (0xd90b0f14));
    g.fillRoundedRectangle (box, bh * 0.2f);
    g.setColour (hover ? accent.withAlpha ((juce::uint8) 0xcc) : juce::Colour (0xff3a4652));
    g.drawRoundedRectangle (box, bh * 0.2f, 1.0f);

    g.setFont (Theme::font (bh * 0.4f, Theme::medium, 0.3f));
    g.setColour (hover ? accent : juce::Colour (0xffc9d3dc));
    g.drawText (text, box, juce::Justification::centred, false);
}

//==============================================================================
ArtButton::ArtButton() = default;

ArtButton::~ArtButton() = default;

void ArtButton::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaintHover();
}

void ArtButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaintHover();
}

void ArtButton::repaintHover()
{
    repaint();
    // The parent repaints only when a hoverArea is set, so a button whose hover look stays inside
    // it costs a single repaint.
    if (auto* parent = getParentComponent(); parent != nullptr && ! hoverArea.isEmpty())
        parent->repaint (hoverArea);
}

void ArtButton::mouseUp (const juce::MouseEvent& e)
{
    clickIfReleasedInside (*this, e, onClick);
}

void ArtButton::paint (juce::Graphics& g)
{
    // Passes hover so the owner's drawing can show it. With no drawArt nothing is painted, but
    // clicks still work.
    if (drawArt)
        drawArt (g, getLocalBounds().toFloat(), hover);
}

} // namespace ovra::ui
