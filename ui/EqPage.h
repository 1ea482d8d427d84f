#pragma once

#include "ui/Dials.h"
#include "ui/EqFaders.h"
#include "ui/Page.h"
#include "ui/Switches.h"

#include <memory>

namespace ovra::ui
{

// The graphic equaliser: ten band faders over the response curve, a low and a high shelf, the EQ
// on/off button (drawn by the page over its foot switch) and the PRE/POST position switch. While the
// EQ is off, its unlit picture covers the page and everything dims with the switch's glow.
class EqPage final : public Page
{
public:
    explicit EqPage (OvraAudioProcessor& processor);

    void tick() override;
    void layout() override;
    void loadPictures() override;
    void paintStatic (juce::Graphics&) override {}
    void paintDynamic (juce::Graphics& g) override;

    EqFaders faders;
    LedDial lowShelfDial, highShelfDial;
    SlideSwitch positionSwitch;
    FootSwitch eqSwitch;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> lowShelfAttachment, highShelfAttachment;
    juce::Image eqOffImage; // reduced to the cache's size while the page is shown

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqPage)
};

} // namespace ovra::ui
