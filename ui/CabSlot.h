#pragma once

#include "core/Parameters.h"
#include "ui/Buttons.h"
#include "ui/Dials.h"
#include "ui/Switches.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class OvraAudioProcessor;

namespace ovra::ui
{

// One cabinet card of the CAB page: the controls of one row of cabinet parameters, the simulated
// cabinet with its draggable microphone (SIM) or the plot of the response in use (IR), and the
// impulse-response file buttons. Designed 720 x 600 units and scaled by width / 720.
class CabSlot final : public juce::Component
{
public:
    CabSlot (OvraAudioProcessor& processor, int slotIndex);
    ~CabSlot() override;

    // Called by the page on the editor's 33 ms tick; repaints only when something the card shows moved.
    void tick();

    // "LOAD IR": opens the file dialog. Its result goes to loadChosenIR.
    void chooseIR();
    // The dialog's result handler (also reachable without a dialog): loads an existing file into the slot.
    void loadChosenIR (const juce::File& chosen);
    // Delivers a dialog result to a slot that may be gone by then.
    static void deliverChosenIR (juce::Component::SafePointer<CabSlot> slot, const juce::File& chosen);
    // "CLEAR".
    void clearIR();

    bool isActive() const;
    bool isSimMode() const;
    bool usingUserIR() const;
    bool hasLoadedIR() const;

    float parameterValue (const juce::String& parameterID) const;
    void setParameter (const juce::String& parameterID, float value);

    // The file name lines as painted: under the buttons (both modes) and under the plot (IR mode).
    struct TextLine
    {
        juce::String text;
        juce::Colour colour;
    };
    TextLine irLine() const;
    TextLine plotNameLine() const;

    juce::Rectangle<float> frontViewBounds() const;
    juce::Rectangle<float> sideViewBounds() const;
    juce::Rectangle<float> speakerBounds() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    SegmentSwitch modeSwitch;
    ChoiceSelector speakerSelector;
    ChoiceSelector cabinetSelector;
    ChoiceSelector micSelector;
    LedDial micPositionDial;
    LedDial micDistanceDial;
    LedDial levelDial;
    LedDial panDial;
    PanelButton loadButton;
    PanelButton clearButton;
    std::unique_ptr<ModuleToggle> cabBToggle; // slot B only

private:
    const char* parameterID (CabColumn column) const noexcept;
    juce::RangedAudioParameter* parameter (CabColumn column) const;
    int choice (CabColumn column) const;
    float scale() const noexcept;
    std::array<LedDial*, 4> dials() noexcept { return { &micPositionDial, &micDistanceDial, &levelDial, &panDial }; }

    void onModeChange();
    void onLoadClicked();
    void onCabBToggled();

    void drawCabinet (juce::Graphics& g, juce::Rectangle<float> view);
    void drawSideView (juce::Graphics& g, juce::Rectangle<float> view);
    void drawMicrophone (juce::Graphics& g, juce::Point<float> centre, float size, bool side);
    void drawIRPlot (juce::Graphics& g, juce::Rectangle<float> area);

    OvraAudioProcessor& processor;
    int slotIndex;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 4> dialAttachments;
    std::unique_ptr<juce::FileChooser> fileChooser;
    int dragMode = 0; // 0 none, 1 microphone position, 2 microphone distance
    bool hovering = false;
    const juce::MouseCursor handCursor;

    juce::String lastIRKey;
    float lastMicPos = -1.0f, lastMicDist = -1.0f, lastActive = -1.0f;
    int lastSpeaker = -1, lastCabinet = -1, lastMic = -1, lastMode = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabSlot)
};

} // namespace ovra::ui
