#pragma once

// Gives the test process an X display of its own, a private Xvfb, for what JUCE builds only with a
// display: an alert window asks the desktop for its monitors as it is made. Include this before
// support/JuceEnvironment.h, so the display exists before JUCE looks for one; it goes after JUCE.
//
// A bare Xvfb has no window manager, so window-manager atoms JUCE reads do not exist and the server
// answers with errors. A host installs its own X error handler and carries on; JUCE installs one only
// in a stand-alone application, so the test installs one as a host would (Xlib's default one ends
// the process).

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <dlfcn.h>

namespace ovra::test
{

class XvfbEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Xvfb picks a free display number itself and writes it to the descriptor named.
        ASSERT_TRUE (server.start (juce::StringArray { "Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp" },
                                   juce::ChildProcess::wantStdOut))
            << "Xvfb could not be started";

        juce::String number;
        for (char c = 0; server.readProcessOutput (&c, 1) == 1 && c != '\n';)
            number += c;

        ASSERT_TRUE (number.containsOnly ("0123456789") && number.isNotEmpty()) << "Xvfb gave no display";
        ::setenv ("DISPLAY", (":" + number).toRawUTF8(), 1);

        // The same library JUCE loads, so the handler is the one its calls reach.
        using Handler = int (*) (void*, void*);
        auto* xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        ASSERT_NE (xlib, nullptr);
        auto* setErrorHandler = reinterpret_cast<Handler (*) (Handler)> (::dlsym (xlib, "XSetErrorHandler"));
        ASSERT_NE (setErrorHandler, nullptr);
        setErrorHandler ([] (void*, void*) { return 0; });
    }

    void TearDown() override { server.kill(); }

private:
    juce::ChildProcess server;
};

inline const auto* const xvfbEnvironment = ::testing::AddGlobalTestEnvironment (new XvfbEnvironment());

} // namespace ovra::test
