#pragma once

// A new, empty folder of the test's own under the temporary directory. Test processes run side by side,
// so a fixed name would be shared (and deleted) by another process's fixture: the name carries a random
// part.

#include <juce_core/juce_core.h>

namespace ovra::test
{

inline juce::File makeTemporaryFolder (const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile (name + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), "", false);
    folder.createDirectory();
    return folder;
}

} // namespace ovra::test
