#pragma once

// `ovra-host screenshot`: opens a plug-in's editor in a real X11 window, clicks a page tab as a user
// would, and reads the window's pixels back from the X server.

#include <juce_core/juce_core.h>

#include <functional>

namespace juce
{
class AudioPluginInstance;
}

namespace ovra::host
{

struct ScreenshotRequest
{
    juce::File bundle;
    juce::File output;   // PNG
    int width = 1600;    // asked of the editor; the editor's own limits may change it
    int page = -1;       // tab to click, 0..4; -1 leaves the page the editor opens on
    // Run on the loaded plug-in before its editor opens (parameter settings); false stops with the error.
    std::function<bool (juce::AudioPluginInstance&, juce::String& error)> prepare;
};

// 0 on success; prints what it did to stdout and errors to stderr.
int takeScreenshot (const ScreenshotRequest& request);

} // namespace ovra::host
