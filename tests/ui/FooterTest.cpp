/*
 * Tests ui::Footer by building a real OvraAudioProcessor and a footer on it, then driving the
 * footer's tick by hand and checking child bounds, smoothed values, repaint areas and snapshot
 * pixels. FooterProbe exposes the footer's children and smoothed LED, meter and gate-text values
 * to the tests. Each test sets parameters through the processor's value tree, or stores into its
 * meter and tuner atomics, before calling tick. The next tick is what carries those values into
 * the footer. Pixel coordinates are footer coordinates at the 1600 × 112 design size unless a test
 * resizes.
 */
#include "ControlTestSupport.h"
#include "core/PluginProcessor.h"
#include "support/JuceEnvironment.h"
#include "support/TemporaryHome.h"
#include "ui/Footer.h"
#include "ui/StubOpener.h"
#include "ui/SystemOpener.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ovra::test
{

// Reaches the footer's children and smoothed values, which it keeps to itself.
struct FooterProbe
{
    explicit FooterProbe (ui::Footer& f) : footer (f) {}

    std::vector<std::pair<const char*, juce::Component*>> children() const
    {
        // The names and their order here must match the rows of the expected-bounds vectors in
        // ChildrenLieOnTheirScaledPlaces, which are compared index by index.
        return { { "donate", &footer.donateButton },   { "gateDial", &footer.gateDial },
                 { "gateToggle", &footer.gateToggle }, { "compDial", &footer.compDial },
                 { "compToggle", &footer.compToggle }, { "tunerDisplay", &footer.tunerDisplay },
                 { "tunerToggle", &footer.tunerToggle }, { "doublerDial", &footer.doublerDial },
                 { "doublerToggle", &footer.doublerToggle } };
    }

    ui::ModuleToggle& tunerToggle() const { return footer.tunerToggle; }
    ui::TunerDisplay& tunerDisplay() const { return footer.tunerDisplay; }
    ui::ArtButton& donateButton() const { return footer.donateButton; }
    float gateLed() const { return footer.gateLed; }
    float compMeter() const { return footer.compMeter; }
    juce::String gateText() const { return footer.gateText(); }

    ui::LedDial& dial (const char* id) const
    {
        // Maps a module's on-parameter id to its dial: "gateOn" and "compOn" pick their own dials,
        // and any other id, including "doublerOn", yields the doubler dial.
        return juce::String (id) == "gateOn" ? footer.gateDial : (juce::String (id) == "compOn" ? footer.compDial : footer.doublerDial);
    }

    ui::Footer& footer;
};

} // namespace ovra::test

namespace
{
using namespace ovra::test;

class FooterTest : public ::testing::Test
{
protected:
    FooterTest()
    {
        // 1600 × 112 is the design size at which the pixel positions in the tests below are taken.
        footer->setBounds (0, 0, 1600, 112);
        footer->setVisible (true);
    }

    // Takes the value in the parameter's own units and converts it to the normalised 0..1 value
    // that setValueNotifyingHost expects.
    void setParameter (const char* id, float realValue)
    {
        auto& p = *processor.valueTreeState.getParameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
    }

    // Includes child components and renders at scale 1, so snapshot pixels line up one to one with
    // footer coordinates.
    juce::Image snapshot() { return footer->createComponentSnapshot (footer->getLocalBounds(), true, 1.0f); }

    // Measures brightness by the green channel alone, as the maximum over the area; an empty area
    // gives 0.
    static int brightest (const juce::Image& image, juce::Rectangle<int> area)
    {
        int best = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getGreen());
        return best;
    }

    // Calling tick directly makes each smoothing step happen exactly once per call, so the tests
    // can predict values tick by tick.
    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            footer->tick();
    }

    // Members are built in declaration order, so the temporary home and font cache exist before
    // the processor and footer are made.
    TemporaryHome home;
    ovra::ui::Theme::FontCacheHolder fonts;
    OvraAudioProcessor processor;
    std::unique_ptr<ovra::ui::Footer> footer = std::make_unique<ovra::ui::Footer> (processor);
    // Holds a reference to *footer, so it must follow footer in declaration order.
    FooterProbe probe { *footer };
};

// The children at the design size and at the editor's smallest, every value rounded on its own with
// ties to even (52.5 -> 52, 112.5 -> 112, 19.5 -> 20).
TEST_F (FooterTest, ChildrenLieOnTheirScaledPlaces)
{
    const std::vector<juce::Rectangle<int>> design { { 12, 70, 92, 30 },   { 150, 40, 60, 60 }, { 238, 16, 26, 26 },
                                                     { 380, 40, 60, 60 },  { 478, 16, 26, 26 }, { 560, 10, 480, 96 },
                                                     { 568, 16, 26, 26 },  { 1390, 40, 60, 60 }, { 1462, 16, 26, 26 } };
    const std::vector<juce::Rectangle<int>> smallest { { 9, 52, 69, 22 },    { 112, 30, 45, 45 }, { 178, 12, 20, 20 },
                                                       { 285, 30, 45, 45 },  { 358, 12, 20, 20 }, { 420, 8, 360, 72 },
                                                       { 426, 12, 20, 20 },  { 1042, 30, 45, 45 }, { 1096, 12, 20, 20 } };

    // 1200 × 84 is three quarters of the design size; for example, the doubler dial's 1390 × 0.75
    // = 1042.5 rounds to even, giving 1042.
    for (const auto& [size, expected] : { std::pair { juce::Point { 1600, 112 }, design }, { { 1200, 84 }, smallest } })
    {
        footer->setSize (size.x, size.y);
        const auto children = probe.children();
        for (size_t i = 0; i < children.size(); ++i)
            EXPECT_EQ (children[i].second->getBounds(), expected[i]) << children[i].first << " at " << size.x;
    }

    // The tuner toggle stays clickable in front of the display it lies on.
    const auto toggleCentre = probe.tunerToggle().getBounds().getCentre();
    // The toggle's bounds lie inside the display's (568..594 within 560..1040), so this hit test
    // passes only if the toggle sits in front of the display.
    EXPECT_EQ (footer->getComponentAt (toggleCentre), &probe.tunerToggle());
}

TEST_F (FooterTest, GateLightFollowsTheGateAndItsWordSwitchesAtHalf)
{
    // Samples a single pixel of the gate light in the footer snapshot.
    const auto lightGreen = [this] { return snapshot().getPixelAt (226, 82).getGreen(); };

    setParameter ("gateOn", 1.0f);
    // Gate switched on and signalled open, so the LED smooths from 0 towards 1.
    processor.meters.gateOpen.store (true);
    const struct
    {
        float led;
        const char* text;
    } opening[] { { 0.5f, "CLOSED" }, { 0.75f, "OPEN" }, { 0.875f, "OPEN" } };
    for (const auto& row : opening)
    {
        footer->tick();
        EXPECT_FLOAT_EQ (probe.gateLed(), row.led);
        EXPECT_EQ (probe.gateText(), row.text);
    }
    // Thirteen ticks in total bring the LED to 1 − 2⁻¹³, close enough to full for the reference
    // colour.
    ticks (10);
    const auto open = lightGreen();

    processor.meters.gateOpen.store (false);
    footer->tick();
    // Closing halves the distance as well: from about 0.9999 one tick lands near 0.5, hence the
    // tolerance.
    EXPECT_NEAR (probe.gateLed(), 0.5f, 0.001f);
    EXPECT_EQ (probe.gateText(), juce::String ("CLOSED"));
    ticks (20);
    const auto closed = lightGreen();
    EXPECT_GT (open, closed + 100) << "an open gate lights full green, a closed one dim";

    // With the gate switched off the light is a grey dot and the word "CLOSED", whatever the audio does.
    processor.meters.gateOpen.store (true);
    setParameter ("gateOn", 0.0f);
    ticks (10);
    EXPECT_EQ (probe.gateText(), juce::String ("CLOSED"));
    const auto grey = snapshot().getPixelAt (226, 82);
    // A grey pixel has red and green close together, unlike the green of a working gate.
    EXPECT_LT (std::abs (grey.getGreen() - grey.getRed()), 20);
}

TEST_F (FooterTest, CompressorMeterRisesAndFallsAtItsRates)
{
    processor.compressor.compGainReduction.store (10.0f);
    // Rising, the meter moves 60 % of the remaining way each tick: 0 → 6 → 6 + 0.6 × 4 = 8.4 → 8.4
    // + 0.6 × 1.6 = 9.36.
    for (const auto expected : { 6.0f, 8.4f, 9.36f })
    {
        footer->tick();
        EXPECT_NEAR (probe.compMeter(), expected, 1e-4f);
    }

    processor.compressor.compGainReduction.store (0.0f);
    const auto before = probe.compMeter();
    footer->tick();
    // Falling is slower: each tick keeps three quarters of the value.
    EXPECT_NEAR (probe.compMeter(), before * 0.75f, 1e-4f);

    // The bar: 9 dB of 18 fills half the 64-unit track; it is drawn only while the compressor is on.
    setParameter ("compOn", 1.0f);
    processor.compressor.compGainReduction.store (9.0f);
    // Forty ticks leave the meter within a rounding error of 9 dB, half the 18 dB scale, so about
    // 32 of the track's 64 pixels starting at x = 452 are amber: x + 20 is inside the fill and x +
    // 44 beyond it.
    ticks (40);
    // A pixel counts as amber with strong red, moderate green and little blue.
    const auto amber = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 130 && c.getBlue() < 140; };
    auto image = snapshot();
    EXPECT_TRUE (amber (image.getPixelAt (452 + 20, 82)));
    EXPECT_FALSE (amber (image.getPixelAt (452 + 44, 82)));

    setParameter ("compOn", 0.0f);
    image = snapshot();
    // With the compressor off, the bar is not drawn even though the meter value is unchanged.
    EXPECT_FALSE (amber (image.getPixelAt (452 + 20, 82)));

    // More than 18 dB fills the bar and no more.
    setParameter ("compOn", 1.0f);
    processor.compressor.compGainReduction.store (40.0f);
    ticks (40);
    image = snapshot();
    // Clamped at 18 dB the fill reaches nearly the full 64 pixels (+62), but never x + 72, which
    // lies past the track.
    EXPECT_TRUE (amber (image.getPixelAt (452 + 62, 82)));
    EXPECT_FALSE (amber (image.getPixelAt (452 + 72, 82)));

    // With nothing reduced any more (the compressor idle, the plug-in bypassed) the bar empties
    // within a second, to nothing, not to a sliver left standing.
    processor.compressor.compGainReduction.store (0.0f);
    ticks (30);
    // Decay alone would leave 40 × 0.75³⁰ ≈ 0.007 here, so an exact 0 needs the footer to drop a
    // small remainder to zero.
    EXPECT_EQ (probe.compMeter(), 0.0f);
}

// The tick repaints only the gate's light with its word and the GR bar, only while they move, and
// every pixel a tick changes lies in what it repainted.
TEST_F (FooterTest, TickRepaintsTheGateLightAndTheBarOnlyWhileTheyMove)
{
    // Heights scale with the width by integer division: 1200 → 84, 1600 → 112, 2560 → 179.
    for (const auto width : { 1200, 1600, 2560 })
    {
        SCOPED_TRACE (width);
        // A fresh footer for each width, so its repaint state and smoothed values start from
        // scratch.
        footer = std::make_unique<ovra::ui::Footer> (processor);
        footer->setBounds (0, 0, width, width * 112 / 1600);
        footer->setVisible (true);
        setParameter ("gateOn", 1.0f);
        setParameter ("compOn", 1.0f);
        processor.meters.gateOpen.store (false);
        processor.compressor.compGainReduction.store (0.0f);
        // Settles a closed gate and an empty bar before recording starts.
        ticks (3);

        auto& repaints = recordRepaints (*footer);
        // Compares full snapshots before and after a single tick; every changed pixel must fall
        // inside the union of the recorded repaint areas, and each area must stay narrower than a
        // tenth of the width.
        const auto tickChangesOnlyWhatItRepaints = [&] (const char* what) {
            SCOPED_TRACE (what);
            const auto before = snapshot();
            // Clearing right before the tick keeps only the areas this tick requested.
            repaints.areas.clear();
            footer->tick();
            const auto after = snapshot();
            ASSERT_FALSE (repaints.areas.empty());
            juce::RectangleList<int> repainted;
            for (const auto& area : repaints.areas)
            {
                EXPECT_LT (area.getWidth(), width / 10) << area.toString();
                repainted.add (area);
            }
            int changed = 0, outside = 0;
            for (int y = 0; y < after.getHeight(); ++y)
                for (int x = 0; x < after.getWidth(); ++x)
                    if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                    {
                        ++changed;
                        outside += repainted.containsPoint ({ x, y }) ? 0 : 1;
                    }
            EXPECT_GT (changed, 0);
            EXPECT_EQ (outside, 0) << "changed pixels left as they were";
        };

        processor.meters.gateOpen.store (true);
        tickChangesOnlyWhatItRepaints ("the gate opens");
        // Lets the gate light approach open, so the next check is driven mainly by the rising bar.
        ticks (10);
        processor.compressor.compGainReduction.store (12.0f);
        tickChangesOnlyWhatItRepaints ("the compressor reduces");
        processor.meters.gateOpen.store (false);
        tickChangesOnlyWhatItRepaints ("the gate closes");

        processor.compressor.compGainReduction.store (6.0f);
        // After forty ticks at 6 dB both values have settled, so the following five ticks must
        // request no repaint at all.
        ticks (40);
        repaints.areas.clear();
        ticks (5);
        EXPECT_TRUE (repaints.areas.empty()) << "settled values repainted";
        stopRecordingRepaints (*footer);
    }
}

// Switching a module off dims its label and value text and draws its dial at 0.45; on again restores
// all three. The dial stays usable.
TEST_F (FooterTest, ModuleSwitchedOffDimsItsLabelValueAndDial)
{
    // Label and value rectangles are in design-size coordinates and are searched with brightest.
    const struct
    {
        const char* onId;
        const char* valueId;
        juce::Rectangle<int> label, value;
    } modules[] { { "gateOn", "gateThresh", { 120, 14, 110, 30 }, { 222, 52, 120, 20 } },
                  { "compOn", "comp", { 350, 14, 120, 30 }, { 452, 52, 80, 20 } },
                  { "doublerOn", "doubler", { 1260, 14, 196, 30 }, { 1262, 52, 116, 20 } } };

    for (const auto& module : modules)
    {
        SCOPED_TRACE (module.onId);
        setParameter (module.onId, 1.0f);
        auto image = snapshot();
        const auto litLabel = brightest (image, module.label);
        const auto litValue = brightest (image, module.value);
        EXPECT_FLOAT_EQ (probe.dial (module.onId).getAlpha(), 1.0f);

        setParameter (module.onId, 0.0f);
        image = snapshot();
        // Switching off must lower the brightest green in both label and value by more than 60
        // levels.
        EXPECT_LT (brightest (image, module.label), litLabel - 60);
        EXPECT_LT (brightest (image, module.value), litValue - 60);
        EXPECT_NEAR (probe.dial (module.onId).getAlpha(), 0.45f, 0.01f);
        // Dimming changes only the alpha; the dial stays enabled, so the user can still turn it.
        EXPECT_TRUE (probe.dial (module.onId).isEnabled());

        setParameter (module.onId, 1.0f);
        image = snapshot();
        // Switching back on restores exactly the same brightness, not merely something close to
        // it.
        EXPECT_EQ (brightest (image, module.label), litLabel);
        EXPECT_EQ (brightest (image, module.value), litValue);
        EXPECT_FLOAT_EQ (probe.dial (module.onId).getAlpha(), 1.0f);
    }

    // A module that is off when the footer is made starts dimmed.
    setParameter ("doublerOn", 0.0f);
    ovra::ui::Footer another (processor);
    FooterProbe anotherProbe { another };
    // The new footer picks up the off state when it is made, before any tick.
    EXPECT_NEAR (anotherProbe.dial ("doublerOn").getAlpha(), 0.45f, 0.01f);
}

TEST_F (FooterTest, ClickOnTheDisplaySwitchesTheTunerAndTheTickFollowsTheProcessor)
{
    auto& display = probe.tunerDisplay();
    for (const auto expected : { true, false })
    {
        // Each click on the display flips processor.tunerOn and the toggle at once; display.on
        // follows only after the next tick.
        click (display, { 240, 60 });
        EXPECT_EQ (processor.tunerOn.load(), expected);
        EXPECT_EQ (probe.tunerToggle().on, expected);
        footer->tick();
        EXPECT_EQ (display.on, expected);
    }

    // Switched from elsewhere, the toggle shows it at the next tick without switching anything back.
    processor.tunerOn.store (true);
    footer->tick();
    // The toggle follows the processor's flag without writing it back, so the flag is still true
    // afterwards.
    EXPECT_TRUE (probe.tunerToggle().on);
    EXPECT_TRUE (processor.tunerOn.load());

    // The tuner's own result reaches the display while the tuner is on.
    processor.tuner.prepare (48000.0);
    // Half a second at 48 kHz: 24000 samples, or 55 cycles of 110 Hz at amplitude 0.5.
    std::vector<float> sine (48000 / 2);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * (float) i / 48000.0f);
    processor.tuner.pushSamples (sine.data(), (int) sine.size());
    footer->tick();
    EXPECT_TRUE (display.hasPitch);
    EXPECT_NEAR (display.hz, 110.0f, 1.0f);
    EXPECT_LT (std::abs (display.cents), 3.0f);
    EXPECT_EQ (display.note, ovra::noteFromFrequency (110.0f).noteName);

    processor.tunerOn.store (false);
    footer->tick();
    EXPECT_FALSE (probe.tunerToggle().on);
    // Switching the tuner off clears the display's pitch at the next tick.
    EXPECT_FALSE (display.hasPitch);
}

// The tuner's state is the processor's: a footer made again (the editor reopened) shows it on, and
// letting the footer go leaves it on. The host test does the same with the whole editor in a window.
TEST_F (FooterTest, TunerLeftOnStaysOnWhenTheFooterIsMadeAgain)
{
    click (probe.tunerDisplay(), { 100, 60 });
    ASSERT_TRUE (processor.tunerOn.load());
    // Destroying the footer must leave the processor's tuner flag as it was.
    footer.reset();
    EXPECT_TRUE (processor.tunerOn.load()) << "closing the editor switched the tuner off";

    ovra::ui::Footer again (processor);
    FooterProbe second { again };
    EXPECT_TRUE (second.tunerToggle().on);
    EXPECT_TRUE (processor.tunerOn.load());
}

TEST_F (FooterTest, DonateHandsTheAddressToTheOpener)
{
    StubOpener opener;
    auto& button = probe.donateButton();
    // The button's title carries the donation address, checked as a substring.
    EXPECT_TRUE (button.getTitle().contains (ovra::ui::donationAddress));

    click (button, button.getLocalBounds().getCentre().toFloat());
    // waitForCall returns the arguments handed to the opener; here that is the address alone.
    EXPECT_EQ (opener.waitForCall(), juce::StringArray { ovra::ui::donationAddress });
}

} // namespace

namespace
{
using namespace ovra::test;

// How much redder / greener a pixel became.
int redGain (const juce::Image& lit, const juce::Image& dark, int x, int y) { return lit.getPixelAt (x, y).getRed() - dark.getPixelAt (x, y).getRed(); }
// A negative result means the pixel lost that channel's brightness.
int greenGain (const juce::Image& lit, const juce::Image& dark, int x, int y) { return lit.getPixelAt (x, y).getGreen() - dark.getPixelAt (x, y).getGreen(); }

juce::Rectangle<int> unionOf (const std::vector<juce::Rectangle<int>>& areas)
{
    // Starts from an empty rectangle, which getUnion replaces with the first area, so an empty
    // list yields an empty rectangle.
    juce::Rectangle<int> all;
    for (const auto& area : areas)
        all = all.getUnion (area);
    return all;
}

// The tuner's in-tune halo and the donate button's hover glow both reach past their components. Each
// glow runs on smoothly across its component's edge, and its change repaints it all.
TEST_F (FooterTest, GlowsRunOnPastTheirComponentsAndRepaintWhole)
{
    auto& display = probe.tunerDisplay();
    auto& donate = probe.donateButton();

    // The tuner, in tune on a 110 Hz sine.
    const auto dark = snapshot();
    processor.tunerOn.store (true);
    processor.tuner.prepare (48000.0);
    std::vector<float> sine (48000 / 2);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * (float) i / 48000.0f);
    processor.tuner.pushSamples (sine.data(), (int) sine.size());
    ticks (1);
    // One tick carries the tuner's result to the display, which must then be in tune.
    ASSERT_TRUE (display.isInTune());

    auto& repaints = recordRepaints (*footer);
    // The second tick's repaint areas, unioned, are taken as the halo's repaint area.
    ticks (1);
    const auto halo = unionOf (repaints.areas);
    stopRecordingRepaints (*footer);
    // The strip checked is 120 pixels wide and runs from y = 1 down to the display's top, the part
    // of the halo that lies outside the display.
    EXPECT_TRUE (halo.contains (juce::Rectangle<int> (display.getBounds().getCentreX() - 60, 1, 120, display.getY())))
        << halo.toString() << ": the halo above the display goes unrepainted";

    ticks (40);
    const auto inTune = snapshot();
    const auto cx = display.getBounds().getCentreX(), top = display.getY();
    // Green must rise both just inside (top + 1) and just outside (top − 2) the display.
    EXPECT_GT (greenGain (inTune, dark, cx, top + 1), 8);
    EXPECT_GT (greenGain (inTune, dark, cx, top - 2), 8) << "cut along the display's top edge";
    // Neighbouring rows on either side of the top edge must differ by at most 3 levels, so the
    // glow shows no seam there.
    EXPECT_NEAR (greenGain (inTune, dark, cx, top - 1), greenGain (inTune, dark, cx, top), 3);

    // The donate button, hovered.
    processor.tunerOn.store (false);
    ticks (40);
    const auto plain = snapshot();
    auto& hoverRepaints = recordRepaints (*footer);
    // Calls mouseEnter directly, without real mouse input, so its repaint areas are recorded
    // synchronously.
    donate.mouseEnter (mouseAt (donate, donate.getLocalBounds().getCentre().toFloat()));
    const auto glowArea = unionOf (hoverRepaints.areas);
    stopRecordingRepaints (*footer);
    const auto hovered = snapshot();

    const auto b = donate.getBounds();
    // The repaint must cover the button grown by half its height on every side, clipped to the
    // footer.
    EXPECT_TRUE (glowArea.contains (b.expanded (b.getHeight() / 2).getIntersection (footer->getLocalBounds()))) << glowArea.toString();
    EXPECT_GT (redGain (hovered, plain, b.getRight() + 6, b.getCentreY()), 3) << "the glow stops at the button";
    // Each pair is a pixel just inside and just outside the button, across its top edge and across
    // its right edge.
    for (const auto& [inside, outside] : { std::pair { juce::Point<int> (b.getCentreX(), b.getY()), juce::Point<int> (b.getCentreX(), b.getY() - 1) },
                                           std::pair { juce::Point<int> (b.getRight() - 1, b.getCentreY()), juce::Point<int> (b.getRight(), b.getCentreY()) } })
    {
        SCOPED_TRACE (inside.toString());
        EXPECT_GT (redGain (hovered, plain, inside.x, inside.y), 4);
        EXPECT_NEAR (redGain (hovered, plain, inside.x, inside.y), redGain (hovered, plain, outside.x, outside.y), 4) << "a hard edge";
    }

    donate.mouseExit (mouseAt (donate, {}));
    // After the mouse leaves, a pixel 6 to the right of the button returns exactly to its
    // unhovered colour.
    EXPECT_EQ (snapshot().getPixelAt (b.getRight() + 6, b.getCentreY()), plain.getPixelAt (b.getRight() + 6, b.getCentreY()));
}

} // namespace
