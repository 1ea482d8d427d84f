#pragma once

// The strip along the bottom of the editor, below the pages: the donate button, the noise gate (its
// dial, toggle and open light), the compressor (its dial, toggle and gain-reduction bar), the tuner
// (its toggle over the tuner display) and the doubler (its dial and toggle). Designed 1600 x 112 and
// scaled by its own height. Message thread only.

#include "ui/Buttons.h"
#include "ui/Dials.h"
#include "ui/TunerDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>

class OvraAudioProcessor;

namespace ovra::test
{
struct FooterProbe;
}

namespace ovra::ui
{

class Footer final : public juce::Component
{
public:
    explicit Footer (OvraAudioProcessor& processor);
    ~Footer() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // One update of the gate light, the compressor meter and the tuner, from the editor's 33 ms timer.
    void tick();

private:
    void gateToggled (bool on);
    void compToggled (bool on);
    void doublerToggled (bool on);
    void tunerToggled (bool on);
    void tunerDisplayClicked();
    void donateAction();
    void drawDonateButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool hover);
    // The centre and radius of the donate button's hover glow, in the footer's coordinates.
    std::pair<juce::Point<float>, float> donateGlow() const;
    void dimDial (LedDial& dial, bool on);
    const char* gateText() const;

    ModuleToggle gateToggle;
    ModuleToggle compToggle;
    ModuleToggle doublerToggle;
    ModuleToggle tunerToggle; // bound to no parameter: the tuner's state is the processor's tunerOn
    LedDial gateDial;
    LedDial compDial;
    LedDial doublerDial;
    TunerDisplay tunerDisplay;
    ArtButton donateButton;

public:
    OvraAudioProcessor& processor;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> gateAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> compAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> doublerAttachment;

    float gateLed = 0.0f;   // 0 closed .. 1 open
    float compMeter = 0.0f; // dB of gain reduction

    friend struct ovra::test::FooterProbe;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Footer)
};

} // namespace ovra::ui
