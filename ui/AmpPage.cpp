#include "ui/AmpPage.h"

#include "BinaryData.h"
#include "core/PluginProcessor.h"
#include "ui/ArtLayout.h"
#include "ui/RendererTarget.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <optional>
#include <utility>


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

    const auto auraColour = juce::Colour (0xffffa24a).interpolatedWith (juce::Colour (0xffffd9a0), 0.15f);
    const auto floorColour = Theme::Colours::accent.interpolatedWith (juce::Colours::white, 0.25f);
    // A valve's shade, glow and core.
    const juce::Colour valveShadeColour (0xff05070a), valveGlowColour (0xffffa24a), valveCoreColour (0xffffd9a0);
    constexpr float floorPeak = 0.11f; // the floor glow's alpha at its centre at full strength

    // A light that moves a tile by less than this many levels (of 255) since it was mixed waits, while
    // the light is moving; once it holds still, the smaller step lets every tile catch up.
    constexpr float visibleStep = 2.0f;
    constexpr float stillStep = 0.25f;
    constexpr float stillMotion = 0.05f; // page-wide levels per tick below which the light holds still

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
        // The dial repaints itself; the page repaints only where its value bubble was and is.
        dials[i].onHoverChange = [this, i] (DialKnob&, bool) { repaintBubble (i); };
        dials[i].onValueChange = [this, i] { repaintBubble (i); };
    }

    addAndMakeVisible (channelSwitch);
    channelSwitch.onChange = [this] { repaint(); };
    // The switch blurs its lit label's glow whenever it paints; the aura under it repaints often.
    channelSwitch.setBufferedToImage (true);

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

    // The frame and its planes follow the cache, at the next paint; the planes made from pictures are
    // decoded again then, at the new size.
    frame.clear();
    unlitPicture = auraMask = {};
    reshow.clear();
    shownLogoGlow = shownLogoFlash = -1.0f;
    emberSprites = {};
    for (auto& ember : embers)
        ember.shown = {};

    logoGlow = {};
    if (logo.isValid())
    {
        const auto bounds = logoBounds();
        const auto pad = juce::roundToInt (bounds.getWidth() * 0.35f);
        const juce::Point<int> corner (juce::roundToInt (bounds.getX()) - pad, juce::roundToInt (bounds.getY()) - pad);
        const auto glowWidth = juce::jmax (0, juce::roundToInt (bounds.getWidth()) + 2 * pad);
        const auto glowHeight = juce::jmax (0, juce::roundToInt (bounds.getHeight()) + 2 * pad);
        const auto glow = Theme::renderGlow (
            { glowWidth, glowHeight },
            [&] (juce::Graphics& g) {
                g.drawImage (logo, bounds - corner.toFloat(), juce::RectanglePlacement::stretchToFit, true);
            },
            juce::jmax (2, juce::roundToInt (bounds.getWidth() * 0.05f)));
        // Kept in its colour, so a paint lays it as a picture rather than filling through its alpha.
        logoGlow = juce::Image (juce::Image::ARGB, glow.getWidth(), glow.getHeight(), true);
        juce::Graphics g (logoGlow);
        g.setColour (Theme::Colours::accent);
        g.drawImageAt (glow, 0, 0, true);
        logoGlowOrigin = corner;
    }
}

void AmpPage::loadPictures()
{
    // The planes at the cache's physical size; neither picture is kept whole.
    const auto cw = cache.getWidth();
    const auto ch = cache.getHeight();

    // The unlit amp decodes on a thread of its own meanwhile, as the page's picture does.
    auto ampOff = std::async ([cw, ch]
                              { return Theme::loadPicture (BinaryData::amp_off_jpg, BinaryData::amp_off_jpgSize, cw, ch); });

    // Bypasses the framework's image cache, which would keep the decode for seconds.
    const auto fullMask =
        makeAuraMask (juce::ImageFileFormat::loadFrom (BinaryData::aura_amp_png, (size_t) BinaryData::aura_amp_pngSize));
    auraMask = fullMask.isValid() ? Theme::rescaleImage (fullMask, cw, ch).convertedToFormat (juce::Image::SingleChannel)
                                  : juce::Image();

    const auto off = ampOff.get();
    unlitPicture = off.isValid() ? off.convertedToFormat (juce::Image::RGB) : juce::Image();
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
AmpFrame::Lights AmpPage::lights() const
{
    AmpFrame::Lights w;
    w.unlit = offAmount > 0.002f ? juce::jlimit (0.0f, 1.0f, offAmount) : 0.0f;
    w.caption = offAmount > 0.01f ? juce::jlimit (0.0f, 1.0f, offAmount * 0.8f) : 0.0f;
    w.aura = juce::jlimit (0.0f, 1.0f, auraLevel * 0.5f + (isBypassed() ? 0.04f : 0.09f) + onsetFlash * 0.12f);
    w.floor = lowGlow > 0.004f ? juce::jmin (1.0f, lowGlow) : 0.0f;
    w.shade = juce::jmax (0.0f, (1.0f - ampGlow) * 0.25f);
    w.glow = juce::jmax (0.0f, ampGlow);
    return w;
}

void AmpPage::buildFrame (float scale)
{
    const auto cw = cache.getWidth();
    const auto ch = cache.getHeight();
    const auto toFrame = juce::AffineTransform::scale ((float) cw / (float) juce::jmax (1, getWidth()),
                                                       (float) ch / (float) juce::jmax (1, getHeight()));
    const auto s = artScale();

    AmpFrame::Layers layers;
    layers.lit = cache;
    layers.unlit = std::exchange (unlitPicture, {});
    layers.auraMask = std::exchange (auraMask, {});
    layers.auraColour = auraColour;
    layers.floorColour = floorColour;
    layers.floorPeak = floorPeak;
    layers.valveColours = { valveShadeColour, valveGlowColour, valveCoreColour };

    // The floor glow at full strength, its peak alpha stretched to the full byte for precision.
    layers.floorMask = juce::Image (juce::Image::SingleChannel, cw, ch, true);
    {
        juce::Graphics g (layers.floorMask);
        g.addTransform (toFrame);
        const auto centre = artPoint (layoutArt::floorGlowCentre.x, layoutArt::floorGlowCentre.y);
        const auto radius = layoutArt::floorGlowRadius * s;
        g.addTransform (juce::AffineTransform::scale (1.0f, layoutArt::floorGlowHalfHeight / layoutArt::floorGlowRadius,
                                                      centre.x, centre.y));
        g.setGradientFill (radial (juce::Colours::white, centre.x, centre.y, radius,
                                   { { 0.0, 1.0f }, { 0.45, 0.05f / floorPeak }, { 1.0, 0.0f } }));
        g.fillEllipse (ellipse (centre.x, centre.y, radius, radius));
    }

    // The captions' glow (with their text) lies in one strip of rows across the page.
    {
        const auto font = Theme::font (30.0f * s, Theme::medium, 0.28f);
        const auto glowColour = Theme::Colours::accent.interpolatedWith (juce::Colours::white, 0.5f);
        const auto glowRadius = 6.0f * s;
        const auto reach = layoutArt::captionBoxHeight * s / 2.0f + 3.0f * glowRadius + 4.0f;
        const auto y = artPoint (0.0f, layoutArt::captionY).y;
        layers.captionTop = juce::jlimit (0, ch, (int) std::floor ((y - reach) * toFrame.mat11));
        const auto bottom = juce::jlimit (layers.captionTop, ch, (int) std::ceil ((y + reach) * toFrame.mat11));
        layers.captions = juce::Image (juce::Image::ARGB, cw, juce::jmax (1, bottom - layers.captionTop), true);
        juce::Graphics g (layers.captions);
        g.addTransform (toFrame.translated (0.0f, (float) -layers.captionTop));
        for (size_t i = 0; i < dials.size(); ++i)
            Theme::glowText (g, captionOf (i),
                             juce::Rectangle<float> (layoutArt::captionBoxWidth * s, layoutArt::captionBoxHeight * s)
                                 .withCentre (artPoint (layoutArt::knobX[i], layoutArt::captionY)),
                             font, juce::Justification::centred, Theme::Colours::text, glowColour, 0.35f, glowRadius);
    }

    // Each valve's glow at its place to the fraction of a pixel.
    for (const auto& valve : valves())
        layers.valves.push_back ({ valveArea (valve).toFloat().transformedBy (toFrame).getSmallestIntegerContainer(), valve.level,
                                   [this, valve, toFrame] (juce::Graphics& g, int layer) {
                                       g.addTransform (toFrame);
                                       drawValveGlow (g, valve, 1.0f, 1.0f, shadePart << layer);
                                   } });

    // The logo's alpha resampled once to its drawn size, with its fraction of a pixel kept.
    logoPlane = {};
    if (logo.isValid())
    {
        const auto bounds = logoBounds().transformedBy (toFrame);
        logoPlaneArea = bounds.getSmallestIntegerContainer();
        logoPlane = juce::Image (juce::Image::SingleChannel, juce::jmax (1, logoPlaneArea.getWidth()),
                                 juce::jmax (1, logoPlaneArea.getHeight()), true);
        juce::Graphics g (logoPlane);
        g.setColour (juce::Colours::white);
        g.drawImage (logo, bounds - logoPlaneArea.getPosition().toFloat(), juce::RectanglePlacement::stretchToFit, true);
    }

    frame.build (std::move (layers), scale);
    reshow.assign ((size_t) (frame.columns() * frame.rows()), false);
}

void AmpPage::paint (juce::Graphics& g)
{
    const auto scale = physicalScale (g);
    // The frame is built from the planes the cache's rebuild decodes, so one never comes without the other.
    if (frame.isEmpty() || frame.scale() != scale || frame.bounds() != cache.getBounds())
        cache = {};
    if (updateCache (scale))
        buildFrame (scale);

    // Under a display scale the page's origin mostly lands between whole physical pixels, where the
    // frame could only be drawn as a picture that the renderer resamples, at two to three times the
    // cost. The page's own drawing moves instead to the nearest whole pixel, by half a physical pixel
    // at most: the frame is laid straight in, and the embers and logo with it. Its children stay where
    // they are; the page's last partial row and column repeat the frame's edge (AmpFrame::paint).
    const auto placement = juce::AffineTransform::scale (1.0f / scale);
    if (const auto target = RendererTarget::of (g); target && ! target->offsetOf (placement))
        if (const auto shift = target->shiftToWholePixels (placement))
            g.addTransform (juce::AffineTransform::translation (*shift / scale));

    frame.paint (g, (g.getClipBounds().toFloat() * scale).getSmallestIntegerContainer(), lights());
    paintDynamic (g);
}

void AmpPage::repaintChangedTiles()
{
    const auto now = lights();
    const auto before = std::exchange (lastLights, now);
    if (frame.isEmpty())
        return;
    const auto step = frame.pageMotion (before, now) < stillMotion ? stillStep : visibleStep;

    // Each row's changed tiles as runs, which bridge a gap of up to four tiles, and a run joined to one
    // from the rows above while that adds little area: the window system and the renderer pay for
    // every rectangle, more than for a few pixels, but a run across the whole page for changes at its
    // two edges (the aura's rim beside the dark faceplate) would pay for the amp between them.
    constexpr int bridgedGap = 4;
    const auto flush = [this] (const Band& band) {
        const auto physical = (band.area * AmpFrame::tileSize).getIntersection (frame.bounds());
        repaint ((physical.toFloat() / frame.scale()).getSmallestIntegerContainer());
    };
    const auto addRun = [this] (juce::Rectangle<int> run, int changed) {
        for (auto& band : bands)
        {
            const auto joined = band.area.getUnion (run);
            if (! band.grown && band.area.getX() < run.getRight() && run.getX() < band.area.getRight()
                && joined.getWidth() * joined.getHeight() * 4 <= (band.changed + changed) * 5)
            {
                band = { joined, band.changed + changed, true };
                return;
            }
        }
        bands.push_back ({ run, changed, true });
    };
    bands.clear();
    for (int row = 0; row < frame.rows(); ++row)
    {
        int first = -1, last = -1, changed = 0;
        for (int column = 0; column < frame.columns(); ++column)
        {
            const auto remix = frame.movedSinceMixed (column, row, now) > step;
            if (! (std::exchange (reshow[(size_t) (row * frame.columns() + column)], (juce::uint8) 0) != 0 || remix))
                continue;
            if (remix)
                frame.remix (column, row);
            if (first >= 0 && column - last > bridgedGap + 1)
            {
                addRun ({ first, row, last - first + 1, 1 }, changed);
                first = -1;
                changed = 0;
            }
            if (first < 0)
                first = column;
            last = column;
            ++changed;
        }
        if (first >= 0)
            addRun ({ first, row, last - first + 1, 1 }, changed);

        // Bands that took no run in this row are done.
        for (auto band = bands.begin(); band != bands.end();)
        {
            if (band->grown)
            {
                band->grown = false;
                ++band;
                continue;
            }
            flush (*band);
            band = bands.erase (band);
        }
    }
    for (const auto& band : bands)
        flush (band);
    bands.clear();
}

void AmpPage::repaintOver (juce::Rectangle<int> area)
{
    if (frame.isEmpty())
    {
        repaint (area);
        return;
    }
    const auto physical = (area.toFloat() * frame.scale()).getSmallestIntegerContainer().getIntersection (frame.bounds());
    if (physical.isEmpty())
        return;
    constexpr auto tileSize = AmpFrame::tileSize;
    for (int row = physical.getY() / tileSize; row <= (physical.getBottom() - 1) / tileSize; ++row)
        for (int column = physical.getX() / tileSize; column <= (physical.getRight() - 1) / tileSize; ++column)
            reshow[(size_t) (row * frame.columns() + column)] = 1;
}

juce::Rectangle<int> AmpPage::valveArea (const Valve& valve) const
{
    const auto s = artScale();
    const auto centre = artPoint (valve.x, valve.y);
    return ellipse (centre.x, centre.y, 1.05f * valve.halfWidth * s, 1.05f * valve.halfHeight * s)
        .getSmallestIntegerContainer()
        .expanded (1);
}

juce::Rectangle<int> AmpPage::logoArea() const
{
    const auto bounds = logoBounds();
    const auto r = bounds.getWidth(); // the glow dot's largest radius
    auto area = ellipse (bounds.getCentreX(), bounds.getCentreY(), r, r).getUnion (bounds);
    if (logoGlow.isValid())
        area = area.getUnion (logoGlow.getBounds().toFloat() + logoGlowOrigin.toFloat());
    return area.getSmallestIntegerContainer().expanded (1);
}

juce::Rectangle<int> AmpPage::emberArea (const Ember& ember) const
{
    const auto p = artPoint (ember.x, ember.y);
    const auto r = 3.0f * ember.size * artScale();
    return ellipse (p.x, p.y, r, r).getSmallestIntegerContainer().expanded (1);
}

void AmpPage::repaintLights()
{
    // Levels (of 255) the brightest pixel moves per unit of the glow: the logo's dot at 0.22 of the glow
    // and at up to 0.5 of the flash. As with the tiles, the logo waits for a visible step while it
    // moves and catches up once it holds still.
    constexpr float logoGlowLevels = 0.22f * 255.0f, logoFlashLevels = 0.5f * 255.0f;
    const auto motion = logoGlowLevels * std::abs (ampGlow - tickGlow) + logoFlashLevels * std::abs (onsetFlash - tickFlash);
    tickGlow = ampGlow;
    tickFlash = onsetFlash;
    const auto step = motion < stillMotion ? stillStep : visibleStep;

    // A change of bypass needs nothing here: the editor repaints itself whole when it flips.
    if (logoGlowLevels * std::abs (ampGlow - shownLogoGlow) + logoFlashLevels * std::abs (onsetFlash - shownLogoFlash) > step)
    {
        shownLogoGlow = ampGlow;
        shownLogoFlash = onsetFlash;
        repaintOver (logoArea());
    }

    // Each ember where it was and where it is: they rise apart, and the rectangle around them all
    // would take in much of the amp between them.
    for (auto& ember : embers)
    {
        const auto now = emberArea (ember);
        const auto area = ember.shown.isEmpty() ? now : ember.shown.getUnion (now);
        repaintOver (area);
        ember.shown = now;
    }
}

//==============================================================================
void AmpPage::tick()
{
    const bool bypassed = isBypassed();
    const bool active = ! bypassed && ! processor.tunerOn.load (std::memory_order_relaxed);
    const auto& meters = processor.meters;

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
    std::array<MeterChange, 2> meterChanges;
    for (size_t i = 0; i < 2; ++i)
    {
        meterChanges[i] = meterChange ((int) i, shownMeters[i], looks[i]);
        shownMeters[i] = looks[i];
    }

    const auto offTarget = std::pow (1.0f - ampGlow, 1.4f) * 0.92f;
    offAmount += (offTarget - offAmount) * (offAmount > offTarget ? 0.45f : 0.1f);

    repaintLights();
    for (const auto& change : meterChanges)
        for (const auto& area : change)
            if (! area.isEmpty())
                repaintOver (area);
    repaintChangedTiles();
}

AmpPage::MeterChange AmpPage::meterChange (int meter, const MeterLook& from, const MeterLook& to) const
{
    // Only the segments whose light changed (a level moves a few of them at a tick), and the readout.
    int lowest = numSegments, highest = -1;
    for (int i = 0; i < numSegments; ++i)
        if (from.fill[(size_t) i] != to.fill[(size_t) i] || from.halo[(size_t) i] != to.halo[(size_t) i])
        {
            lowest = juce::jmin (lowest, i);
            highest = i;
        }

    const auto whole = meterArea (meter);
    const auto k = (float) getWidth() / designWidth;
    const auto bottom = layoutArt::meterDesignBottom * k;
    const auto pitch = (bottom - layoutArt::meterDesignTop * k) / (float) numSegments;
    MeterChange change;
    if (highest >= 0)
    {
        // A segment's halo reaches a pixel above and below it, and is 12 units wide.
        const auto top = bottom - (float) (highest + 1) * pitch - 1.0f;
        const auto below = bottom - (float) lowest * pitch + 1.0f;
        const auto xc = k * layoutArt::meterDesignX[(size_t) meter];
        change[0] = juce::Rectangle<float> (xc - 6.0f * k, top, 12.0f * k, below - top)
                        .getSmallestIntegerContainer()
                        .expanded (1)
                        .getIntersection (whole);
    }
    if (from.readout != to.readout)
        change[1] = whole.withTop (juce::roundToInt (std::floor (bottom + 24.0f * k)) - 1);
    return change;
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
                                  [this] (const Ember& e) {
                                      const auto gone = e.life <= 0.0f || e.y < layoutArt::emberTopY;
                                      if (gone)
                                          repaintOver (e.shown);
                                      return gone;
                                  }),
                  embers.end());
}

//==============================================================================
void AmpPage::paintDynamic (juce::Graphics& g)
{
    const bool bypassed = isBypassed();

    // Only what the repainted area reaches is drawn, each within one rectangle of clip: every shape
    // costs its clipping to the repainted area, which may be many rectangles. The valves are in the frame.
    juce::Rectangle<int> emberRegion;
    for (const auto& ember : embers)
        emberRegion = emberRegion.getUnion (emberArea (ember));
    if (g.clipRegionIntersects (emberRegion))
        drawEmbers (g);

    if (logo.isValid() && g.clipRegionIntersects (logoArea()))
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (logoArea());
        const auto bounds = logoBounds();
        const auto dim = bypassed ? 0.35f : 1.0f;
        const auto accent = Theme::Colours::accent;
        drawGlowDot (g, bounds.getCentre(), (onsetFlash * 0.25f + 0.75f) * bounds.getWidth(), accent,
                     (ampGlow * 0.22f + 0.1f + onsetFlash * 0.25f) * dim);
        if (logoGlow.isValid())
        {
            const std::array<float, 2> opacities { juce::jmin (1.0f, (onsetFlash * 0.5f + 0.85f) * dim), dim * 0.5f };
            const auto target = RendererTarget::of (g);
            const auto at = target ? target->offsetOf (juce::AffineTransform::translation (logoGlowOrigin.toFloat())) : std::nullopt;
            for (const auto opacity : opacities)
            {
                if (at)
                {
                    target->blend (logoGlow, *at, opacity);
                    continue;
                }
                g.setOpacity (opacity);
                g.drawImageAt (logoGlow, logoGlowOrigin.x, logoGlowOrigin.y);
            }
        }
        g.setColour (accent.interpolatedWith (juce::Colours::white, onsetFlash * 0.4f + 0.35f).withAlpha (dim));
        if (logoPlane.isValid())
            g.drawImageTransformed (logoPlane,
                                    juce::AffineTransform::translation ((float) logoPlaneArea.getX(), (float) logoPlaneArea.getY())
                                        .scaled (1.0f / frame.scale()),
                                    true);
    }
}

void AmpPage::drawEmbers (juce::Graphics& g)
{
    const auto target = RendererTarget::of (g);
    for (const auto& ember : embers)
    {
        const auto fadeIn = juce::jmin (1.0f, (1.0f - ember.life) * 7.0f);
        const auto heightFade = juce::jlimit (0.0f, 1.0f, (ember.y - layoutArt::emberTopY) / 70.0f);
        const auto a = (std::sin (ember.phase * 2.3f) * 0.25f + 0.75f) * ember.life * fadeIn * heightFade;
        if (a <= 0.003f || ! g.clipRegionIntersects (emberArea (ember)))
            continue;
        const auto& sprite = emberSprite (ember.size);
        // The nearest whole pixel: half a pixel is lost in a glow that moves several a tick.
        const auto p = artPoint (ember.x, ember.y) * frame.scale();
        const auto place = juce::AffineTransform::translation (std::round (p.x - sprite.centre), std::round (p.y - sprite.centre))
                               .scaled (1.0f / frame.scale());
        if (const auto at = target ? target->offsetOf (place) : std::nullopt)
        {
            target->blend (sprite.glow, *at, a);
            target->blend (sprite.core, *at, a);
            continue;
        }
        g.setOpacity (a);
        g.drawImageTransformed (sprite.glow, place);
        g.drawImageTransformed (sprite.core, place);
    }
    g.setOpacity (1.0f);
}

const AmpPage::EmberSprite& AmpPage::emberSprite (float size)
{
    // Sizes an eighth of a unit apart look alike; each is drawn once at full strength for the frame's
    // pixels, its glow and its core each a picture, laid at the ember's strength.
    const auto bucket = (size_t) juce::jlimit (0, (int) emberSprites.size() - 1, juce::roundToInt ((size - 2.5f) * 8.0f));
    auto& sprite = emberSprites[bucket];
    if (sprite.glow.isValid() && sprite.scale == frame.scale() * artScale())
        return sprite;
    const auto d = (2.5f + (float) bucket / 8.0f) * artScale() * frame.scale();
    const auto side = (int) std::ceil (6.0f * d) + 4;
    sprite.scale = frame.scale() * artScale();
    sprite.centre = (float) side / 2.0f;
    const auto c = sprite.centre;
    sprite.glow = juce::Image (juce::Image::ARGB, side, side, true);
    {
        juce::Graphics g (sprite.glow);
        g.setGradientFill (radial (juce::Colour (0xffffb66e), c, c, 3.0f * d, { { 0.0, 0.35f }, { 1.0, 0.0f } }));
        g.fillEllipse (ellipse (c, c, 3.0f * d, 3.0f * d));
    }
    sprite.core = juce::Image (juce::Image::ARGB, side, side, true);
    {
        juce::Graphics g (sprite.core);
        g.setColour (juce::Colour (0xffffe6c0).withAlpha (0.85f));
        g.fillEllipse (ellipse (c, c, d / 2.0f, d / 2.0f));
    }
    return sprite;
}

std::array<AmpPage::Valve, 8> AmpPage::valves()
{
    std::array<Valve, 8> all {};
    for (size_t i = 0; i < 6; ++i)
        all[i] = { layoutArt::valveX[i], layoutArt::valveY, layoutArt::valveHalfWidth, layoutArt::valveHalfHeight, 1.0f };
    for (size_t i = 0; i < 2; ++i)
        all[6 + i] = { layoutArt::outerGlowX[i], layoutArt::outerGlowY, layoutArt::outerGlowHalfWidth,
                       layoutArt::outerGlowHalfHeight, 0.8f };
    return all;
}

void AmpPage::drawValveGlow (juce::Graphics& g, const Valve& valve, float shade, float v, int parts) const
{
    const auto s = artScale();
    const auto centre = artPoint (valve.x, valve.y);
    const auto rx = valve.halfWidth * s;
    const auto ry = valve.halfHeight * s;

    if ((parts & shadePart) != 0)
    {
        g.setGradientFill (radial (valveShadeColour, centre.x, centre.y, 1.05f * rx,
                                   { { 0.0, shade }, { 0.6, shade * 0.8f }, { 1.0, 0.0f } }));
        g.fillEllipse (ellipse (centre.x, centre.y, 1.05f * rx, 1.05f * ry));
    }
    if ((parts & glowPart) != 0)
    {
        g.setGradientFill (radial (valveGlowColour, centre.x, centre.y, rx,
                                   { { 0.0, v * 0.85f }, { 0.35, v * 0.45f }, { 1.0, 0.0f } }));
        g.fillEllipse (ellipse (centre.x, centre.y, rx, ry));
    }
    if ((parts & corePart) != 0)
    {
        const auto coreY = centre.y + 18.0f * s;
        g.setGradientFill (radial (valveCoreColour, centre.x, coreY, 0.35f * rx, { { 0.0, v * 0.95f }, { 1.0, 0.0f } }));
        g.fillEllipse (ellipse (centre.x, coreY, 0.35f * rx, 0.35f * ry));
    }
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

    // A tick repaints the few segments that changed; each drawn is a path of its own.
    for (int i = 0; i < numSegments; ++i)
    {
        const juce::Rectangle<float> segment (xc - 3.5f * k, bottom - (float) (i + 1) * pitch + 1.0f, 7.0f * k, pitch - 2.0f);
        if (! g.clipRegionIntersects (segment.expanded (3.0f * k, 2.0f).getSmallestIntegerContainer()))
            continue;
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

    if (! g.clipRegionIntersects (juce::Rectangle<float> (xc - 30.0f * k, bottom + 8.0f * k, 60.0f * k, 30.0f * k).getSmallestIntegerContainer()))
        return;
    g.setColour (Theme::Colours::textDim);
    g.setFont (Theme::font (10.0f * k, Theme::semiBold, 0.35f));
    g.drawText (name, juce::Rectangle<float> (xc - 30.0f * k, bottom + 8.0f * k, 60.0f * k, 16.0f * k),
                juce::Justification::centred, false);
    g.setFont (Theme::font (9.5f * k, Theme::medium, 0.1f));
    g.drawText (look.readout, juce::Rectangle<float> (xc - 30.0f * k, bottom + 24.0f * k, 60.0f * k, 14.0f * k),
                juce::Justification::centred, false);
}

juce::Rectangle<float> AmpPage::bubbleBounds (DialKnob& dial, const juce::String& text, const juce::Font& font) const
{
    const auto s = artScale();
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const auto w = glyphs.getBoundingBox (0, -1, true).getWidth() + 30.0f * s;
    const auto h = 38.0f * s;
    return juce::Rectangle<float> (w, h).withCentre (
        { dial.getBounds().toFloat().getCentreX(), dial.getBounds().toFloat().getCentreY() + 96.0f * s });
}

void AmpPage::repaintBubble (size_t knob)
{
    auto& dial = dials[knob];
    juce::Rectangle<int> area;
    if (dial.hover || dial.pressed)
        area = bubbleBounds (dial, dial.getTextFromValue (dial.getValue()), bubbleFont()).getSmallestIntegerContainer().expanded (2);
    const auto before = std::exchange (shownBubbles[knob], area);
    if (! before.isEmpty())
        repaint (before);
    if (! area.isEmpty() && area != before)
        repaint (area);
    // The hover ring's stroke reaches a pixel past the dial, which repaints only its bounds.
    if (area.isEmpty() != before.isEmpty())
        repaint (dial.getBounds().expanded (2));
}

juce::Font AmpPage::bubbleFont() const
{
    return Theme::font (24.0f * artScale(), Theme::semiBold, 0.15f);
}

void AmpPage::drawValueBubble (juce::Graphics& g, DialKnob& dial) const
{
    const auto s = artScale();
    const auto text = dial.getTextFromValue (dial.getValue());
    const auto font = bubbleFont();
    const auto h = 38.0f * s;
    const auto bubble = bubbleBounds (dial, text, font);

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
    for (int i = 0; i < 2; ++i)
        if (g.clipRegionIntersects (meterArea (i)))
        {
            // One rectangle of clip for the meter's 24 segments is much cheaper than a repaint's many.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (meterArea (i));
            drawMeter (g, layoutArt::meterDesignX[(size_t) i], i == 0 ? inPeak : outPeak, i == 0 ? "IN" : "OUT");
        }

    for (auto& dial : dials)
        if (dial.hover || dial.pressed)
            drawValueBubble (g, dial);
}

} // namespace ovra::ui
