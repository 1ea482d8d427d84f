#include "ui/Footer.h"

#include "core/PluginProcessor.h"
#include "ui/Page.h"
#include "ui/SystemOpener.h"
#include "ui/Theme.h"

#include <tuple>

namespace ovra::ui
{

namespace
{
// A fractional alpha as a colour byte: clamped, then rounded to the nearest step.
juce::Colour withAlpha (juce::Colour colour, float alpha)
{
    return colour.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f));
}

juce::Colour withAlpha (juce::Colour colour, int alpha)
{
    return colour.withAlpha ((juce::uint8) alpha);
}

const juce::Colour donateRed { 0xffe8394a };
const juce::Colour donatePink { 0xffff6b78 };

// The pill inside the donate button's bounds, in the bounds' coordinates.
juce::Rectangle<float> donatePill (juce::Rectangle<float> bounds)
{
    return bounds.reduced (0.12f * bounds.getHeight());
}
} // namespace

Footer::Footer (OvraAudioProcessor& processorToUse) : processor (processorToUse)
{
    auto& state = processor.valueTreeState;
    const auto parameter = [&state] (const char* id) -> juce::RangedAudioParameter& { return *state.getParameter (id); };

    setupDial (gateDial, state, "gateThresh", "GATE", gateAttachment, *this);
    setupDial (compDial, state, "comp", "COMPRESSOR", compAttachment, *this);

    compToggle.setTitle ("Compressor on/off");
    compToggle.attach (parameter ("compOn"));
    compToggle.onChange = [this] (bool on) { compToggled (on); };
    compToggled (compToggle.on);
    addAndMakeVisible (compToggle);

    donateButton.setTitle (juce::String ("Donate (") + donationAddress + ")");
    donateButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    donateButton.onClick = [this] { donateAction(); };
    donateButton.drawArt = [this] (juce::Graphics& g, juce::Rectangle<float> r, bool hover) { drawDonateButton (g, r, hover); };
    addAndMakeVisible (donateButton);

    setupDial (doublerDial, state, "doubler", "DOUBLER", doublerAttachment, *this);

    gateToggle.setTitle ("Gate on/off");
    doublerToggle.setTitle ("Doubler on/off");
    tunerToggle.setTitle ("Tuner on/off");

    // Each callback runs once now, so a module that starts off starts with its dial dimmed.
    gateToggle.attach (parameter ("gateOn"));
    doublerToggle.attach (parameter ("doublerOn"));
    gateToggle.onChange = [this] (bool on) { gateToggled (on); };
    doublerToggle.onChange = [this] (bool on) { doublerToggled (on); };
    gateToggled (gateToggle.on);
    doublerToggled (doublerToggle.on);

    // The tuner may still be on from an earlier editor: show it, without switching anything.
    tunerToggle.setOn (processor.tunerOn.load(), false);
    tunerToggle.onChange = [this] (bool on) { tunerToggled (on); };

    tunerDisplay.onClick = [this] { tunerDisplayClicked(); };

    for (auto* child : std::initializer_list<Component*> { &gateToggle, &doublerToggle, &tunerToggle, &tunerDisplay })
        addAndMakeVisible (child);

    setOpaque (true);
}

Footer::~Footer() = default;

void Footer::resized()
{
    const auto s = (float) getHeight() / 112.0f;
    const auto place = [s] (Component& child, float x, float y, float w, float h)
    {
        child.setBounds (juce::roundToInt (x * s), juce::roundToInt (y * s), juce::roundToInt (w * s), juce::roundToInt (h * s));
    };

    place (donateButton, 12, 70, 92, 30);
    place (gateToggle, 238, 16, 26, 26);
    place (gateDial, 150, 40, 60, 60);
    place (compToggle, 478, 16, 26, 26);
    place (compDial, 380, 40, 60, 60);
    place (tunerToggle, 568, 16, 26, 26);
    place (tunerDisplay, 560, 10, 480, 96);
    // The toggle sits over the display's top-left corner and must stay clickable there.
    tunerToggle.toFront (false);
    place (doublerToggle, 1462, 16, 26, 26);
    place (doublerDial, 1390, 40, 60, 60);

    const auto [centre, radius] = donateGlow();
    donateButton.hoverArea = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre).expanded (1.0f).getSmallestIntegerContainer();
}

std::pair<juce::Point<float>, float> Footer::donateGlow() const
{
    const auto pill = donatePill (donateButton.getBounds().toFloat());
    return { pill.getCentre(), 0.75f * pill.getWidth() };
}

void Footer::dimDial (LedDial& dial, bool on)
{
    // Dimmed, not disabled: the dial stays usable while its module is off.
    dial.setAlpha (on ? 1.0f : 0.45f);
    repaint();
}

void Footer::gateToggled (bool on) { dimDial (gateDial, on); }
void Footer::compToggled (bool on) { dimDial (compDial, on); }
void Footer::doublerToggled (bool on) { dimDial (doublerDial, on); }

void Footer::tunerToggled (bool on)
{
    processor.tunerOn.store (on);
    repaint();
}

void Footer::tunerDisplayClicked()
{
    tunerToggle.setOn (! tunerToggle.on, true);
}

void Footer::donateAction()
{
    // Through our opener, never a shell; a failed launch is simply ignored.
    SystemOpener::openWebPage (donationAddress);
}

// The word follows the light's own threshold, so it switches after the light is half lit, and at
// once when the gate closes.
const char* Footer::gateText() const
{
    return gateLed > 0.5f && gateToggle.on ? "OPEN" : "CLOSED";
}

void Footer::tick()
{
    const auto ledBefore = gateLed;
    gateLed += ((processor.meters.gateOpen.load (std::memory_order_relaxed) ? 1.0f : 0.0f) - gateLed) * 0.5f;

    const auto meterBefore = compMeter;
    const auto reduction = processor.compressor.compGainReduction.load (std::memory_order_relaxed);
    compMeter += (reduction - compMeter) * (reduction > compMeter ? 0.6f : 0.25f);
    // The fall never reaches zero by itself, and once its steps are too small to repaint the last
    // sliver drawn would stay: below a fifth of a decibel with nothing reduced, the bar is empty.
    if (reduction <= 0.0f && compMeter < 0.2f)
        compMeter = 0.0f;

    // Only the light with its word and the bar: the rest of the gate's and compressor's corner (their
    // glowing titles, dials and values) stays as it is while the sound plays.
    const auto s = (float) getHeight() / 112.0f;
    const auto area = [s] (float x, float y, float w, float h)
    { return juce::Rectangle<float> (x * s, y * s, w * s, h * s).getSmallestIntegerContainer().expanded (1); };
    if (std::abs (gateLed - ledBefore) > 0.01f)
        repaint (area (216.0f, 72.0f, 101.0f, 20.0f));
    if (std::abs (compMeter - meterBefore) > 0.05f)
        repaint (area (449.0f, 76.0f, 70.0f, 12.0f));

    TunerDisplay::Reading reading;
    reading.on = processor.tunerOn.load();
    if (reading.on)
    {
        const auto tuned = processor.tuner.getReading();
        reading.hasPitch = tuned.valid;
        reading.note = tuned.noteName;
        reading.cents = tuned.cents;
        reading.hz = tuned.frequencyHz;
    }

    // Whoever switched the tuner (a second editor, a test), the toggle shows the processor's state.
    if (reading.on != tunerToggle.on)
        tunerToggle.setOn (reading.on, false);

    tunerDisplay.setReading (reading);
}

void Footer::paint (juce::Graphics& g)
{
    namespace C = Theme::Colours;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = h / 112.0f;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0b0f14), 0.0f, 0.0f, juce::Colour (0xff05070a), 0.0f, h, false));
    g.fillRect (0.0f, 0.0f, w, h);

    juce::ColourGradient topLine (withAlpha (C::accent, 0), 0.0f, 0.0f, withAlpha (C::accent, 0), w, 0.0f, false);
    topLine.addColour (0.5, withAlpha (C::accent, 89));
    g.setGradientFill (topLine);
    g.fillRect (0.0f, 0.0f, w, 1.0f);

    // The glows that reach past their components, painted here under them; their repaints include
    // these areas.
    {
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (tunerDisplay.getBounds());
        tunerDisplay.paintHalo (g, tunerDisplay.getPosition().toFloat());
    }
    if (donateButton.hover)
    {
        const auto [centre, radius] = donateGlow();
        drawGlowDot (g, centre, radius, donateRed, 0.25f);
    }

    const auto labelFont = Theme::font (14.0f * s, Theme::medium, 0.45f);
    for (auto [text, toggle, x, width] : { std::tuple<const char*, ModuleToggle*, float, float> { "GATE", &gateToggle, 120.0f, 110.0f },
                                           { "COMP", &compToggle, 350.0f, 120.0f },
                                           { "DOUBLER", &doublerToggle, 1260.0f, 196.0f } })
    {
        const auto on = toggle->on;
        Theme::glowText (g, text, { x * s, 14.0f * s, width * s, 30.0f * s }, labelFont, juce::Justification::centredRight,
                         on ? C::text : C::textDim, C::accent, on ? 0.35f : 0.0f, 5.0f * s);
    }

    g.setColour (C::line);
    g.fillRect (340.0f * s, 30.0f * s, 1.0f, 56.0f * s);
    g.fillRect (540.0f * s, 18.0f * s, 1.0f, 76.0f * s);
    g.fillRect (1060.0f * s, 18.0f * s, 1.0f, 76.0f * s);
}

void Footer::paintOverChildren (juce::Graphics& g)
{
    namespace C = Theme::Colours;
    const auto s = (float) getHeight() / 112.0f;
    const auto area = [s] (float x, float y, float w, float h) { return juce::Rectangle<float> (x * s, y * s, w * s, h * s); };
    const auto valueColour = [] (const LedDial& dial, const ModuleToggle& toggle)
    { return dial.hover || dial.pressed ? C::glow : (toggle.on ? C::text : C::textDim); };

    g.setFont (Theme::font (13.0f * s, Theme::semiBold, 0.12f));
    g.setColour (valueColour (gateDial, gateToggle));
    g.drawText (gateDial.getTextFromValue (gateDial.getValue()), area (222, 52, 120, 20), juce::Justification::centredLeft, false);
    g.setColour (valueColour (compDial, compToggle));
    g.drawText (compDial.getTextFromValue (compDial.getValue()), area (452, 52, 80, 20), juce::Justification::centredLeft, false);

    g.setColour (withAlpha (C::line, 230));
    g.fillRoundedRectangle (area (452, 79, 64, 6), 3.0f * s);

    if (compToggle.on)
    {
        // 18 dB of gain reduction fills the bar; more shows no more.
        const auto f = juce::jlimit (0.0f, 1.0f, compMeter / 18.0f);
        if (f > 0.0f)
        {
            const auto fw = juce::jmax (0.0f, 64.0f * s * f);
            g.setColour (withAlpha (C::amber, 76));
            g.fillRoundedRectangle (452.0f * s - 1.5f * s, 79.0f * s - 1.5f * s, juce::jmax (0.0f, fw + 3.0f * s),
                                    juce::jmax (0.0f, 6.0f * s + 3.0f * s), 3.5f * s);
            g.setColour (C::amber);
            g.fillRoundedRectangle (452.0f * s, 79.0f * s, fw, 6.0f * s, 3.0f * s);
        }
    }

    // The doubler's value text keeps the small "GR" font: it has to fit left of its dial.
    g.setFont (Theme::font (9.0f * s, Theme::medium, 0.3f));
    g.setColour (C::textDim);
    g.drawText ("GR", area (452, 86, 64, 12), juce::Justification::centredLeft, false);
    g.setColour (valueColour (doublerDial, doublerToggle));
    g.drawText (doublerDial.getTextFromValue (doublerDial.getValue()), area (1262, 52, 116, 20),
                juce::Justification::centredRight, false);

    const juce::Point<float> lightCentre (226.0f * s, 82.0f * s);
    juce::Colour light;
    if (gateToggle.on)
    {
        drawGlowDot (g, lightCentre, 9.0f * s, C::green, gateLed * 0.5f);
        light = withAlpha (C::green, 0.25f + 0.75f * gateLed);
    }
    else
    {
        light = withAlpha (C::textDim, 76);
    }
    g.setColour (light);
    g.fillEllipse (lightCentre.x - 3.5f * s, lightCentre.y - 3.5f * s, 7.0f * s, 7.0f * s);

    g.setFont (Theme::font (10.0f * s, Theme::medium, 0.3f));
    g.setColour (C::textDim);
    g.drawText (gateText(), area (236, 75, 80, 14), juce::Justification::centredLeft, false);
}

void Footer::drawDonateButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool hover)
{
    // The hover glow reaches far past the button: the footer paints it (donateGlow).
    const auto r = donatePill (bounds);
    const auto rh = r.getHeight();

    g.setColour (withAlpha (donateRed, hover ? 71 : 41));
    g.fillRoundedRectangle (r, rh / 2.0f);
    g.setColour (withAlpha (hover ? donatePink : donateRed, 230));
    g.drawRoundedRectangle (r, rh / 2.0f, 1.0f);

    const auto k = 0.36f * rh;
    const auto hx = r.getX() + 0.62f * rh;
    const auto hy = r.getY() + rh / 2.0f + 0.05f * k;
    juce::Path heart;
    heart.startNewSubPath (hx, hy + 0.55f * k);
    heart.cubicTo (hx - 1.1f * k, hy - 0.15f * k, hx - 0.55f * k, hy - 0.95f * k, hx, hy - 0.35f * k);
    heart.cubicTo (hx + 0.55f * k, hy - 0.95f * k, hx + 1.1f * k, hy - 0.15f * k, hx, hy + 0.55f * k);
    heart.closeSubPath();
    g.setColour (hover ? donatePink : donateRed);
    g.fillPath (heart);

    g.setFont (Theme::font (0.4f * rh, Theme::semiBold, 0.3f));
    g.setColour (hover ? juce::Colours::white : donatePink.interpolatedWith (juce::Colours::white, 0.35f));
    g.drawText ("DONATE",
                juce::Rectangle<float> (r.getX() + 1.05f * rh, r.getY(), juce::jmax (0.0f, juce::jmax (0.0f, r.getWidth() - 1.05f * rh) - 0.3f * rh), rh),
                juce::Justification::centred, false);
}

} // namespace ovra::ui
