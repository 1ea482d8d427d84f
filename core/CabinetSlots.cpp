#include "core/PluginProcessor.h"

// Cabinet-slot glue between the processor's parameters and its two cabinet simulators.
// Until the simulators land, a slot holds no file and a load always fails.

juce::String OvraAudioProcessor::getIRName (int slot) const
{
    const auto& missing = missingIRPaths[(size_t) juce::jlimit (0, 1, slot)];
    if (missing.isNotEmpty())
        return "NOT FOUND: " + missing.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    return "NO IR LOADED";
}

bool OvraAudioProcessor::loadIR (int, const juce::File&) { return false; }

void OvraAudioProcessor::clearIR (int slot) { missingIRPaths[(size_t) juce::jlimit (0, 1, slot)].clear(); }

void OvraAudioProcessor::syncCabSettings() {}
