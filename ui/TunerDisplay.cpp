/*
 * Paints the footer tuner from state that setReading stores: a header, the frequency, a 41-tick
 * scale with a lit spot, and the note with a glow and its cents. setReading also eases two values,
 * the needle and the in-tune glow, a step per reading, and chooses what to repaint. The in-tune
 * halo reaches above the display, so a change in the halo makes the parent repaint the display and
 * the halo together. paint only reads the fields and never changes them.
 */
#include "ui/TunerDisplay.h"

#include "ui/Theme.h"

namespace ovra::ui
{

namespace
{
// Colour for ticks more than 10 ticks from the centre.
const juce::Colour outerZone { 0xffffb050 };
const juce::Colour noteOutOfTune { 0xffeef3f7 };

// A fractional alpha as a colour byte: clamped, then rounded to the nearest step.
juce::Colour withAlpha (juce::Colour colour, float alpha)
{
    return colour.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f));
}

// Picks a tick's colour by its distance from centre tick 20, where each tick is 2.5 cents: within
// 2 ticks (±5 cents) green, within 10 accent, else outerZone; e.g. tick 33 is 13 away, so
// outerZone.
juce::Colour zoneColour (int tick)
{
    const auto distance = std::abs (tick - 20);
    if (distance <= 2)
        return Theme::Colours::green;
    if (distance <= 10)
        return Theme::Colours::accent;
    return outerZone;
}
} // namespace

TunerDisplay::TunerDisplay()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

TunerDisplay::~TunerDisplay() = default;

juce::String TunerDisplay::frequencyText (float frequency)
{
    return juce::String (frequency, 1) + " HZ";
}

juce::String TunerDisplay::centsText (float deviation)
{
    // Signed by the tenths shown, so a deviation that shows as zero reads "0.0" from either side.
    const auto tenths = std::round (deviation * 10.0f);
    if (tenths == 0.0f)
        return "0.0";
    // E.g. 2.36 gives tenths 24.0 and reads "+2.4"; a negative value carries its own minus sign.
    return (tenths > 0.0f ? "+" : "") + juce::String (tenths / 10.0f, 1);
}

float TunerDisplay::spotPosition (float needleCents)
{
    // Maps ±50 cents onto 0..40; e.g. -25 cents gives -0.5, then 0.5 * 0.5 * 40 = 10.
    return (juce::jlimit (-1.0f, 1.0f, needleCents / 50.0f) + 1.0f) * 0.5f * 40.0f;
}

juce::Rectangle<float> TunerDisplay::haloEllipse() const
{
    const auto H = (float) getHeight();
    // The note box starts at 0.06H and is 0.56H tall, so its centre sits at 0.34H.
    const auto centre = juce::Point<float> ((float) getWidth() / 2.0f, H * 0.06f + H * 0.28f); // the note box's centre
    const auto aboveParentTop = getParentComponent() != nullptr ? centre.y + (float) getY() : centre.y + H;
    // The ellipse is 1.4H wide; its height is capped at 0.9H and at twice the centre's distance
    // below the parent's top, so its top edge never rises past that edge. Without a parent that
    // distance is centre.y + H, so the 0.9H cap applies.
    return juce::Rectangle<float> (1.4f * H, juce::jmin (0.9f * H, 2.0f * juce::jmax (0.0f, aboveParentTop))).withCentre (centre);
}

void TunerDisplay::paintHalo (juce::Graphics& g, juce::Point<float> origin) const
{
    const auto strength = haloStrength();
    if (strength <= 0.0f)
        return;

    const auto ellipse = haloEllipse() + origin;
    const auto centre = ellipse.getCentre();
    // A radial fill that is green at 22% of the strength at the centre and fades to transparent
    // 0.7H from it.
    g.setGradientFill (juce::ColourGradient (withAlpha (Theme::Colours::green, strength * 0.22f), centre,
                                             Theme::Colours::green.withAlpha ((juce::uint8) 0),
                                             centre.translated ((float) getHeight() * 0.7f, 0.0f), true));
    g.fillEllipse (ellipse);
}

void TunerDisplay::setReading (const Reading& r)
{
    // Captured before the fields change, so the halo's change can be measured below.
    const auto haloBefore = haloStrength();
    // Cents moves of 0.05 or less do not count here; the needle check further down still catches a
    // needle that is catching up.
    const auto changed = r.on != on || r.hasPitch != hasPitch || r.note != note || std::abs (r.cents - cents) > 0.05f;

    on = r.on;
    hasPitch = r.hasPitch;
    note = r.note;
    cents = r.cents;
    hz = r.hz;

    // Without a pitch the spot stays where it was, so it does not sweep back to the centre.
    if (hasPitch)
        needle += (cents - needle) * 0.45f;

    const auto target = on && hasPitch && std::abs (cents) < 3.0f ? 1.0f : 0.0f;
    const auto glowBefore = inTuneGlow;
    // Eases 30% of the way toward 1 while within 3 cents, and toward 0 otherwise.
    inTuneGlow += (target - inTuneGlow) * 0.3f;

    const auto haloNow = haloStrength();
    auto* parent = getParentComponent();
    // The halo spills outside the bounds, so the parent repaints the union of the display and the
    // halo in parent coordinates. Otherwise the display repaints only itself, and only when
    // something visible moved.
    if (parent != nullptr && (std::abs (haloNow - haloBefore) > 0.01f || (haloNow > 0.0f) != (haloBefore > 0.0f)))
        parent->repaint (getBounds().getUnion ((haloEllipse() + getPosition().toFloat()).getSmallestIntegerContainer()));
    else if (changed || std::abs (inTuneGlow - glowBefore) > 0.01f || (hasPitch && std::abs (needle - cents) > 0.05f))
        repaint();
}

void TunerDisplay::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Fires only when the button is released inside the bounds, so dragging off before releasing
    // does nothing.
    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight() && onClick)
        onClick();
}

void TunerDisplay::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void TunerDisplay::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void TunerDisplay::paint (juce::Graphics& g)
{
    namespace C = Theme::Colours;
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const auto showing = isShowing();
    const auto inTune = isInTune();

    // The hover wash shows only while the tuner is off.
    if (hover && ! on)
    {
        g.setColour (C::accent.withAlpha ((juce::uint8) 0x0d));
        g.fillRoundedRectangle (2.0f, 2.0f, juce::jmax (0.0f, W - 4.0f), juce::jmax (0.0f, H - 4.0f), H * 0.12f);
    }

    const auto headerFont = Theme::font (H * 0.145f, Theme::medium, 0.45f);
    g.setFont (headerFont);
    g.setColour (on ? C::text : C::textDim);
    g.drawText ("TUNER", juce::Rectangle<float> (H * 0.42f, H * 0.05f, W * 0.3f, H * 0.32f),
                juce::Justification::centredLeft, false);

    if (showing)
    {
        g.setColour (C::textDim);
        g.drawText (frequencyText (hz), juce::Rectangle<float> (W - W * 0.3f - H * 0.1f, H * 0.05f, W * 0.3f, H * 0.32f),
                    juce::Justification::centredRight, false);
    }

    // The 41 ticks share 86% of the width, centred; tick i sits at (i + 0.5) steps from the span's
    // left edge.
    const auto step = W * 0.86f / 41.0f;
    const auto tickWidth = step * 0.56f;
    const auto fullHeight = H * 0.2f;
    const auto spot = spotPosition (needle);
    for (int i = 0; i <= 40; ++i)
    {
        // The centre tick is full height, every fifth tick is at 80%, and the rest are at 58%.
        const auto height = fullHeight * (i == 20 ? 1.0f : (i % 5 == 0 ? 0.8f : 0.58f));
        const juce::Rectangle<float> tick (W / 2.0f - W * 0.43f + ((float) i + 0.5f) * step - tickWidth / 2.0f,
                                           H * 0.77f - height / 2.0f, tickWidth, height);
        g.setColour (withAlpha (C::line, on ? 0.9f : 0.5f));
        g.fillRoundedRectangle (tick, tickWidth * 0.3f);

        // Light falls off linearly over 1.6 ticks from the spot; e.g. with the spot at 10.8, tick
        // 11 gets 0.875, tick 10 gets 0.5, tick 12 gets 0.25, and tick 9 gets none.
        const auto light = showing ? juce::jmax (0.0f, 1.0f - std::abs ((float) i - spot) / 1.6f) : 0.0f;
        if (light > 0.0f)
        {
            const auto colour = zoneColour (i);
            const auto grow = step * 0.35f;
            const juce::Rectangle<float> glow (tick.getX() - grow, tick.getY() - grow,
                                               juce::jmax (0.0f, tick.getWidth() + 2.0f * grow),
                                               juce::jmax (0.0f, tick.getHeight() + 2.0f * grow));
            g.setColour (withAlpha (colour, light * 0.35f));
            g.fillRoundedRectangle (glow, step * 0.4f);
            g.setColour (withAlpha (colour, light));
            g.fillRoundedRectangle (tick, tickWidth * 0.3f);
        }
        else if (i == 20 && on)
        {
            // An unlit centre tick glows green while on, from 0.25 alpha up to 0.85 as inTuneGlow
            // reaches 1.
            g.setColour (withAlpha (C::green, 0.25f + 0.6f * inTuneGlow));
            g.fillRoundedRectangle (tick, tickWidth * 0.3f);
        }
    }

    const juce::Rectangle<float> noteBox (W / 4.0f, H * 0.06f, W / 2.0f, H * 0.56f);
    if (showing)
    {
        // A zero origin works because the ellipse is already in this display's coordinates.
        paintHalo (g, {});

        Theme::glowText (g, note, noteBox, Theme::font (H * 0.48f, Theme::medium, 0.04f),
                         juce::Justification::centred, inTune ? C::green : noteOutOfTune,
                         inTune ? C::green : C::accent, inTune ? 0.9f : 0.35f, H * 0.06f);

        g.setFont (Theme::font (H * 0.13f, Theme::semiBold, 0.1f));
        g.setColour (inTune ? C::green : C::textDim);
        g.drawText (centsText (cents), juce::Rectangle<float> (W / 4.0f + W / 2.0f - H * 0.25f, H * 0.06f, H * 0.9f, H * 0.56f),
                    juce::Justification::centredLeft, false);
        // With a pitch shown, the prompt below is skipped.
        return;
    }

    g.setFont (Theme::font (H * 0.16f, Theme::medium, 0.4f));
    g.setColour ((on ? C::text : C::textDim).withAlpha ((juce::uint8) 0xcc));
    // While on without a pitch, this prompts for a string.
    g.drawText (on ? "PLAY A STRING" : "CLICK TO TUNE", noteBox, juce::Justification::centred, false);
}

} // namespace ovra::ui
