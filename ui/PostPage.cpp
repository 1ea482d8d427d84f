#include "ui/PostPage.h"

#include "BinaryData.h"
#include "core/PluginProcessor.h"
#include "ui/ArtLayout.h"
#include "ui/Theme.h"

#include <cmath>

namespace ovra::ui
{
namespace
{
    constexpr double twoPi = 6.283185307179586;
    namespace post = art::post;

    struct DialLabel
    {
        const post::Dial* dial;
        const char* label; // the time dial shows its division instead while synced
        bool delayUnit;
    };

    // In the order of the page's dials: reverb mix, spring, room, time, feedback, delay mix.
    constexpr DialLabel dialArt[] {
        { &post::reverbMix, "MIX", false },  { &post::spring, "SPRING", false },  { &post::room, "ROOM", false },
        { &post::delayTime, "TIME", true }, { &post::feedback, "FEEDBACK", true }, { &post::delayMix, "MIX", true },
    };

    struct Unit
    {
        const ArtDisc* footSwitch;
        const ArtSpan* offSpan;
        float titleX;
        const char* name;
    };

    constexpr Unit unitArt[] {
        { &post::reverbSwitch, &post::reverbSpan, post::reverbTitleX, "REVERB" },
        { &post::delaySwitch, &post::tapeSpan, post::tapeTitleX, "TAPE DELAY" },
    };

    juce::RangedAudioParameter& parameterOf (OvraAudioProcessor& processor, const char* id)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        jassert (parameter != nullptr);
        return *parameter;
    }
} // namespace

PostPage::PostPage (OvraAudioProcessor& p)
    : Page (p, pageArtRects::post, BinaryData::page_post_jpg, BinaryData::page_post_jpgSize),
      reverbSwitch (parameterOf (p, "roomOn")),
      delaySwitch (parameterOf (p, "delayOn")),
      syncSwitch (parameterOf (p, "delaySync"), "FREE", "DAW SYNC")
{
    auto& state = p.valueTreeState;
    setupDial (reverbMixDial, state, "room", "REVERB MIX", dialAttachments[0], *this);
    setupDial (springDial, state, "revSpring", "SPRING", dialAttachments[1], *this);
    setupDial (roomDial, state, "revRoom", "ROOM", dialAttachments[2], *this);
    setupDial (timeDial, state, "delayTime", "DELAY TIME", dialAttachments[3], *this);
    timeDial.addListener (this);

    syncSwitch.setTitle ("Delay sync: free / DAW sync");
    addAndMakeVisible (syncSwitch);
    syncSwitch.onChange = [this] (int index)
    {
        bindTimeDial (index == 1);
        repaint();
    };
    bindTimeDial (syncSwitch.index == 1);

    setupDial (feedbackDial, state, "delayFb", "DELAY FEEDBACK", dialAttachments[4], *this);
    setupDial (delayMixDial, state, "delayMix", "DELAY MIX", dialAttachments[5], *this);

    reverbSwitch.setTitle ("Reverb on/off");
    addAndMakeVisible (reverbSwitch);
    delaySwitch.setTitle ("Tape delay on/off");
    addAndMakeVisible (delaySwitch);

    reel = loadImage (BinaryData::reel_png, BinaryData::reel_pngSize);
    // Opened with the delay running, the reels are already at full speed.
    reelSpeed = delaySwitch.on ? 1.0f : 0.0f;
}

PostPage::~PostPage()
{
    syncSwitch.onChange = nullptr;
    timeDial.removeListener (this);
}

void PostPage::bindTimeDial (bool synced)
{
    auto& holder = dialAttachments[3];
    if (synced == timeDialSynced && (holder != nullptr || rebindAfterDrag))
        return;

    // The attachment's own destructor leaves a drag's gesture open; the host must see it end on the
    // parameter it began on. The rest of that drag then edits nothing: the slider's drag still maps
    // the old range, so the new binding waits for the release.
    timeDial.endOpenGesture();

    timeDialSynced = synced;
    holder.reset();
    timeDial.boundParameter = nullptr;

    const char* caption = synced ? "DELAY DIVISION" : "DELAY TIME";
    timeDial.caption = caption;
    timeDial.setTitle (caption);
    timeDial.repaint();

    rebindAfterDrag = timeDragging;
    if (! rebindAfterDrag)
        attachTimeDial();
}

void PostPage::attachTimeDial()
{
    auto& state = processor.valueTreeState;
    const char* id = timeDialSynced ? "delayDiv" : "delayTime";
    dialAttachments[3] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, id, timeDial);
    auto* parameter = state.getParameter (id);
    timeDial.boundParameter = parameter;
    if (parameter != nullptr)
        timeDial.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                            juce::ModifierKeys::altModifier);
    timeDial.repaint();
}

void PostPage::sliderDragStarted (juce::Slider*)
{
    timeDragging = true;
}

void PostPage::sliderDragEnded (juce::Slider*)
{
    timeDragging = false;
    if (rebindAfterDrag)
    {
        rebindAfterDrag = false;
        attachTimeDial();
        repaint();
    }
}

void PostPage::loadPictures()
{
    reverbOffImage = loadPictureFor (artStrip (*unitArt[0].offSpan), BinaryData::post_off_rev_jpg, BinaryData::post_off_rev_jpgSize);
    tapeOffImage = loadPictureFor (artStrip (*unitArt[1].offSpan), BinaryData::post_off_tape_jpg, BinaryData::post_off_tape_jpgSize);
}

void PostPage::layout()
{
    const float s = artScale();
    reverbOffImage = {};
    tapeOffImage = {};

    LedDial* dials[] { &reverbMixDial, &springDial, &roomDial, &timeDial, &feedbackDial, &delayMixDial };
    for (size_t i = 0; i < 6; ++i)
        placeAt (*dials[i], dialArt[i].dial->disc.x, dialArt[i].dial->disc.y, dialArt[i].dial->disc.size);

    FootSwitch* switches[] { &reverbSwitch, &delaySwitch };
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& disc = *unitArt[i].footSwitch;
        const float side = disc.size * s;
        const auto centre = artPoint (disc.x, disc.y);
        switches[i]->setBounds (juce::roundToInt (centre.x - side / 2.0f), juce::roundToInt (centre.y - side / 2.0f),
                                juce::roundToInt (side), juce::roundToInt (side));
        switches[i]->setRing (centre, juce::jmax (post::footHoverDiameter, post::footPressedDiameter) * s, post::footGlowRadius * s);
    }

    const auto& sync = post::syncSwitch;
    const auto syncCentre = artPoint (sync.x, sync.y);
    syncSwitch.setBounds (juce::roundToInt (syncCentre.x - sync.width / 2.0f * s), juce::roundToInt (syncCentre.y - sync.height / 2.0f * s),
                          juce::roundToInt (sync.width * s), juce::roundToInt (sync.height * s));

    for (size_t i = 0; i < 2; ++i)
    {
        const auto& unit = unitArt[i];
        titles[i * 2] = renderGlowLabel ("OVRA", juce::Rectangle<float> (700.0f * s, 120.0f * s).withCentre (artPoint (unit.titleX, post::productTitleY)),
                                         Theme::font (90.0f * s, Theme::light, 0.62f), Theme::Colours::glow,
                                         Theme::Colours::accent, 1.0f, 9.0f * s);
        titles[i * 2 + 1] = renderGlowLabel (unit.name, juce::Rectangle<float> (700.0f * s, 64.0f * s).withCentre (artPoint (unit.titleX, post::nameTitleY)),
                                             Theme::font (43.0f * s, Theme::regular, 0.45f), juce::Colour (0xffeef3f7),
                                             juce::Colours::white, 0.3f, 6.0f * s);
    }

    // The reel turns at every frame while the delay runs: it is reduced once per size, not per paint.
    if (reel.isValid())
    {
        const int k = std::min (512, juce::roundToInt (2.0f * 369.0f * s));
        reel = Theme::rescaleImage (loadImage (BinaryData::reel_png, BinaryData::reel_pngSize), k, k);
        reelReach = reachOf (reel);
    }
}

float PostPage::reachOf (const juce::Image& picture)
{
    // How far from its centre the picture shows anything, as a share of its half width: a round reel
    // turned covers no more than its own circle, while opaque corners would sweep a wider one.
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    const float cx = (float) picture.getWidth() / 2.0f, cy = (float) picture.getHeight() / 2.0f;
    float reach = 0.0f;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 0)
                reach = std::max (reach, std::hypot ((float) x + 0.5f - cx, (float) y + 0.5f - cy));
    return reach / std::max (1.0f, cx);
}

void PostPage::tick()
{
    const float reverbBefore = reverbSwitch.glow, delayBefore = delaySwitch.glow;
    reverbSwitch.stepGlow();
    delaySwitch.stepGlow();

    // The sync switch belongs to the delay and dims with it.
    if (std::abs (delaySwitch.glow - syncSwitch.activity) > 0.002f)
    {
        syncSwitch.activity = delaySwitch.glow;
        syncSwitch.repaint();
    }

    const bool synced = syncSwitch.index == 1;
    if (synced != timeDialSynced)
        bindTimeDial (synced);

    const float target = delaySwitch.on ? 1.0f : 0.0f;
    reelSpeed += (target - reelSpeed) * (target > reelSpeed ? 0.08f : 0.04f);
    if (reelSpeed < 0.002f)
        reelSpeed = 0.0f;
    const auto anglesBefore = reelAngles;
    // In double and wrapped, so that hours of turning lose no precision.
    for (auto& angle : reelAngles)
        angle = std::fmod (angle + (double) reelSpeed * 0.075, twoPi);

    // A moving glow fades its unit's unlit picture, titles and (for the tape) the reels' shade, all
    // within the unit's strip, which holds its reels as well. Otherwise only the turning reels repaint:
    // where each reel's picture was and where it is now. A held switch changes nothing: its press and
    // release repaint what the page draws for it themselves.
    if (reverbSwitch.glow != reverbBefore)
        repaint (unitArea (0));

    if (delaySwitch.glow != delayBefore)
        repaint (unitArea (1));
    else if (reelSpeed != 0.0f)
        for (size_t i = 0; i < reelAngles.size(); ++i)
            repaint (reelArea (i, anglesBefore[i]).getUnion (reelArea (i, reelAngles[i])));
}

juce::Rectangle<int> PostPage::unitArea (size_t unit) const
{
    return artStrip (*unitArt[unit].offSpan).getSmallestIntegerContainer();
}

juce::AffineTransform PostPage::reelTransform (size_t index, double angle) const
{
    const auto& reelArt = post::reels[index];
    const auto centre = artPoint (reelArt.x, reelArt.y);
    const float d = post::reelImageScale * reelArt.radius * artScale();
    const float iw = (float) reel.getWidth(), ih = (float) reel.getHeight();
    return juce::AffineTransform::translation (-iw / 2.0f, -ih / 2.0f)
        .rotated ((float) angle)
        .scaled (d / iw)
        .translated (centre.x, centre.y);
}

juce::Rectangle<int> PostPage::reelArea (size_t index, double angle) const
{
    if (! reel.isValid())
        return {};
    // The turned square of the picture, cut to the circle its visible part sweeps, which is never
    // smaller than the shade's circle; two pixels more for the resampling's reach past its edges.
    const auto turned = reel.getBounds().toFloat().transformedBy (reelTransform (index, angle));
    const auto& reelArt = post::reels[index];
    const float sweep = post::reelImageScale * reelArt.radius * artScale() * std::max (1.0f, reelReach);
    const auto swept = juce::Rectangle<float> (sweep, sweep).withCentre (artPoint (reelArt.x, reelArt.y));
    return turned.getIntersection (swept).expanded (2.0f).getSmallestIntegerContainer();
}

void PostPage::paintDynamic (juce::Graphics& g)
{
    const float s = artScale();
    const auto accent = Theme::Colours::accent;
    const FootSwitch* switches[] { &reverbSwitch, &delaySwitch };
    const juce::Image* offImages[] { &reverbOffImage, &tapeOffImage };

    for (size_t i = 0; i < 2; ++i)
    {
        const float glow = switches[i]->glow;
        if (glow < 0.999f && offImages[i]->isValid())
        {
            g.setOpacity (1.0f - glow);
            g.drawImage (*offImages[i], artStrip (*unitArt[i].offSpan), juce::RectanglePlacement::stretchToFit);
            g.setOpacity (1.0f);
        }
    }

    for (size_t i = 0; i < 2; ++i)
    {
        const float glow = switches[i]->glow;
        drawImageAlpha (g, titles[i * 2], glow * 0.65f + 0.35f);
        drawImageAlpha (g, titles[i * 2 + 1], glow * 0.55f + 0.45f);
    }

    if (reel.isValid())
    {
        const float shade = (1.0f - delaySwitch.glow) * 0.42f;
        for (size_t i = 0; i < 2; ++i)
        {
            const auto& reelArt = post::reels[i];
            const auto centre = artPoint (reelArt.x, reelArt.y);
            const float d = post::reelImageScale * reelArt.radius * s;
            g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
            // Images are drawn at the current colour's opacity: the shade set for the previous reel would
            // otherwise draw this one faint over its dark seat.
            g.setOpacity (1.0f);
            g.drawImageTransformed (reel, reelTransform (i, reelAngles[i]));
            if (shade > 0.002f)
            {
                g.setColour (juce::Colour (0xff05070a).withAlpha (shade));
                g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (centre));
            }
        }
    }

    for (size_t i = 0; i < 2; ++i)
    {
        const auto& footSwitch = *switches[i];
        const auto centre = artPoint (unitArt[i].footSwitch->x, unitArt[i].footSwitch->y);
        drawGlowDot (g, centre, post::footGlowRadius * s, accent, footSwitch.glow * 0.3f);
        if (footSwitch.pressed)
        {
            g.setColour (juce::Colour (0x40000000));
            g.fillEllipse (juce::Rectangle<float> (post::footPressedDiameter * s, post::footPressedDiameter * s).withCentre (centre));
        }
        else if (footSwitch.isMouseOver (false))
        {
            g.setColour (accent.withAlpha (0.25f));
            g.drawEllipse (juce::Rectangle<float> (post::footHoverDiameter * s, post::footHoverDiameter * s).withCentre (centre), 1.5f);
        }
    }

    LedDial* dials[] { &reverbMixDial, &springDial, &roomDial, &timeDial, &feedbackDial, &delayMixDial };
    for (size_t i = 0; i < 6; ++i)
    {
        const auto& entry = dialArt[i];
        // While synced the time dial's label shows the division itself, so it is always in view.
        const juce::String label = (i == 3 && timeDialSynced) ? timeDial.getTextFromValue (timeDial.getValue()) : juce::String (entry.label);
        drawDialLabel (g, *dials[i], label, entry.dial->label.x, entry.dial->label.y, post::dialLabelSize,
                       (entry.delayUnit ? delaySwitch : reverbSwitch).on, false);
    }
}

} // namespace ovra::ui
