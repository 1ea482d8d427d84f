/*
 * Builds the page holding the overdrive and vowel pedals. The constructor binds each pedal's dial
 * and foot switch to the processor's parameters. layout places them from art coordinates scaled by
 * artScale, renders the four glowing titles and drops the unlit pictures, which paintDynamic then
 * skips until loadPictures loads them again. Each tick steps the switches' glow and the vowel
 * light and repaints only the areas whose drawing changed. paintDynamic draws from that shared
 * state: each unlit picture fades as its switch's glow rises.
 */
#include "ui/PrePage.h"

#include "BinaryData.h"
#include "core/PluginProcessor.h"
#include "ui/ArtLayout.h"
#include "ui/Theme.h"

namespace ovra::ui
{
namespace
{
    namespace pre = art::pre;
    // Index 0 is the overdrive pedal and 1 the vowel pedal, in this array, in pedalNames and in
    // the dial and switch arrays of layout and paintDynamic alike.
    constexpr const pre::Pedal* pedalArt[] { &pre::overdrive, &pre::vowel };
    constexpr const char* pedalNames[] { "OVERDRIVE", "VOWEL" };

    // The id must name a parameter in the value tree; only a debug build checks it before the
    // pointer is dereferenced.
    juce::RangedAudioParameter& parameterOf (OvraAudioProcessor& processor, const char* id)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        jassert (parameter != nullptr);
        return *parameter;
    }
} // namespace

// The foot switches take their parameters in the initialiser list, so both are bound before the
// dials are set up and the switches shown.
PrePage::PrePage (OvraAudioProcessor& p)
    : Page (p, pageArtRects::pre, BinaryData::page_pre_jpg, BinaryData::page_pre_jpgSize),
      odSwitch (parameterOf (p, "odOn")),
      vowelSwitch (parameterOf (p, "vowelOn"))
{
    setupDial (odDial, p.valueTreeState, "odAmount", "OVERDRIVE", odAttachment, *this);
    setupDial (vowelDial, p.valueTreeState, "vowelAmount", "VOWEL", vowelAttachment, *this);
    odSwitch.setTitle ("Overdrive on/off");
    vowelSwitch.setTitle ("Vowel on/off");
    addAndMakeVisible (odSwitch);
    addAndMakeVisible (vowelSwitch);
}

void PrePage::loadPictures()
{
    odOffImage = loadPictureFor (artStrip (pedalArt[0]->offSpan), BinaryData::pre_off_od_jpg, BinaryData::pre_off_od_jpgSize);
    vowelOffImage = loadPictureFor (artStrip (pedalArt[1]->offSpan), BinaryData::pre_off_vowel_jpg, BinaryData::pre_off_vowel_jpgSize);
}

void PrePage::layout()
{
    const float s = artScale();
    // Dropped so that no picture made for the old size is drawn at the new one; paintDynamic's
    // isValid check skips them until loadPictures refills them.
    odOffImage = {};
    vowelOffImage = {};

    LedDial* dials[] { &odDial, &vowelDial };
    FootSwitch* switches[] { &odSwitch, &vowelSwitch };
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& pedal = *pedalArt[i];
        placeAt (*dials[i], pedal.dial.x, pedal.dial.y, pedal.dial.size);

        const float side = pedal.footSwitch.size * s;
        const auto centre = artPoint (pedal.footSwitch.x, pedal.footSwitch.y);
        switches[i]->setBounds (juce::roundToInt (centre.x - side / 2.0f), juce::roundToInt (centre.y - side / 2.0f),
                                juce::roundToInt (side), juce::roundToInt (side));
        // The ring takes the larger of the hover and pressed diameters, so that one ring covers
        // whichever of the two is drawn.
        switches[i]->setRing (centre, juce::jmax (pre::footHoverDiameter, pre::footPressedDiameter) * s, pre::footGlowRadius * s);

        const auto product = artPoint (pedal.titleX, pre::productTitleY);
        // Each pedal's product title goes in slot i * 2 and its name in slot i * 2 + 1;
        // paintDynamic reads them back in that order.
        titles[i * 2] = renderGlowLabel ("OVRA", juce::Rectangle<float> (600.0f * s, 110.0f * s).withCentre (product),
                                         Theme::font (84.0f * s, Theme::light, 0.62f), Theme::Colours::glow,
                                         Theme::Colours::accent, 1.0f, 9.0f * s);
        const auto name = artPoint (pedal.titleX, pre::nameTitleY);
        titles[i * 2 + 1] = renderGlowLabel (pedalNames[i], juce::Rectangle<float> (600.0f * s, 64.0f * s).withCentre (name),
                                             Theme::font (45.0f * s, Theme::regular, 0.42f), juce::Colour (0xffeef3f7),
                                             juce::Colours::white, 0.35f, 6.0f * s);
    }
}

void PrePage::tick()
{
    // Kept so that tick can tell which glows moved and repaint only those.
    const float odBefore = odSwitch.glow, vowelBefore = vowelSwitch.glow, lightBefore = vowelLight;
    odSwitch.stepGlow();
    vowelSwitch.stepGlow();

    // The light follows the pedal's live position, and only while the pedal is on.
    const float target = vowelSwitch.on ? juce::jlimit (0.0f, 1.0f, processor.vowel.vowelLevel.load (std::memory_order_relaxed) * 1.3f) : 0.0f;
    // Each tick closes 35% of the gap: from 0 towards a target of 1 it goes 0.35, then 0.5775. The
    // snap to zero lets it settle exactly, so repaints stop.
    vowelLight += (target - vowelLight) * 0.35f;
    if (vowelLight < 0.002f)
        vowelLight = 0.0f;

    // A moving glow fades its pedal's unlit picture and titles, all within the pedal's strip, which holds
    // the light as well; otherwise only the moving light repaints. A held switch changes nothing: its
    // press and release repaint what the page draws for it themselves.
    if (odSwitch.glow != odBefore)
        repaint (pedalArea (0));

    // Repainting the vowel pedal's strip already covers its lights, so they are repainted on their
    // own only when the glow has stayed still.
    if (vowelSwitch.glow != vowelBefore)
        repaint (pedalArea (1));
    else if (std::abs (vowelLight - lightBefore) > 0.001f)
        for (size_t i = 0; i < std::size (pre::vowelLights); ++i)
            repaint (vowelLightArea (i));
}

juce::Rectangle<int> PrePage::pedalArea (size_t pedal) const
{
    return artStrip (pedalArt[pedal]->offSpan).getSmallestIntegerContainer();
}

juce::Rectangle<int> PrePage::vowelLightArea (size_t light) const
{
    const float radius = pre::vowelLightRadius * artScale();
    const auto& at = pre::vowelLights[light];
    // A pixel more for the ellipse's antialiased edge.
    return juce::Rectangle<float> (2.0f * radius, 2.0f * radius * pre::vowelLightFlatten)
        .withCentre (artPoint (at.x, at.y))
        .expanded (1.0f)
        .getSmallestIntegerContainer();
}

void PrePage::paintDynamic (juce::Graphics& g)
{
    const float s = artScale();
    const auto accent = Theme::Colours::accent;
    const FootSwitch* switches[] { &odSwitch, &vowelSwitch };
    const juce::Image* offImages[] { &odOffImage, &vowelOffImage };

    for (size_t i = 0; i < 2; ++i)
    {
        const auto& pedal = *pedalArt[i];
        const auto& footSwitch = *switches[i];
        const float glow = footSwitch.glow;

        // Skipped once the pedal is as good as fully lit, or while its picture is not loaded.
        // Otherwise a glow of 0.25 draws it at opacity 0.75.
        if (glow < 0.999f && offImages[i]->isValid())
        {
            g.setOpacity (1.0f - glow);
            g.drawImage (*offImages[i], artStrip (pedalArt[i]->offSpan), juce::RectanglePlacement::stretchToFit);
            g.setOpacity (1.0f);
        }

        const auto centre = artPoint (pedal.footSwitch.x, pedal.footSwitch.y);
        drawGlowDot (g, centre, pre::footGlowRadius * s, accent, glow * 0.3f);
        // A press is drawn in place of the hover ring, never together with it.
        if (footSwitch.pressed)
        {
            g.setColour (juce::Colour (0x40000000));
            g.fillEllipse (juce::Rectangle<float> (pre::footPressedDiameter * s, pre::footPressedDiameter * s).withCentre (centre));
        }
        else if (footSwitch.isMouseOver (false))
        {
            g.setColour (accent.withAlpha ((juce::uint8) 0x40));
            g.drawEllipse (juce::Rectangle<float> (pre::footHoverDiameter * s, pre::footHoverDiameter * s).withCentre (centre), 1.5f);
        }
    }

    for (size_t i = 0; i < 2; ++i)
    {
        const float glow = switches[i]->glow;
        // Titles stay partly visible when off: at glow 0 the product title is at 0.35 and the name
        // at 0.45, and both reach 1 at full glow.
        drawImageAlpha (g, titles[i * 2], glow * 0.65f + 0.35f);
        drawImageAlpha (g, titles[i * 2 + 1], glow * 0.55f + 0.45f);
    }

    // A little above tick's snap at 0.002, so a light fading out stops being drawn before it
    // reaches zero.
    if (vowelLight > 0.003f)
    {
        const float radius = pre::vowelLightRadius * s;
        for (const auto& light : pre::vowelLights)
        {
            const auto centre = artPoint (light.x, light.y);
            juce::Graphics::ScopedSaveState state (g);
            // A flat ellipse: the round light squeezed about its own centre line.
            g.addTransform (juce::AffineTransform::scale (1.0f, pre::vowelLightFlatten, centre.x, centre.y));
            // A radial fade from the centre out to the radius; at a full light of 1 the centre's
            // alpha is 0.55.
            g.setGradientFill (juce::ColourGradient (accent.withAlpha (juce::jlimit (0.0f, 1.0f, vowelLight * 0.55f)), centre,
                                                     accent.withAlpha (0.0f), centre.translated (radius, 0.0f), true));
            g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
        }
    }

    // Each label is lit by whether its own pedal is switched on.
    drawDialLabel (g, odDial, "AMOUNT", pre::overdrive.dialLabel.x, pre::overdrive.dialLabel.y, pre::dialLabelSize, odSwitch.on, true);
    drawDialLabel (g, vowelDial, "AMOUNT", pre::vowel.dialLabel.x, pre::vowel.dialLabel.y, pre::dialLabelSize, vowelSwitch.on, true);
}

} // namespace ovra::ui
