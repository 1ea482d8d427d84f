// The built OVRA.vst3's editor in a real X11 window: our test host opens it under a private Xvfb
// server, clicks a page tab, and reads the window back from the X server.

#include "support/HostScreenshot.h"
#include "support/JuceEnvironment.h"
#include "support/PrivateXvfb.h"
#include "ui/ArtLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
const juce::File hostTool { OVRA_HOST_TOOL };
const juce::File assets { OVRA_ASSETS_DIR };

// A private X server with a 24-bit screen larger than the largest editor, for the whole suite.
class EditorScreenshot : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { xvfb = std::make_unique<ovra::test::PrivateXvfb> ("2816x1536x24"); }
    static void TearDownTestSuite() { xvfb.reset(); }

    static inline std::unique_ptr<ovra::test::PrivateXvfb> xvfb;
};

double meanDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); y += 2)
        for (int x = 0; x < a.getWidth(); x += 2)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * ((a.getHeight() + 1) / 2) * ((a.getWidth() + 1) / 2));
}

TEST_F (EditorScreenshot, EveryEditorSizeOpensOnTheClickedPageWithItsArtwork)
{
    ASSERT_TRUE (xvfb->display.isNotEmpty()) << "could not start Xvfb (tools/install-deps.sh installs it)";
    ASSERT_TRUE (hostTool.existsAsFile());

    const char* const pictures[] { "page_pre.jpg", "page_amp.jpg", "page_post.jpg", "page_eq.jpg" };
    struct Case
    {
        int width, page;
        int picture; // index into pictures
    };
    // A first editor opens on AMP: each size clicks away from it.
    for (const auto c : { Case { 1200, 0, 0 }, Case { 1600, 3, 2 }, Case { 2560, 4, 3 } })
    {
        SCOPED_TRACE (c.width);
        const auto shot = ovra::test::runHostScreenshot ({ "--size", juce::String (c.width), "--page", juce::String (c.page) });
        ASSERT_TRUE (shot.started);
        ASSERT_TRUE (shot.finished) << shot.output;
        ASSERT_EQ (shot.exitCode, 0u) << shot.output;

        const auto& image = shot.image;
        ASSERT_TRUE (image.isValid());

        // The right size: the plug-in's own resizable editor, not a generic parameter list.
        ASSERT_EQ (image.getWidth(), c.width);
        ASSERT_EQ (image.getHeight(), c.width / 2);
        const auto corner = image.getPixelAt (2, image.getHeight() - 3);
        EXPECT_LT (corner.getBrightness(), 0.12f) << corner.toString();

        // The page area shows its own picture: closer to it than to any other page's picture.
        const auto s = (double) c.width / 1600.0;
        const juce::Rectangle<int> pageArea { juce::roundToInt (96 * s), juce::roundToInt (64 * s), juce::roundToInt (1504 * s),
                                              juce::roundToInt (624 * s) };
        const auto page = image.getClippedImage (pageArea);
        double ownDifference = 0.0, nearestOther = 1.0e9;
        for (int i = 0; i < 4; ++i)
        {
            const auto picture = juce::ImageFileFormat::loadFrom (assets.getChildFile (pictures[i]));
            ASSERT_TRUE (picture.isValid()) << pictures[i];
            const auto difference = meanDifference (page, picture.rescaled (page.getWidth(), page.getHeight()));
            if (i == c.picture)
                ownDifference = difference;
            else
                nearestOther = juce::jmin (nearestOther, difference);
        }
        EXPECT_LT (ownDifference, 30.0);
        // The pages draw their controls, titles and the unlit pictures of switched-off units over the
        // art, so the margin to the other pictures is smaller than the art alone would give.
        EXPECT_LT (ownDifference, nearestOther * 0.8) << "own " << ownDifference << ", other " << nearestOther;
    }
}

// The page draws a ring round a foot switch while the pointer is over it. Only the pointer's entering
// tells the page, so the ring shows in a real window where a pointer moves onto the switch and stays.
TEST_F (EditorScreenshot, APointerOverAFootSwitchShowsItsRing)
{
    ASSERT_TRUE (xvfb->display.isNotEmpty()) << "could not start Xvfb (tools/install-deps.sh installs it)";
    namespace art = ovra::ui::art;
    struct Case
    {
        const char* name;
        int page;
        ovra::ui::ArtFrame frame;
        ovra::ui::ArtPoint centre;
        float ringDiameter;
    };
    const Case cases[] {
        { "overdrive", 0, ovra::ui::pageArtRects::pre, { art::pre::overdrive.footSwitch.x, art::pre::overdrive.footSwitch.y }, art::pre::footHoverDiameter },
        { "eq", 4, ovra::ui::pageArtRects::eq, { art::eq::eqSwitch.x, art::eq::eqSwitch.y }, 2.3f * art::eq::eqButtonRadius },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Design units of the 1600 x 800 editor, whose page spans (96, 64) to (1600, 688).
        const auto scale = 1504.0f / c.frame.width;
        const juce::Point<float> centre (96.0f + (c.centre.x + c.frame.xOffset) * scale, 64.0f + (c.centre.y - c.frame.top) * scale);
        const auto radius = c.ringDiameter * scale / 2.0f;

        const auto away = ovra::test::runHostScreenshot ({ "--page", juce::String (c.page) });
        const auto over = ovra::test::runHostScreenshot ({ "--page", juce::String (c.page), "--hover",
                                                           juce::String (centre.x) + "," + juce::String (centre.y) });
        ASSERT_TRUE (away.succeeded() && over.succeeded()) << away.output << over.output;
        ASSERT_TRUE (away.image.isValid() && over.image.isValid());

        // Points on the ring's circle that the ring brightened.
        int lit = 0;
        constexpr int points = 72;
        for (int i = 0; i < points; ++i)
        {
            const auto angle = juce::MathConstants<float>::twoPi * (float) i / (float) points;
            const auto p = (centre + juce::Point<float> (std::cos (angle), std::sin (angle)) * radius).roundToInt();
            lit += over.image.getPixelAt (p.x, p.y).getBlue() > away.image.getPixelAt (p.x, p.y).getBlue() + 6 ? 1 : 0;
        }
        EXPECT_GT (lit, points * 3 / 4);
    }
}

} // namespace
