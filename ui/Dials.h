#pragma once

// The editor's rotary controls: DialKnob (one knob picture turned to the value) and LedDial (a fixed
// base with a ring of LED ticks and a turned pointer). A dial draws no text; its owner draws the
// caption, or the value while the dial is hovered or held, from `caption`, `hover` and `pressed`.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace ovra::ui
{

// Rotary arc in radians: -135 degrees at the minimum, straight up at the middle, +135 at the maximum.
inline constexpr float dialArcStart = 3.926991f;
inline constexpr float dialArcEnd = 8.63938f;

class DialKnob : public juce::Slider
{
public:
    DialKnob();
    ~DialKnob() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void startedDragging() override;
    void stoppedDragging() override;
    void paint (juce::Graphics& g) override;

    // Ends the gesture a drag holds open on the bound parameter, so that the host sees its end even
    // when the drag's own end will reach no attachment: the binding is about to go (a rebind), or
    // the dial itself goes (the editor closed mid-drag, which sends no mouse-up).
    void endOpenGesture();

    // Called on every enter, exit, press and release, with whether the dial is still hovered or held.
    std::function<void (DialKnob&, bool)> onHoverChange;
    juce::String caption;
    juce::Image knobImage;
    juce::Image scaledKnob;
    bool hover = false;
    bool pressed = false;
    // The parameter the dial's attachment edits; set with the attachment, null while there is none.
    juce::RangedAudioParameter* boundParameter = nullptr;

protected:
    // The drawn angle of the current value, clockwise from straight up.
    float valueAngle();
    static int physicalSize (juce::Graphics& g, float size);

private:
    void scaledKnobImage (int size);
    void paintKnob (juce::Graphics& g);

    // The dial as last drawn, shadow included, and what it showed: a page repaints the dials under
    // its moving lights far more often than a dial changes.
    struct Drawn
    {
        juce::Image image;
        juce::Rectangle<int> area; // in the dial's coordinates
        float angle = 0.0f, scale = 0.0f;
        bool hover = false, pressed = false;
    } drawn;

    // The parameter on which a drag began a gesture that has not ended yet.
    juce::RangedAudioParameter* openGesture = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialKnob)
};

class LedDial final : public DialKnob
{
public:
    LedDial();
    ~LedDial() override;

    void paint (juce::Graphics& g) override;

    juce::Image baseImage;
    juce::Image pointerImage;
    juce::Image scaledBase;
    juce::Image scaledPointer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedDial)
};

// A copy of `source` for a wanted physical size: never larger than the source, never below 8 pixels,
// made by halvings and one final step. `cached` stays in use when it already has that width.
int downscaleWidth (const juce::Image& source, int size);
juce::Image downscaleImage (const juce::Image& source, const juce::Image& cached, int size);

// Binds a dial to a host parameter, gives it its caption and default, and makes `parent` repaint
// (through a safe pointer) whenever the dial is hovered, pressed or moved.
void setupDial (DialKnob& dial, juce::AudioProcessorValueTreeState& state, const char* parameterID,
                const char* caption, std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& holder,
                juce::Component& parent);

} // namespace ovra::ui
