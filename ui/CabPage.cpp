/*
 * Lays out the two cabinet slots on a 1504-unit design width, forwards each tick to both slots,
 * and paints the backdrop behind them: a radial gradient and a faint one-pixel grid.
 */
#include "ui/CabPage.h"

#include "ui/ArtLayout.h"
#include "ui/Theme.h"

namespace ovra::ui
{

CabPage::CabPage (OvraAudioProcessor& p) : Page (p, pageArtRects::cab, nullptr, 0), slotA (p, 0), slotB (p, 1)
{
    addAndMakeVisible (slotA);
    addAndMakeVisible (slotB);
}

CabPage::~CabPage() = default;

void CabPage::tick()
{
    slotA.tick();
    slotB.tick();
}

void CabPage::layout()
{
    // Each slot is 720 by 600 design units, 12 units from the top, so at a width of 752 (s = 0.5)
    // slot B starts at x 380.
    const float s = (float) getWidth() / 1504.0f;
    const auto place = [s] (CabSlot& slot, float x) {
        slot.setBounds (juce::roundToInt (x * s), juce::roundToInt (12.0f * s), juce::roundToInt (720.0f * s),
                        juce::roundToInt (600.0f * s));
    };
    place (slotA, 24.0f);
    place (slotB, 760.0f);
}

void CabPage::paintStatic (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0e1520), 0.5f * w, 0.35f * h, Theme::Colours::background, 0.5f * w,
                                             1.2f * h, true));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));

    const float step = w / 48.0f;
    // A zero or NaN step would never advance the grid loops, so painting stops after the gradient.
    if (! (step > 0.0f))
        return;
    g.setColour (Theme::Colours::accent.withAlpha ((juce::uint8) 0x08));
    if (h > 0.0f)
        for (float x = 0.0f; x < w; x += step)
            g.fillRect (juce::Rectangle<float> ((float) (int) x, 0.0f, 1.0f, h));
    for (float y = 0.0f; y < h; y += step)
        g.fillRect (juce::Rectangle<float> (0.0f, (float) (int) y, w, 1.0f));
}

} // namespace ovra::ui
