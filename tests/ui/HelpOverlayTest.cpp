/*
 * Checks the help overlay's layout at two editor sizes, its eleven text sections and upper-case
 * titles, which keys and clicks close it, and when its vertical scroll bar shows. Each test gets a
 * fresh overlay sized 1600 by 800 and made visible, whose onClose callback only counts calls. The
 * tests then call keyPressed, mouseUp, setSize and the viewport directly and compare that count or
 * the resulting bounds.
 */
#include "support/JuceEnvironment.h"
#include "ui/ControlTestSupport.h"
#include "ui/HelpOverlay.h"
#include "ui/SystemOpener.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{

using ovra::test::mouseAt;

class HelpOverlayTest : public ::testing::Test
{
protected:
    ovra::ui::HelpOverlay overlay;
    int closes = 0;

    void SetUp() override
    {
        // Counting rather than flagging lets every case check that one action closes exactly once.
        overlay.onClose = [this] { ++closes; };
        overlay.setBounds (0, 0, 1600, 800);
        overlay.setVisible (true);
    }
};

TEST_F (HelpOverlayTest, PanelAndChildrenAtTheEditorsSizes)
{
    // The panel is centred: (1600 - 992) / 2 = 304 and (800 - 672) / 2 = 64. The close button sits
    // 54 in from the panel's right edge (1296 - 54 = 1242), and the 900-wide viewport is centred
    // too, leaving content 14 narrower than the viewport.
    EXPECT_EQ (overlay.panelBounds(), juce::Rectangle<float> (304.0f, 64.0f, 992.0f, 672.0f));
    EXPECT_EQ (overlay.closeButton.getBounds(), juce::Rectangle<int> (1242, 78, 40, 40));
    EXPECT_EQ (overlay.viewport.getBounds(), juce::Rectangle<int> (350, 150, 900, 556));
    EXPECT_EQ (overlay.content->getWidth(), 886);

    // At three quarters of the size everything scales by 0.75: 150 becomes 112, 556 becomes 417,
    // 900 becomes 675, and content stays 14 narrower at 661.
    overlay.setSize (1200, 600);
    EXPECT_EQ (overlay.viewport.getBounds(), juce::Rectangle<int> (262, 112, 675, 417));
    EXPECT_EQ (overlay.content->getWidth(), 661);
}

TEST_F (HelpOverlayTest, ElevenSectionsWithUpperCaseTitlesAndTheDonationPage)
{
    const auto& sections = ovra::ui::HelpOverlay::sections();
    ASSERT_EQ (sections.size(), 11u);
    EXPECT_EQ (overlay.content->blocks.size(), 11u);
    EXPECT_EQ (sections[1].title, "Getting around");
    EXPECT_TRUE (sections.back().body.contains (ovra::ui::donationAddress));
    EXPECT_TRUE (sections.back().body.endsWith (". Thank you!"));

    // The second block's first line is its title in upper case.
    const auto titleFont = ovra::ui::Theme::font (15.0f * 886.0f / 900.0f, ovra::ui::Theme::semiBold, 0.3f);
    const auto titleLine = overlay.content->blocks[1].getLine (0).getLineBoundsX();
    EXPECT_NEAR (titleLine.getLength(), titleFont.getStringWidthFloat ("GETTING AROUND"), 1.0f);
    // Guards the check above: if both spellings measured nearly the same, a mixed-case title would
    // pass too.
    EXPECT_GT (titleFont.getStringWidthFloat ("GETTING AROUND") - titleFont.getStringWidthFloat ("Getting around"), 5.0f);

    // Offsets grow by each block's height plus the gap, and the content holds them all.
    const auto& offsets = overlay.content->offsets;
    // Strictly greater, so every gap between blocks is positive.
    for (size_t i = 1; i < offsets.size(); ++i)
        EXPECT_GT (offsets[i], offsets[i - 1] + overlay.content->blocks[i - 1].getHeight());
    EXPECT_GE ((float) overlay.content->getHeight(), offsets.back() + overlay.content->blocks.back().getHeight());
}

TEST_F (HelpOverlayTest, EscapeWithoutModifiersClosesOthersPassOn)
{
    using juce::ModifierKeys;
    struct Case
    {
        int key, modifiers;
        bool closes;
    };
    const Case cases[] = {
        { juce::KeyPress::escapeKey, 0, true },
        { juce::KeyPress::escapeKey, ModifierKeys::shiftModifier, false },
        { juce::KeyPress::escapeKey, ModifierKeys::ctrlModifier, false },
        { juce::KeyPress::escapeKey, ModifierKeys::altModifier, false },
        { juce::KeyPress::returnKey, 0, false },
        { 'q', 0, false },
    };

    for (const auto& c : cases)
    {
        // Folds key and modifiers into one number so a failure names its case.
        SCOPED_TRACE (c.key * 1000 + c.modifiers);
        closes = 0;
        // A true return means the key was consumed; every other key must return false so it
        // reaches other handlers.
        EXPECT_EQ (overlay.keyPressed (juce::KeyPress (c.key, ModifierKeys (c.modifiers), 0)), c.closes);
        EXPECT_EQ (closes, c.closes ? 1 : 0);
    }

    // Without a callback even a bare Escape is not consumed.
    overlay.onClose = nullptr;
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (HelpOverlayTest, ClicksOutsideThePanelOrOnCloseClose)
{
    struct Case
    {
        juce::Point<float> at;
        bool closes;
    };
    // The panel acts half-open: its left and top edges count as inside, but x = 1296 and y = 736
    // are outside.
    const Case cases[] = {
        { { 800.0f, 400.0f }, false },   // inside the panel
        { { 304.0f, 64.0f }, false },    // its top-left corner
        { { 303.5f, 400.0f }, true },    // just left of it
        { { 1296.0f, 400.0f }, true },   // its right edge lies outside
        { { 800.0f, 736.0f }, true },    // so does its bottom edge
        { { 1554.0f, 32.0f }, true },    // where the header's manual button lies
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString().toStdString());
        closes = 0;
        overlay.mouseUp (mouseAt (overlay, c.at));
        EXPECT_EQ (closes, c.closes ? 1 : 0);
    }

    closes = 0;
    // (20, 20) is the centre of the 40 by 40 close button.
    ovra::test::click (overlay.closeButton, { 20.0f, 20.0f });
    EXPECT_EQ (closes, 1);
}

// Only a vertical bar, only while the text is taller than the viewport; the scroll position stays
// when the overlay is hidden, shown and laid out again.
TEST_F (HelpOverlayTest, ScrollBarOnlyWhenNeededAndPositionKept)
{
    EXPECT_FALSE (overlay.viewport.isHorizontalScrollBarShown() && overlay.viewport.getHorizontalScrollBar().isVisible());
    ASSERT_GT (overlay.content->getHeight(), overlay.viewport.getHeight());
    EXPECT_TRUE (overlay.viewport.getVerticalScrollBar().isVisible());
    EXPECT_EQ (overlay.viewport.getScrollBarThickness(), 8);

    // Hiding, showing and laying out again must not reset the scroll offset.
    overlay.viewport.setViewPosition (0, 300);
    overlay.setVisible (false);
    overlay.setVisible (true);
    overlay.setBounds (0, 0, 1600, 800);
    overlay.resized();
    EXPECT_EQ (overlay.viewport.getViewPositionY(), 300);

    overlay.setSize (2560, 1280);
    EXPECT_EQ (overlay.viewport.getViewPositionY(), 300);
    EXPECT_FALSE (overlay.viewport.getHorizontalScrollBar().isVisible());

    // Tall enough for the whole text: no bar at all.
    overlay.setSize (1600, 20000);
    EXPECT_LE (overlay.content->getHeight(), overlay.viewport.getHeight());
    EXPECT_FALSE (overlay.viewport.getVerticalScrollBar().isVisible());
}

} // namespace
