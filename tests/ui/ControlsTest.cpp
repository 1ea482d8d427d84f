/*
 * Tests the plugin's UI controls against parameters of a real processor, driving them with the
 * synthetic mouse events, gesture counter, message-loop pump and repaint helpers from the test
 * support header. The fixture builds the processor once per test, looks parameters up by id and
 * sets them by real value, so every listener runs at once on the calling thread. The table-driven
 * test puts each bound control through one fixed order: set the start value, build the control,
 * send the clicks that must do nothing, send the one click that must act, then change the value
 * from another thread and pump the loop. The other tests pin single behaviours: hit areas, eased
 * animations counted step by step, hover state, wrapping, wheel handling and snapshots of what is
 * drawn.
 */
#include "core/PluginProcessor.h"
#include "support/JuceEnvironment.h"
#include "support/TemporaryHome.h"
#include "ui/Theme.h"
#include "ControlTestSupport.h"
#include "ui/Buttons.h"
#include "ui/Switches.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace ovra::test;
using ovra::ui::ArtButton;
using ovra::ui::ChannelSwitch;
using ovra::ui::ChoiceSelector;
using ovra::ui::FootSwitch;
using ovra::ui::ModuleToggle;
using ovra::ui::PanelButton;
using ovra::ui::SegmentSwitch;
using ovra::ui::SlideSwitch;

juce::Point<float> pt (float x, float y)
{
    return { x, y };
}

class Controls : public ::testing::Test
{
protected:
    // Dereferences what the value tree state returns for the id, so the tests pass only ids the
    // processor declares.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.valueTreeState.getParameter (id); }

    // Takes a value in the parameter's own range, e.g. a channel index, and sets its normalised
    // form with host notification, so listeners are called on this thread before the call returns.
    void setReal (juce::RangedAudioParameter& p, float value) { p.setValueNotifyingHost (p.convertTo0to1 (value)); }

    // Members are built in declaration order, so the font cache and the temporary home exist
    // before the processor is constructed and are destroyed after it.
    ovra::ui::Theme::FontCacheHolder fonts; // as the editor does: the typefaces load once
    TemporaryHome home;
    OvraAudioProcessor processor;
};

// Lays out a channel switch the way a page does: three stacked 30-pixel segments.
void layOutChannels (ChannelSwitch& channels)
{
    // The segments start at y 5, 35 and 65 and each is 30 high, so together they cover y 5 to 95;
    // each segment's line sits at its vertical middle (y 20, 50, 80).
    channels.setBounds (0, 0, 120, 100);
    for (size_t i = 0; i < 3; ++i)
    {
        const auto y = 5.0f + 30.0f * (float) i;
        channels.segmentRects[i] = { 5.0f, y, 110.0f, 30.0f };
        channels.segmentLines[i] = { 10.0f, y + 15.0f, 25.0f, y + 15.0f };
    }
    channels.labelX = 32.0f;
}

//==============================================================================
// Every bound control: the action that changes the parameter sends exactly one complete gesture and
// the control shows the new state; other clicks, and a click that asks for the state the parameter
// already holds, send nothing; a change made by the host on another thread shows once the message
// loop has run.
TEST_F (Controls, EveryBoundControlMovesItsParameterInOneGestureAndShowsItsState)
{
    // The shown index is compared with the rounded start, expected and host values, so for every
    // case these real values must be whole numbers that match the control's own index.
    struct Case
    {
        const char* name;
        const char* id;
        float start;    // the parameter's real value before the actions
        float expected; // its real value after the action
        float hostValue; // a value the host then sets from another thread
        std::function<std::unique_ptr<juce::Component> (juce::RangedAudioParameter&)> make;
        std::function<void (juce::Component&)> silent; // clicks that must send nothing
        std::function<void (juce::Component&)> act;    // the click that must send one gesture
        std::function<int (juce::Component&)> shown;   // the state the control shows, as an index
    };

    const Case cases[] = {
        { "FootSwitch", "odOn", 0.0f, 1.0f, 0.0f,
          [] (auto& p) {
              auto c = std::make_unique<FootSwitch> (p);
              // A 100 by 100 box gives a circle of radius 50 centred at (50, 50); (3, 3) lies
              // about 66 pixels from the centre.
              c->setBounds (0, 0, 100, 100);
              return c;
          },
          [] (auto& c) {
              pressAndRelease (c, pt (50, 50), pt (3, 3)); // released outside the circle
              pressAndRelease (c, pt (50, 50), pt (150, 50)); // and outside the bounds
          },
          [] (auto& c) { click (c, pt (50, 50)); },
          [] (auto& c) { return (int) dynamic_cast<FootSwitch&> (c).on; } },
        { "SlideSwitch", "delaySync", 0.0f, 1.0f, 0.0f,
          [] (auto& p) {
              auto c = std::make_unique<SlideSwitch> (p, "FREE", "DAW SYNC");
              c->setBounds (0, 0, 300, 40); // track from x 122.7 to 177.3
              return c;
          },
          [] (auto& c) {
              click (c, pt (20, 20)); // left of the track: the left position, already selected
              pressAndRelease (c, pt (280, 20), pt (280, 60)); // released below the switch
          },
          [] (auto& c) { click (c, pt (280, 20)); },
          [] (auto& c) { return dynamic_cast<SlideSwitch&> (c).index; } },
        { "SlideSwitch on its track", "delaySync", 1.0f, 0.0f, 1.0f,
          [] (auto& p) {
              // Starts at the right (1); a click at x 280 asks for the side already held, and a
              // click at x 150, inside the track, moves it to the left.
              auto c = std::make_unique<SlideSwitch> (p, "FREE", "DAW SYNC");
              c->setBounds (0, 0, 300, 40);
              return c;
          },
          [] (auto& c) { click (c, pt (280, 20)); },
          [] (auto& c) { click (c, pt (150, 20)); },
          [] (auto& c) { return dynamic_cast<SlideSwitch&> (c).index; } },
        { "SegmentSwitch", "cabMode", 0.0f, 1.0f, 0.0f,
          [] (auto& p) {
              auto c = std::make_unique<SegmentSwitch> (p, juce::StringArray { "SIM", "IR" });
              // Two 60-pixel halves: x 20 is the left (SIM, index 0) and x 100 the right; the
              // silent drag releases at x -5, outside the bounds.
              c->setBounds (0, 0, 120, 30);
              return c;
          },
          [] (auto& c) {
              click (c, pt (20, 15)); // the half already selected
              pressAndRelease (c, pt (100, 15), pt (-5, 15));
          },
          [] (auto& c) { click (c, pt (100, 15)); },
          [] (auto& c) { return dynamic_cast<SegmentSwitch&> (c).index; } },
        { "ChannelSwitch", "channel", 1.0f, 2.0f, 0.0f,
          [] (auto& p) {
              auto c = std::make_unique<ChannelSwitch> (p);
              // The start, channel 1, is the segment covering y 35 to 65; y 98 lies below the last
              // segment, which ends at 95, and y 80 lies in segment 2, the expected value.
              layOutChannels (*c);
              return c;
          },
          [] (auto& c) {
              click (c, pt (60, 50)); // the selected channel
              click (c, pt (60, 98)); // below the segments
              c.mouseUp (mouseAt (c, pt (60, 80))); // it selects on the press, never on a release
          },
          [] (auto& c) { c.mouseDown (mouseAt (c, pt (60, 80))); },
          [] (auto& c) { return dynamic_cast<ChannelSwitch&> (c).channel; } },
        { "ChoiceSelector", "speaker", 1.0f, 2.0f, 3.0f,
          [] (auto& p) {
              auto c = std::make_unique<ChoiceSelector> (p);
              // A press on the right half (x 150 of 200) steps from 1 to 2; the silent drag
              // releases at y 45, below the 30-pixel height.
              c->setBounds (0, 0, 200, 30);
              return c;
          },
          [] (auto& c) { pressAndRelease (c, pt (150, 15), pt (150, 45)); },
          [] (auto& c) { click (c, pt (150, 15)); },
          [] (auto& c) { return dynamic_cast<ChoiceSelector&> (c).index; } },
        { "ModuleToggle", "gateOn", 1.0f, 0.0f, 1.0f,
          [] (auto& p) {
              auto c = std::make_unique<ModuleToggle>();
              // Built unbound and attached afterwards, the way the page binds it; the start value
              // 1 means the acting click turns it off.
              c->setBounds (0, 0, 40, 40);
              c->attach (p);
              return c;
          },
          [] (auto& c) { pressAndRelease (c, pt (20, 20), pt (50, 20)); },
          [] (auto& c) { click (c, pt (20, 20)); },
          [] (auto& c) { return (int) dynamic_cast<ModuleToggle&> (c).on; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = parameter (c.id);
        // Set before the control is made, so its constructor reads the start value, which the
        // first check relies on.
        setReal (p, c.start);
        auto control = c.make (p);
        EXPECT_EQ (c.shown (*control), juce::roundToInt (c.start)) << "the initial update shows the parameter";

        // Attached only after the start value is set, so every count starts at zero and only the
        // clicks below are counted.
        GestureCounter counter (p);
        c.silent (*control);
        EXPECT_EQ (counter.begins, 0);
        EXPECT_EQ (counter.values, 0);

        c.act (*control);
        EXPECT_EQ (counter.begins, 1);
        EXPECT_EQ (counter.ends, 1);
        EXPECT_EQ (counter.values, 1);
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getValue()), c.expected);
        EXPECT_EQ (c.shown (*control), juce::roundToInt (c.expected));

        // The host thread's change reaches the parameter's listeners on that thread; the control
        // must not show it until the message loop delivers it, which is why the state is checked
        // both before and after the loop is pumped. Every case's host value differs from its
        // expected value, so both checks can fail.
        std::thread host ([&] { setReal (p, c.hostValue); });
        host.join();
        EXPECT_EQ (c.shown (*control), juce::roundToInt (c.expected)) << "shown only on the message thread";
        runMessageLoop();
        EXPECT_EQ (c.shown (*control), juce::roundToInt (c.hostValue));
        // The counter saw the host's value change but must see no new gesture begin.
        EXPECT_EQ (counter.begins, 1) << "a host change is not echoed as a gesture";
    }
}

//==============================================================================
TEST_F (Controls, FootSwitchIsARoundTargetThatLeavesItsCornersToThePage)
{
    auto& p = parameter ("odOn");
    setReal (p, 0.0f);
    FootSwitch footSwitch (p);
    // 100 by 80 gives radius 40 centred at (50, 40): (50, 0) lies exactly on the circle and counts
    // as inside, (95, 40) lies 45 away, outside.
    footSwitch.setBounds (0, 0, 100, 80); // the circle's radius is half the smaller side

    EXPECT_TRUE (footSwitch.hitTest (50, 40));
    EXPECT_TRUE (footSwitch.hitTest (50, 0));
    EXPECT_FALSE (footSwitch.hitTest (5, 5));
    EXPECT_FALSE (footSwitch.hitTest (95, 40)) << "outside the circle though inside the bounds";

    juce::Component page;
    page.setBounds (0, 0, 200, 200);
    page.setVisible (true);
    page.addAndMakeVisible (footSwitch);
    // The page asks the child's hit test, so a point outside the circle falls through to the page
    // itself.
    EXPECT_EQ (page.getComponentAt (3, 3), &page) << "a click in a corner reaches the page";
    EXPECT_EQ (page.getComponentAt (50, 40), &footSwitch);

    footSwitch.mouseDown (mouseAt (footSwitch, pt (50, 40)));
    EXPECT_TRUE (footSwitch.pressed);
    // Leaving the control while pressed clears the pressed look, so a later release elsewhere
    // cannot act on it.
    footSwitch.mouseExit (mouseAt (footSwitch, pt (150, 40)));
    EXPECT_FALSE (footSwitch.pressed);
    page.removeChildComponent (&footSwitch);
}

TEST_F (Controls, FootSwitchGlowStartsAtRestThenEasesAndSnaps)
{
    auto& p = parameter ("odOn");
    setReal (p, 1.0f);
    // The temporary switch is built while the parameter is on, so its glow begins at full
    // strength.
    EXPECT_EQ (FootSwitch (p).glow, 1.0f) << "built while on: full glow at once";

    setReal (p, 0.0f);
    FootSwitch footSwitch (p);
    bool reported = false;
    footSwitch.onChange = [&] (bool on) { reported = on; };
    EXPECT_EQ (footSwitch.glow, 0.0f);

    setReal (p, 1.0f);
    // The onChange callback runs at once from the parameter listener, but the glow itself waits
    // for stepGlow.
    EXPECT_TRUE (reported);
    EXPECT_EQ (footSwitch.glow, 0.0f) << "the glow moves only in its steps";
    // Each step closes 28% of the distance left: 0 becomes 0.28, then 0.28 + 0.72 × 0.28 = 0.4816,
    // leaving 0.72^n after n steps.
    footSwitch.stepGlow();
    EXPECT_NEAR (footSwitch.glow, 0.28f, 1e-6f);
    footSwitch.stepGlow();
    EXPECT_NEAR (footSwitch.glow, 0.28f + 0.72f * 0.28f, 1e-6f);

    // Two steps are already taken; the cap of 100 stops the loop if the glow never snaps, and each
    // pass checks the glow is still above 0.
    int steps = 2;
    while (footSwitch.glow != 1.0f && steps < 100)
    {
        EXPECT_LT (1.0f - footSwitch.glow, 1.0f);
        footSwitch.stepGlow();
        ++steps;
    }
    EXPECT_EQ (footSwitch.glow, 1.0f);
    // 0.72^18 is about 0.0027 and 0.72^19 about 0.0019, so the nineteenth step is the one that
    // snaps to 1.
    EXPECT_EQ (steps, 19) << "0.72^19 is the first remainder below 0.002";
}

//==============================================================================
TEST_F (Controls, SlideSwitchAnimatesToTheNewSideAndStopsItsTimer)
{
    auto& p = parameter ("delaySync");
    setReal (p, 1.0f);
    {
        SlideSwitch atRight (p, "FREE", "DAW SYNC");
        EXPECT_EQ (atRight.position, 1.0f) << "built at the right, no slide";
        EXPECT_FALSE (atRight.isTimerRunning());
    }

    setReal (p, 0.0f);
    SlideSwitch slide (p, "FREE", "DAW SYNC");
    slide.setBounds (0, 0, 300, 40);
    std::vector<int> changes;
    slide.onChange = [&] (int index) { changes.push_back (index); };

    // The index changes at once while the knob position stays at 0 and a 16 ms timer starts to
    // move it.
    slide.setIndex (1);
    EXPECT_EQ (slide.index, 1);
    EXPECT_EQ (slide.position, 0.0f);
    EXPECT_TRUE (slide.isTimerRunning());
    EXPECT_EQ (slide.getTimerInterval(), 16);

    // Each tick closes 32% of the distance left, so the first gives 0.32; the timer stops itself
    // once the position snaps to 1.
    slide.timerCallback();
    EXPECT_NEAR (slide.position, 0.32f, 1e-6f);
    int steps = 1;
    while (slide.isTimerRunning() && steps < 100)
    {
        slide.timerCallback();
        ++steps;
    }
    EXPECT_EQ (slide.position, 1.0f);
    // 0.68^14 is about 0.0045 and 0.68^15 about 0.0031, so the fifteenth tick snaps.
    EXPECT_EQ (steps, 15) << "0.68^15 is the first remainder below 0.004";

    setReal (p, 0.7f); // still the right side: no change reported, no slide
    EXPECT_FALSE (slide.isTimerRunning());
    // The single entry comes from the setIndex call above; the later set leaves the index at 1.
    EXPECT_EQ (changes, std::vector<int> { 1 });
}

TEST_F (Controls, SlideSwitchDrawsItsDimmestLookWithoutActivity)
{
    auto& p = parameter ("delaySync");
    setReal (p, 0.0f);
    SlideSwitch slide (p, "FREE", "DAW SYNC");
    slide.setBounds (0, 0, 300, 40);

    // The knob rests at the track's left end, centred at (136.4, 20) with a diameter of 19.3; its
    // halos reach 18.6 pixels from its centre.
    auto haloAlpha = [&] (float activity) {
        slide.activity = activity;
        return slide.createComponentSnapshot (slide.getLocalBounds()).getPixelAt (122, 20).getAlpha(); // left of the track
    };
    EXPECT_GT (haloAlpha (1.0f), 0);
    EXPECT_EQ (haloAlpha (0.0f), 0) << "no halos without activity";

    // Activity was left at 0 by the last lambda call, so this is the dimmest look.
    const auto image = slide.createComponentSnapshot (slide.getLocalBounds());
    EXPECT_GT (image.getPixelAt (136, 20).getBrightness(), 0.25f) << "the knob stays visible";
    EXPECT_EQ (image.getPixelAt (136, 20).getAlpha(), 255);
}

//==============================================================================
TEST_F (Controls, SegmentSwitchReportsEveryParameterCallback)
{
    auto& p = parameter ("cabMode");
    setReal (p, 0.0f);
    SegmentSwitch segments (p, { "SIM", "IR" });
    int calls = 0;
    segments.onChange = [&] (int) { ++calls; };

    // The callback was set after construction, so the initial update is not counted; it fires even
    // for the unchanged index.
    p.setValueNotifyingHost (p.getValue()); // the same index again
    EXPECT_EQ (calls, 1);
    setReal (p, 1.0f);
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (segments.index, 1);
}

TEST_F (Controls, ChannelSwitchSelectsOnPressAndFollowsThePointer)
{
    auto& p = parameter ("channel");
    setReal (p, 1.0f);
    ChannelSwitch channels (p);
    int changes = 0;
    channels.onChange = [&] { ++changes; };

    // Before layout the segments are empty: nothing takes the mouse.
    channels.setBounds (0, 0, 120, 100);
    // Without layout the segment rectangles are empty, so neither the press nor the move hits a
    // segment.
    channels.mouseDown (mouseAt (channels, pt (60, 20)));
    channels.mouseMove (mouseAt (channels, pt (60, 20)));
    EXPECT_EQ (channels.hoverSegment, -1);
    EXPECT_EQ (p.convertFrom0to1 (p.getValue()), 1.0f);

    layOutChannels (channels);
    // Pressing 1 first, the selected channel, should change nothing; y 10, 40 and 70 lie inside
    // segments 0, 1 and 2.
    for (int i : { 1, 0, 2 })
    {
        SCOPED_TRACE (ovra::ui::channelNames[(size_t) i]);
        channels.mouseDown (mouseAt (channels, pt (60, 10.0f + 30.0f * (float) i)));
        EXPECT_EQ (p.convertFrom0to1 (p.getValue()), (float) i);
        EXPECT_EQ (channels.channel, i);
    }
    EXPECT_EQ (changes, 2) << "the press on the selected one changed nothing";

    const struct
    {
        float y;
        int segment;
    } moves[] = { { 10, 0 }, { 40, 1 }, { 34.9f, 0 }, { 35, 1 }, { 94, 2 }, { 96, -1 } };
    for (const auto& move : moves)
    {
        channels.mouseMove (mouseAt (channels, pt (60, move.y)));
        EXPECT_EQ (channels.hoverSegment, move.segment) << "at y " << move.y;
    }
    // Hovering a segment first makes the exit check prove that the hover is cleared rather than
    // never set.
    channels.mouseMove (mouseAt (channels, pt (60, 40)));
    channels.mouseExit (mouseAt (channels, pt (200, 40)));
    EXPECT_EQ (channels.hoverSegment, -1);

    // Pins each channel's colour to an exact value.
    EXPECT_EQ (ovra::ui::channelColour (0), juce::Colour (0xff5dff9a));
    EXPECT_EQ (ovra::ui::channelColour (1), juce::Colour (0xffffe14d));
    EXPECT_EQ (ovra::ui::channelColour (2), juce::Colour (0xffff8a2a));
}

//==============================================================================
TEST_F (Controls, ChoiceSelectorWrapsAtBothEnds)
{
    juce::AudioParameterChoice three ({ "three", 1 }, "Three", { "A", "B", "C" }, 2);
    ChoiceSelector selector (three);
    selector.setBounds (0, 0, 200, 30);
    EXPECT_EQ (selector.index, 2);

    // x 100 and above is the right half, which steps forward; the left half steps back, both
    // wrapping: 2 → 0, 0 → 2, 2 → 1, 1 → 2.
    click (selector, pt (150, 15));
    EXPECT_EQ (selector.index, 0) << "right of the last choice is the first";
    click (selector, pt (50, 15));
    EXPECT_EQ (selector.index, 2) << "left of the first is the last";
    click (selector, pt (99.9f, 15));
    EXPECT_EQ (selector.index, 1);
    click (selector, pt (100, 15));
    EXPECT_EQ (selector.index, 2) << "the middle belongs to the right half";
}

TEST_F (Controls, ChoiceSelectorWithOneChoiceOrNoneSendsNothing)
{
    juce::AudioParameterChoice one ({ "one", 1 }, "One", { "ONLY" }, 0);
    juce::AudioParameterFloat notAChoice ({ "float", 1 }, "Float", 0.0f, 1.0f, 0.5f);
    // Both are cast to the common base so one loop can run a choice parameter with a single choice
    // and a parameter that is not a choice at all.
    for (juce::RangedAudioParameter* p : { (juce::RangedAudioParameter*) &one, (juce::RangedAudioParameter*) &notAChoice })
    {
        SCOPED_TRACE (p->getName (20).toStdString());
        ChoiceSelector selector (*p);
        selector.setBounds (0, 0, 200, 30);
        GestureCounter counter (*p);
        click (selector, pt (150, 15));
        click (selector, pt (50, 15));
        wheel (selector, 1.0f);
        EXPECT_EQ (counter.begins, 0);
        EXPECT_EQ (counter.values, 0);
        EXPECT_EQ (selector.index, 0);
    }
}

TEST_F (Controls, ChoiceSelectorWheelStepsAndIsNotPassedOn)
{
    // A base Component passes an unhandled wheel event on to its parent, so a count above zero
    // means the selector let it through.
    struct WheelCatcher final : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    } parent;

    juce::AudioParameterChoice four ({ "four", 1 }, "Four", { "A", "B", "C", "D" }, 1);
    ChoiceSelector selector (four);
    parent.setBounds (0, 0, 300, 100);
    selector.setBounds (0, 0, 200, 30);
    parent.addAndMakeVisible (selector);

    const struct
    {
        float deltaY;
        int index;
    } steps[] = { { 0.5f, 0 }, { -0.5f, 1 }, { 0.0f, 2 }, { -0.1f, 3 }, { -0.1f, 0 } };
    for (const auto& step : steps)
    {
        wheel (selector, step.deltaY);
        EXPECT_EQ (selector.index, step.index) << "after a wheel of " << step.deltaY;
    }
    EXPECT_EQ (parent.wheels, 0);
    parent.removeChildComponent (&selector);
}

TEST_F (Controls, ChoiceSelectorLightsTheChevronOfTheHoveredHalf)
{
    auto& p = parameter ("speaker");
    ChoiceSelector selector (p);
    selector.setBounds (0, 0, 200, 30);
    selector.mouseMove (mouseAt (selector, pt (20, 15)));
    EXPECT_EQ (selector.hoverSide, -1);
    selector.mouseMove (mouseAt (selector, pt (180, 15)));
    EXPECT_EQ (selector.hoverSide, 1);
    selector.mouseExit (mouseAt (selector, pt (250, 15)));
    EXPECT_EQ (selector.hoverSide, 0);
}

//==============================================================================
TEST_F (Controls, ModuleToggleBoundFollowsTheParameterUnboundFlipsAtOnce)
{
    auto& p = parameter ("compOn");
    setReal (p, 0.0f);

    ModuleToggle bound;
    bound.setBounds (0, 0, 40, 40);
    std::vector<bool> reported;
    bound.onChange = [&] (bool on) { reported.push_back (on); };
    // The callback is set before attaching, so the attach's initial update is recorded as off.
    bound.attach (p);
    EXPECT_EQ (reported, std::vector<bool> { false }) << "the initial update";

    // Without notification the look changes, the parameter does not, until it next changes.
    GestureCounter counter (p);
    bound.setOn (true, false);
    EXPECT_TRUE (bound.on);
    EXPECT_EQ (counter.values, 0);
    EXPECT_EQ (p.getValue(), 0.0f);
    // Setting it on and then off again is a real change, which brings the look back in line with
    // the parameter.
    setReal (p, 1.0f);
    setReal (p, 0.0f);
    EXPECT_FALSE (bound.on);

    // With notification a bound toggle only asks the parameter.
    bound.setOn (true, true);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_TRUE (bound.on);
    bound.setOn (true, true);
    EXPECT_EQ (counter.begins, 1) << "already on";

    // Never attached, so a click flips its own state at once and a release outside the bounds
    // flips nothing.
    ModuleToggle tuner;
    tuner.setBounds (0, 0, 40, 40);
    std::vector<bool> tunerStates;
    tuner.onChange = [&] (bool on) { tunerStates.push_back (on); };
    click (tuner, pt (20, 20));
    EXPECT_TRUE (tuner.on);
    pressAndRelease (tuner, pt (20, 20), pt (60, 20));
    EXPECT_TRUE (tuner.on) << "released outside";
    click (tuner, pt (20, 20));
    EXPECT_FALSE (tuner.on);
    tuner.setOn (true, false);
    EXPECT_TRUE (tuner.on);
    EXPECT_EQ (tunerStates, (std::vector<bool> { true, false })) << "setOn without notify calls nobody";
}

TEST_F (Controls, ButtonsActOnAReleaseInside)
{
    PanelButton panel ("SAVE");
    ArtButton art; // no drawArt: invisible, still clickable
    int clicks = 0;
    panel.onClick = [&] { ++clicks; };
    art.onClick = [&] { ++clicks; };

    // Both buttons run through the same checks, cast to the common base; the release at x 80 is on
    // the right edge of an 80-wide box, which is outside.
    for (juce::Component* button : { (juce::Component*) &panel, (juce::Component*) &art })
    {
        clicks = 0;
        button->setBounds (0, 0, 80, 30);
        button->mouseDown (mouseAt (*button, pt (40, 15)));
        EXPECT_EQ (clicks, 0) << "nothing on the press";
        button->mouseUp (mouseAt (*button, pt (40, 15)));
        EXPECT_EQ (clicks, 1);
        pressAndRelease (*button, pt (40, 15), pt (80, 15));
        pressAndRelease (*button, pt (40, 15), pt (40, -1));
        EXPECT_EQ (clicks, 1) << "released outside";
    }

    // With no drawArt the button draws nothing: each pixel sampled on a 5-pixel grid must be fully
    // transparent.
    const auto image = art.createComponentSnapshot (art.getLocalBounds());
    for (int y = 0; y < image.getHeight(); y += 5)
        for (int x = 0; x < image.getWidth(); x += 5)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    bool hoverSeen = false;
    art.drawArt = [&] (juce::Graphics&, juce::Rectangle<float> area, bool hover) {
        EXPECT_EQ (area, juce::Rectangle<float> (0, 0, 80, 30));
        hoverSeen = hover;
    };
    // Entering sets the hover flag, and the snapshot paints, which calls drawArt with the full
    // bounds and that flag.
    art.mouseEnter (mouseAt (art, pt (1, 1)));
    art.createComponentSnapshot (art.getLocalBounds());
    EXPECT_TRUE (hoverSeen);
}

} // namespace
