#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The choice selector and the module toggle bind to their parameter the way the switches do
// (ui/Switches.h): the shown state changes only in the attachment's callback. The two push buttons
// bind to nothing.

namespace ovra::ui
{

//==============================================================================
// Steps through the choices of a choice parameter: the left half steps back, the right half forward,
// both wrapping around. Owners learn of changes through the parameter.
class ChoiceSelector final : public juce::Component
{
public:
    explicit ChoiceSelector (juce::RangedAudioParameter& parameter);
    ~ChoiceSelector() override;

    void step (int amount);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    void applyParameterValue (float value);
    void drawChevron (juce::Graphics&, float centreX, bool pointsLeft, bool lit) const;

    juce::ParameterAttachment attachment;

public:
    const juce::StringArray choices;
    int index = 0;
    int hoverSide = 0; // -1 over the left half, +1 over the right half, 0 outside

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceSelector)
};

//==============================================================================
// A round on/off light. Bound to a boolean parameter through attach(), or holding its own state
// (the footer's tuner toggle, which has no parameter).
class ModuleToggle final : public juce::Component
{
public:
    ModuleToggle();
    ~ModuleToggle() override;

    void attach (juce::RangedAudioParameter& parameter);

    // Bound and notifying: sets the parameter, and the look follows through its callback. Otherwise the
    // look changes at once; without notify that is all, even when bound.
    void setOn (bool state, bool notify);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void (bool)> onChange;

private:
    void applyParameterValue (float value);

    std::unique_ptr<juce::ParameterAttachment> attachment;

public:
    bool on = false;
    bool hover = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleToggle)
};

//==============================================================================
// A text push button; it acts on a release inside it and has no pressed look.
class PanelButton final : public juce::Component
{
public:
    explicit PanelButton (juce::String text);
    ~PanelButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick;
    juce::String text;
    bool hover = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelButton)
};

//==============================================================================
// A push button drawn wholly by its owner's drawArt; without it the button is invisible but still
// clickable.
class ArtButton final : public juce::Component
{
public:
    ArtButton();
    ~ArtButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick;
    std::function<void (juce::Graphics&, juce::Rectangle<float>, bool)> drawArt; // bounds, hover
    bool hover = false;
    // What the hover look covers beyond the button, in the parent's coordinates, painted by the
    // parent: entering and leaving repaint it with the button.
    juce::Rectangle<int> hoverArea;

private:
    void repaintHover();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtButton)
};

} // namespace ovra::ui
