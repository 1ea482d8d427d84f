#pragma once

// Runs a check in a forked child (a gtest death-test child), where a stack overflow or other crash
// cannot take the other cases down.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sys/resource.h>
#include <unistd.h>

namespace ovra::test
{

// For a check that would never end when its fault comes back (a read without end): the child is
// killed after the given time, and may hold 1 GiB more than it does at the start, so such a fault
// fails the test at once instead of filling the machine's memory first.
inline void limitThisChild (int secondsAllowed)
{
    ::alarm ((unsigned) secondsAllowed);

    long pages = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose (statm);
    }
    rlimit limit {};
    if (pages > 0 && ::getrlimit (RLIMIT_AS, &limit) == 0)
    {
        const auto wanted = (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE) + ((rlim_t) 1 << 30);
        if (limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max)
        {
            limit.rlim_cur = wanted;
            ::setrlimit (RLIMIT_AS, &limit);
        }
    }
}

// check() returns an empty text when all is well, or what went wrong; the child prints that and exits
// with 0 or 1. The "threadsafe" style re-runs the test binary, since the parent has threads of its own.
// With secondsAllowed above 0 the child is limited as above.
template <typename Check>
void inChildProcess (const juce::String& what, Check&& check, int secondsAllowed = 0)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            if (secondsAllowed > 0)
                limitThisChild (secondsAllowed);
            const juce::String failure = check();
            std::cerr << failure << std::flush;
            std::_Exit (failure.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "")
        << what;
}

} // namespace ovra::test
