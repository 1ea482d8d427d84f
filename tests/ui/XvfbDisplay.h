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

#include "support/PrivateXvfb.h"

#include <dlfcn.h>

namespace ovra::test
{

class XvfbEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        xvfb = std::make_unique<PrivateXvfb> ("1920x1080x24");
        ASSERT_TRUE (xvfb->display.isNotEmpty()) << "Xvfb could not be started";

        // The same library JUCE loads, so the handler is the one its calls reach.
        using Handler = int (*) (void*, void*);
        auto* xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        ASSERT_NE (xlib, nullptr);
        auto* setErrorHandler = reinterpret_cast<Handler (*) (Handler)> (::dlsym (xlib, "XSetErrorHandler"));
        ASSERT_NE (setErrorHandler, nullptr);
        setErrorHandler ([] (void*, void*) { return 0; });
    }

    void TearDown() override { xvfb.reset(); }

private:
    std::unique_ptr<PrivateXvfb> xvfb;
};

inline const auto* const xvfbEnvironment = ::testing::AddGlobalTestEnvironment (new XvfbEnvironment());

} // namespace ovra::test
