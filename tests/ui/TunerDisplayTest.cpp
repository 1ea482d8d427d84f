/*
 * Checks the tuner display at the footer's design size of 480 by 96: the texts it makes from a
 * frequency and a deviation, when its note counts as in tune, which tick its spot lights, when it
 * repaints, where its needle stays, when its hover panel shows and which releases count as a
 * click. The fixture paints the whole component over black into an RGB image and reads pixels
 * back. Before a picture is checked, settle feeds the same reading many times. tickCentre and
 * notePixels fix where in that image the tests look.
 */
#include "ControlTestSupport.h"
#include "support/JuceEnvironment.h"
#include "ui/Theme.h"
#include "ui/TunerDisplay.h"

#include <gtest/gtest.h>

namespace
{
using namespace ovra::test;
using ovra::ui::TunerDisplay;
namespace Colours = ovra::ui::Theme::Colours;

// Sets both leading flags, as these tests treat a tuner that is on and hears a pitch; a Reading
// with only the first flag set has no pitch, and a default Reading is off.
TunerDisplay::Reading playing (float cents, const char* note = "A", float hz = 110.0f)
{
    return { true, true, note, cents, hz };
}

// Compares red, green and blue one by one, each within the tolerance; alpha is not compared, which
// suits the opaque RGB snapshots.
bool near (juce::Colour a, juce::Colour b, int tolerance = 40)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

class TunerDisplayTest : public ::testing::Test
{
protected:
    TunerDisplayTest()
    {
        display.setBounds (0, 0, 480, 96); // the footer's design size
        display.setVisible (true);
    }

    // Forty identical readings by default; InTuneOnlyStrictlyBelowThreeCents expects the glow
    // within 0.01 of its end after as many calls, so fewer could catch a value still on its way.
    void settle (const TunerDisplay::Reading& reading, int ticks = 40)
    {
        for (int i = 0; i < ticks; ++i)
            display.setReading (reading);
    }

    // Drawn over black, so a colour drawn at full alpha shows as itself.
    juce::Image snapshot()
    {
        juce::Image image (juce::Image::RGB, display.getWidth(), display.getHeight(), true);
        juce::Graphics g (image);
        // Passing true paints as if the component's alpha were full, so only its own drawing
        // decides each pixel.
        display.paintEntireComponent (g, true);
        return image;
    }

    // Places 41 ticks, 0 to 40, across the middle 86 % of the width at 0.77 of the height. At 480
    // wide the step is about 10.07, so tick 20 lands at x 240, tick 0 at 39 and tick 40 at 441,
    // all at y 74. The spot test maps 2.5 cents to a tick: 12.5 cents gives tick 25.
    juce::Point<int> tickCentre (int tick) const
    {
        const auto w = (float) display.getWidth();
        const auto step = w * 0.86f / 41.0f;
        return { juce::roundToInt (w / 2.0f - w * 0.43f + ((float) tick + 0.5f) * step),
                 juce::roundToInt ((float) display.getHeight() * 0.77f) };
    }

    // Pixels of the note box (left of the cents text) near `colour`.
    int notePixels (const juce::Image& image, juce::Colour colour) const
    {
        int count = 0;
        // A fixed window, x 120 to 339 and y 6 to 58 of the 480 by 96 snapshot; a tolerance of 30
        // keeps green and the near-white out-of-tune colour apart.
        for (int y = 6; y < 59; ++y)
            for (int x = 120; x < 340; ++x)
                count += near (image.getPixelAt (x, y), colour, 30) ? 1 : 0;
        return count;
    }

    // Declared before display, so it is destroyed after it and the display's fonts come from a
    // cache that outlives it.
    ovra::ui::Theme::FontCacheHolder fonts;
    TunerDisplay display;
};

TEST_F (TunerDisplayTest, ReadingsBecomeTheirTexts)
{
    const struct
    {
        float value;
        const char* text;
    } frequencies[] { { 82.41f, "82.4 HZ" }, { 440.0f, "440.0 HZ" }, { 1318.5f, "1318.5 HZ" } },
        deviations[] { { 2.37f, "+2.4" }, { -11.0f, "-11.0" }, { 0.0f, "0.0" }, { 0.04f, "0.0" }, { 0.06f, "+0.1" },
                       { -0.04f, "0.0" }, { -0.06f, "-0.1" }, { 49.96f, "+50.0" } };

    for (const auto& row : frequencies)
        EXPECT_EQ (TunerDisplay::frequencyText (row.value), row.text) << row.value;
    for (const auto& row : deviations)
        EXPECT_EQ (TunerDisplay::centsText (row.value), row.text) << row.value;
}

// The note is green only strictly inside 3 cents; at exactly 3 it keeps the out-of-tune colours and
// the halo fades.
TEST_F (TunerDisplayTest, InTuneOnlyStrictlyBelowThreeCents)
{
    const juce::Colour outOfTune { 0xffeef3f7 };
    const struct
    {
        float cents;
        bool inTune;
    } rows[] { { 0.0f, true }, { 2.9f, true }, { -2.9f, true }, { 3.0f, false }, { -3.0f, false }, { 12.0f, false } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.cents);
        // A new display for each row, so the glow starts from rest, not from where the previous
        // row left it.
        TunerDisplay fresh;
        fresh.setBounds (display.getBounds());
        for (int i = 0; i < 40; ++i)
            fresh.setReading (playing (row.cents, "E"));
        EXPECT_EQ (fresh.isInTune(), row.inTune);
        // After forty readings the glow must sit within 0.01 of 1 inside the zone and of 0 at or
        // beyond 3 cents.
        EXPECT_NEAR (fresh.inTuneGlow, row.inTune ? 1.0f : 0.0f, 0.01f);

        juce::Image image (juce::Image::RGB, 480, 96, true);
        juce::Graphics g (image);
        fresh.paintEntireComponent (g, true);
        if (row.inTune)
        {
            EXPECT_GT (notePixels (image, Colours::green), 30);
            EXPECT_EQ (notePixels (image, outOfTune), 0);
        }
        else
        {
            EXPECT_GT (notePixels (image, outOfTune), 30);
            EXPECT_EQ (notePixels (image, Colours::green), 0);
        }
    }
}

// The spot settles on the tick of its deviation (clamped at ±50 cents), in that zone's colour; the
// centre tick, when not lit, stays a dim green while the tuner is on.
TEST_F (TunerDisplayTest, SpotLightsTheTickOfItsDeviation)
{
    // The colour of the outermost zone, which holds both -60 clamped to tick 0 and +50 at tick 40.
    const juce::Colour outer { 0xffffb050 };
    const struct
    {
        float cents;
        int tick;
        juce::Colour colour;
    } rows[] { { -60.0f, 0, outer }, { 0.0f, 20, Colours::green }, { 50.0f, 40, outer }, { 12.5f, 25, Colours::accent } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.cents);
        settle (playing (row.cents));
        const auto image = snapshot();
        EXPECT_TRUE (near (image.getPixelAt (tickCentre (row.tick).x, tickCentre (row.tick).y), row.colour, 8));
        // Two ticks away the spot no longer reaches.
        const auto away = row.tick == 40 ? 38 : row.tick + 2;
        // Tick 40 has no tick two to its right, so that row looks two to its left.
        EXPECT_FALSE (near (image.getPixelAt (tickCentre (away).x, tickCentre (away).y), row.colour, 40));
        if (row.tick != 20)
        {
            // Every row but the centre one checks that an unlit tick 20 keeps a dim green: more
            // green than red, under half brightness.
            const auto centre = image.getPixelAt (tickCentre (20).x, tickCentre (20).y);
            EXPECT_GT (centre.getGreen(), centre.getRed());
            EXPECT_LT (centre.getGreen(), 128); // 0.25 of green over the plain tick
        }
    }
}

TEST_F (TunerDisplayTest, RepaintsOnlyOnAVisibleChange)
{
    // Collects every repaint area the display asks for from here until stopRecordingRepaints at
    // the end.
    auto& repaints = recordRepaints (display);

    // Three steady states: playing, on without a pitch, and off; once settled, none of them may
    // repaint again.
    for (const auto& reading : { playing (4.0f), TunerDisplay::Reading { true, false }, TunerDisplay::Reading {} })
    {
        settle (reading);
        repaints.areas.clear();
        settle (reading, 10);
        EXPECT_TRUE (repaints.areas.empty()) << "a steady reading repainted";
    }

    // A change of 0.05 cents or less is not worth a frame; more is.
    settle (playing (4.0f));
    repaints.areas.clear();
    // 4.04 is within 0.05 of the settled 4.0, so no repaint; 4.2 is past it and must repaint the
    // whole.
    display.setReading (playing (4.04f));
    EXPECT_TRUE (repaints.areas.empty());
    display.setReading (playing (4.2f));
    EXPECT_TRUE (repaints.anyWholeRepaint());

    // A new note name alone, then losing the pitch with the same note and cents, each repaints the
    // whole display.
    for (const auto& next : { playing (4.2f, "B"), TunerDisplay::Reading { true, false, "B", 4.2f, 110.0f } })
    {
        repaints.areas.clear();
        display.setReading (next);
        EXPECT_TRUE (repaints.anyWholeRepaint());
    }

    stopRecordingRepaints (display);
}

TEST_F (TunerDisplayTest, WithoutAPitchTheNeedleStaysWhereItWas)
{
    settle (playing (-20.0f));
    // Copied after settling at -20; readings with no pitch and zero cents must leave it exactly
    // there.
    const auto needle = display.needle;
    settle ({ true, false, "A", 0.0f, 0.0f });
    EXPECT_FLOAT_EQ (display.needle, needle);
    EXPECT_NEAR (needle, -20.0f, 0.01f);
}

TEST_F (TunerDisplayTest, HoverPanelShowsOnlyWhileOff)
{
    const auto panel = [this] { return snapshot().getPixelAt (10, 48); };
    display.setReading ({});
    const auto plain = panel();

    // Hovering while off must change the pixel at 10,48.
    display.mouseEnter (mouseAt (display, { 10, 48 }));
    EXPECT_NE (panel(), plain);

    // Switching on hides the panel even though the pointer has not left.
    settle ({ true, false });
    EXPECT_EQ (panel(), plain);

    display.mouseExit (mouseAt (display, { 10, 48 }));
    settle ({});
    EXPECT_EQ (panel(), plain);
}

TEST_F (TunerDisplayTest, OnlyAReleaseInsideClicks)
{
    int clicks = 0;
    display.onClick = [&clicks] { ++clicks; };

    const struct
    {
        juce::Point<float> up;
        int clicks;
    } rows[] { { { 240, 48 }, 1 }, { { 0, 0 }, 1 }, { { 479, 95 }, 1 }, { { 480, 48 }, 0 }, { { 240, -1 }, 0 }, { { 600, 200 }, 0 } };

    for (const auto& row : rows)
    {
        clicks = 0;
        // Each press starts at the centre; only the release point changes. The edges 0,0 and
        // 479,95 are inside, while x 480 and y -1 are outside.
        pressAndRelease (display, { 240, 48 }, row.up);
        EXPECT_EQ (clicks, row.clicks) << row.up.toString();
    }
}

} // namespace
