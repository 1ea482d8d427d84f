#include "ui/AmpPage.h"

#include "BinaryData.h"
#include "core/PluginProcessor.h"
#include "ui/ArtLayout.h"
#include "ui/Theme.h"

#include <cmath>
#include <future>

namespace ovra::ui
{

namespace
{
    namespace layoutArt = art::amp;

    constexpr int numSegments = 24;

    // The page's design width: the meters are placed in design units, not artwork units.
    constexpr float designWidth = 1504.0f;

    float decibels (float level)
    {
        if (! (level > 0.0f))
            return -100.0f;
        return juce::jmax (-100.0f, 20.0f * std::log10 (level));
    }

    juce::String captionOf (size_t knob)
    {
        return juce::String (ampKnobTable[knob].name).toUpperCase();
    }

    juce::Colour segmentColour (int segment)
    {
        const auto segmentDb = (float) ((segment + 1) * 2 - 48);
        if (segmentDb > -3.0f)
            return juce::Colour (0xffff4d4d);
        if (segmentDb > -12.0f)
            return Theme::Colours::yellow;
        return Theme::Colours::green;
    }

    // A radial fill about (cx, cy) out to radius, with (position, alpha) stops in one colour.
    juce::ColourGradient radial (juce::Colour colour, float cx, float cy, float radius,
                                 std::initializer_list<std::pair<double, float>> stops)
    {
        juce::ColourGradient gradient;
        gradient.point1 = { cx, cy };
        gradient.point2 = { cx + radius, cy };
        gradient.isRadial = true;
        for (const auto& [position, alpha] : stops)
            gradient.addColour (position, colour.withAlpha (alpha));
        return gradient;
    }

    juce::Rectangle<float> ellipse (float cx, float cy, float halfWidth, float halfHeight)
    {
        return { cx - halfWidth, cy - halfHeight, 2.0f * halfWidth, 2.0f * halfHeight };
    }
} // namespace

//==============================================================================
AmpPage::AmpPage (OvraAudioProcessor& owner)
    : Page (owner, pageArtRects::amp, BinaryData::page_amp_jpg, BinaryData::page_amp_jpgSize),
      channelSwitch (*owner.valueTreeState.getParameter ("channel"))
{
    for (size_t i = 0; i < dials.size(); ++i)
    {
        const auto& knob = ampKnobTable[i];
        setupDial (dials[i], owner.valueTreeState, knob.id, knob.name, dialAttachments[i], *this);
        dials[i].caption = captionOf (i);
        dials[i].setDoubleClickReturnValue (true, knob.defaultValue, juce::ModifierKeys::altModifier);
    }

    addAndMakeVisible (channelSwitch);
    channelSwitch.onChange = [this] { repaint(); };

    logo = loadImage (BinaryData::logo_png, BinaryData::logo_pngSize);

    embers.reserve (64);
}

AmpPage::~AmpPage() = default;

bool AmpPage::isBypassed() const
{
    return processor.rawParameters[(size_t) pBypass]->load (std::memory_order_relaxed) >= 0.5f;
}

juce::Rectangle<float> AmpPage::logoBounds() const
{
    const auto aspect = logo.isValid() ? (float) logo.getWidth() / (float) logo.getHeight() : 1.0f;
    const auto g = juce::jmin (layoutArt::logoMaxWidth / aspect, layoutArt::logoMaxHeight);
    const auto s = artScale();
    return juce::Rectangle<float> (g * aspect * s, g * s)
        .withCentre (artPoint (layoutArt::logoCentre.x, layoutArt::logoCentre.y));
}

//==============================================================================
void AmpPage::layout()
{
    const auto s = artScale();
    const auto width = getWidth();
    const auto height = getHeight();

    for (size_t i = 0; i < dials.size(); ++i)
        placeAt (dials[i], layoutArt::knobX[i], layoutArt::knobY, layoutArt::knobSize);

    const auto panelTopLeft = artPoint (layoutArt::channelPanelTopLeft.x, layoutArt::channelPanelTopLeft.y);
    const auto panelBottomRight = artPoint (layoutArt::channelPanelBottomRight.x, layoutArt::channelPanelBottomRight.y);
    channelSwitch.setBounds (juce::roundToInt (panelTopLeft.x), juce::roundToInt (panelTopLeft.y),
                             juce::roundToInt (panelBottomRight.x - panelTopLeft.x),
                             juce::roundToInt (panelBottomRight.y - panelTopLeft.y));
    const auto origin = channelSwitch.getPosition().toFloat();
    for (size_t i = 0; i < 3; ++i)
    {
        const auto rows = layoutArt::channelSegmentY[i];
        channelSwitch.segmentRects[i] = juce::Rectangle<float> (artPoint (layoutArt::channelSegmentX.left, rows.top) - origin,
                                                                artPoint (layoutArt::channelSegmentX.right, rows.bottom) - origin);
        const auto barY = layoutArt::channelBarY[i];
        channelSwitch.segmentLines[i] = { artPoint (layoutArt::channelBarX.left, barY) - origin,
                                          artPoint (layoutArt::channelBarX.right, barY) - origin };
    }
    channelSwitch.labelX = artPoint (layoutArt::channelLabelX, 0.0f).x - origin.x;
    channelSwitch.repaint();

    auraLayer = {};
    ampOffLayer = {};

    captionGlowLayer = {};
    if (width > 0)
    {
        captionGlowLayer = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (captionGlowLayer);
        const auto font = Theme::font (30.0f * s, Theme::medium, 0.28f);
        const auto glowColour = Theme::Colours::accent.interpolatedWith (juce::Colours::white, 0.5f);
        for (size_t i = 0; i < dials.size(); ++i)
            Theme::glowText (g, captionOf (i),
                             juce::Rectangle<float> (layoutArt::captionBoxWidth * s, layoutArt::captionBoxHeight * s)
                                 .withCentre (artPoint (layoutArt::knobX[i], layoutArt::captionY)),
                             font, juce::Justification::centred, Theme::Colours::text, glowColour, 0.35f, 6.0f * s);
    }

    logoGlow = {};
    if (logo.isValid())
    {
        const auto bounds = logoBounds();
        const auto pad = juce::roundToInt (bounds.getWidth() * 0.35f);
        const juce::Point<int> corner (juce::roundToInt (bounds.getX()) - pad, juce::roundToInt (bounds.getY()) - pad);
        const auto glowWidth = juce::jmax (0, juce::roundToInt (bounds.getWidth()) + 2 * pad);
        const auto glowHeight = juce::jmax (0, juce::roundToInt (bounds.getHeight()) + 2 * pad);
        logoGlow = Theme::renderGlow (
            { glowWidth, glowHeight },
            [&] (juce::Graphics& g) {
                g.drawImage (logo, bounds - corner.toFloat(), juce::RectanglePlacement::stretchToFit, true);
            },
            juce::jmax (2, juce::roundToInt (bounds.getWidth() * 0.05f)));
        logoGlowOrigin = corner;
    }
}

void AmpPage::loadPictures()
{
    const auto width = getWidth();
    const auto height = getHeight();
    if (width <= 0)
        return;

    // The unlit amp decodes on a thread of its own meanwhile, as the page's picture does.
    auto ampOff = std::async ([width, height]
                              { return Theme::loadPicture (BinaryData::amp_off_jpg, BinaryData::amp_off_jpgSize, width, height); });

    auraLayer = {};
    // Bypasses the framework's image cache, which would keep the decode for seconds.
    const auto auraMask =
        makeAuraMask (juce::ImageFileFormat::loadFrom (BinaryData::aura_amp_png, (size_t) BinaryData::aura_amp_pngSize));
    if (auraMask.isValid())
    {
        auraLayer = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (auraLayer);
        g.setColour (juce::Colour (0xffffa24a).interpolatedWith (juce::Colour (0xffffd9a0), 0.15f));
        g.drawImageAt (Theme::rescaleImage (auraMask, width, height), 0, 0, true);
    }

    ampOffLayer = ampOff.get();
}

void AmpPage::paintStatic (juce::Graphics& g)
{
    const auto s = artScale();
    const auto font = Theme::font (30.0f * s, Theme::medium, 0.28f);
    g.setColour (Theme::Colours::text.withAlpha (0.92f));
    // Centred as the glow layer's captions, which lie under these.
    for (size_t i = 0; i < dials.size(); ++i)
        Theme::drawText (g, captionOf (i),
                         juce::Rectangle<float> (layoutArt::captionBoxWidth * s, layoutArt::captionBoxHeight * s)
                             .withCentre (artPoint (layoutArt::knobX[i], layoutArt::captionY)),
                         font, juce::Justification::centred);
}

//==============================================================================
void AmpPage::tick()
{
    const bool bypassed = isBypassed();
    const bool active = ! bypassed && ! processor.tunerOn.load (std::memory_order_relaxed);
    const auto& meters = processor.meters;

    const auto previousGlow = ampGlow;
    const auto glowTarget = bypassed ? 0.0f
                                     : juce::jlimit (0.0f, 1.0f,
                                                     (decibels (meters.outputLevel.load (std::memory_order_relaxed)) + 42.0f) / 36.0f);
    ampGlow += (glowTarget - ampGlow) * (glowTarget > ampGlow ? 0.55f : 0.12f);

    const auto auraTarget = active ? ampGlow : 0.0f;
    auraLevel += (auraTarget - auraLevel) * (auraTarget > auraLevel ? 0.18f : 0.09f);
    if (auraLevel < 0.002f)
        auraLevel = 0.0f;

    const auto lowTarget = active ? juce::jlimit (0.0f, 1.0f,
                                                  (decibels (meters.outputLowLevel.load (std::memory_order_relaxed)) + 48.0f) / 36.0f)
                                  : 0.0f;
    lowGlow += (lowTarget - lowGlow) * (lowTarget > lowGlow ? 0.5f : 0.14f);
    if (lowGlow < 0.002f)
        lowGlow = 0.0f;

    // The first tick only learns the counter: onsets counted before the page existed are not flashed.
    const int onsets = processor.onsetDetector.onsetCounter.load (std::memory_order_relaxed);
    if (! onsetSeen)
    {
        lastOnsetCount = onsets;
        onsetSeen = true;
    }
    onsetFlash *= 0.86f;
    const bool onset = onsets != lastOnsetCount;
    lastOnsetCount = onsets;
    if (onset && active)
        onsetFlash = juce::jmax (onsetFlash, ampGlow * 0.45f + 0.55f);
    if (onsetFlash < 0.003f)
        onsetFlash = 0.0f;

    if (active)
    {
        if (ampGlow > 0.35f)
            spawnCredit += (ampGlow - 0.35f) * 1.4f;
        if (onset && ampGlow > 0.5f)
            spawnCredit += 2.0f;
    }
    // Owed embers beyond the cap are dropped, not deferred.
    while (spawnCredit >= 1.0f)
    {
        spawnCredit -= 1.0f;
        if ((int) embers.size() < maxEmbers)
            spawnEmber();
    }
    moveEmbers();

    // The held peak decays, but never below the level now playing: a steady tone would otherwise
    // make the meter drop and return on alternate ticks.
    auto follow = [] (float peak, float level) {
        const auto next = juce::jmax (level, peak * 0.88f);
        return next < 0.00001f ? 0.0f : next;
    };
    inPeak = follow (inPeak, meters.inputLevel.load (std::memory_order_relaxed));
    outPeak = follow (outPeak, bypassed ? 0.0f : meters.outputLevel.load (std::memory_order_relaxed));

    // A meter counts as moved only when what it draws changes: input noise far below the scale would
    // otherwise keep the whole page repainting while nothing visible moves.
    const std::array<MeterLook, 2> looks { meterLook (inPeak), meterLook (outPeak) };
    std::array<bool, 2> meterMoved {};
    for (size_t i = 0; i < 2; ++i)
    {
        meterMoved[i] = looks[i] != shownMeters[i];
        shownMeters[i] = looks[i];
    }

    const auto previousOff = offAmount;
    const auto offTarget = std::pow (1.0f - ampGlow, 1.4f) * 0.92f;
    offAmount += (offTarget - offAmount) * (offAmount > offTarget ? 0.45f : 0.1f);

    const bool animating = std::abs (offAmount - previousOff) > 0.002f || std::abs (ampGlow - previousGlow) > 0.002f
                           || auraLevel > 0.0f || lowGlow > 0.0f || onsetFlash > 0.0f || ! embers.empty();
    if (animating || wasAnimating)
        repaint();
    else
        for (size_t i = 0; i < 2; ++i)
            if (meterMoved[i])
                repaint (meterArea ((int) i));
    wasAnimating = animating;
}

void AmpPage::spawnEmber()
{
    Ember ember {};
    const bool outer = random.nextFloat() < 0.3f;
    const auto base = outer ? layoutArt::outerGlowX[random.nextInt (2)] : layoutArt::valveX[random.nextInt (6)];
    const auto spread = outer ? 90.0f : 50.0f;
    ember.x = base + (random.nextFloat() - 0.5f) * spread;
    ember.y = random.nextFloat() * 50.0f + (outer ? 560.0f : 590.0f);
    ember.vx = (random.nextFloat() - 0.5f) * 0.8f;
    ember.vy = -(random.nextFloat() * 2.2f + 1.6f) * (ampGlow * 0.4f + 0.8f);
    ember.fade = 1.0f / (random.nextFloat() * 30.0f + 28.0f);
    ember.size = random.nextFloat() * 3.5f + 2.5f;
    ember.phase = random.nextFloat() * juce::MathConstants<float>::twoPi;
    ember.life = 1.0f;
    embers.push_back (ember);
}

void AmpPage::moveEmbers()
{
    for (auto& ember : embers)
    {
        ember.phase += 0.21f;
        ember.x += std::sin (ember.phase) * 0.55f + ember.vx;
        ember.y += ember.vy;
        ember.vy *= 0.992f;
        ember.life -= ember.fade;
    }
    embers.erase (std::remove_if (embers.begin(), embers.end(),
                                  [] (const Ember& e) { return e.life <= 0.0f || e.y < layoutArt::emberTopY; }),
                  embers.end());
}

//==============================================================================
void AmpPage::paintDynamic (juce::Graphics& g)
{
    const auto s = artScale();
    const bool bypassed = isBypassed();

    auto drawLayer = [&g] (const juce::Image& layer, float opacity) {
        g.setOpacity (juce::jlimit (0.0f, 1.0f, opacity));
        g.drawImageAt (layer, 0, 0);
        g.setOpacity (1.0f);
    };

    if (ampOffLayer.isValid() && offAmount > 0.002f)
        drawLayer (ampOffLayer, offAmount);
    if (captionGlowLayer.isValid() && offAmount > 0.01f)
        drawLayer (captionGlowLayer, offAmount * 0.8f);
    if (auraLayer.isValid())
        drawLayer (auraLayer, auraLevel * 0.5f + (bypassed ? 0.04f : 0.09f) + onsetFlash * 0.12f);

    if (lowGlow > 0.004f)
    {
        const auto centre = artPoint (layoutArt::floorGlowCentre.x, layoutArt::floorGlowCentre.y);
        const auto radius = layoutArt::floorGlowRadius * s;
        const auto colour = Theme::Colours::accent.interpolatedWith (juce::Colours::white, 0.25f);
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::scale (1.0f, layoutArt::floorGlowHalfHeight / layoutArt::floorGlowRadius,
                                                      centre.x, centre.y));
        g.setGradientFill (radial (colour, centre.x, centre.y, radius,
                                   { { 0.0, lowGlow * 0.11f }, { 0.45, lowGlow * 0.05f }, { 1.0, 0.0f } }));
        g.fillEllipse (ellipse (centre.x, centre.y, radius, radius));
    }

    for (auto x : layoutArt::valveX)
        drawValveGlow (g, x, layoutArt::valveY, layoutArt::valveHalfWidth, layoutArt::valveHalfHeight, ampGlow);
    for (auto x : layoutArt::outerGlowX)
        drawValveGlow (g, x, layoutArt::outerGlowY, layoutArt::outerGlowHalfWidth, layoutArt::outerGlowHalfHeight,
                       ampGlow * 0.8f);

    for (const auto& ember : embers)
    {
        const auto fadeIn = juce::jmin (1.0f, (1.0f - ember.life) * 7.0f);
        const auto heightFade = juce::jlimit (0.0f, 1.0f, (ember.y - layoutArt::emberTopY) / 70.0f);
        const auto a = (std::sin (ember.phase * 2.3f) * 0.25f + 0.75f) * ember.life * fadeIn * heightFade;
        if (a <= 0.003f)
            continue;
        const auto p = artPoint (ember.x, ember.y);
        const auto d = ember.size * s;
        g.setGradientFill (radial (juce::Colour (0xffffb66e), p.x, p.y, 3.0f * d, { { 0.0, a * 0.35f }, { 1.0, 0.0f } }));
        g.fillEllipse (ellipse (p.x, p.y, 3.0f * d, 3.0f * d));
        g.setColour (juce::Colour (0xffffe6c0).withAlpha (a * 0.85f));
        g.fillEllipse (ellipse (p.x, p.y, d / 2.0f, d / 2.0f));
    }

    if (logo.isValid())
    {
        const auto bounds = logoBounds();
        const auto dim = bypassed ? 0.35f : 1.0f;
        const auto accent = Theme::Colours::accent;
        drawGlowDot (g, bounds.getCentre(), (onsetFlash * 0.25f + 0.75f) * bounds.getWidth(), accent,
                     (ampGlow * 0.22f + 0.1f + onsetFlash * 0.25f) * dim);
        if (logoGlow.isValid())
        {
            g.setColour (accent.withAlpha (juce::jmin (1.0f, (onsetFlash * 0.5f + 0.85f) * dim)));
            g.drawImageAt (logoGlow, logoGlowOrigin.x, logoGlowOrigin.y, true);
            g.setColour (accent.withAlpha (dim * 0.5f));
            g.drawImageAt (logoGlow, logoGlowOrigin.x, logoGlowOrigin.y, true);
        }
        g.setColour (accent.interpolatedWith (juce::Colours::white, onsetFlash * 0.4f + 0.35f).withAlpha (dim));
        g.drawImage (logo, bounds, juce::RectanglePlacement::stretchToFit, true);
    }
}

void AmpPage::drawValveGlow (juce::Graphics& g, float x, float y, float halfWidth, float halfHeight, float level) const
{
    const auto s = artScale();
    const auto centre = artPoint (x, y);
    const auto rx = halfWidth * s;
    const auto ry = halfHeight * s;

    const auto shade = (1.0f - ampGlow) * 0.25f;
    if (shade > 0.002f)
    {
        g.setGradientFill (radial (juce::Colour (0xff05070a), centre.x, centre.y, 1.05f * rx,
                                   { { 0.0, shade }, { 0.6, shade * 0.8f }, { 1.0, 0.0f } }));
        g.fillEllipse (ellipse (centre.x, centre.y, 1.05f * rx, 1.05f * ry));
    }

    const auto v = juce::jmin (1.0f, level);
    if (! (v > 0.002f))
        return;
    g.setGradientFill (radial (juce::Colour (0xffffa24a), centre.x, centre.y, rx,
                               { { 0.0, v * 0.85f }, { 0.35, v * 0.45f }, { 1.0, 0.0f } }));
    g.fillEllipse (ellipse (centre.x, centre.y, rx, ry));

    const auto coreY = centre.y + 18.0f * s;
    g.setGradientFill (radial (juce::Colour (0xffffd9a0), centre.x, coreY, 0.35f * rx, { { 0.0, v * 0.95f }, { 1.0, 0.0f } }));
    g.fillEllipse (ellipse (centre.x, coreY, 0.35f * rx, 0.35f * ry));
}

//==============================================================================
AmpPage::MeterLook AmpPage::meterLook (float level)
{
    MeterLook look;
    const auto db = decibels (level);
    const auto lit = juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 48.0f) * (float) numSegments;
    for (int i = 0; i < numSegments; ++i)
    {
        const auto fill = juce::jlimit (0.0f, 1.0f, lit - (float) i);
        look.fill[(size_t) i] = juce::Colours::black.withAlpha (fill).getAlpha();
        look.halo[(size_t) i] = juce::Colours::black.withAlpha (fill * 0.25f).getAlpha();
    }
    // JUCE asserts on non-ASCII text in a plain char literal, so the infinity sign comes from UTF-8.
    look.readout = db > -60.0f ? juce::String (db, 1) : juce::String::fromUTF8 ("-\xe2\x88\x9e");
    return look;
}

juce::Rectangle<int> AmpPage::meterArea (int meter) const
{
    const auto k = (float) getWidth() / designWidth;
    const auto xc = k * layoutArt::meterDesignX[(size_t) meter];
    const auto top = layoutArt::meterDesignTop * k - 2.0f;
    const auto bottom = layoutArt::meterDesignBottom * k + 38.0f * k;
    return juce::Rectangle<float> (xc - 30.0f * k, top, 60.0f * k, bottom - top).getSmallestIntegerContainer().expanded (1);
}

void AmpPage::drawMeter (juce::Graphics& g, float designX, float level, const juce::String& name) const
{
    const auto k = (float) getWidth() / designWidth;
    const auto xc = k * designX;
    const auto bottom = layoutArt::meterDesignBottom * k;
    const auto pitch = (bottom - layoutArt::meterDesignTop * k) / (float) numSegments;
    const auto look = meterLook (level);
    const auto line = Theme::Colours::line.withAlpha (0.8f);

    for (int i = 0; i < numSegments; ++i)
    {
        const juce::Rectangle<float> segment (xc - 3.5f * k, bottom - (float) (i + 1) * pitch + 1.0f, 7.0f * k, pitch - 2.0f);
        g.setColour (line);
        g.fillRoundedRectangle (segment, 1.5f * k);
        if (look.fill[(size_t) i] == 0)
            continue;
        const auto colour = segmentColour (i);
        const auto halo = segment.withSizeKeepingCentre (juce::jmax (0.0f, segment.getWidth() + 5.0f * k),
                                                         juce::jmax (0.0f, segment.getHeight() + 2.0f));
        g.setColour (colour.withAlpha (look.halo[(size_t) i]));
        g.fillRoundedRectangle (halo, 2.5f * k);
        g.setColour (colour.withAlpha (look.fill[(size_t) i]));
        g.fillRoundedRectangle (segment, 1.5f * k);
    }

    g.setColour (Theme::Colours::textDim);
    g.setFont (Theme::font (10.0f * k, Theme::semiBold, 0.35f));
    g.drawText (name, juce::Rectangle<float> (xc - 30.0f * k, bottom + 8.0f * k, 60.0f * k, 16.0f * k),
                juce::Justification::centred, false);
    g.setFont (Theme::font (9.5f * k, Theme::medium, 0.1f));
    g.drawText (look.readout, juce::Rectangle<float> (xc - 30.0f * k, bottom + 24.0f * k, 60.0f * k, 14.0f * k),
                juce::Justification::centred, false);
}

void AmpPage::drawValueBubble (juce::Graphics& g, DialKnob& dial) const
{
    const auto s = artScale();
    const auto text = dial.getTextFromValue (dial.getValue());
    const auto font = Theme::font (24.0f * s, Theme::semiBold, 0.15f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const auto w = glyphs.getBoundingBox (0, -1, true).getWidth() + 30.0f * s;
    const auto h = 38.0f * s;
    const auto bubble = juce::Rectangle<float> (w, h).withCentre (
        { dial.getBounds().toFloat().getCentreX(), dial.getBounds().toFloat().getCentreY() + 96.0f * s });

    g.setColour (juce::Colour (0xe0070a0e));
    g.fillRoundedRectangle (bubble, h / 2.0f);
    g.setColour (Theme::Colours::accent.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (bubble, h / 2.0f, 1.0f);
    g.setFont (font);
    g.setColour (Theme::Colours::glow);
    g.drawText (text, bubble, juce::Justification::centred, false);
}

void AmpPage::paintOverChildren (juce::Graphics& g)
{
    drawMeter (g, layoutArt::meterDesignX[0], inPeak, "IN");
    drawMeter (g, layoutArt::meterDesignX[1], outPeak, "OUT");

    for (auto& dial : dials)
        if (dial.hover || dial.pressed)
            drawValueBubble (g, dial);
}

} // namespace ovra::ui
