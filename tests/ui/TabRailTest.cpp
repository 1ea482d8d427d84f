/*
 * Checks the tab rail's geometry, its selection on release, its hover repaints and its drawn
 * looks. The fixture gives it a 96 by 624 size and collects each index that onTabSelected reports,
 * so a test can compare what the rail selected with what it announced. Geometry is read back
 * through tabBounds and tabAt, and tabAt gives -1 wherever no tab lies. State is read through
 * selectedTab and hoveredTab, and the looks through snapshots of the rail's whole bounds.
 */
#include "support/JuceEnvironment.h"
#include "ui/ControlTestSupport.h"
#include "ui/TabRail.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using ovra::test::mouseAt;

class TabRailTest : public ::testing::Test
{
protected:
    ovra::ui::TabRail rail;
    std::vector<int> reported;

    void SetUp() override
    {
        rail.setBounds (0, 0, 96, 624);
        rail.setVisible (true);
        // Records in order, so a test can tell a selection that was reported from one that
        // happened silently.
        rail.onTabSelected = [this] (int index) { reported.push_back (index); };
    }

    juce::Image snapshot() { return rail.createComponentSnapshot (rail.getLocalBounds()); }
};

// Five 112 s tabs centred in the rail; the margins above and below belong to no tab.
TEST_F (TabRailTest, TabsAreStackedAndCentredAtEverySize)
{
    struct Case
    {
        int width, height;
        float tabHeight, firstTop;
    };
    // The tab height scales with the width, as 112 * width / 96, and the five tabs are centred in
    // the height: for 72 by 468 that gives 84 and (468 - 420) / 2 = 24, and for 154 by 998 it
    // gives 179.667 and (998 - 898.33) / 2 = 49.83.
    const Case cases[] = { { 96, 624, 112.0f, 32.0f }, { 72, 468, 84.0f, 24.0f }, { 154, 998, 179.6667f, 49.8333f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        rail.setSize (c.width, c.height);
        for (int i = 0; i < 5; ++i)
        {
            const auto tab = rail.tabBounds (i);
            EXPECT_NEAR (tab.getY(), c.firstTop + (float) i * c.tabHeight, 1.0e-3f);
            EXPECT_NEAR (tab.getHeight(), c.tabHeight, 1.0e-3f);
            EXPECT_EQ (rail.tabAt ({ (float) c.width / 2.0f, tab.getCentreY() }), i);
        }
        const auto top = rail.tabBounds (0).getY(), bottom = rail.tabBounds (4).getBottom();
        // A tab's top edge belongs to it and its bottom edge does not, and a point at x = width
        // lies outside every tab.
        EXPECT_EQ (rail.tabAt ({ 10.0f, top - 0.5f }), -1);
        EXPECT_EQ (rail.tabAt ({ 10.0f, top }), 0);
        EXPECT_EQ (rail.tabAt ({ 10.0f, bottom - 0.01f }), 4);
        EXPECT_EQ (rail.tabAt ({ 10.0f, bottom }), -1);
        EXPECT_EQ (rail.tabAt ({ (float) c.width, top + 1.0f }), -1);
    }

    // Indices outside 0..4 are expected to give the nearest end's name, so -1 gives the first
    // tab's name and 7 the last tab's.
    EXPECT_EQ (ovra::ui::TabRail::tabName (-1), "PRE-FX");
    EXPECT_EQ (ovra::ui::TabRail::tabName (2), "CAB");
    EXPECT_EQ (ovra::ui::TabRail::tabName (7), "EQ");
}

// Only the release position counts; the selected tab and the margins select nothing.
TEST_F (TabRailTest, ReleaseSelectsTheTabUnderIt)
{
    struct Case
    {
        float downY, upY;
        int selected;
        std::vector<int> reported;
    };
    // The cases run in order on the same rail without resetting it, so the second one depends on
    // the first having selected PRE-FX. At the default size the tabs start at 32 and are 112 high,
    // so y 100 is tab 0, 400 is tab 3, 560 is tab 4, and 10 and 600 lie in the margins.
    const Case cases[] = {
        { 100.0f, 100.0f, 0, { 0 } },   // PRE-FX
        { 100.0f, 100.0f, 0, {} },      // the selected tab again
        { 100.0f, 400.0f, 3, { 3 } },   // pressed on PRE-FX, released on POST-FX
        { 400.0f, 10.0f, 3, {} },       // released in the top margin
        { 590.0f, 600.0f, 3, {} },      // released in the bottom margin
        { 10.0f, 560.0f, 4, { 4 } },    // pressed in a margin, released on EQ
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.upY);
        reported.clear();
        auto& repaints = ovra::test::recordRepaints (rail);
        ovra::test::pressAndRelease (rail, { 40.0f, c.downY }, { 40.0f, c.upY });
        EXPECT_EQ (rail.selectedTab, c.selected);
        EXPECT_EQ (reported, c.reported);
        // A whole repaint is expected only when a selection was reported.
        EXPECT_EQ (repaints.anyWholeRepaint(), ! c.reported.empty());
        ovra::test::stopRecordingRepaints (rail);
    }
}

TEST_F (TabRailTest, HoverRepaintsOnlyOnAChange)
{
    auto& repaints = ovra::test::recordRepaints (rail);
    const auto moveTo = [this] (float y) { rail.mouseMove (mouseAt (rail, { 40.0f, y })); };

    // Tab 0 runs from y 32 to 144, so 100, 120 and 140 all hover the same tab, while 5 and 2 both
    // lie in the top margin.
    moveTo (100.0f);
    EXPECT_EQ (rail.hoveredTab, 0);
    EXPECT_EQ (repaints.areas.size(), 1u);
    moveTo (120.0f);
    moveTo (140.0f);
    EXPECT_EQ (repaints.areas.size(), 1u) << "moving within a tab";
    moveTo (5.0f);
    EXPECT_EQ (rail.hoveredTab, -1);
    EXPECT_EQ (repaints.areas.size(), 2u);
    moveTo (2.0f);
    EXPECT_EQ (repaints.areas.size(), 2u);
    rail.mouseExit (mouseAt (rail, { -1.0f, 2.0f }));
    EXPECT_EQ (repaints.areas.size(), 3u) << "leaving always repaints";
    ovra::test::stopRecordingRepaints (rail);
}

// Hovering the selected tab leaves it drawn as selected; hovering another one brightens only that tab.
TEST_F (TabRailTest, SelectedTabKeepsItsLookWhileHovered)
{
    // Tab 1 is the one these tests expect to be selected when the rail starts.
    const auto plainImage = snapshot();
    rail.mouseMove (mouseAt (rail, { 40.0f, rail.tabBounds (1).getCentreY() }));
    const auto hoveredSelected = snapshot();

    for (int y = 0; y < rail.getHeight(); ++y)
        for (int x = 0; x < rail.getWidth(); ++x)
            ASSERT_EQ (hoveredSelected.getPixelAt (x, y), plainImage.getPixelAt (x, y)) << x << ", " << y;

    rail.mouseMove (mouseAt (rail, { 40.0f, rail.tabBounds (3).getCentreY() }));
    const auto hoveredOther = snapshot();
    int changedInside = 0, changedOutside = 0;
    // Rounded to whole pixels to match the snapshot's pixel grid; brightening may only touch
    // pixels inside this rectangle.
    const auto other = rail.tabBounds (3).toNearestInt();
    for (int y = 0; y < rail.getHeight(); ++y)
        for (int x = 0; x < rail.getWidth(); ++x)
            if (hoveredOther.getPixelAt (x, y) != plainImage.getPixelAt (x, y))
                ++(other.contains (x, y) ? changedInside : changedOutside);
    EXPECT_GT (changedInside, 50);
    EXPECT_EQ (changedOutside, 0);
}

TEST_F (TabRailTest, SelectedTabIsLitAndTheOthersAreNot)
{
    rail.setSize (154, 998);
    const auto image = snapshot();
    const auto brightness = [&image] (juce::Rectangle<float> tab)
    {
        // The label line of the tab: bright text on the selected one.
        float best = 0.0f;
        // The label is sampled 23 * 1.6 = 36.8 pixels below the tab's centre, taking the brightest
        // pixel across the whole row.
        const auto y = juce::roundToInt (tab.getCentreY() + 23.0f * 1.6f);
        for (int x = 0; x < image.getWidth(); ++x)
            best = juce::jmax (best, image.getPixelAt (x, y).getBrightness());
        return best;
    };

    // Column 1, 16 pixels above the tab's centre: strongly blue on the selected tab and dark on
    // another.
    EXPECT_GT (image.getPixelAt (1, juce::roundToInt (rail.tabBounds (1).getCentreY() - 16.0f)).getBlue(), 200)
        << "the bar at the left edge";
    EXPECT_LT (image.getPixelAt (1, juce::roundToInt (rail.tabBounds (3).getCentreY() - 16.0f)).getBlue(), 60);
    EXPECT_GT (brightness (rail.tabBounds (1)), brightness (rail.tabBounds (3)));
}

} // namespace
