#include "ui/EqFaders.h"

#include "BinaryData.h"
#include "core/Parameters.h"
#include "engine/GraphicEq.h"
#include "ui/Theme.h"

#include <cmath>

namespace ovra::ui
{
namespace
{
    // The curve is drawn as the EQ sounds at the engine's design rate, whatever the host runs at.
    constexpr double curveSampleRate = 48000.0;
    constexpr int curvePoints = 141;
    constexpr float curveLimitDb = 15.0f;
    // Proportion of a cap when the picture is missing, and the one the grab test always uses, so that
    // the cap that can be grabbed does not depend on the artwork.
    constexpr float defaultCapRatio = 1.365f;
    constexpr float fineFactor = 0.25f;
    constexpr float wheelStepDb = 0.5f;
    constexpr float refreshToleranceDb = 1.0e-4f;

    juce::Colour withAlpha (juce::Colour colour, float alpha)
    {
        return colour.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f));
    }

    // Sent values are whole tenths of a decibel within the faders' travel.
    float sendableGain (float gainDb)
    {
        return juce::jlimit (-EqFaders::maxGainDb, EqFaders::maxGainDb, std::round (gainDb * 10.0f) / 10.0f);
    }
} // namespace

EqFaders::EqFaders (juce::AudioProcessorValueTreeState& state) : valueTreeState (state)
{
    for (size_t i = 0; i < (size_t) numFaders; ++i)
        bandParameters[i] = valueTreeState.getParameter (eqBandIDs[i]);
    bandParameters[10] = valueTreeState.getParameter ("eqLow");
    bandParameters[11] = valueTreeState.getParameter ("eqHigh");

    capImage = juce::ImageCache::getFromMemory (BinaryData::eq_fader_png, BinaryData::eq_fader_pngSize);
    setPaintingIsUnclipped (true);
    refreshFromParameters();
}

EqFaders::~EqFaders()
{
    // An editor closed in the middle of a drag gets no mouse-up; the host must still see the end.
    endDrag();
}

void EqFaders::endDrag()
{
    if (dragBand >= 0)
        if (auto* parameter = bandParameters[(size_t) dragBand])
            parameter->endChangeGesture();
    dragBand = -1;
}

float EqFaders::gainToY (float gainDb) const noexcept
{
    return faderCentre - (faderBottom - faderTop) * gainDb / 24.0f;
}

float EqFaders::yToGain (float y) const noexcept
{
    const float span = faderBottom - faderTop;
    return span != 0.0f ? (faderCentre - y) * 24.0f / span : 0.0f;
}

float EqFaders::capHeightRatio() const noexcept
{
    return capImage.isValid() ? (float) capImage.getHeight() / (float) capImage.getWidth() : defaultCapRatio;
}

juce::Rectangle<float> EqFaders::capBounds (int band) const noexcept
{
    const float capW = 0.55f * spacing();
    const float capH = capW * capHeightRatio();
    return { columnX[(size_t) band] - capW / 2.0f, gainToY (bandGains[(size_t) band]) - capH / 2.0f, capW, capH };
}

float EqFaders::bubbleTop (int band) const noexcept
{
    const auto cap = capBounds (band);
    const float sp = spacing();
    const float above = cap.getY() - 0.36f * sp;
    return above < 0.0f ? cap.getBottom() + 0.06f * sp : above;
}

void EqFaders::setGeometry (const std::array<float, numFaders>& columns, float top, float bottom)
{
    columnX = columns;
    faderTop = top;
    faderBottom = bottom;
    faderCentre = (top + bottom) / 2.0f;
    scaledCapImage = {};
    updateCurve();
    repaint();
}

void EqFaders::setActivity (float newActivity)
{
    if (std::abs (newActivity - activity) <= 0.002f)
        return;
    activity = newActivity;
    repaint();
}

void EqFaders::refreshFromParameters()
{
    bool changed = false;
    for (size_t i = 0; i < (size_t) numGains; ++i)
    {
        auto* parameter = bandParameters[i];
        if (parameter == nullptr)
            continue;
        const auto& range = parameter->getNormalisableRange();
        const float value = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
        if (std::abs (value - bandGains[i]) > refreshToleranceDb)
        {
            bandGains[i] = value;
            changed = true;
        }
    }

    if (changed)
    {
        updateCurve();
        repaint();
    }
}

void EqFaders::setBandValue (int band, float gainDb)
{
    if (band < 0 || band >= numGains || bandParameters[(size_t) band] == nullptr)
        return;
    auto* parameter = bandParameters[(size_t) band];
    const auto& range = parameter->getNormalisableRange();
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (sendableGain (gainDb))));
    refreshFromParameters();
}

int EqFaders::bandAt (juce::Point<float> position) const
{
    const float sp = spacing();
    int best = -1;
    float bestDistance = sp / 2.0f;
    for (int i = 0; i < numFaders; ++i)
    {
        // Strictly closer only: a point halfway between two columns belongs to the lower band.
        const float distance = std::abs (position.x - columnX[(size_t) i]);
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }

    if (best < 0 || (position.y >= faderTop && position.y <= faderBottom))
        return best;

    // Beyond the travel's ends only the cap itself is taken (it overhangs them at +-12 dB): the band
    // labels are printed there, and a press on one must not slam its band to the end.
    const float capW = 0.55f * sp;
    const float capH = capW * defaultCapRatio;
    const auto cap = juce::Rectangle<float> (capW, capH).withCentre ({ columnX[(size_t) best], gainToY (bandGains[(size_t) best]) });
    return cap.contains (position) ? best : -1;
}

void EqFaders::updateCurve()
{
    curvePath.clear();
    const float sp = spacing();
    if (sp <= 0.0f)
        return;

    const float x0 = columnX[0] - curveStartLeft * sp;
    const float x1 = columnX[numFaders - 1] + 0.35f * sp;
    for (int i = 0; i < curvePoints; ++i)
    {
        const float x = x0 + (x1 - x0) * (float) i / (float) (curvePoints - 1);
        // One octave per mean column spacing, the first column at the lowest band's 31.25 Hz.
        const double frequency = 31.25 * std::pow (2.0, (double) ((x - columnX[0]) / sp));
        const auto level = (float) juce::jlimit (-(double) curveLimitDb, (double) curveLimitDb,
                                                 GraphicEq::responseDb (bandGains.data(), frequency, curveSampleRate));
        const juce::Point<float> point (x, gainToY (level));
        if (i == 0)
            curvePath.startNewSubPath (point);
        else
            curvePath.lineTo (point);
    }
}

//==============================================================================
void EqFaders::mouseMove (const juce::MouseEvent& e)
{
    const int band = bandAt (e.position);
    setMouseCursor (band >= 0 ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    if (band != hoverBand)
    {
        hoverBand = band;
        repaint();
    }
}

void EqFaders::mouseExit (const juce::MouseEvent&)
{
    if (hoverBand != -1)
    {
        hoverBand = -1;
        repaint();
    }
}

void EqFaders::mouseDown (const juce::MouseEvent& e)
{
    // A second button pressed during a drag starts afresh; the open gesture is closed first.
    endDrag();

    const int band = bandAt (e.position);
    if (band < 0)
        return;
    dragBand = band;

    // Half the height of a cap of the default proportion, whatever picture is loaded.
    const float offset = e.position.y - gainToY (bandGains[(size_t) band]);
    grabOffset = std::abs (offset) < spacing() * 0.55f * defaultCapRatio * 0.5f ? offset : 0.0f;
    dragGain = bandGains[(size_t) band];

    if (auto* parameter = bandParameters[(size_t) band])
        parameter->beginChangeGesture();
    lastDragY = e.position.y;
    mouseDrag (e);
}

void EqFaders::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0)
        return;

    const float mouseY = e.position.y;
    const float current = bandGains[(size_t) dragBand];
    float gain;
    if (e.mods.isShiftDown())
    {
        // Fine steps continue from the unrounded target, unless the parameter has been moved
        // elsewhere since (automation during the drag), in which case they start from its value.
        const float base = std::abs (sendableGain (dragGain) - current) <= 0.051f ? dragGain : current;
        const float targetY = gainToY (base) + (mouseY - lastDragY) * fineFactor;
        gain = juce::jlimit (-maxGainDb, maxGainDb, yToGain (targetY));
        // Releasing Shift then continues from here without a jump.
        grabOffset = mouseY - gainToY (gain);
    }
    else
    {
        gain = juce::jlimit (-maxGainDb, maxGainDb, yToGain (mouseY - grabOffset));
    }

    lastDragY = mouseY;
    dragGain = gain;
    setBandValue (dragBand, gain);
}

void EqFaders::mouseUp (const juce::MouseEvent&)
{
    endDrag();
    repaint();
}

void EqFaders::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int band = bandAt (e.position);
    if (band < 0)
        return;

    // The second press of a double-click has already opened the drag's gesture on this band; the
    // reset goes inside it rather than nesting a second gesture on the same parameter.
    if (band == dragBand)
    {
        dragGain = 0.0f;
        setBandValue (band, 0.0f);
        return;
    }

    auto* parameter = bandParameters[(size_t) band];
    if (parameter != nullptr)
        parameter->beginChangeGesture();
    setBandValue (band, 0.0f);
    if (parameter != nullptr)
        parameter->endChangeGesture();
}

void EqFaders::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int band = bandAt (e.position);
    if (band < 0)
        return;

    // One event is one step, whatever distance the wheel reports.
    float step = wheel.deltaY > 0.0f ? wheelStepDb : (wheel.deltaY < 0.0f ? -wheelStepDb : 0.0f);
    if (wheel.isReversed)
        step = -step;
    if (step == 0.0f)
        return;

    const float target = bandGains[(size_t) band] + step;
    auto* parameter = bandParameters[(size_t) band];
    const bool ownGesture = parameter != nullptr && band != dragBand;
    if (ownGesture)
        parameter->beginChangeGesture();
    setBandValue (band, target);
    if (ownGesture)
        parameter->endChangeGesture();
    if (band == dragBand)
        dragGain = bandGains[(size_t) band];
}

//==============================================================================
void EqFaders::paint (juce::Graphics& g)
{
    const float sp = spacing();
    if (sp <= 0.0f)
        return;

    const auto accent = Theme::Colours::accent;
    const auto glow = Theme::Colours::glow;
    const float capW = 0.55f * sp;
    const float capH = capW * capHeightRatio();

    if (! curvePath.isEmpty() && activity > 0.01f)
    {
        const auto stroke = [&] (juce::Colour colour, float width)
        {
            g.setColour (colour);
            g.strokePath (curvePath, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };
        stroke (withAlpha (accent, 0.1f * activity), sp * widestStroke);
        stroke (withAlpha (accent, 0.22f * activity), sp * 0.06f);
        stroke (withAlpha (glow, 0.75f * activity), std::max (sp * 0.014f, 1.0f));
    }

    // Twice the drawn width, so the cap stays sharp on high-density displays.
    if (capImage.isValid() && (scaledCapImage.isNull() || scaledCapImage.getWidth() != juce::roundToInt (2.0f * capW)))
    {
        const int w = std::max (juce::roundToInt (2.0f * capW), 8);
        scaledCapImage = Theme::rescaleImage (capImage, w, juce::roundToInt ((float) capImage.getHeight() * (float) w / (float) capImage.getWidth()));
    }

    for (int i = 0; i < numFaders; ++i)
    {
        const float x = columnX[(size_t) i];
        const float gain = bandGains[(size_t) i];
        const float cy = gainToY (gain);
        const float capLeft = x - capW / 2.0f, capTop = cy - capH / 2.0f;

        if (std::abs (gain) > 0.05f && activity > 0.01f)
        {
            const auto colour = gain > 0.0f ? accent : juce::Colour (0xffffa24a);
            const float top = std::min (faderCentre, cy), height = std::abs (cy - faderCentre);
            g.setColour (withAlpha (colour, 0.18f * activity));
            g.fillRoundedRectangle (x - 0.06f * sp, top, 0.12f * sp, height, 0.05f * sp);
            g.setColour (withAlpha (colour.interpolatedWith (juce::Colours::white, 0.3f), 0.9f * activity));
            g.fillRect (x - 0.012f * sp, top, 0.024f * sp, height);
        }

        {
            const juce::Point<float> shadowCentre (x, cy + 0.12f * capH);
            juce::ColourGradient shadow (juce::Colour (0x8c000000), shadowCentre, juce::Colours::transparentBlack,
                                         shadowCentre.translated (0.75f * capW, 0.0f), true);
            g.setGradientFill (shadow);
            g.fillEllipse (x - 0.75f * capW, cy - 0.45f * capH, 1.5f * capW, 1.1f * capH);
        }

        if (scaledCapImage.isValid())
        {
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.setOpacity (0.55f + 0.45f * activity);
            g.drawImage (scaledCapImage, { capLeft, capTop, capW, capH }, juce::RectanglePlacement::stretchToFit);
            g.setOpacity (1.0f);
        }

        const float strength = i == dragBand ? 0.6f : (dragBand < 0 && i == hoverBand ? 0.3f : 0.0f);
        if (strength <= 0.0f)
            continue;

        g.setColour (withAlpha (accent, strength));
        g.drawRoundedRectangle (capLeft - 2.0f, capTop - 2.0f, capW + 4.0f, capH + 4.0f, 0.12f * capW, 1.2f);

        auto* parameter = bandParameters[(size_t) i];
        const auto text = parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String();
        const auto font = Theme::font (0.17f * sp, Theme::semiBold, 0.12f);
        const float bubbleW = font.getStringWidthFloat (text) + 0.22f * sp;
        const juce::Rectangle<float> bubble (x - bubbleW / 2.0f, bubbleTop (i), bubbleW, 0.28f * sp);
        g.setColour (juce::Colour (0xe0070a0e));
        g.fillRoundedRectangle (bubble, 0.14f * sp);
        g.setColour (withAlpha (accent, 0.6f));
        g.drawRoundedRectangle (bubble, 0.14f * sp, 1.0f);
        g.setColour (glow);
        g.setFont (font);
        g.drawText (text, bubble, juce::Justification::centred, false);
    }
}

} // namespace ovra::ui
