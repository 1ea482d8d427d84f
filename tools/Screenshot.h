#pragma once

// `ovra-host screenshot`: opens a plug-in's editor in a real X11 window, clicks a page tab as a user
// would, and reads the window's pixels back from the X server.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace ovra::host
{

struct ScreenshotRequest
{
    juce::File bundle;
    juce::File output;   // PNG
    int width = 1600;    // asked of the editor; the editor's own limits may change it
    int page = -1;       // tab to click, 0..4; -1 leaves the page the editor opens on
    bool play = false;   // plays a guitar riff through the plug-in, in real time, while the editor is open
    // Runs on the loaded plug-in before its editor opens (parameter settings); false stops with `error`.
    std::function<bool (juce::AudioPluginInstance&, juce::String& error)> configure;
};

// 0 on success; prints what it did to stdout and errors to stderr.
int takeScreenshot (const ScreenshotRequest& request);

} // namespace ovra::host
