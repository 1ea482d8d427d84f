#pragma once

// The strip along the bottom of the editor: gate, compressor, tuner and doubler. For now a plain
// strip; the editor's timer already drives its tick.

#include <juce_gui_basics/juce_gui_basics.h>

class OvraAudioProcessor;

namespace ovra::ui
{

class Footer final : public juce::Component
{
public:
    explicit Footer (OvraAudioProcessor& processor);
    ~Footer() override;

    void paint (juce::Graphics& g) override;

    // One update of the meters and the tuner, from the editor's 33 ms timer.
    void tick();

    OvraAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Footer)
};

} // namespace ovra::ui
