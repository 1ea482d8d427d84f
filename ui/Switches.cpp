/*
 * Implements the four parameter-bound switches and the channel colour lookup. Each switch
 * constructs its ParameterAttachment with applyParameterValue as the callback, then calls
 * sendInitialUpdate so its fields hold the parameter's value before first use. FootSwitch paints
 * nothing and only repaints regions of its parent, which draws it from its public fields and calls
 * stepGlow. SlideSwitch eases its knob on its own timer. SegmentSwitch and ChannelSwitch repaint
 * at once, and ChannelSwitch draws and hit-tests only from the segmentRects, segmentLines and
 * labelX its owner assigns.
 */
#include "ui/Switches.h"

#include "ui/Theme.h"

#include <cmath>

namespace ovra::ui
{

namespace
{
    // Curved joints and rounded caps, so every bar stroked with this ends in round tips at any
    // thickness.
    juce::PathStrokeType roundStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    // JUCE sends a drag's events, release included, to the component that got the press, so
    // mouseUp must check the position itself; releasing outside the bounds cancels the click.
    bool releasedInside (const juce::Component& component, const juce::MouseEvent& e)
    {
        return component.getLocalBounds().contains (e.getPosition());
    }
} // namespace

juce::Colour channelColour (int channel)
{
    // Out-of-range channels are clamped: -1 gives channel 0's colour and 5 gives channel 2's.
    return Theme::Colours::channels[juce::jlimit (0, 2, channel)];
}

//==============================================================================
FootSwitch::FootSwitch (juce::RangedAudioParameter& parameter)
    : attachment (parameter, [this] (float v) { applyParameterValue (v); }, nullptr)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // This runs applyParameterValue with the parameter's current value, so on is already correct
    // when glow is set from it; swapped, every lit switch would start dark and fade in.
    attachment.sendInitialUpdate();
    glow = on ? 1.0f : 0.0f; // a switch starts at rest, without a fade-in
}

FootSwitch::~FootSwitch() = default;

void FootSwitch::applyParameterValue (float value)
{
    // Exactly 0.5 counts as on. onChange is called on every callback, even when on keeps its
    // value.
    on = value >= 0.5f;
    if (onChange)
        onChange (on);
}

void FootSwitch::stepGlow()
{
    const float target = on ? 1.0f : 0.0f;
    // Each step closes 28% of the remaining gap, so from 0 towards 1 the glow reads 0.28, 0.48,
    // 0.63 and so on.
    glow += (target - glow) * 0.28f;
    // Within 0.002 the glow snaps to the target, so it ends exactly at 0 or 1 instead of
    // approaching it forever.
    if (std::abs (glow - target) < 0.002f)
        glow = target;
}

bool FootSwitch::hitTest (int x, int y)
{
    const auto dx = (float) x - (float) getWidth() * 0.5f;
    const auto dy = (float) y - (float) getHeight() * 0.5f;
    // Only the disc inscribed in the bounds takes the mouse. On a 40 x 30 switch the centre is
    // (20, 15) and the radius 15, so (20, 0) lies on the edge and hits, while every corner misses.
    const auto radius = (float) juce::jmin (getWidth(), getHeight()) * 0.5f;
    return dx * dx + dy * dy <= radius * radius;
}

// A press and a release change only what the page draws for the switch; while it is held nothing
// changes at all, and a flip fades in from the page's ticks.
void FootSwitch::mouseDown (const juce::MouseEvent&)
{
    // The page reads pressed to draw the shade; since this component paints nothing, the repaint
    // goes to the parent's region for the switch.
    pressed = true;
    if (auto* parent = getParentComponent())
        parent->repaint (drawnArea());
}

void FootSwitch::mouseUp (const juce::MouseEvent& e)
{
    // A flip needs pressed still set, which mouseExit clears, and a release inside the disc. The
    // value asked for is the opposite of on, and on itself changes only when the attachment calls
    // back.
    if (pressed && hitTest (e.x, e.y))
        attachment.setValueAsCompleteGesture (on ? 0.0f : 1.0f);

    pressed = false;
    if (auto* parent = getParentComponent())
        parent->repaint (drawnArea());
}

void FootSwitch::setRing (juce::Point<float> centre, float diameter, float glowRadius)
{
    // A pixel beyond the stroke, for its antialiased edge.
    ring = juce::Rectangle<float> (diameter, diameter).withCentre (centre).expanded (3.0f).getSmallestIntegerContainer();
    const auto glowCircle = juce::Rectangle<float> (2.0f * glowRadius, 2.0f * glowRadius).withCentre (centre);
    // For centre (50, 50), diameter 40 and glowRadius 30, ring is (27, 27) to (73, 73) and drawn
    // is (18, 18) to (82, 82), the grown glow circle.
    drawn = ring.getUnion (glowCircle.expanded (2.0f).getSmallestIntegerContainer());
}

juce::Rectangle<int> FootSwitch::ringArea() const
{
    // Empty means setRing has not run; getBounds is in the parent's coordinates, so it fits the
    // parent->repaint calls that use this.
    return ring.isEmpty() ? getBounds() : ring;
}

juce::Rectangle<int> FootSwitch::drawnArea() const
{
    return drawn.isEmpty() ? getBounds() : drawn;
}

void FootSwitch::repaintRing()
{
    if (auto* parent = getParentComponent())
        parent->repaint (ringArea());
}

void FootSwitch::mouseEnter (const juce::MouseEvent&)
{
    repaintRing();
}

void FootSwitch::mouseExit (const juce::MouseEvent&)
{
    // Leaving clears pressed, so a release after the pointer has left never flips the switch.
    pressed = false;
    repaintRing();
}

void FootSwitch::paint (juce::Graphics&) {}

//==============================================================================
SlideSwitch::SlideSwitch (juce::RangedAudioParameter& parameter, juce::String leftLabel, juce::String rightLabel)
    : attachment (parameter, [this] (float v) { applyParameterValue (v); }, nullptr),
      labels { std::move (leftLabel), std::move (rightLabel) }
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // If the initial value is 1, this starts the timer, since index begins at 0; the next two
    // lines put the knob at rest and cancel that slide.
    attachment.sendInitialUpdate();
    position = (float) index; // no slide at start
    stopTimer();
}

SlideSwitch::~SlideSwitch()
{
    stopTimer();
}

void SlideSwitch::applyParameterValue (float value)
{
    // 0.5 and above select 1. Only a real change calls onChange and starts the 16 ms animation,
    // but the labels repaint either way.
    const int newIndex = value >= 0.5f ? 1 : 0;
    if (newIndex != index)
    {
        index = newIndex;
        if (onChange)
            onChange (index);
        startTimer (16);
    }
    repaint();
}

void SlideSwitch::setIndex (int newIndex)
{
    // Any positive index asks for 1, and zero or negative for 0; index itself follows later
    // through the callback.
    attachment.setValueAsCompleteGesture (newIndex > 0 ? 1.0f : 0.0f);
}

void SlideSwitch::timerCallback()
{
    const auto target = (float) index;
    // Each tick closes 32% of the gap: from 0 the knob reads 0.32, 0.54, 0.69. The gap is 0.68 to
    // the power n, so it falls under 0.004 after 15 ticks, about 240 ms, where position snaps and
    // the timer stops.
    position += (target - position) * 0.32f;
    if (std::abs (target - position) < 0.004f)
    {
        position = target;
        stopTimer();
    }
    repaint();
}

void SlideSwitch::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void SlideSwitch::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

juce::Rectangle<float> SlideSwitch::trackBounds() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto th = h * 0.62f;
    const auto tw = th * 2.1f;
    // The track is 62% of the height and 2.1 times as wide, centred. A 100 x 40 switch gets a
    // 52.08 x 24.8 track at (23.96, 7.6).
    return { w / 2.0f - tw / 2.0f, h / 2.0f - th / 2.0f, tw, th };
}

juce::Font SlideSwitch::labelFont() const
{
    return Theme::font ((float) getHeight() * 0.36f, Theme::semiBold, 0.3f);
}

float SlideSwitch::labelGap() const
{
    return trackBounds().getHeight() * 0.35f;
}

bool SlideSwitch::hitTest (int x, int y)
{
    // The strip from the left label's first letter to the right label's last, as high as the track.
    const auto track = trackBounds();
    const auto font = labelFont();
    // Label widths are measured outward from the gap, where paint justifies them against the
    // track, so each label's area ends at its text.
    const auto left = track.getX() - labelGap() - font.getStringWidthFloat (labels[0]);
    const auto right = track.getRight() + labelGap() + font.getStringWidthFloat (labels[1]);
    return juce::Rectangle<float> (left, track.getY(), right - left, track.getHeight()).contains ((float) x, (float) y);
}

void SlideSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (! releasedInside (*this, e))
        return;

    const auto track = trackBounds();
    const auto x = e.position.x;
    // A release over the left label or its gap selects 0, over the right side 1, whatever the
    // state; a release on the track toggles.
    if (x < track.getX())
        setIndex (0);
    else if (x > track.getRight())
        setIndex (1);
    else
        setIndex (1 - index);
}

void SlideSwitch::paint (juce::Graphics& g)
{
    using namespace Theme::Colours;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto track = trackBounds();
    const auto tx = track.getX(), ty = track.getY(), tw = track.getWidth(), th = track.getHeight();
    const auto r = th / 2.0f;

    // Maps activity 0..1 onto 0.35..1, so a dimmed module still shows its labels' colour and the
    // outline at 35%.
    const auto e = activity * 0.65f + 0.35f;
    const auto font = labelFont();
    const auto gap = labelGap();
    const auto labelGlow = th * 0.18f;

    // Each label lights with its nearness to the knob. At position 0 the left label is fully
    // shifted towards glow and the right stays textDim; mid-slide both are half lit. Glow strength
    // peaks at 0.45 times activity.
    Theme::glowText (g, labels[0], { 0.0f, 0.0f, tx - gap, h }, font, juce::Justification::centredRight,
                     textDim.interpolatedWith (glow, (1.0f - position) * e), accent,
                     (1.0f - position) * 0.45f * activity, labelGlow);
    Theme::glowText (g, labels[1], { tx + tw + gap, 0.0f, w - (tx + tw) - gap, h }, font,
                     juce::Justification::centredLeft, textDim.interpolatedWith (glow, position * e), accent,
                     position * 0.45f * activity, labelGlow);

    g.setColour (juce::Colour (0xff070a0e));
    g.fillRoundedRectangle (track, r);
    // The black-to-transparent gradient runs over the top radius only, shading the upper inside of
    // the track.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x99), tx + tw / 2.0f, ty,
                                             juce::Colours::transparentBlack, tx + tw / 2.0f, ty + r, false));
    g.fillRoundedRectangle (track, r);

    // Hover raises the outline's alpha from 0.45 to 0.75, both scaled by e.
    g.setColour (accent.withAlpha ((hover ? 0.75f : 0.45f) * e));
    g.drawRoundedRectangle (track, r, juce::jmax (1.0f, th * 0.06f));

    const auto ks = th * 0.78f;
    // The knob centre travels between the centres of the track's round ends: tx + r at position 0
    // and tx + tw - r at position 1.
    const auto kx = (tx + r) + ((tx + tw - r) - (tx + r)) * position;
    const auto ky = h / 2.0f;
    auto circle = [] (float cx, float cy, float diameter) {
        return juce::Rectangle<float> (diameter, diameter).withCentre ({ cx, cy });
    };

    // Three halo rings, largest first so the smaller, denser ones paint over it. Ring n is 0.24 *
    // th * n wider than the knob, with alpha 0.09, 0.18 and 0.27 for n = 3, 2, 1 at full activity.
    for (int n = 3; n >= 1; --n)
    {
        g.setColour (accent.withAlpha ((float) (4 - n) * 0.09f * activity));
        g.fillEllipse (circle (kx, ky, juce::jmax (0.0f, ks + 2.0f * th * 0.12f * (float) n)));
    }

    // A light top-left to dark bottom-right gradient shades the knob. The dot after it is a third
    // of its size, with alpha from 0.4 to 1 as activity rises.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8eef3), kx - 0.3f * ks, ky - 0.4f * ks,
                                             juce::Colour (0xff59646f), kx + 0.35f * ks, ky + 0.45f * ks, false));
    g.fillEllipse (circle (kx, ky, ks));

    g.setColour (accent.interpolatedWith (juce::Colours::white, 0.3f).withAlpha (activity * 0.6f + 0.4f));
    g.fillEllipse (circle (kx, ky, 0.32f * ks));
}

//==============================================================================
SegmentSwitch::SegmentSwitch (juce::RangedAudioParameter& parameter, juce::StringArray segmentLabels)
    : attachment (parameter, [this] (float v) { applyParameterValue (v); }, nullptr),
      segments (std::move (segmentLabels))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    attachment.sendInitialUpdate();
}

SegmentSwitch::~SegmentSwitch() = default;

void SegmentSwitch::applyParameterValue (float value)
{
    // Rounds, then clamps to 0..1, so 0.4 gives 0 and 0.6 gives 1.
    index = juce::jlimit (0, 1, juce::roundToInt (value));
    if (onChange)
        onChange (index); // also when unchanged: owners refresh what depends on the mode
    repaint();
}

void SegmentSwitch::setIndex (int newIndex)
{
    // Negative indices ask for 0 and anything above 1 for 1.
    attachment.setValueAsCompleteGesture (newIndex < 0 ? 0.0f : (float) juce::jmin (newIndex, 1));
}

void SegmentSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (releasedInside (*this, e))
        setIndex (e.position.x < (float) getWidth() / 2.0f ? 0 : 1);
}

void SegmentSwitch::paint (juce::Graphics& g)
{
    const auto accent = Theme::Colours::accent;
    // A 1 px margin on each side keeps the 1 px outline inside the component. The max with 0 stops
    // a component under 2 px from getting a negative size.
    const auto bw = (float) juce::jmax (0, getWidth() - 2);
    const auto bh = (float) juce::jmax (0, getHeight() - 2);
    const juce::Rectangle<float> pill (1.0f, 1.0f, bw, bh);

    g.setColour (juce::Colour (0xd90b0f14));
    g.fillRoundedRectangle (pill, bh / 2.0f);
    g.setColour (juce::Colour (0xff2b3540));
    g.drawRoundedRectangle (pill, bh / 2.0f, 1.0f);

    g.setFont (Theme::font (bh * 0.42f, Theme::medium, 0.25f));
    for (int i = 0; i < 2; ++i)
    {
        const auto inset = 0.1f * bh;
        // Each segment is half the pill, shrunk on every side by 10% of the pill height. Only the
        // selected one gets the translucent accent fill and outline, and its label turns accent.
        const juce::Rectangle<float> half (1.0f + (float) i * bw / 2.0f, 1.0f, bw / 2.0f, bh);
        const auto segment = half.withSizeKeepingCentre (juce::jmax (0.0f, half.getWidth() - 2.0f * inset),
                                                         juce::jmax (0.0f, half.getHeight() - 2.0f * inset));
        const bool selected = i == index;
        if (selected)
        {
            const auto corner = segment.getHeight() / 2.0f;
            g.setColour (accent.withAlpha ((juce::uint8) 0x2e));
            g.fillRoundedRectangle (segment, corner);
            g.setColour (accent.withAlpha ((juce::uint8) 0xb2));
            g.drawRoundedRectangle (segment, corner, 1.0f);
        }
        g.setColour (selected ? accent : juce::Colour (0xff6f7b87));
        g.drawText (segments[i], segment, juce::Justification::centred, false);
    }
}

//==============================================================================
ChannelSwitch::ChannelSwitch (juce::RangedAudioParameter& parameter)
    : attachment (parameter, [this] (float v) { applyParameterValue (v); }, nullptr)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    attachment.sendInitialUpdate();
}

ChannelSwitch::~ChannelSwitch() = default;

void ChannelSwitch::applyParameterValue (float value)
{
    // Rounds, then clamps to 0..2. The repaint comes before onChange, and onChange fires even when
    // channel is unchanged.
    channel = juce::jlimit (0, 2, juce::roundToInt (value));
    repaint();
    if (onChange)
        onChange();
}

void ChannelSwitch::setIndex (int newIndex)
{
    // mouseDown passes only the 0..2 results of segmentAt here.
    attachment.setValueAsCompleteGesture ((float) juce::jmin (newIndex, 2));
}

int ChannelSwitch::segmentAt (juce::Point<float> point) const
{
    // The lowest index wins where rectangles overlap; a point in no rectangle, such as a gap
    // between them, gives -1.
    for (int i = 0; i < 3; ++i)
        if (segmentRects[(size_t) i].contains (point)) // an unset, empty rectangle contains nothing
            return i;
    return -1;
}

void ChannelSwitch::mouseMove (const juce::MouseEvent& e)
{
    const int segment = segmentAt (e.position);
    // Repaints only when the hovered segment changes, not on every move.
    if (segment != hoverSegment)
    {
        hoverSegment = segment;
        repaint();
    }
}

void ChannelSwitch::mouseExit (const juce::MouseEvent&)
{
    hoverSegment = -1;
    repaint();
}

void ChannelSwitch::mouseDown (const juce::MouseEvent& e)
{
    const int segment = segmentAt (e.position);
    // This switch selects on press, not on release. A press outside every segment does nothing.
    if (segment >= 0)
        setIndex (segment);
}

void ChannelSwitch::paint (juce::Graphics& g)
{
    for (int i = 0; i < 3; ++i)
    {
        const auto rect = segmentRects[(size_t) i];
        const auto h = rect.getHeight();
        const auto c = channelColour (i);
        // The bar is 8.5% of the segment height and never under 1.5 px, so a 20 px segment gets
        // 1.7 px.
        const auto thickness = juce::jmax (1.5f, h * 0.085f);
        // The label runs from labelX to the segment's right edge, in the same coordinates as
        // segmentRects.
        const auto labelArea = juce::Rectangle<float> (labelX, rect.getY(), rect.getRight() - labelX, h);

        juce::Path bar;
        bar.startNewSubPath (segmentLines[(size_t) i].getStart());
        bar.lineTo (segmentLines[(size_t) i].getEnd());

        // paintSelected draws the whole selected segment. The others get a bar at 0.8 of the
        // thickness and a label, both brighter on hover.
        if (i == channel)
        {
            paintSelected (g, i, bar, thickness);
            continue;
        }

        const bool hovered = i == hoverSegment;
        g.setColour (c.withAlpha (hovered ? 0.45f : 0.22f));
        g.strokePath (bar, roundStroke (thickness * 0.8f));
        g.setFont (Theme::font (h * 0.6f, Theme::medium, 0.1f));
        g.setColour ((hovered ? Theme::Colours::text : Theme::Colours::textDim).withAlpha ((juce::uint8) 0xe6));
        g.drawText (channelNames[(size_t) i], labelArea, juce::Justification::centredLeft, false);
    }
}

void ChannelSwitch::paintSelected (juce::Graphics& g, int i, const juce::Path& bar, float thickness)
{
    const auto rect = segmentRects[(size_t) i];
    const auto y = rect.getY();
    const auto h = rect.getHeight();
    const auto c = channelColour (i);
    const auto labelWidth = rect.getRight() - labelX;
    const auto w = (float) getWidth();
    const auto fullHeight = (float) getHeight();

    // The halo centres a little left of the label's middle. Each radius stays 2 px inside the
    // nearest edge, so with width 200, labelX 40, labelWidth 160 and h 30, hx is 111 and rx is
    // min(89 - 2, 99.2) = 87.
    const auto hx = labelX + labelWidth * 0.5f - h * 0.3f;
    const auto hy = y + h * 0.5f;
    const auto rx = juce::jmin (juce::jmin (w - hx, hx) - 2.0f, labelWidth * 0.62f);
    const auto ry = juce::jmin (juce::jmin (fullHeight - hy, hy) - 2.0f, h * 0.85f);
    // Radii of 2 px or less skip the halo.
    if (rx > 2.0f && ry > 2.0f)
    {
        juce::ColourGradient halo (c.withAlpha ((juce::uint8) 0x29), hx, hy, c.withAlpha ((juce::uint8) 0), hx + rx, hy,
                                   true);
        halo.addColour (0.5, c.withAlpha ((juce::uint8) 0x12));
        juce::Graphics::ScopedSaveState state (g);
        // The gradient is a circle of radius rx; scaling y by ry / rx about the centre flattens it
        // into an ellipse with radii rx and ry.
        g.addTransform (juce::AffineTransform::scale (1.0f, ry / rx, hx, hy));
        g.setGradientFill (halo);
        g.fillEllipse (hx - rx, hy - rx, 2.0f * rx, 2.0f * rx);
    }

    // The bar, stroked 2.2 times thicker, is rendered into a single-channel image the size of the
    // component and blurred by 22% of the segment height, at least 2 px. drawImageAt then fills it
    // with the current colour.
    const auto glowImage = Theme::renderGlow (
        getLocalBounds(), [&] (juce::Graphics& glowGraphics) { glowGraphics.strokePath (bar, roundStroke (thickness * 2.2f)); },
        juce::jmax (2, juce::roundToInt (h * 0.22f)));
    g.setColour (c.withAlpha ((juce::uint8) 0xf2));
    g.drawImageAt (glowImage, 0, 0, true);

    // The sharp bar goes over its glow, lightened 30% towards white.
    g.setColour (c.interpolatedWith (juce::Colours::white, 0.3f));
    g.strokePath (bar, roundStroke (thickness));

    Theme::glowText (g, channelNames[(size_t) i], { labelX, y, labelWidth, h }, Theme::font (h * 0.6f, Theme::semiBold, 0.1f),
                     juce::Justification::centredLeft, c.interpolatedWith (juce::Colours::white, 0.35f), c, 0.85f,
                     h * 0.18f);
}

} // namespace ovra::ui
