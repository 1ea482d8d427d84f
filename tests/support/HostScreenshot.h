#pragma once

// Runs our test host's screenshot command on the built OVRA.vst3 (inside whatever X server DISPLAY
// names, normally a PrivateXvfb) and reads the PNG it wrote back.

#include <juce_gui_basics/juce_gui_basics.h>

namespace ovra::test
{

struct HostScreenshot
{
    bool started = false, finished = false;
    juce::uint32 exitCode = 0;
    juce::String output; // what the host printed
    juce::Image image;   // invalid when the host wrote no picture

    bool succeeded() const noexcept { return finished && exitCode == 0; }
};

// `arguments` follow the picture's path on the host's command line. The picture goes to `keepAs`, or to
// a temporary file that is removed once read.
inline HostScreenshot runHostScreenshot (const juce::StringArray& arguments, const juce::File& keepAs = {})
{
    const auto file = keepAs == juce::File() ? juce::File::createTempFile (".png") : keepAs;
    juce::StringArray command { juce::File (OVRA_HOST_TOOL).getFullPathName(), "screenshot",
                                juce::File (OVRA_VST3_BUNDLE).getFullPathName(), file.getFullPathName() };
    command.addArray (arguments);

    HostScreenshot shot;
    juce::ChildProcess host;
    shot.started = host.start (command);
    if (! shot.started)
        return shot;
    shot.output = host.readAllProcessOutput();
    shot.finished = host.waitForProcessToFinish (120000);
    shot.exitCode = host.getExitCode();
    shot.image = juce::ImageFileFormat::loadFrom (file);
    if (keepAs == juce::File())
        file.deleteFile();
    return shot;
}

} // namespace ovra::test
