#pragma once

// A private X server for the tests that open the editor in a real window. Xvfb picks a free display
// number itself and reports it (-displayfd), so suites that run side by side never race for one number
// or end up sharing a server that the other suite then shuts down.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace ovra::test
{

class PrivateXvfb final
{
public:
    // Starts Xvfb with one screen of the given size ("2816x1536x24") and points DISPLAY at it.
    // display stays empty when Xvfb could not be started (tools/install-deps.sh installs it).
    explicit PrivateXvfb (const juce::String& screen)
    {
        if (! server.start (juce::StringArray { "Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp" },
                            juce::ChildProcess::wantStdOut))
            return;

        juce::String number;
        for (char c = 0; server.readProcessOutput (&c, 1) == 1 && c != '\n';)
            number += c;

        if (number.isNotEmpty() && number.containsOnly ("0123456789"))
        {
            display = ":" + number;
            ::setenv ("DISPLAY", display.toRawUTF8(), 1);
        }
    }

    ~PrivateXvfb() { server.kill(); }

    juce::String display;

private:
    juce::ChildProcess server;
};

} // namespace ovra::test
