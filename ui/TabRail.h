#pragma once

// The column of page tabs on the left of the editor. For now a plain rail of five named tabs at
// their final places; a click on another tab reports it through onTabSelected.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ovra::ui
{

class TabRail final : public juce::Component
{
public:
    TabRail();
    ~TabRail() override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    // The tab containing the point, or -1 (the margins above and below the tabs belong to none).
    int tabAt (juce::Point<float> point) const;
    juce::Rectangle<float> tabBounds (int index) const;

    std::function<void (int)> onTabSelected;
    int selectedTab = 1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabRail)
};

} // namespace ovra::ui
