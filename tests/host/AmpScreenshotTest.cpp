// The AMP page of the built OVRA.vst3 in a real X11 window under a private Xvfb: silent, played (the
// test host plays a guitar riff through the plug-in while its editor is open) and bypassed.

#include "support/HostScreenshot.h"
#include "support/JuceEnvironment.h"
#include "support/PrivateXvfb.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
const juce::File hostTool { OVRA_HOST_TOOL };

class AmpScreenshot : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { xvfb = std::make_unique<ovra::test::PrivateXvfb> ("1700x900x24"); }
    static void TearDownTestSuite() { xvfb.reset(); }

    // The editor 1600 wide on the AMP page, with extra arguments for the host.
    static juce::Image shoot (juce::StringArray extra)
    {
        juce::StringArray arguments { "--size", "1600", "--page", "1" };
        arguments.addArray (extra);
        const auto shot = ovra::test::runHostScreenshot (arguments);
        if (shot.started && ! shot.succeeded())
            ADD_FAILURE() << shot.output;
        return shot.succeeded() ? shot.image : juce::Image();
    }

    static inline std::unique_ptr<ovra::test::PrivateXvfb> xvfb;
};

// Mean brightness and warmth (red minus blue) over an area of the editor.
struct Tone
{
    float brightness = 0.0f;
    float warmth = 0.0f;
};

Tone tone (const juce::Image& image, juce::Rectangle<int> area)
{
    Tone t;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
        {
            const auto p = image.getPixelAt (x, y);
            t.brightness += p.getBrightness();
            t.warmth += (p.getFloatRed() - p.getFloatBlue());
            ++count;
        }
    t.brightness /= (float) count;
    t.warmth /= (float) count;
    return t;
}

TEST_F (AmpScreenshot, SilentPlayedAndBypassed)
{
    ASSERT_TRUE (xvfb->display.isNotEmpty()) << "could not start Xvfb (tools/install-deps.sh installs it)";
    ASSERT_TRUE (hostTool.existsAsFile());

    const auto silent = shoot ({});
    const auto played = shoot ({ "--play" });
    const auto bypassed = shoot ({ "--play", "--set", "bypass=On" });
    for (const auto* image : { &silent, &played, &bypassed })
    {
        ASSERT_TRUE (image->isValid());
        ASSERT_EQ (image->getWidth(), 1600);
    }

    // The page starts at (96, 64) of the editor and is 1504 wide, as the meters' design units.
    // The valves' row, artwork x 1000..2060 at y 650.
    const juce::Rectangle<int> valves { 96 + 480, 64 + 180, 560, 140 };
    const auto silentValves = tone (silent, valves), playedValves = tone (played, valves),
               bypassedValves = tone (bypassed, valves);
    EXPECT_GT (playedValves.brightness, silentValves.brightness * 1.5f);
    EXPECT_GT (playedValves.warmth, silentValves.warmth + 0.1f) << "the valves glow orange";
    EXPECT_LT (bypassedValves.brightness, silentValves.brightness * 1.1f) << "a bypassed amp stays dark";

    // Lowest segment of each meter: IN at design x 44, OUT at 1460, centred 6.7 units above y 470.
    auto lowestSegment = [] (const juce::Image& image, int designX) { return image.getPixelAt (96 + designX, 64 + 463); };
    EXPECT_LT (lowestSegment (silent, 44).getBrightness(), 0.3f);
    EXPECT_LT (lowestSegment (silent, 1460).getBrightness(), 0.3f);
    EXPECT_GT (lowestSegment (played, 44).getGreen(), 180) << lowestSegment (played, 44).toString();
    EXPECT_GT (lowestSegment (played, 1460).getGreen(), 180) << lowestSegment (played, 1460).toString();
    EXPECT_LT (lowestSegment (bypassed, 1460).getBrightness(), 0.3f) << "nothing comes out of the amp";
}

} // namespace
