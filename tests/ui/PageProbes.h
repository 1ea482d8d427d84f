#pragma once

// Probes for the editor's pages in tests: synthetic mouse events, a recorder of the gestures the
// host would see, and a counter of repaint requests that works without a window.

#include "support/MouseEvents.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

namespace ovra::test
{

inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods = {},
                                      int clicks = 1, juce::Point<float> downPosition = {})
{
    return syntheticMouseEvent (component, position, mods, clicks, downPosition, false);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys leftButtonShift { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };

// Records every gesture begin and end of a processor's parameters and every value sent while no
// gesture of that parameter was open.
class GestureRecorder final : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureRecorder (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~GestureRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    struct Event
    {
        int parameter;
        bool begin;
    };

    // Every parameter's gestures open and close in turn, never nested, and none is left open.
    void expectBalanced() const
    {
        std::map<int, int> depth;
        for (const auto& event : events)
        {
            auto& d = depth[event.parameter];
            d += event.begin ? 1 : -1;
            EXPECT_TRUE (d == 0 || d == 1) << "parameter " << event.parameter << " nested or unmatched gesture";
        }
        for (const auto& [parameter, d] : depth)
            EXPECT_EQ (d, 0) << "parameter " << parameter << " left a gesture open";
        EXPECT_EQ (valuesOutsideGesture, 0);
    }

    int begins (int parameter) const
    {
        int n = 0;
        for (const auto& event : events)
            n += event.parameter == parameter && event.begin ? 1 : 0;
        return n;
    }

    // Gesture begins (true) or ends (false) of all parameters together.
    int total (bool begin) const
    {
        int n = 0;
        for (const auto& event : events)
            n += event.begin == begin ? 1 : 0;
        return n;
    }

    void clear()
    {
        events.clear();
        open.clear();
        valuesOutsideGesture = 0;
    }

    std::vector<Event> events;
    int valuesOutsideGesture = 0;
    // Off while a test plays the host, whose automation needs no gesture.
    bool counting = true;

private:
    void parameterValueChanged (int index, float) override
    {
        if (counting && open[index] <= 0)
            ++valuesOutsideGesture;
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ({ index, starting });
        open[index] += starting ? 1 : -1;
    }

    juce::AudioProcessor& processor;
    std::map<int, int> open;
};

// Counts the repaint requests that reach a component (its own and its children's), with no window.
// While it lives the component paints nothing into snapshots, so take those after it is gone.
class RepaintCounter final
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c)
    {
        auto owned = std::make_unique<Probe> (component);
        probe = owned.get();
        component.setCachedComponentImage (owned.release()); // the component owns it
        reset(); // installing it repaints once
    }

    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count() const noexcept { return probe->count; }
    void reset() noexcept
    {
        probe->count = 0;
        probe->areas.clear();
    }
    // Every area asked for since the last reset, in the component's coordinates.
    const std::vector<juce::Rectangle<int>>& areas() const noexcept { return probe->areas; }
    // The smallest rectangle holding every area asked for since the last reset.
    juce::Rectangle<int> unionOfAreas() const
    {
        juce::Rectangle<int> all;
        for (const auto& area : probe->areas)
            all = all.getUnion (area);
        return all;
    }

private:
    struct Probe final : juce::CachedComponentImage
    {
        explicit Probe (juce::Component& c) : owner (c) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.push_back (area);
            return ++count, true;
        }
        void releaseResources() override {}
        juce::Component& owner;
        int count = 0;
        std::vector<juce::Rectangle<int>> areas;
    };

    juce::Component& component;
    Probe* probe = nullptr;
};

// Pixel of a snapshot at a point in the component's coordinates.
inline juce::Colour pixelAt (const juce::Image& snapshot, juce::Point<float> point)
{
    return snapshot.getPixelAt (juce::roundToInt (point.x), juce::roundToInt (point.y));
}

} // namespace ovra::test
