/*
 * Lays out five tabs whose height scales with the rail's width and selects one on mouse release.
 * tabAt maps a point through tabBounds, and mouseUp stores the new selectedTab, repaints and calls
 * onTabSelected. paint shows the selected tab with accent text and a bar along its left edge.
 */
#include "ui/TabRail.h"

#include "ui/Theme.h"

namespace ovra::ui
{
namespace
{
    const char* const tabNames[] { "PRE-FX", "AMP", "CAB", "POST-FX", "EQ" };
} // namespace

TabRail::TabRail()
{
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

TabRail::~TabRail() = default;

juce::Rectangle<float> TabRail::tabBounds (int index) const
{
    // Five tabs of 112 design units, stacked and centred vertically.
    const auto w = (float) getWidth();
    // Keeps a 96 by 112 design ratio. A 96 px wide rail has 112 px tabs, and on a 700 px high rail
    // they span 70 to 630.
    const auto tabHeight = w / 96.0f * 112.0f;
    const auto top = ((float) getHeight() - 5.0f * tabHeight) / 2.0f + (float) index * tabHeight;
    return { 0.0f, top, w, tabHeight };
}

int TabRail::tabAt (juce::Point<float> point) const
{
    for (int i = 0; i < 5; ++i)
    {
        const auto tab = tabBounds (i);
        if (point.x >= 0.0f && point.x < tab.getRight() && point.y >= tab.getY() && point.y < tab.getBottom())
            return i;
    }
    return -1;
}

void TabRail::mouseUp (const juce::MouseEvent& event)
{
    const auto tab = tabAt (event.position);
    // A release in the margins or on the selected tab changes and reports nothing.
    if (tab < 0 || tab == selectedTab)
        return;
    selectedTab = tab;
    repaint();
    if (onTabSelected)
        onTabSelected (tab);
}

void TabRail::paint (juce::Graphics& g)
{
    const auto s = (float) getWidth() / 96.0f;
    g.fillAll (Theme::Colours::background);
    for (int i = 0; i < 5; ++i)
    {
        const auto tab = tabBounds (i);
        const auto selected = i == selectedTab;
        g.setColour (selected ? Theme::Colours::accent : Theme::Colours::textDim);
        g.setFont (Theme::font (10.0f * s, Theme::semiBold, 0.3f));
        g.drawText (tabNames[i], tab, juce::Justification::centred, false);
        // The bar is 3 design units wide and inset 30 units at top and bottom, so at 96 px width
        // it is 52 px high.
        if (selected)
            g.fillRect (tab.withWidth (3.0f * s).reduced (0.0f, 30.0f * s));
    }
}

} // namespace ovra::ui
