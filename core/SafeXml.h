#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace ovra
{

// Parses XML that came from outside (a host's project, a shared preset file). JUCE's reader recurses
// once per nesting level, takes text cut inside the root's opening tag as a whole element and builds
// every element before any can be dropped, so text nested deeper than maxDepth, not ending in a
// closed tag or holding far more elements and attributes than any state is refused before it is
// parsed.
inline constexpr int maxXmlDepth = 64;
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxDepth = maxXmlDepth);

// Whether parseUntrustedXml would return an element for the text, found by the walk alone, without
// building anything: every text the walk lets through is one the parser reads without an error.
bool isAcceptableXml (const juce::String& text, int maxDepth = maxXmlDepth);

// The framework's binary state block ("VC2!", length, UTF-8 XML), parsed as above.
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);

// Leaves in a parsed state or preset only the children whose "id" names one of the plug-in's
// parameters, the first one for each ID, in their order; every other child is deleted. Linear in
// the number of children, whatever they hold.
void keepKnownParameters (juce::XmlElement& state);

} // namespace ovra
