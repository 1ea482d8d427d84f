#pragma once

// The column of page tabs on the left of the editor: five icons with their names, the selected one
// lit and glowing, the one under the pointer brighter. A release on another tab reports it through
// onTabSelected; the editor then switches the page and writes the index back into selectedTab.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace ovra::ui
{

class TabRail final : public juce::Component
{
public:
    TabRail();
    ~TabRail() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    // The tab containing the point, or -1 (the margins above and below the tabs belong to none).
    int tabAt (juce::Point<float> point) const;
    juce::Rectangle<float> tabBounds (int index) const;
    // A negative index names the first tab, one past the last the last.
    static juce::String tabName (int index);

    static constexpr int tabCount = 5;

    std::function<void (int)> onTabSelected;
    std::array<juce::Image, tabCount> icons; // only their alpha is drawn
    int selectedTab = 1;
    int hoveredTab = -1;

private:
    float scale() const { return (float) getWidth() / 96.0f; }
    juce::Rectangle<float> iconBounds (int index) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabRail)
};

} // namespace ovra::ui
