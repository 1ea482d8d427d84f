// The CAB page of the built OVRA.vst3 in a real X11 window under a private Xvfb: both slots simulated,
// slot B switched off, and both in IR mode with their plots.

#include "support/HostScreenshot.h"
#include "support/JuceEnvironment.h"
#include "support/PrivateXvfb.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
const juce::File hostTool { OVRA_HOST_TOOL };

class CabScreenshot : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { xvfb = std::make_unique<ovra::test::PrivateXvfb> ("1700x900x24"); }
    static void TearDownTestSuite() { xvfb.reset(); }

    // The editor 1600 wide on the CAB page, with parameter settings.
    static juce::Image shoot (juce::StringArray settings)
    {
        juce::StringArray arguments { "--size", "1600", "--page", "2" };
        for (const auto& setting : settings)
            arguments.addArray ({ "--set", setting });
        const auto shot = ovra::test::runHostScreenshot (arguments);
        if (shot.started && ! shot.succeeded())
            ADD_FAILURE() << shot.output;
        return shot.succeeded() ? shot.image : juce::Image();
    }

    static inline std::unique_ptr<ovra::test::PrivateXvfb> xvfb;
};

// The page starts at (96, 64) of a 1600-wide editor and is 1504 wide, so a slot's design units are
// pixels: slot A's top-left corner lies at (120, 76), slot B's at (856, 76).
const juce::Point<int> slotA { 120, 76 }, slotB { 856, 76 };

float meanBrightness (const juce::Image& image, juce::Point<int> slot, juce::Rectangle<int> area)
{
    float sum = 0.0f;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            sum += image.getPixelAt (slot.x + x, slot.y + y).getBrightness();
            ++count;
        }
    return sum / (float) count;
}

// The plot's thin accent stroke, anti-aliased over the dark card, within three pixels of design y.
bool strokeNear (const juce::Image& image, juce::Point<int> slot, int x, int y)
{
    for (int dy = -3; dy <= 3; ++dy)
    {
        const auto c = image.getPixelAt (slot.x + x, slot.y + y + dy);
        if (c.getBlue() > 150 && c.getBlue() - c.getRed() > 60)
            return true;
    }
    return false;
}

TEST_F (CabScreenshot, SlotsInSimulationSwitchedOffAndInIRMode)
{
    ASSERT_TRUE (xvfb->display.isNotEmpty()) << "could not start Xvfb (tools/install-deps.sh installs it)";
    ASSERT_TRUE (hostTool.existsAsFile());

    const juce::StringArray sim { "cabMode=SIM", "cabMode2=SIM", "cabinet=1x12 OPEN", "cabinet2=4x12 CLOSED" };
    auto off = sim;
    off.add ("cabBOn=Off");
    auto on = sim;
    on.add ("cabBOn=On");
    const auto lit = shoot (on), veiled = shoot (off), plotted = shoot ({ "cabMode=IR", "cabMode2=IR", "cabBOn=On" });
    for (const auto* image : { &lit, &veiled, &plotted })
    {
        ASSERT_TRUE (image->isValid());
        ASSERT_EQ (image->getWidth(), 1600);
    }

    // Slot B switched off: its views sink under the veil, the top strip stays, and slot A is untouched.
    const juce::Rectangle<int> views { 20, 64, 680, 316 }, topStrip { 0, 0, 720, 50 };
    EXPECT_LT (meanBrightness (veiled, slotB, views), 0.75f * meanBrightness (lit, slotB, views));
    EXPECT_NEAR (meanBrightness (veiled, slotB, topStrip), meanBrightness (lit, slotB, topStrip), 0.02f);
    EXPECT_NEAR (meanBrightness (veiled, slotA, views), meanBrightness (lit, slotA, views), 0.002f);

    // The simulated response dies away within the first 50 ms: in IR mode each plot ends in a flat
    // line along its bottom (design y 340), where the side view has nothing.
    for (auto slot : { slotA, slotB })
        for (int x : { 560, 620, 670 })
        {
            EXPECT_TRUE (strokeNear (plotted, slot, x, 340)) << x;
            EXPECT_FALSE (strokeNear (lit, slot, x, 340)) << x;
        }
}

} // namespace
