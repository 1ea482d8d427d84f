#pragma once

// The one maker of synthetic mouse events for tests that hand events straight to a component's
// handlers, without a window or a peer.

#include <juce_gui_basics/juce_gui_basics.h>

namespace ovra::test
{

// An event at `position` for a press that began at `downPosition` (both in the component's own
// coordinates), from the main mouse source.
inline juce::MouseEvent syntheticMouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                             int clicks, juce::Point<float> downPosition, bool draggedSinceDown)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             downPosition,
             now,
             clicks,
             draggedSinceDown };
}

} // namespace ovra::test
