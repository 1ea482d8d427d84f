#pragma once

// Drives controls in-process, without a window: synthetic mouse events handed straight to a
// component's handlers, gesture counting on a parameter, the message loop run for a while, and a
// record of the repaints a component asks for.

#include "support/MouseEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

namespace juce
{
// The platform's message dispatch (juce_events); our JUCE build permits no modal loops, so the tests
// pump the queue themselves.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace ovra::test
{

inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    return syntheticMouseEvent (component, position, modifiers, clicks, position, false);
}

// A press at one point and its release at another (both in the component's own coordinates).
inline void pressAndRelease (juce::Component& component, juce::Point<float> down, juce::Point<float> up)
{
    component.mouseDown (mouseAt (component, down));
    component.mouseUp (mouseAt (component, up));
}

inline void click (juce::Component& component, juce::Point<float> at)
{
    pressAndRelease (component, at, at);
}

inline void wheel (juce::Component& component, float deltaY)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    component.mouseWheelMove (mouseAt (component, component.getLocalBounds().getCentre().toFloat()), details);
}

// Runs the message loop for a while, so asynchronous updates (a parameter changed on another thread)
// are delivered.
inline void runMessageLoop (int milliseconds = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Counts the change gestures and value changes a parameter sends.
struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> begins { 0 }, ends { 0 }, values { 0 };
};

// Stands in for a component's cached image to record every repaint the component (or a child) asks
// for; without a window those requests are otherwise lost. The component owns it: attach it with
// recordRepaints and detach it with stopRecordingRepaints.
struct RepaintRecorder final : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c)
        : component (c)
    {
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back (component.getLocalBounds());
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}

    bool anyWholeRepaint() const
    {
        for (const auto& area : areas)
            if (area == component.getLocalBounds())
                return true;
        return false;
    }

    juce::Component& component;
    std::vector<juce::Rectangle<int>> areas;
};

inline RepaintRecorder& recordRepaints (juce::Component& component)
{
    auto* recorder = new RepaintRecorder (component);
    component.setCachedComponentImage (recorder);
    recorder->areas.clear(); // attaching it asked for one repaint
    return *recorder;
}

inline void stopRecordingRepaints (juce::Component& component)
{
    component.setCachedComponentImage (nullptr);
}

} // namespace ovra::test
