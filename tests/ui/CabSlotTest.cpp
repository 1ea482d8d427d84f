// The cabinet slot in-process, without a window: microphone placement and its gestures, loading and
// clearing impulse-response files, the file name lines, the plot (by pixel probes) and the tick.
// There is an X display (a private Xvfb), so the slot's cursors are made as they are on screen.

#include "ui/XvfbDisplay.h" // first: the display must exist before JUCE looks for one

#include "core/PluginProcessor.h"
#include "support/JuceEnvironment.h"
#include "support/MouseEvents.h"
#include "support/TemporaryHome.h"
#include "ui/CabPage.h"
#include "ui/CabSlot.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using ovra::ui::CabSlot;

// Every parameter change and gesture the host would see, in order.
struct HostRecorder final : juce::AudioProcessorListener
{
    struct Event
    {
        char kind; // 'b' begin, 'v' value, 'e' end
        int index;
    };
    std::vector<Event> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.push_back ({ 'v', index }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ 'b', index }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ 'e', index }); }

    // The events of one parameter, consecutive value changes folded into one "v".
    std::string of (int index) const
    {
        std::string s;
        for (const auto& e : events)
            if (e.index == index && ! (e.kind == 'v' && ! s.empty() && s.back() == 'v'))
                s += e.kind;
        return s;
    }

    bool touchedOnly (int index) const
    {
        return std::all_of (events.begin(), events.end(), [index] (const Event& e) { return e.index == index; });
    }
};

// Counts the slot's own repaints: a component's cached image hears of every repaint of it.
struct RepaintCounter final : juce::CachedComponentImage
{
    int count = 0;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
    void releaseResources() override {}
};

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
{
    return ovra::test::syntheticMouseEvent (c, p, juce::ModifierKeys::leftButtonModifier, 1, p, false);
}

class CabSlotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);
        folder.createDirectory();
        processor.addListener (&recorder);
    }

    void TearDown() override { processor.removeListener (&recorder); }

    std::unique_ptr<CabSlot> makeSlot (int index, OvraAudioProcessor& p)
    {
        auto slot = std::make_unique<CabSlot> (p, index);
        slot->setSize (720, 600);
        slot->setVisible (true);
        return slot;
    }
    std::unique_ptr<CabSlot> makeSlot (int index) { return makeSlot (index, processor); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.valueTreeState.getParameter (id); }
    int indexOf (const char* id) { return parameter (id).getParameterIndex(); }
    float value (const char* id) { return processor.valueTreeState.getRawParameterValue (id)->load(); }
    void set (const char* id, float v) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (v)); }

    juce::File writeWav (const juce::String& name, const std::vector<float>& samples, double rate = 48000.0)
    {
        auto file = folder.getChildFile (name);
        juce::AudioBuffer<float> buffer (1, (int) samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            buffer.setSample (0, (int) i, samples[i]);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return file;
    }

    static std::vector<float> decay (int length, float timeConstant = 300.0f)
    {
        std::vector<float> samples ((size_t) length);
        for (int i = 0; i < length; ++i)
            samples[(size_t) i] = 0.5f * std::exp (-(float) i / timeConstant) * (i % 2 == 0 ? 1.0f : -1.0f);
        return samples;
    }

    static void press (CabSlot& slot, juce::Point<float> p)
    {
        slot.mouseDown (mouseAt (slot, p));
        slot.mouseUp (mouseAt (slot, p));
    }

    ovra::test::TemporaryHome home;
    OvraAudioProcessor processor;
    HostRecorder recorder;
    juce::File folder { home.getFile().getChildFile ("impulses") };
};

//==============================================================================
TEST_F (CabSlotTest, PlacementFollowsTheMikedSpeakerAndTheRuler)
{
    auto slot = makeSlot (0);

    // The 4x12's miked speaker is its top-right one; worked out from the enclosure's proportions.
    set ("cabinet", 0.0f);
    EXPECT_NEAR (slot->speakerBounds().getCentreX(), 295.22f, 0.01f);
    EXPECT_NEAR (slot->speakerBounds().getCentreY(), 168.15f, 0.01f);
    EXPECT_NEAR (slot->speakerBounds().getWidth(), 105.66f, 0.01f);

    // The side view's 0 cm point: the 4x12 is deeper (0.40 of the view) than the others (0.34).
    struct Enclosure { int index; float zeroX; };
    for (const auto& enclosure : { Enclosure { 0, 592.4f }, Enclosure { 1, 607.04f }, Enclosure { 2, 607.04f }, Enclosure { 3, 607.04f } })
    {
        SCOPED_TRACE (enclosure.index);
        set ("cabinet", (float) enclosure.index);
        const auto speaker = slot->speakerBounds();
        const auto centre = speaker.getCentre();
        const float r = speaker.getWidth() / 2.0f;
        const auto polar = [&] (float radius, float angle) { return centre.translated (radius * std::cos (angle), radius * std::sin (angle)); };
        const float onCircle = (0.5f - 0.11f) / 0.78f * 100.0f;

        struct Press { const char* what; juce::Point<float> at; const char* id; float expected; };
        const std::vector<Press> presses {
            { "speaker centre", centre, "micPos", 0.0f },
            { "0.89 r", polar (0.89f * r + 0.01f, -0.6f), "micPos", 100.0f },
            { "beyond the rim", polar (1.3f * r, 2.0f), "micPos", 100.0f },
            { "half radius, up right", polar (0.5f * r, -0.64f), "micPos", onCircle },
            { "half radius, down left", polar (0.5f * r, 2.5f), "micPos", onCircle },
            { "half radius, straight down", polar (0.5f * r, 1.5708f), "micPos", onCircle },
            { "right of the 0 cm point", { enclosure.zeroX + 1.0f, 300.0f }, "micDist", 0.0f },
            { "left of the 30 cm mark", { 466.0f, 300.0f }, "micDist", 100.0f },
            { "15 cm", { enclosure.zeroX + 0.5f * (468.0f - enclosure.zeroX), 120.0f }, "micDist", (15.0f - 1.0f) / 29.0f * 100.0f },
        };
        for (const auto& p : presses)
        {
            SCOPED_TRACE (p.what);
            recorder.events.clear();
            press (*slot, p.at);
            EXPECT_NEAR (value (p.id), p.expected, 0.051f);
            EXPECT_EQ (recorder.of (indexOf (p.id)), "bve");
            EXPECT_TRUE (recorder.touchedOnly (indexOf (p.id)));
        }
    }
}

TEST_F (CabSlotTest, OneGesturePerPressWhileTheDragLeavesTheView)
{
    auto slot = makeSlot (1);
    set ("cabBOn", 1.0f);
    set ("cabinet2", 3.0f);
    const auto centre = slot->speakerBounds().getCentre();

    struct Drag { const char* id; juce::Point<float> down; std::vector<juce::Point<float>> path; float expected; };
    for (const auto& drag : { Drag { "micPos2", centre, { centre.translated (5.0f, 0.0f), { -300.0f, -300.0f } }, 100.0f },
                              Drag { "micDist2", { 650.0f, 200.0f }, { { 600.0f, 700.0f }, { -500.0f, 900.0f } }, 100.0f },
                              Drag { "micDist2", { 500.0f, 200.0f }, { { 2000.0f, -40.0f } }, 0.0f } })
    {
        SCOPED_TRACE (drag.id);
        recorder.events.clear();
        slot->mouseDown (mouseAt (*slot, drag.down));
        for (auto p : drag.path)
            slot->mouseDrag (mouseAt (*slot, p));
        slot->mouseUp (mouseAt (*slot, drag.path.back()));
        EXPECT_EQ (value (drag.id), drag.expected);
        EXPECT_EQ (recorder.of (indexOf (drag.id)), "bve");
        EXPECT_TRUE (recorder.touchedOnly (indexOf (drag.id)));
    }

    // A press outside both views begins nothing, and its drag moves nothing.
    recorder.events.clear();
    slot->mouseDown (mouseAt (*slot, { 360.0f, 30.0f }));
    slot->mouseDrag (mouseAt (*slot, centre));
    slot->mouseUp (mouseAt (*slot, centre));
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (CabSlotTest, NoPlacementInIRModeOrOnSlotBSwitchedOff)
{
    struct Case { const char* what; int slot; float mode; float cabBOn; bool placed; };
    for (const auto& c : { Case { "slot A in IR mode", 0, 1.0f, 1.0f, false }, Case { "slot B off", 1, 0.0f, 0.0f, false },
                           Case { "slot B off in IR mode", 1, 1.0f, 0.0f, false }, Case { "slot A with B off", 0, 0.0f, 0.0f, true },
                           Case { "slot B on", 1, 0.0f, 1.0f, true } })
    {
        SCOPED_TRACE (c.what);
        auto slot = makeSlot (c.slot);
        set (c.slot == 0 ? "cabMode" : "cabMode2", c.mode);
        set ("cabBOn", c.cabBOn);
        const char* position = c.slot == 0 ? "micPos" : "micPos2";
        const char* distance = c.slot == 0 ? "micDist" : "micDist2";
        set (position, 50.0f);
        set (distance, 50.0f);

        recorder.events.clear();
        const auto onSpeaker = slot->speakerBounds().getCentre();
        slot->mouseMove (mouseAt (*slot, onSpeaker));
        // Our own hand: the framework's dragging hand is decoded from GIF data by a reader that
        // indexes outside its table (the sanitizer build stops there).
        EXPECT_EQ (slot->getMouseCursor() != juce::MouseCursor::NormalCursor, c.placed);
        EXPECT_FALSE (slot->getMouseCursor() == juce::MouseCursor::DraggingHandCursor);
        press (*slot, onSpeaker);
        press (*slot, { 650.0f, 200.0f });
        EXPECT_EQ (recorder.events.empty(), ! c.placed);
        EXPECT_EQ (value (position) == 50.0f, ! c.placed);
        EXPECT_EQ (value (distance) == 50.0f, ! c.placed);

        slot->mouseMove (mouseAt (*slot, { 360.0f, 470.0f }));
        EXPECT_TRUE (slot->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
    }
}

TEST_F (CabSlotTest, SlotClosedDuringADragEndsTheGesture)
{
    auto slot = makeSlot (0);
    slot->mouseDown (mouseAt (*slot, slot->speakerBounds().getCentre()));
    slot->mouseDrag (mouseAt (*slot, { 0.0f, 0.0f }));
    EXPECT_EQ (recorder.of (indexOf ("micPos")), "bv");
    slot.reset();
    EXPECT_EQ (recorder.of (indexOf ("micPos")), "bve");
}

//==============================================================================
TEST_F (CabSlotTest, LoadedFileSwitchesToIRInOneGestureAndShowsItsName)
{
    auto slot = makeSlot (1);
    ASSERT_EQ (value ("cabMode2"), 0.0f);

    slot->loadChosenIR (writeWav ("Room Take.v2.wav", decay (4096)));
    EXPECT_EQ (value ("cabMode2"), 1.0f);
    EXPECT_EQ (recorder.of (indexOf ("cabMode2")), "bve");
    EXPECT_TRUE (recorder.touchedOnly (indexOf ("cabMode2")));
    EXPECT_TRUE (slot->usingUserIR());

    EXPECT_EQ (slot->irLine().text, "ROOM TAKE.V2");
    EXPECT_EQ (slot->irLine().colour, ovra::ui::Theme::Colours::accent);
    EXPECT_EQ (slot->plotNameLine().text, "ROOM TAKE.V2");
    EXPECT_EQ (slot->plotNameLine().colour, ovra::ui::Theme::Colours::text);

    // Back in SIM mode the file is still held: the line keeps its name in the accent colour, and the
    // plot, were it shown, would say the simulation plays.
    set ("cabMode2", 0.0f);
    processor.syncCabSettings();
    EXPECT_EQ (slot->irLine().colour, ovra::ui::Theme::Colours::accent);
    EXPECT_EQ (slot->plotNameLine().text, "ROOM TAKE.V2  -  USING SIM");
    EXPECT_EQ (slot->plotNameLine().colour, ovra::ui::Theme::Colours::textDim);
}

TEST_F (CabSlotTest, RefusedChoicesChangeNothing)
{
    auto slot = makeSlot (0);
    slot->loadChosenIR (writeWav ("Keep.wav", decay (512)));
    set ("cabMode", 0.0f);
    processor.syncCabSettings();
    const auto shown = processor.getCab (0).getDisplayIR();

    auto sub = folder.getChildFile ("folder.wav");
    sub.createDirectory();
    struct Case { const char* what; juce::File file; };
    for (const auto& c : { Case { "15 samples", writeWav ("Short.wav", decay (15)) }, Case { "cancelled", juce::File() },
                           Case { "a folder", sub }, Case { "gone", folder.getChildFile ("Gone.wav") } })
    {
        SCOPED_TRACE (c.what);
        recorder.events.clear();
        slot->loadChosenIR (c.file);
        EXPECT_EQ (value ("cabMode"), 0.0f);
        EXPECT_EQ (slot->irLine().text, "KEEP");
        for (const auto& e : recorder.events)
            EXPECT_NE (e.kind, 'v');
        EXPECT_EQ (processor.getCab (0).getDisplayIR().getNumSamples(), shown.getNumSamples());
    }

    // A dialog that answers after its slot was closed reaches nothing.
    juce::Component::SafePointer<CabSlot> gone (slot.get());
    slot.reset();
    recorder.events.clear();
    CabSlot::deliverChosenIR (gone, writeWav ("Late.wav", decay (512)));
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (processor.getIRName (0), "Keep");
}

TEST_F (CabSlotTest, ClearWritesSimInOneGestureWithOrWithoutAFile)
{
    auto slot = makeSlot (0);
    for (bool withFile : { true, false })
    {
        SCOPED_TRACE (withFile);
        if (withFile)
            slot->loadChosenIR (writeWav ("Some.wav", decay (512)));
        else
            set ("cabMode", 1.0f);
        recorder.events.clear();
        slot->clearIR();
        EXPECT_EQ (value ("cabMode"), 0.0f);
        EXPECT_EQ (recorder.of (indexOf ("cabMode")), "bve");
        EXPECT_EQ (slot->irLine().text, "NO IR LOADED");
        EXPECT_EQ (slot->irLine().colour, ovra::ui::Theme::Colours::textDim);
    }
}

TEST_F (CabSlotTest, FileMissingFromARestoredStateShowsNotFoundInBothModes)
{
    auto file = writeWav ("Lost Cab.wav", decay (512));
    ASSERT_TRUE (processor.loadIR (1, file));
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.clearIR (1);
    file.deleteFile();
    processor.setStateInformation (state.getData(), (int) state.getSize());

    auto slot = makeSlot (1);
    const juce::Colour orange (0xffffb050);
    for (float mode : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (mode);
        set ("cabMode2", mode);
        processor.syncCabSettings();
        EXPECT_EQ (slot->irLine().text, "NOT FOUND: LOST CAB");
        EXPECT_EQ (slot->irLine().colour, orange);
        EXPECT_EQ (slot->plotNameLine().text, "NOT FOUND: LOST CAB  -  USING SIM");
        EXPECT_EQ (slot->plotNameLine().colour, orange);
    }
}

// A missing file's name may run to thousands of characters (a path may have 4095 bytes): the lines
// lay out no more than they could ever show, and the ellipsis stands for the rest.
TEST_F (CabSlotTest, ALongNameIsCutToWhatTheLinesCanShow)
{
    const auto name = juce::String::repeatedString ("x", 4000);
    processor.missingIRPaths[0] = "/gone/" + name + ".wav";
    auto slot = makeSlot (0);

    const auto shown = ("NOT FOUND: " + name).substring (0, 160).toUpperCase();
    EXPECT_EQ (slot->irLine().text, shown);
    EXPECT_EQ (slot->plotNameLine().text, shown + "  -  USING SIM");
    EXPECT_EQ (processor.getIRName (0), "NOT FOUND: " + name);
}

//==============================================================================
// The plot, probed in a snapshot: its rectangle is (40, 104, 640, 236) at the design size, so a level
// of L dB lies at y = 340 - (L + 60) * 236 / 60 and sample column i at x = 40 + i.
struct PlotProbe
{
    juce::Image image;

    // Centre of the curve's bright core in column x (weighted by how blue each pixel is, which the dark
    // card, the frame and the faint outer stroke are not), or -1 when the column has none. Only the
    // inside of the frame is searched.
    float curveY (int x) const
    {
        float sum = 0.0f, weight = 0.0f;
        for (int y = 96; y < 349; ++y)
        {
            const float w = (float) std::max (0, (int) image.getPixelAt (x, y).getBlue() - 120);
            sum += w * ((float) y + 0.5f);
            weight += w;
        }
        return weight > 0.0f ? sum / weight : -1.0f;
    }

    static float yFor (float db) { return 340.0f - (db + 60.0f) * 236.0f / 60.0f; }
};

PlotProbe snapshotOf (CabSlot& slot)
{
    return { slot.createComponentSnapshot (slot.getLocalBounds(), true, 1.0f) };
}

TEST_F (CabSlotTest, PlotShowsTheFirst50msOfTheResponseInUse)
{
    auto slot = makeSlot (0);

    // A decay over the first 50 ms and a louder click at 80 ms, which must not set the reference.
    auto response = decay (4800);
    for (size_t i = 2400; i < response.size(); ++i)
        response[i] = 0.0f;
    response[3840] = 4.0f;
    slot->loadChosenIR (writeWav ("Window.wav", response));
    auto probe = snapshotOf (*slot);
    EXPECT_NEAR (probe.curveY (40), PlotProbe::yFor (0.0f), 1.5f);
    // Column 320 reads samples 1200..1203: four time constants down.
    EXPECT_NEAR (probe.curveY (360), PlotProbe::yFor (20.0f * std::log10 (std::exp (-1200.0f / 300.0f))), 1.5f);
    EXPECT_NEAR (probe.curveY (670), PlotProbe::yFor (-60.0f), 1.5f);
    EXPECT_EQ (probe.curveY (20), -1.0f); // left of the plot

    // Sixteen samples over 640 columns: each sample holds for 40 columns.
    std::vector<float> steps { 1.0f, 0.5f, 0.1f, 0.03f, 0.01f, 0.003f, 0.001f, 0.0f, 0.2f, 0.05f, 0.6f, 0.02f, 0.0f, 0.4f, 0.1f, 0.3f };
    slot->loadChosenIR (writeWav ("Steps.wav", steps));
    probe = snapshotOf (*slot);
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const float db = steps[i] > 0.0f ? std::max (-60.0f, 20.0f * std::log10 (steps[i])) : -60.0f;
        EXPECT_NEAR (probe.curveY (40 + 40 * (int) i + 20), PlotProbe::yFor (db), 1.5f) << i;
    }
}

//==============================================================================
TEST_F (CabSlotTest, TickRepaintsOnlyWhenAWatchedValueMoved)
{
    auto slotA = makeSlot (0);
    auto slotB = makeSlot (1);
    auto* countA = new RepaintCounter();
    auto* countB = new RepaintCounter();
    slotA->setCachedComponentImage (countA);
    slotB->setCachedComponentImage (countB);

    const auto ticks = [&] (CabSlot& slot, RepaintCounter& counter) {
        counter.count = 0;
        slot.tick();
        return counter.count;
    };
    EXPECT_EQ (ticks (*slotA, *countA), 1); // the first tick always paints
    EXPECT_EQ (ticks (*slotA, *countA), 0);
    EXPECT_EQ (ticks (*slotB, *countB), 1);
    EXPECT_EQ (ticks (*slotB, *countB), 0);

    const auto file = writeWav ("Tick.wav", decay (512));
    struct Change { const char* what; bool slotB; std::function<void()> change; int repaints; };
    const std::vector<Change> changes {
        { "position", false, [&] { set ("micPos", 12.3f); }, 1 },
        { "distance", false, [&] { set ("micDist", 45.6f); }, 1 },
        { "speaker", false, [&] { set ("speaker", 2.0f); }, 1 },
        { "enclosure", false, [&] { set ("cabinet", 1.0f); }, 1 },
        { "microphone", false, [&] { set ("mic", 3.0f); }, 1 },
        { "mode", false, [&] { set ("cabMode", 1.0f); }, 1 },
        { "file loaded", false, [&] { processor.getCab (0).loadIRFile (file); }, 1 },
        { "file played", false, [&] { processor.syncCabSettings(); }, 1 },
        { "level (its dial repaints)", false, [&] { set ("cabLevelA", -3.0f); }, 0 },
        { "pan (its dial repaints)", false, [&] { set ("cabPanA", 40.0f); }, 0 },
        { "cab B switched on, seen by A", false, [&] { set ("cabBOn", 1.0f); }, 0 },
        { "cab B switched off", true, [&] { set ("cabBOn", 0.0f); }, 1 },
        { "cab B position", true, [&] { set ("micPos2", 99.0f); }, 1 },
        { "cab A position, seen by B", true, [&] { set ("micPos", 1.0f); }, 0 },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        auto& slot = c.slotB ? *slotB : *slotA;
        auto& counter = c.slotB ? *countB : *countA;
        ticks (slot, counter);
        c.change();
        EXPECT_EQ (ticks (slot, counter), c.repaints);
        EXPECT_EQ (ticks (slot, counter), 0);
    }
}

TEST_F (CabSlotTest, PagePlacesTheTwoSlots)
{
    ovra::ui::CabPage page (processor);
    page.setSize (1504, 624);
    EXPECT_EQ (page.slotA.getBounds(), juce::Rectangle<int> (24, 12, 720, 600));
    EXPECT_EQ (page.slotB.getBounds(), juce::Rectangle<int> (760, 12, 720, 600));
    // 1786 wide, a scale of 1.1875: 24 -> 28.5, 600 -> 712.5 and 760 -> 902.5 all go to the even neighbour.
    page.setSize (1786, 741);
    EXPECT_EQ (page.slotA.getBounds(), juce::Rectangle<int> (28, 14, 855, 712));
    EXPECT_EQ (page.slotB.getBounds(), juce::Rectangle<int> (902, 14, 855, 712));
    EXPECT_TRUE (page.slotB.cabBToggle != nullptr);
    EXPECT_TRUE (page.slotA.cabBToggle == nullptr);
}

// The hand over the cabinet's views is our own picture: a light hand in a dark rim, so it shows on the
// dark cards and on a light desktop, with its hotspot on the palm.
TEST (CabSlotCursor, HandIsVisibleWithItsHotspotOnThePalm)
{
    const auto hand = ovra::ui::Theme::grabbingHandImage();
    const auto hotspot = ovra::ui::Theme::grabbingHandHotspot;
    ASSERT_TRUE (hand.getBounds().contains (hotspot));
    const auto atHotspot = hand.getPixelAt (hotspot.x, hotspot.y);
    EXPECT_EQ (atHotspot.getAlpha(), 255);
    EXPECT_GT (atHotspot.getBrightness(), 0.9f);

    int light = 0, dark = 0, clear = 0;
    for (int y = 0; y < hand.getHeight(); ++y)
        for (int x = 0; x < hand.getWidth(); ++x)
        {
            const auto c = hand.getPixelAt (x, y);
            (c.getAlpha() < 128 ? clear : c.getBrightness() >= 0.5f ? light : dark)++;
        }
    EXPECT_GT (light, 120);
    EXPECT_GT (dark, 40);
    EXPECT_GT (clear, 200);
}

} // namespace
