#pragma once

// The built-in manual, laid over the whole editor. For now a dark veil with a panel; a click or
// Escape asks to close it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ovra::ui
{

class HelpOverlay final : public juce::Component
{
public:
    HelpOverlay();
    ~HelpOverlay() override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    std::function<void()> onClose;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpOverlay)
};

} // namespace ovra::ui
