/*
 * Lays a dark translucent veil over its whole area with a rounded panel centred on it; a mouse-up
 * anywhere or an Escape key calls `onClose`, which decides whether to close it.
 */
#include "ui/HelpOverlay.h"

#include "ui/Theme.h"

namespace ovra::ui
{

HelpOverlay::HelpOverlay()
{
    // Escape reaches `keyPressed` only while the overlay has keyboard focus.
    setWantsKeyboardFocus (true);
}

HelpOverlay::~HelpOverlay() = default;

void HelpOverlay::mouseUp (const juce::MouseEvent&)
{
    if (onClose)
        onClose();
}

bool HelpOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && onClose)
    {
        onClose();
        return true;
    }
    return false;
}

void HelpOverlay::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.fillAll (juce::Colour (0xc7020305));
    // The panel is 62 % by 84 % of the overlay; its corner radius scales with the panel's width
    // against 992.
    const auto panel = juce::Rectangle<float> (0.62f * w, 0.84f * h).withCentre ({ w / 2.0f, h / 2.0f });
    g.setColour (Theme::Colours::panel.withAlpha ((juce::uint8) 0xf2));
    g.fillRoundedRectangle (panel, 14.0f * panel.getWidth() / 992.0f);
}

} // namespace ovra::ui
