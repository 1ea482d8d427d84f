#pragma once

#include <juce_core/juce_core.h>

namespace ovra
{

// Puts the text in the file's place whole, or leaves whatever was there as it was and returns false.
// The text goes into a hidden file beside the target (no suffix a listing looks for), is read back
// from the disk, and then takes the target's place in one step; true only when it has.
bool replaceFileWithText (const juce::File& file, const juce::String& text);

} // namespace ovra
