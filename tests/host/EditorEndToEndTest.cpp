// The whole editor as a user meets it in a host: the built OVRA.vst3 opened by our test host in a real
// X11 window under a private Xvfb, at the three sizes, every page through its tab, edits by mouse, the
// host's own resize and bypass, and the editor closed and opened again. The pictures are kept in the
// build folder (tests/artefacts/end-to-end) for review.

#include "support/HostScreenshot.h"
#include "support/JuceEnvironment.h"
#include "support/PrivateXvfb.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace
{
const juce::File hostTool { OVRA_HOST_TOOL };
const juce::File artefacts { OVRA_ARTEFACTS_DIR };

struct Shot
{
    juce::Image image;
    juce::String output; // what the host printed
};

class EditorEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        xvfb = std::make_unique<ovra::test::PrivateXvfb> ("2816x1536x24");
        artefacts.createDirectory();
    }

    static void TearDownTestSuite() { xvfb.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE (xvfb->display.isNotEmpty()) << "could not start Xvfb (tools/install-deps.sh installs it)";
        ASSERT_TRUE (hostTool.existsAsFile());
    }

    // One run of the host's screenshot command; the picture is kept as `name`.png.
    static Shot shoot (const juce::String& name, int width, int page, juce::StringArray extra = {})
    {
        juce::StringArray arguments { "--size", juce::String (width), "--page", juce::String (page) };
        arguments.addArray (extra);
        const auto run = ovra::test::runHostScreenshot (arguments, artefacts.getChildFile (name + ".png"));
        if (! run.started)
            return {};
        if (! run.succeeded())
        {
            ADD_FAILURE() << name << ": " << run.output;
            return {};
        }
        return { run.image, run.output };
    }

    static inline std::unique_ptr<ovra::test::PrivateXvfb> xvfb;
};

// The page area (below the header, right of the tab rail, above the footer) at 1200 x 600, where
// pictures of any size are compared.
juce::Image pageArea (const juce::Image& image)
{
    const auto small = image.rescaled (1200, 600, juce::Graphics::mediumResamplingQuality);
    return small.getClippedImage ({ 72, 48, 1128, 468 });
}

double meanDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < a.getHeight(); y += 2)
        for (int x = 0; x < a.getWidth(); x += 2, ++count)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * count);
}

float brightness (const juce::Image& image, juce::Rectangle<int> area)
{
    float sum = 0.0f;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2, ++count)
            sum += image.getPixelAt (x, y).getBrightness();
    return sum / (float) count;
}

// Each page after a click on its tab, at the three sizes; the host then drags its window to another
// size, and the editor keeps 2 : 1 within 1200 x 600 .. 2560 x 1280. The remembered page survives
// closing the editor and opening it again, and the host's bypass veils the editor below the header.
// One test, so the pictures of the pages serve as the references of the later runs.
TEST_F (EditorEndToEnd, EveryPageAtEverySizeThroughResizesReopeningAndBypass)
{
    const struct
    {
        int width, page;
        juce::Point<int> asked, expected; // the host's later resize, {} for none
    } cases[] { { 1200, 0, { 1000, 800 }, { 1200, 600 } },
                { 1600, 1, { 3000, 1000 }, { 2000, 1000 } },
                { 2560, 2, { 4000, 3000 }, { 2560, 1280 } },
                { 1600, 3, {}, {} },
                { 1200, 4, { 1500, 600 }, { 1200, 600 } } };

    std::map<int, juce::Image> pages;
    juce::Image eqAt1200, postAt1600;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("page " + juce::String (c.page) + " at " + juce::String (c.width));
        juce::StringArray extra;
        if (c.asked != juce::Point<int>())
            extra.addArray ({ "--resize", juce::String (c.asked.x) + "," + juce::String (c.asked.y) });
        const auto shot = shoot ("page" + juce::String (c.page) + "-" + juce::String (c.width), c.width, c.page, extra);
        ASSERT_TRUE (shot.image.isValid());

        EXPECT_TRUE (shot.output.contains ("opened " + juce::String (c.width) + " x " + juce::String (c.width / 2))) << shot.output;
        const auto size = c.asked != juce::Point<int>() ? c.expected : juce::Point<int> (c.width, c.width / 2);
        EXPECT_EQ (shot.image.getWidth(), size.x);
        EXPECT_EQ (shot.image.getHeight(), size.y);
        pages[c.page] = pageArea (shot.image);
        if (c.page == 4)
            eqAt1200 = shot.image;
        if (c.page == 3)
            postAt1600 = shot.image;
    }

    // Every tab click showed a page of its own.
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b)
            EXPECT_GT (meanDifference (pages[a], pages[b]), 8.0) << "pages " << a << " and " << b << " look alike";

    // The tuner switched on by a click on its display stays on when the editor opens again.
    const auto reopened = shoot ("page3-reopened", 1600, 3, { "--click", "800,770", "--reopen" });
    ASSERT_TRUE (reopened.image.isValid());
    EXPECT_TRUE (reopened.output.contains ("editor reopened"));
    const auto tunerToggle = reopened.image.getPixelAt (581, 717), plainToggle = postAt1600.getPixelAt (581, 717);
    EXPECT_GT (tunerToggle.getBlue(), 200) << "the tuner toggle is not lit";
    EXPECT_LT (plainToggle.getBlue(), 120);
    const auto again = pageArea (reopened.image);
    EXPECT_LT (meanDifference (again, pages[3]), 4.0) << "the reopened editor left the POST-FX page";
    EXPECT_GT (meanDifference (again, pages[1]), 8.0);

    // The host's bypass veils everything below the header while the editor is open.
    const auto bypassed = shoot ("page4-1200-bypassed", 1200, 4, { "--host-bypass" });
    ASSERT_TRUE (bypassed.image.isValid() && eqAt1200.isValid());
    EXPECT_TRUE (bypassed.output.contains ("edited Bypass: gestures 1 begun, 1 ended")) << bypassed.output;
    const juce::Rectangle<int> page { 72, 48, 1128, 468 }, header { 0, 0, 1200, 46 };
    EXPECT_LT (brightness (bypassed.image, page), brightness (eqAt1200, page) * 0.8f);
    EXPECT_NEAR (brightness (bypassed.image, header), brightness (eqAt1200, header), 0.02f);
}

// A drag on a dial and a click on a foot switch each reach the host as one complete gesture.
TEST_F (EditorEndToEnd, DragAndClickReachTheHostAsOneGestureEach)
{
    // PRE-FX: the overdrive's amount dial dragged upwards, the vowel pedal's foot switch clicked.
    const auto shot = shoot ("pre-edited", 1600, 0, { "--drag", "636,253,636,180", "--click", "1057,531" });
    ASSERT_TRUE (shot.image.isValid());

    juce::StringArray edits;
    edits = juce::StringArray::fromLines (shot.output);
    for (int i = edits.size(); --i >= 0;)
        if (! edits[i].startsWith ("edited "))
            edits.remove (i);
    ASSERT_EQ (edits.size(), 2) << shot.output;
    for (const auto& line : edits)
    {
        EXPECT_TRUE (line.contains ("gestures 1 begun, 1 ended")) << line;
        EXPECT_FALSE (line.contains (" 0 changes")) << line;
    }
}

} // namespace
