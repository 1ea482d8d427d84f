#pragma once

// `ovra-host screenshot`: opens a plug-in's editor in a real X11 window, clicks a page tab as a user
// would, and reads the window's pixels back from the X server. The Windows host's counterpart
// (ScreenshotWindows.cpp, for wine on an X display) takes the size, page, clicks and settings only.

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
    // Windows only: clicks the five tabs in turn and writes one picture after each, `output` with
    // "-page0" .. "-page4" before its extension (one start of the host under wine rather than five).
    bool eachPage = false;
    bool play = false;   // plays a guitar riff through the plug-in, in real time, while the editor is open
    double toneHz = 0.0; // plays a steady sine of this frequency instead (a tuner in tune)
    // Further clicks after the tab's, in design units of the editor's 1600 x 800 grid; a menu or dialog
    // opened this way is in the picture where it lies over the editor.
    juce::Array<juce::Point<float>> clicks;
    // Drags after the clicks, each from one design point to another, pressed all the way.
    juce::Array<std::pair<juce::Point<float>, juce::Point<float>>> drags;
    // After the drags the pointer moves to each of these design points in turn, without a press, and
    // stays on the last one for the picture (a hover look).
    juce::Array<juce::Point<float>> hovers;
    bool hostBypass = false;  // the host switches its bypass on once the editor is open
    bool reopen = false;      // the editor is closed and opened again before the picture
    juce::Point<int> resize;  // the host window's size asked last, as a user dragging the host's frame
    // Runs on the loaded plug-in before its editor opens (parameter settings); false stops with `error`.
    std::function<bool (juce::AudioPluginInstance&, juce::String& error)> configure;
};

// 0 on success; prints what it did to stdout and errors to stderr.
int takeScreenshot (const ScreenshotRequest& request);

} // namespace ovra::host
