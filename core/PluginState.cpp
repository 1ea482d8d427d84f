#include "core/PluginProcessor.h"

void OvraAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (auto xml = valueTreeState.copyState().createXml())
        copyXmlToBinary (*xml, destination);
}

void OvraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (valueTreeState.state.getType()))
            valueTreeState.replaceState (juce::ValueTree::fromXml (*xml));
}

juce::ValueTree OvraAudioProcessor::copyStateTree() { return valueTreeState.copyState(); }

void OvraAudioProcessor::applyIRPaths (const juce::ValueTree&) {}
