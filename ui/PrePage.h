#pragma once

#include "ui/Dials.h"
#include "ui/Page.h"
#include "ui/Switches.h"

#include <array>
#include <memory>

namespace ovra::ui
{

// The two pedals in front of the amp: OVERDRIVE and VOWEL, each with an amount dial and a foot
// switch. A pedal switched off is covered by its unlit picture, which fades as the switch's LED rises.
class PrePage final : public Page
{
public:
    explicit PrePage (OvraAudioProcessor& processor);

    void tick() override;
    void layout() override;
    void loadPictures() override;
    void paintStatic (juce::Graphics&) override {}
    void paintDynamic (juce::Graphics& g) override;

    float getVowelLight() const noexcept { return vowelLight; }

    LedDial odDial, vowelDial;
    FootSwitch odSwitch, vowelSwitch;

private:
    // The page's full height under a pedal's unlit picture: all that pedal's glow changes.
    juce::Rectangle<int> pedalArea (size_t pedal) const;
    // One of the vowel pedal's two flat lights.
    juce::Rectangle<int> vowelLightArea (size_t light) const;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> odAttachment, vowelAttachment;
    juce::Image odOffImage, vowelOffImage; // reduced to their drawn size while the page is shown
    std::array<GlowLabel, 4> titles;
    float vowelLight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrePage)
};

} // namespace ovra::ui
