#pragma once

// The bar across the top of the editor: preset bar, bypass and manual. For now a plain bar that
// follows the bypass parameter and shows the current preset; its controls come later.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class OvraAudioProcessor;

namespace ovra::ui
{

class Header final : public juce::Component
{
public:
    explicit Header (OvraAudioProcessor& processor);
    ~Header() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The preset field; the editor's timer repaints it when the preset status changes.
    juce::Component presetButton;
    std::function<void()> onHelp;

    OvraAudioProcessor& processor;
    juce::ParameterAttachment bypassAttachment;
    bool bypassed = false;
    int lastChangeCounter = -1;
    bool lastModified = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
};

} // namespace ovra::ui
