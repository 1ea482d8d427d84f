#include "core/Parameters.h"
#include "core/PluginProcessor.h"
#include "engine/GraphicEq.h"
#include "tests/support/JuceEnvironment.h"
#include "tests/support/TemporaryHome.h"
#include "tests/ui/PageProbes.h"
#include "ui/EqFaders.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ovra;
using ovra::test::leftButton;
using ovra::test::leftButtonShift;
using ovra::test::mouseEventAt;

namespace
{
// Columns 80 px apart from x 100; +12 dB at y 60, -12 dB at y 320, 0 dB at y 190: 10.83 px per dB.
constexpr float firstColumn = 100.0f, columnSpacing = 80.0f, top = 60.0f, bottom = 320.0f, centre = 190.0f;
constexpr float pixelsPerDb = (bottom - top) / 24.0f;
// Half the height of a cap of the default proportion: a press closer than this keeps its offset.
constexpr float halfCap = columnSpacing * 0.55f * 1.365f * 0.5f;

std::array<float, ui::EqFaders::numFaders> columns()
{
    std::array<float, ui::EqFaders::numFaders> result {};
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = firstColumn + columnSpacing * (float) i;
    return result;
}

float yOf (float gainDb) { return centre - gainDb * pixelsPerDb; }

class EqFadersTest : public ::testing::Test
{
protected:
    EqFadersTest()
    {
        for (const char* id : eqBandIDs)
            setGain (id, 0.0f);
        setGain ("eqLow", 0.0f);
        setGain ("eqHigh", 0.0f);
        faders = std::make_unique<ui::EqFaders> (processor.valueTreeState);
        faders->setBounds (0, 0, 1000, 400);
        faders->setGeometry (columns(), top, bottom);
        faders->setVisible (true);
        recorder = std::make_unique<test::GestureRecorder> (processor);
    }

    ~EqFadersTest() override
    {
        recorder.reset();
        faders.reset();
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.valueTreeState.getParameter (id); }
    float gain (const char* id) { auto& p = parameter (id); return p.convertFrom0to1 (p.getValue()); }
    // As host automation: no gesture.
    void setGain (const char* id, float db)
    {
        const juce::ScopedValueSetter<bool> automation (recorder != nullptr ? recorder->counting : hostCounting, false);
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (db));
    }
    int indexOf (const char* id) { return parameter (id).getParameterIndex(); }

    float columnX (int band) const { return firstColumn + columnSpacing * (float) band; }
    void press (int band, float y, juce::ModifierKeys mods = leftButton) { faders->mouseDown (mouseEventAt (*faders, { columnX (band), y }, mods)); }
    void drag (int band, float y, juce::ModifierKeys mods = leftButton) { faders->mouseDrag (mouseEventAt (*faders, { columnX (band), y }, mods)); }
    void release (int band, float y) { faders->mouseUp (mouseEventAt (*faders, { columnX (band), y })); }

    static bool isWholeTenth (float db) { return std::abs (db * 10.0f - std::round (db * 10.0f)) < 1.0e-3f; }

    // y of the drawn curve at x, between the two path points around it.
    float curveYAt (float x) const
    {
        juce::Path::Iterator it (faders->getCurve());
        float px = 0.0f, py = 0.0f;
        bool first = true;
        while (it.next())
        {
            if (! first && it.x1 >= x && px <= x)
                return py + (it.y1 - py) * (x - px) / (it.x1 - px);
            px = it.x1;
            py = it.y1;
            first = false;
        }
        ADD_FAILURE() << "x " << x << " outside the curve";
        return 0.0f;
    }

    test::TemporaryHome home;
    OvraAudioProcessor processor;
    std::unique_ptr<ui::EqFaders> faders;
    std::unique_ptr<test::GestureRecorder> recorder;
    bool hostCounting = false;
};

TEST_F (EqFadersTest, DragSendsWholeTenthsClampedToTheTravelInOneGesture)
{
    press (3, yOf (0.0f));
    struct Step
    {
        float y, expectedDb;
    };
    const Step steps[] {
        { yOf (6.0f), 6.0f },
        { centre - 13.7f, 1.3f }, // 1.2646 dB
        { -500.0f, 12.0f },       // overshoot above the top
        { 2000.0f, -12.0f },      // and below the bottom
        { yOf (-3.04f), -3.0f },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.y);
        drag (3, step.y);
        EXPECT_NEAR (gain ("eq250"), step.expectedDb, 1.0e-4f);
        EXPECT_TRUE (isWholeTenth (gain ("eq250")));
        EXPECT_NEAR (faders->getGain (3), step.expectedDb, 1.0e-4f);
    }
    release (3, yOf (-3.0f));

    EXPECT_EQ (recorder->begins (indexOf ("eq250")), 1);
    EXPECT_EQ (recorder->events.size(), 2u);
    recorder->expectBalanced();
}

TEST_F (EqFadersTest, PressOnTheCapKeepsTheGrabOffsetPressBesideItJumps)
{
    struct Case
    {
        float pressOffset;       // from the cap's centre, + is downwards
        float expectedAfterPress; // dB
        float expectedAfterDrag;  // after moving the mouse 26 px up
    };
    const Case cases[] {
        { 10.0f, 0.0f, 2.4f },                                // on the cap: it moves with the mouse, offset kept
        { -(halfCap - 1.0f), 0.0f, 2.4f },                    // near its top edge
        { 50.0f, -50.0f / pixelsPerDb, (-50.0f + 26.0f) / pixelsPerDb }, // beside it: the cap jumps to the mouse
        { -(halfCap + 1.0f), (halfCap + 1.0f) / pixelsPerDb, (halfCap + 27.0f) / pixelsPerDb },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pressOffset);
        setGain ("eq1k", 0.0f);
        faders->refreshFromParameters();
        press (5, centre + c.pressOffset);
        EXPECT_NEAR (gain ("eq1k"), std::round (c.expectedAfterPress * 10.0f) / 10.0f, 1.0e-4f);
        drag (5, centre + c.pressOffset - 26.0f);
        EXPECT_NEAR (gain ("eq1k"), std::round (c.expectedAfterDrag * 10.0f) / 10.0f, 1.0e-4f);
        release (5, centre);
    }
    recorder->expectBalanced();
}

TEST_F (EqFadersTest, SlowFineDragMovesAndShiftChangesDoNotJump)
{
    // One pixel per event with Shift: a quarter pixel, 0.023 dB, each time. Rounding the kept value
    // to tenths would hold the fader at 0 for ever.
    press (2, centre, leftButtonShift);
    for (int i = 1; i <= 40; ++i)
        drag (2, centre + (float) i, leftButtonShift);
    EXPECT_NEAR (gain ("eq125"), -0.9f, 1.0e-4f); // a quarter of 40 px: -0.92 dB
    release (2, centre + 40.0f);

    // Without Shift, then Shift, then without again: each one-pixel move changes at most a step.
    setGain ("eq125", 0.0f);
    faders->refreshFromParameters();
    press (2, centre + 5.0f);
    float y = centre + 5.0f;
    float last = gain ("eq125");
    const auto moveBy = [&] (float dy, juce::ModifierKeys mods)
    {
        y += dy;
        drag (2, y, mods);
        const float now = gain ("eq125");
        EXPECT_LE (std::abs (now - last), std::abs (dy) * (mods.isShiftDown() ? 0.25f : 1.0f) / pixelsPerDb + 0.1f) << "jump at y " << y;
        last = now;
    };
    for (int i = 0; i < 20; ++i)
        moveBy (2.0f, leftButton);
    const float beforeFine = last;
    for (int i = 0; i < 40; ++i)
        moveBy (2.0f, leftButtonShift);
    EXPECT_NEAR (last - beforeFine, -80.0f * 0.25f / pixelsPerDb, 0.1f); // a quarter of 80 px
    for (int i = 0; i < 20; ++i)
        moveBy (-2.0f, leftButton);
    EXPECT_NEAR (last - beforeFine, (40.0f - 80.0f * 0.25f) / pixelsPerDb, 0.1f); // 40 px back up, at full rate
    release (2, y);

    EXPECT_EQ (recorder->begins (indexOf ("eq125")), 2);
    recorder->expectBalanced();
}

TEST_F (EqFadersTest, WheelStepsHalfADecibelPerEventInCompleteGestures)
{
    struct Case
    {
        float deltaY;
        bool reversed;
        float expectedStep;
    };
    const Case cases[] { { 0.1f, false, 0.5f }, { 3.0f, false, 0.5f }, { -0.02f, false, -0.5f }, { 0.4f, true, -0.5f }, { -0.4f, true, 0.5f }, { 0.0f, false, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.deltaY << (c.reversed ? " reversed" : ""));
        setGain ("eq4k", 1.0f);
        faders->refreshFromParameters();
        recorder->clear();
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = c.deltaY;
        wheel.isReversed = c.reversed;
        faders->mouseWheelMove (mouseEventAt (*faders, { columnX (7), centre }), wheel);
        EXPECT_NEAR (gain ("eq4k"), 1.0f + c.expectedStep, 1.0e-4f);
        EXPECT_EQ (recorder->begins (indexOf ("eq4k")), c.expectedStep != 0.0f ? 1 : 0);
        recorder->expectBalanced();
    }

    // Outside every column the wheel does nothing.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    faders->mouseWheelMove (mouseEventAt (*faders, { 20.0f, centre }), wheel);
    EXPECT_TRUE (recorder->events.empty());
}

TEST_F (EqFadersTest, DoubleClickResetsToZeroWithBalancedGestures)
{
    setGain ("eq8k", -7.5f);
    faders->refreshFromParameters();

    // The framework's sequence: down, up, down, double-click, up.
    const juce::Point<float> at { columnX (8), yOf (-7.5f) };
    faders->mouseDown (mouseEventAt (*faders, at, leftButton));
    faders->mouseUp (mouseEventAt (*faders, at));
    faders->mouseDown (mouseEventAt (*faders, at, leftButton, 2));
    faders->mouseDoubleClick (mouseEventAt (*faders, at, leftButton, 2));
    EXPECT_EQ (gain ("eq8k"), 0.0f);
    faders->mouseUp (mouseEventAt (*faders, at, {}, 2));
    EXPECT_EQ (gain ("eq8k"), 0.0f);
    recorder->expectBalanced();

    // A double-click on its own is one complete gesture.
    setGain ("eq8k", 4.0f);
    faders->refreshFromParameters();
    recorder->clear();
    faders->mouseDoubleClick (mouseEventAt (*faders, at, leftButton, 2));
    EXPECT_EQ (gain ("eq8k"), 0.0f);
    EXPECT_EQ (recorder->begins (indexOf ("eq8k")), 1);
    recorder->expectBalanced();
}

TEST_F (EqFadersTest, SetBandValueRoundsHalvesAwayFromZeroAndClamps)
{
    const std::pair<float, float> cases[] { { 0.25f, 0.3f }, { -0.25f, -0.3f }, { 1.234f, 1.2f }, { 12.04f, 12.0f }, { 13.0f, 12.0f }, { -20.0f, -12.0f } };
    for (const auto& [asked, expected] : cases)
    {
        faders->setBandValue (0, asked);
        EXPECT_NEAR (gain ("eq31"), expected, 1.0e-4f) << asked;
    }
    // The shelves are reachable through the same call; a band outside the table is ignored.
    faders->setBandValue (11, 3.0f);
    EXPECT_NEAR (gain ("eqHigh"), 3.0f, 1.0e-4f);
    faders->setBandValue (-1, 3.0f);
    faders->setBandValue (12, 3.0f);
}

TEST_F (EqFadersTest, BandAtEdges)
{
    // The page's columns are not evenly spaced: move the second one 10 px closer to the first, so
    // that a point between them can lie within half the mean spacing of both.
    auto uneven = columns();
    uneven[1] -= 10.0f;
    faders->setGeometry (uneven, top, bottom);
    const float sp = columnSpacing, between = (uneven[0] + uneven[1]) / 2.0f;
    struct Case
    {
        float x, y;
        int expected;
    };
    const Case cases[] {
        { between, centre, 0 }, // equally close to both: the lower band
        { between + 0.01f, centre, 1 },
        { columnX (2) + sp / 2.0f, centre, -1 }, // exactly half the spacing from both: neither
        { columnX (2) + sp / 2.0f - 0.01f, centre, 2 },
        { columnX (9) + sp / 2.0f - 0.01f, centre, 9 },
        { columnX (9) + sp / 2.0f, centre, -1 },          // half a spacing beyond the last column
        { columnX (0) - sp / 2.0f, centre, -1 },
        { columnX (4), top, 4 }, // the travel's ends; beyond them only the cap (here at 0 dB) is taken
        { columnX (4), top - 0.5f, -1 },
        { columnX (4), bottom, 4 },
        { columnX (4), bottom + 0.5f, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (faders->bandAt ({ c.x, c.y }), c.expected) << c.x << ", " << c.y;

    // A press outside the travel starts nothing.
    faders->mouseDown (mouseEventAt (*faders, { columnX (4), top - sp }, leftButton));
    faders->mouseDrag (mouseEventAt (*faders, { columnX (4), centre }, leftButton));
    faders->mouseUp (mouseEventAt (*faders, { columnX (4), centre }));
    EXPECT_TRUE (recorder->events.empty());
}

// The page prints each band's label ("31" ... "16K") under its fader, centred 0.6 spacing below the
// -12 dB end, its letters from 0.5 spacing down. A press there moves nothing, whatever the cap shows;
// the cap itself, overhanging an end of the travel, is still taken there and keeps its grab offset.
TEST_F (EqFadersTest, PressOnABandLabelMovesNothingButTheCapBeyondTheEndsIsGrabbed)
{
    struct Case
    {
        float gainDb;   // where the cap sits
        float belowEnd; // the press, below the -12 dB end (negative: above the +12 dB end)
        float dx;       // and beside the column
        bool grabs;
    };
    const float sp = columnSpacing;
    const Case cases[] {
        { 0.0f, 0.6f * sp, 0.0f, false },           { 0.0f, 0.5f * sp, 0.0f, false },
        { -12.0f, 0.6f * sp, 0.0f, false },         { -12.0f, 0.5f * sp, 0.2f * sp, false },
        { 12.0f, 0.5f * sp, 0.0f, false },          { 0.0f, 0.2f * sp, 0.0f, false },
        { -12.0f, halfCap - 1.0f, 0.0f, true },     { -12.0f, 0.2f * sp, 0.3f * sp, false }, // on the cap; beside it
        { 12.0f, -(halfCap - 1.0f), 0.0f, true },
    };
    for (int band = 0; band < ui::EqFaders::numFaders; ++band)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (band) + ": cap " + juce::String (c.gainDb) + " dB, press " + juce::String (c.belowEnd / sp)
                          + " spacing below, " + juce::String (c.dx / sp) + " beside");
            const auto* id = eqBandIDs[(size_t) band];
            setGain (id, c.gainDb);
            faders->refreshFromParameters();
            recorder->clear();

            const float x = columnX (band) + c.dx;
            const float y = c.belowEnd >= 0.0f ? bottom + c.belowEnd : top + c.belowEnd;
            faders->mouseDown (mouseEventAt (*faders, { x, y }, leftButton));
            faders->mouseDrag (mouseEventAt (*faders, { x, y - 26.0f }, leftButton));
            faders->mouseUp (mouseEventAt (*faders, { x, y - 26.0f }));

            // A grabbed cap moves with the mouse from where it was, without a jump.
            const float expected = c.grabs ? juce::jlimit (-12.0f, 12.0f, c.gainDb + std::round (26.0f / pixelsPerDb * 10.0f) / 10.0f)
                                           : c.gainDb;
            EXPECT_NEAR (gain (id), expected, 1.0e-4f);
            EXPECT_EQ (recorder->begins (indexOf (id)), c.grabs ? 1 : 0);
            recorder->expectBalanced();
        }
}

TEST_F (EqFadersTest, BubbleFlipsBelowTheCapNearTheTop)
{
    // With the top of the travel close to the component's edge, a raised cap leaves no room above.
    auto geometry = columns();
    faders->setGeometry (geometry, 20.0f, 280.0f);
    setGain ("eq31", 12.0f);
    setGain ("eq62", 0.0f);
    faders->refreshFromParameters();

    EXPECT_GE (faders->bubbleTop (0), faders->capBounds (0).getBottom());
    EXPECT_LT (faders->bubbleTop (1), faders->capBounds (1).getY());

    // And it is drawn there: the bubble's dark fill below the raised cap while it is hovered.
    faders->mouseMove (mouseEventAt (*faders, { columnX (0), 30.0f }));
    const auto snapshot = faders->createComponentSnapshot (faders->getLocalBounds());
    const float below = faders->capBounds (0).getBottom() + 0.06f * columnSpacing + 0.14f * columnSpacing;
    const auto colour = test::pixelAt (snapshot, { columnX (0) - 0.3f * columnSpacing, below });
    EXPECT_GT (colour.getAlpha(), 0xb0);
}

TEST_F (EqFadersTest, CurveFollowsTheResponseAndTheShelves)
{
    setGain ("eq1k", 6.0f);
    setGain ("eq125", -4.0f);
    faders->refreshFromParameters();

    float gains[12] {};
    for (size_t i = 0; i < 10; ++i)
        gains[i] = gain (eqBandIDs[i]);
    for (int band = 0; band < 10; ++band)
    {
        const double expected = GraphicEq::responseDb (gains, 31.25 * std::pow (2.0, band), 48000.0);
        const float level = (centre - curveYAt (columnX (band))) / pixelsPerDb;
        EXPECT_NEAR (level, expected, 0.15) << "band " << band;
    }

    const float lowEnd = curveYAt (columnX (0) - 0.5f * columnSpacing), highEnd = curveYAt (columnX (9) + 0.3f * columnSpacing);
    setGain ("eqLow", 9.0f);
    setGain ("eqHigh", 9.0f);
    faders->refreshFromParameters();
    EXPECT_LT (curveYAt (columnX (0) - 0.5f * columnSpacing), lowEnd - 5.0f * pixelsPerDb);
    EXPECT_LT (curveYAt (columnX (9) + 0.3f * columnSpacing), highEnd - 5.0f * pixelsPerDb);
    EXPECT_EQ (faders->getGain (0), 0.0f); // no fader moved

    // Beyond the travel the curve stops 3 dB past it.
    for (const char* id : eqBandIDs)
        setGain (id, 12.0f);
    faders->refreshFromParameters();
    EXPECT_NEAR (curveYAt (columnX (5)), yOf (15.0f), 0.01f);
}

TEST_F (EqFadersTest, RefreshRepaintsOnlyOnAChangeBeyondTheTolerance)
{
    test::RepaintCounter repaints (*faders);
    faders->refreshFromParameters();
    EXPECT_EQ (repaints.count(), 0);
    const auto curveBefore = faders->getCurve();

    setGain ("eq500", 2.5f);
    EXPECT_EQ (faders->getGain (4), 0.0f); // parameters reach the faders only through a refresh
    faders->refreshFromParameters();
    EXPECT_GT (repaints.count(), 0);
    EXPECT_EQ (faders->getGain (4), 2.5f);
    EXPECT_NE (faders->getCurve(), curveBefore);

    repaints.reset();
    faders->setActivity (faders->getActivity() + 0.001f);
    faders->refreshFromParameters();
    EXPECT_EQ (repaints.count(), 0);
}

TEST_F (EqFadersTest, EditorClosedInTheMiddleOfADragEndsItsGesture)
{
    press (6, centre);
    drag (6, centre - 40.0f);
    faders.reset();
    EXPECT_EQ (recorder->begins (indexOf ("eq2k")), 1);
    recorder->expectBalanced();
}

TEST_F (EqFadersTest, SwitchedOffHidesCurveAndBars)
{
    setGain ("eq250", 8.0f);
    faders->refreshFromParameters();
    // A point on the gain bar, between the 0 dB line and the cap, and one on the curve's far end.
    const juce::Point<float> onBar { columnX (3), centre - 2.0f };

    const auto lit = faders->createComponentSnapshot (faders->getLocalBounds());
    EXPECT_GT (test::pixelAt (lit, onBar).getAlpha(), 0x80);

    faders->setActivity (0.0f);
    const auto dark = faders->createComponentSnapshot (faders->getLocalBounds());
    EXPECT_EQ (test::pixelAt (dark, onBar).getAlpha(), 0);
    // The caps stay, dimmed.
    const auto capCentre = faders->capBounds (3).getCentre();
    EXPECT_GT (test::pixelAt (dark, capCentre).getAlpha(), 0);
}

} // namespace
