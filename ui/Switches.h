#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// Controls bound to one host parameter each. They share one binding: a juce::ParameterAttachment
// whose callback (applyParameterValue) receives the parameter's real value and is the only place the
// shown state changes. A user action never touches that state; it sets the parameter as one complete
// gesture and the state follows through the callback, so the user's own edits, automation, preset
// loads and restored states all reach the control by the same road. Changes made on other threads
// arrive on the message thread through the attachment.

namespace ovra::ui
{

// Labels of the amplifier's three channel segments, top to bottom.
inline constexpr std::array<const char*, 3> channelNames { "CLEAN", "RHYTHM", "LEAD" };

// The colour of each channel, in channel order.
juce::Colour channelColour (int channel);

//==============================================================================
// The circular stomp switch of a pedal. Its page draws it from on, glow, pressed and hover and repaints
// it from its tick, so the switch itself draws nothing. Only the pointer entering or leaving, which no
// tick sees, repaints the ring the page draws around it.
class FootSwitch final : public juce::Component
{
public:
    explicit FootSwitch (juce::RangedAudioParameter& parameter);
    ~FootSwitch() override;

    // One step of the LED's brightness towards the switch state; the page calls it once per tick.
    void stepGlow();

    // The circle of the hover ring and the pressed shade, and the radius of the LED glow round the same
    // centre, in the page's coordinates; until they are set the switch's own bounds stand for both.
    void setRing (juce::Point<float> centre, float diameter, float glowRadius);
    juce::Rectangle<int> ringArea() const;
    // All the page draws for the switch: its glow, shade and ring. A press and a release repaint only this.
    juce::Rectangle<int> drawnArea() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    std::function<void (bool)> onChange;
    float glow = 0.0f;

private:
    void applyParameterValue (float value);
    void repaintRing();
    juce::ParameterAttachment attachment;
    juce::Rectangle<int> ring, drawn;

public:
    bool on = false;
    bool pressed = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FootSwitch)
};

//==============================================================================
// A two-position slide with a label at each end; the knob slides to a new position on a 16 ms timer.
class SlideSwitch final : public juce::Component,
                          public juce::Timer
{
public:
    SlideSwitch (juce::RangedAudioParameter& parameter, juce::String leftLabel, juce::String rightLabel);
    ~SlideSwitch() override;

    void setIndex (int newIndex);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    // Only the labels and the track take the mouse: the box around them overlaps neighbouring
    // controls (the POST-FX page's TIME dial), which must keep their presses.
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    void timerCallback() override;

    std::function<void (int)> onChange;

private:
    void applyParameterValue (float value);
    juce::Rectangle<float> trackBounds() const;
    juce::Font labelFont() const;
    float labelGap() const;

    juce::ParameterAttachment attachment;
    std::array<juce::String, 2> labels;

public:
    int index = 0;
    float position = 0.0f;
    float activity = 1.0f; // the owning module's brightness, 0..1; dims the whole drawing
    bool hover = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlideSwitch)
};

//==============================================================================
// A pill of two segments, the selected one lit.
class SegmentSwitch final : public juce::Component
{
public:
    SegmentSwitch (juce::RangedAudioParameter& parameter, juce::StringArray segments);
    ~SegmentSwitch() override;

    void setIndex (int newIndex);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void (int)> onChange;

private:
    void applyParameterValue (float value);

    juce::ParameterAttachment attachment;
    juce::StringArray segments;

public:
    int index = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentSwitch)
};

//==============================================================================
// The amplifier's three stacked channel segments. Its owner lays out the segments in the switch's own
// coordinates; until then they are empty and the switch neither draws nor takes the mouse.
class ChannelSwitch final : public juce::Component
{
public:
    explicit ChannelSwitch (juce::RangedAudioParameter& parameter);
    ~ChannelSwitch() override;

    void setIndex (int newIndex);
    int segmentAt (juce::Point<float> point) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::array<juce::Rectangle<float>, 3> segmentRects;
    std::array<juce::Line<float>, 3> segmentLines;
    float labelX = 0.0f;

    std::function<void()> onChange;

private:
    void applyParameterValue (float value);
    void paintSelected (juce::Graphics&, int segment, const juce::Path& bar, float barThickness);

    juce::ParameterAttachment attachment;

public:
    int channel = 1;
    int hoverSegment = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSwitch)
};

} // namespace ovra::ui
