#include "ui/TabRail.h"

#include "BinaryData.h"
#include "ui/Page.h"
#include "ui/Theme.h"

namespace ovra::ui
{

namespace
{
const char* const tabNames[TabRail::tabCount] { "PRE-FX", "AMP", "CAB", "POST-FX", "EQ" };

// The selected icon's glow reaches this far past the icon, in pixels at every size.
constexpr int glowMargin = 12;
} // namespace

TabRail::TabRail()
{
    const std::pair<const char*, int> iconData[tabCount] {
        { BinaryData::icon_pre_png, BinaryData::icon_pre_pngSize },   { BinaryData::icon_amp_png, BinaryData::icon_amp_pngSize },
        { BinaryData::icon_cab_png, BinaryData::icon_cab_pngSize },   { BinaryData::icon_post_png, BinaryData::icon_post_pngSize },
        { BinaryData::icon_eq_png, BinaryData::icon_eq_pngSize },
    };

    for (int i = 0; i < tabCount; ++i)
        icons[(size_t) i] = juce::ImageCache::getFromMemory (iconData[i].first, iconData[i].second);

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setOpaque (true);
}

TabRail::~TabRail() = default;

juce::String TabRail::tabName (int index)
{
    return tabNames[juce::jlimit (0, tabCount - 1, index)];
}

// Tabs of 112 design units, stacked without gaps and centred vertically.
juce::Rectangle<float> TabRail::tabBounds (int index) const
{
    const auto w = (float) getWidth();
    const auto tabHeight = 112.0f * scale();
    const auto top = ((float) getHeight() - (float) tabCount * tabHeight) / 2.0f + (float) index * tabHeight;
    return { 0.0f, top, w, tabHeight };
}

juce::Rectangle<float> TabRail::iconBounds (int index) const
{
    const auto s = scale();
    const auto tab = tabBounds (index);
    return { (float) getWidth() / 2.0f - 23.0f * s, tab.getCentreY() - 10.0f * s - 23.0f * s, 46.0f * s, 46.0f * s };
}

int TabRail::tabAt (juce::Point<float> point) const
{
    for (int i = 0; i < tabCount; ++i)
    {
        const auto tab = tabBounds (i);
        if (point.x >= 0.0f && point.x < (float) getWidth() && point.y >= tab.getY() && point.y < tab.getBottom())
            return i;
    }

    return -1;
}

void TabRail::mouseMove (const juce::MouseEvent& event)
{
    if (const auto tab = tabAt (event.position); tab != hoveredTab)
    {
        hoveredTab = tab;
        repaint();
    }
}

void TabRail::mouseExit (const juce::MouseEvent&)
{
    hoveredTab = -1;
    repaint();
}

// Only the release position counts: pressing on one tab and releasing on another selects the latter.
void TabRail::mouseUp (const juce::MouseEvent& event)
{
    const auto tab = tabAt (event.position);
    if (tab < 0 || tab == selectedTab)
        return;

    selectedTab = tab;
    repaint();

    if (onTabSelected)
        onTabSelected (tab);
}

void TabRail::paint (juce::Graphics& g)
{
    using namespace Theme::Colours;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = scale();

    g.setGradientFill (juce::ColourGradient::horizontal (juce::Colour (0xff090c11), 0.0f, background, w));
    g.fillRect (0.0f, 0.0f, w, h);

    juce::ColourGradient edge (line.withAlpha ((juce::uint8) 0), w - 1.0f, 0.0f, line.withAlpha ((juce::uint8) 0), w - 1.0f,
                               h, false);
    edge.addColour (0.5, accent.withAlpha ((juce::uint8) 0x4c));
    g.setGradientFill (edge);
    g.fillRect (w - 1.0f, 0.0f, 1.0f, h);

    const auto labelFont = Theme::font (10.0f * s, Theme::semiBold, 0.3f);

    for (int i = 0; i < tabCount; ++i)
    {
        const auto r = iconBounds (i);
        const auto& icon = icons[(size_t) i];
        juce::Colour iconColour, labelColour;

        if (i == selectedTab)
        {
            drawGlowDot (g, r.getCentre(), 40.0f * s, accent, 0.28f);

            g.setColour (accent);
            g.fillRoundedRectangle (0.0f, r.getY(), 3.0f * s, 46.0f * s, 1.5f * s);

            if (icon.isValid())
            {
                const auto size = juce::Rectangle<int> (juce::jmax (0, juce::roundToInt (r.getWidth()) + 2 * glowMargin),
                                                        juce::jmax (0, juce::roundToInt (r.getHeight()) + 2 * glowMargin));
                const auto iconGlow = Theme::renderGlow (
                    size,
                    [&icon, r] (juce::Graphics& glowGraphics)
                    {
                        glowGraphics.drawImage (icon, { (float) glowMargin, (float) glowMargin, r.getWidth(), r.getHeight() },
                                                juce::RectanglePlacement::stretchToFit, true);
                    },
                    juce::jmax (2, juce::roundToInt (3.0f * s)));

                g.setColour (accent.withAlpha ((juce::uint8) 0xe6));
                g.drawImageAt (iconGlow, juce::roundToInt (r.getX()) - glowMargin, juce::roundToInt (r.getY()) - glowMargin,
                               true);
            }

            iconColour = glow;
            labelColour = accent;
        }
        else if (i == hoveredTab)
        {
            iconColour = text;
            labelColour = text;
        }
        else
        {
            iconColour = textDim.withAlpha ((juce::uint8) 0xd9);
            labelColour = textDim;
        }

        Theme::drawGlowImage (g, icon, r, iconColour);

        g.setFont (labelFont);
        g.setColour (labelColour);
        g.drawText (tabName (i), juce::Rectangle<float> (0.0f, r.getBottom() + 15.0f * s - 8.0f * s, w, 16.0f * s),
                    juce::Justification::centred, false);
    }
}

} // namespace ovra::ui
