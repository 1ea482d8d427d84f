/*
 * Builds the EQ page and keeps it in step with the EQ switch. The constructor binds the faders,
 * the two shelf dials and both switches to their parameters. layout turns art coordinates into
 * bounds and gives the faders their column geometry in the faders' own coordinates. tick steps the
 * switch's glow once and hands it to the faders, the position switch and the shelf dials' opacity,
 * then pulls parameter values into the faders. paintDynamic fades the unlit picture in as the glow
 * falls, and draws the glow, the EQ button, the state text and the dial labels.
 */
#include "ui/EqPage.h"

#include "BinaryData.h"
#include "core/PluginProcessor.h"
#include "ui/ArtLayout.h"
#include "ui/Theme.h"

namespace ovra::ui
{
namespace
{
    namespace eq = art::eq;

    // The id must name an existing parameter: the lookup's result is dereferenced with no
    // fallback.
    juce::RangedAudioParameter& parameterOf (OvraAudioProcessor& processor, const char* id)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        jassert (parameter != nullptr);
        return *parameter;
    }

    // Clamps to 0..1, then rounds to the nearest byte: 0.5 gives 127.5, which rounds to 128.
    juce::uint8 alphaByte (float alpha)
    {
        return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f);
    }
} // namespace

EqPage::EqPage (OvraAudioProcessor& p)
    : Page (p, pageArtRects::eq, BinaryData::page_eq_jpg, BinaryData::page_eq_jpgSize),
      faders (p.valueTreeState),
      positionSwitch (parameterOf (p, "eqPos"), "PRE", "POST"),
      eqSwitch (parameterOf (p, "eqOn"))
{
    addAndMakeVisible (faders);
    setupDial (lowShelfDial, p.valueTreeState, "eqLow", "LOW SHELF", lowShelfAttachment, *this);
    setupDial (highShelfDial, p.valueTreeState, "eqHigh", "HIGH SHELF", highShelfAttachment, *this);
    positionSwitch.setTitle ("EQ position: pre / post effects");
    // A change of position repaints the whole page, not only the switch.
    positionSwitch.onChange = [this] (int) { repaint(); };
    addAndMakeVisible (positionSwitch);
    eqSwitch.setTitle ("EQ on/off");
    addAndMakeVisible (eqSwitch);
}

void EqPage::loadPictures()
{
    eqOffImage = loadPictureFor (getLocalBounds().toFloat(), BinaryData::eq_off_jpg, BinaryData::eq_off_jpgSize);
}

void EqPage::layout()
{
    const float s = artScale();
    // The unlit picture is dropped here; paintDynamic skips it until it is valid again.
    eqOffImage = {};

    // The fader area, widened on the left where the curve's round end reaches past it.
    const auto firstColumn = artPoint (eq::faderColumnX[0], 0.0f).x;
    // Ten columns have nine gaps, the same division EqFaders::spacing uses.
    const auto columnSpacing = (artPoint (eq::faderColumnX[EqFaders::numFaders - 1], 0.0f).x - firstColumn) / 9.0f;
    const auto bottomRight = artPoint (eq::faderAreaBottomRight.x, eq::faderAreaBottomRight.y);
    auto topLeft = artPoint (eq::faderAreaTopLeft.x, eq::faderAreaTopLeft.y);
    // The area is widened only if the curve reaches past the art's left edge. For example, with
    // the first column at 100 and a spacing of 40, the reach is (0.55 + 0.08) * 40 = 25.2, and 100
    // - 25.2 - 1 = 73.8 floors to 73.
    topLeft.x = std::floor (juce::jmin (topLeft.x, firstColumn - EqFaders::paintReachLeft (columnSpacing) - 1.0f));
    faders.setBounds (juce::roundToInt (topLeft.x), juce::roundToInt (topLeft.y), juce::roundToInt (bottomRight.x - topLeft.x),
                      juce::roundToInt (bottomRight.y - topLeft.y));

    // Read after setBounds, because the columns and fader ends must be given relative to the
    // faders' own origin.
    const auto origin = faders.getPosition().toFloat();
    std::array<float, EqFaders::numFaders> columns {};
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = artPoint (eq::faderColumnX[i], 0.0f).x - origin.x;
    faders.setGeometry (columns, artPoint (0.0f, eq::faderTopY).y - origin.y, artPoint (0.0f, eq::faderBottomY).y - origin.y);

    placeAt (lowShelfDial, eq::lowShelf.x, eq::lowShelf.y, eq::lowShelf.size);
    placeAt (highShelfDial, eq::highShelf.x, eq::highShelf.y, eq::highShelf.size);

    // A square of the switch's scaled size, centred on the button's art point.
    const float side = eq::eqSwitch.size * s;
    const auto button = artPoint (eq::eqSwitch.x, eq::eqSwitch.y);
    eqSwitch.setBounds (juce::roundToInt (button.x - side / 2.0f), juce::roundToInt (button.y - side / 2.0f), juce::roundToInt (side),
                        juce::roundToInt (side));
    // The hover ring's circle, larger than the pressed shade; the LED glow reaches further than both.
    eqSwitch.setRing (button, 2.3f * eq::eqButtonRadius * s, 2.2f * eq::eqButtonRadius * s);

    const auto& slide = eq::positionSwitch;
    // The slide switch is centred on its art point, like the EQ switch.
    const auto position = artPoint (slide.x, slide.y);
    positionSwitch.setBounds (juce::roundToInt (position.x - slide.width / 2.0f * s), juce::roundToInt (position.y - slide.height / 2.0f * s),
                              juce::roundToInt (slide.width * s), juce::roundToInt (slide.height * s));
}

void EqPage::tick()
{
    // Kept to decide at the end whether the glow moved and the whole page needs a repaint.
    const float before = eqSwitch.glow;
    eqSwitch.stepGlow();
    const float glow = eqSwitch.glow;

    faders.setActivity (glow);
    // Steps under 0.002 are too small to see, so they cost no repaint.
    if (std::abs (glow - positionSwitch.activity) > 0.002f)
    {
        positionSwitch.activity = glow;
        positionSwitch.repaint();
    }

    // Half opacity while off; set only when the visible byte changes, so a settled page costs nothing.
    const auto shelfAlpha = alphaByte (glow * 0.5f + 0.5f);
    for (auto* dial : { &lowShelfDial, &highShelfDial })
        if (alphaByte (dial->getAlpha()) != shelfAlpha)
            dial->setAlpha ((float) shelfAlpha / 255.0f);

    // Automation and presets reach the faders here, also changes made while the page was hidden.
    faders.refreshFromParameters();

    // The unlit picture covers the whole page, so a moving glow repaints it all. A held switch changes
    // nothing: its press and release repaint its button themselves.
    if (glow != before)
        repaint();
}

void EqPage::paintDynamic (juce::Graphics& g)
{
    const float s = artScale();
    const float glow = eqSwitch.glow;
    const auto accent = Theme::Colours::accent;

    // The unlit picture is drawn at 1 - glow opacity, so it covers the page fully while the EQ is
    // off.
    if (glow < 0.999f && eqOffImage.isValid())
    {
        g.setOpacity (1.0f - glow);
        g.drawImage (eqOffImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        g.setOpacity (1.0f);
    }

    if (glow > 0.002f)
    {
        const auto centre = artPoint (eq::fadersGlowCentre.x, eq::fadersGlowCentre.y);
        const float radius = eq::fadersGlowRadius * s;
        juce::Graphics::ScopedSaveState state (g);
        // The scale about the centre flattens the round gradient into a wide ellipse behind the
        // faders.
        g.addTransform (juce::AffineTransform::scale (1.0f, eq::fadersGlowFlatten, centre.x, centre.y));
        g.setGradientFill (juce::ColourGradient (accent.withAlpha (alphaByte (glow * 0.1f)), centre, accent.withAlpha ((juce::uint8) 0),
                                                 centre.translated (radius, 0.0f), true));
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
    }

    // The EQ button: a power symbol in a ring over the (invisible) foot switch.
    const auto centre = artPoint (eq::eqSwitch.x, eq::eqSwitch.y);
    const float cx = centre.x, cy = centre.y;
    const float h = eq::eqButtonRadius * s;
    const auto circle = [&] (float diameter) { return juce::Rectangle<float> (diameter, diameter).withCentre (centre); };

    drawGlowDot (g, centre, 2.2f * h, accent, glow * 0.34f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a222c), cx - 0.5f * h, cy - 0.7f * h, juce::Colour (0xff05080b), cx + 0.5f * h,
                                             cy + 0.8f * h, false));
    g.fillEllipse (circle (2.0f * h));
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xffeaf2f8), cx - h, cy - h, juce::Colour (0xff3c4651), cx + h, cy + h, false));
    g.drawEllipse (circle (2.0f * h), 0.12f * h);

    // Three halo rings are drawn widest first. At n = 3 the ring is 0.384h wide with alpha 0.08 *
    // glow; at n = 1 it is 0.128h wide with 0.24 * glow, so the narrow, bright ring lies on top.
    for (int n = 3; n >= 1; --n)
    {
        g.setColour (accent.withAlpha (alphaByte ((float) (4 - n) * 0.08f * glow)));
        g.drawEllipse (circle (1.62f * h), 0.08f * h * (float) n * 1.6f);
    }
    // The ring blends from grey at glow 0 to the accent at glow 1, with its alpha going from 0.55
    // to 1.
    g.setColour (accent.interpolatedWith (juce::Colour (0xff3a4652), 1.0f - glow).withAlpha (alphaByte (glow * 0.45f + 0.55f)));
    g.drawEllipse (circle (1.62f * h), 0.07f * h);

    const float r = 0.42f * h;
    juce::Path power;
    // The arc's angles run clockwise from twelve o'clock, leaving a 1.4 radian gap at the top. The
    // stem, from 1.3 r to 0.25 r above the centre, passes through that gap.
    power.addCentredArc (cx, cy, r, r, 0.0f, 0.7f, juce::MathConstants<float>::twoPi - 0.7f, true);
    power.startNewSubPath (cx, cy - 1.3f * r);
    power.lineTo (cx, cy - 0.25f * r);
    if (glow > 0.01f)
    {
        g.setColour (accent.withAlpha (alphaByte (glow * 0.35f)));
        g.strokePath (power, juce::PathStrokeType (0.22f * h, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour (Theme::Colours::textDim.interpolatedWith (Theme::Colours::glow, glow));
    g.strokePath (power, juce::PathStrokeType (0.09f * h, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The pressed shade takes the place of the hover ring. The ring's 2.3h diameter matches the
    // one given to setRing in layout.
    if (eqSwitch.pressed)
    {
        g.setColour (juce::Colour (0x40000000));
        g.fillEllipse (circle (1.8f * h));
    }
    else if (eqSwitch.isMouseOver (false))
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x4c));
        g.drawEllipse (circle (2.3f * h), 1.5f);
    }

    // The word switches once the glow is past half, while the fade is still going on.
    const bool lit = glow > 0.5f;
    g.setColour ((lit ? accent : Theme::Colours::textDim).withAlpha ((juce::uint8) 0xf2));
    const auto& box = eq::stateText;
    Theme::drawText (g, lit ? "EQ ON" : "EQ OFF", juce::Rectangle<float> (box.width * s, box.height * s).withCentre (artPoint (box.x, box.y)),
                     Theme::font (31.0f * s, Theme::semiBold, 0.4f), juce::Justification::centred);

    // The labels follow the switch's on state, not its glow.
    drawDialLabel (g, lowShelfDial, "LOW SHELF", eq::lowShelf.x, eq::dialLabelY, eq::dialLabelSize, eqSwitch.on, false);
    drawDialLabel (g, highShelfDial, "HIGH SHELF", eq::highShelf.x, eq::dialLabelY, eq::dialLabelSize, eqSwitch.on, false);
}

} // namespace ovra::ui
