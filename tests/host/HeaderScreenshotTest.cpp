// The header's menu, save dialog and manual in the built OVRA.vst3, opened by clicks in a real X11
// window under a private Xvfb server and read back from the X server by our test host.

#include "support/HostScreenshot.h"
#include "support/JuceEnvironment.h"
#include "support/PrivateXvfb.h"
#include "support/TemporaryHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
const juce::File hostTool { OVRA_HOST_TOOL };

class HeaderScreenshot : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { xvfb = std::make_unique<ovra::test::PrivateXvfb> ("1920x1080x24"); }
    static void TearDownTestSuite() { xvfb.reset(); }

    // The editor at 1600 x 800 after clicks at design points.
    static juce::Image shoot (const juce::StringArray& clicks)
    {
        juce::StringArray arguments;
        for (const auto& point : clicks)
            arguments.addArray ({ "--click", point });

        const auto shot = ovra::test::runHostScreenshot (arguments);
        if (! shot.started)
            return {};
        EXPECT_TRUE (shot.finished) << shot.output;
        EXPECT_EQ (shot.exitCode, 0u) << shot.output;
        return shot.image;
    }

    static inline std::unique_ptr<ovra::test::PrivateXvfb> xvfb;
};

// The columns of a row where two pictures differ.
juce::Range<int> changedSpan (const juce::Image& a, const juce::Image& b, int y)
{
    int first = -1, last = -1;
    for (int x = 0; x < a.getWidth(); ++x)
        if (std::abs (a.getPixelAt (x, y).getBrightness() - b.getPixelAt (x, y).getBrightness()) > 0.06f)
        {
            first = first < 0 ? x : first;
            last = x;
        }
    return { first, last + 1 };
}

TEST_F (HeaderScreenshot, MenuDialogAndManualOpenWhereTheyBelong)
{
    ASSERT_TRUE (xvfb->display.isNotEmpty()) << "could not start Xvfb (tools/install-deps.sh installs it)";
    ASSERT_TRUE (hostTool.existsAsFile());
    ovra::test::TemporaryHome home; // the host's presets folder is the test's own

    const auto plain = shoot ({});
    const auto menu = shoot ({ "800,32" });
    const auto dialog = shoot ({ "1082,32" });
    const auto manual = shoot ({ "1500,32" });
    for (const auto* image : { &plain, &menu, &dialog, &manual })
        ASSERT_TRUE (image->isValid() && image->getWidth() == 1600 && image->getHeight() == 800);

    // The menu hangs from the preset field (614 to 986), at least as wide.
    const auto menuRow = changedSpan (plain, menu, 70);
    EXPECT_NEAR (menuRow.getStart(), 614, 3);
    EXPECT_GE (menuRow.getEnd(), 985);
    EXPECT_TRUE (changedSpan (plain, menu, 380).contains (800)) << "sixteen rows reach far down";

    // The save dialog stands centred over the header.
    const auto dialogRow = changedSpan (plain, dialog, 100);
    EXPECT_GT (dialogRow.getLength(), 200);
    EXPECT_NEAR ((dialogRow.getStart() + dialogRow.getEnd()) / 2, 800, 8);

    // The manual darkens everything around its panel (304, 64, 992, 672) and shows its title and text.
    for (const auto& outside : { juce::Point<int> (150, 400), juce::Point<int> (1450, 400), juce::Point<int> (800, 20) })
        EXPECT_LT (manual.getPixelAt (outside.x, outside.y).getBrightness(),
                   plain.getPixelAt (outside.x, outside.y).getBrightness() * 0.5f + 0.01f)
            << outside.toString();
    float brightestText = 0.0f;
    for (int y = 150; y < 250; ++y)
        for (int x = 350; x < 1250; ++x)
            brightestText = juce::jmax (brightestText, manual.getPixelAt (x, y).getBrightness());
    EXPECT_GT (brightestText, 0.6f);
    EXPECT_LT (manual.getPixelAt (320, 400).getBrightness(), 0.12f) << "the panel itself is dark";
}

// A preset file named with hundreds of letters keeps the menu about as wide as the preset field.
TEST_F (HeaderScreenshot, AHugePresetNameKeepsTheMenuNarrow)
{
    ASSERT_TRUE (xvfb->display.isNotEmpty()) << "could not start Xvfb (tools/install-deps.sh installs it)";
    ovra::test::TemporaryHome home;
    const auto folder = home.getPresetsFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto huge = juce::String::repeatedString ("An endless riff ", 14).trimEnd(); // 223 letters
    ASSERT_TRUE (folder.getChildFile (huge + ".ovrapreset").replaceWithText ("<OVRASTATE><PARAM id=\"gain\" value=\"3\"/></OVRASTATE>"));

    const auto plain = shoot ({});
    const auto menu = shoot ({ "800,32" });
    ASSERT_TRUE (plain.isValid() && menu.isValid());

    const auto menuRow = changedSpan (plain, menu, 70);
    EXPECT_NEAR (menuRow.getStart(), 614, 3);
    EXPECT_GE (menuRow.getEnd(), 985);
    EXPECT_LT (menuRow.getEnd(), 1250) << "the menu spreads over the editor";
}

} // namespace
