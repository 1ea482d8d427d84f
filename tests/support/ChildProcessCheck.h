#pragma once

// Runs a check in a forked child (a gtest death-test child), where a stack overflow or other crash
// cannot take the other cases down.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <iostream>

namespace ovra::test
{

// check() returns an empty text when all is well, or what went wrong; the child prints that and exits
// with 0 or 1. The "threadsafe" style re-runs the test binary, since the parent has threads of its own.
template <typename Check>
void inChildProcess (const juce::String& what, Check&& check)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            const juce::String failure = check();
            std::cerr << failure << std::flush;
            std::_Exit (failure.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "")
        << what;
}

} // namespace ovra::test
