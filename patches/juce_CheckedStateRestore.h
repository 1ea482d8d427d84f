#pragma once

// JUCE's AudioProcessor::setStateInformation returns nothing, so the VST3 client wrapper answered
// every state it read as restored. A processor that may refuse a state block also derives from this,
// and the patched wrapper (juce-vst3-wrapper.patch) restores through it instead, answering the
// host's setState with kResultFalse for a block that was refused. Framework-neutral on purpose: it
// names nothing of the plug-in, so the patch stays a fix to the framework.
namespace juce
{
class CheckedStateRestore
{
public:
    virtual ~CheckedStateRestore() = default;

    // Restores as setStateInformation does, and tells whether the block was applied: false when it
    // was refused and nothing changed.
    virtual bool setStateInformationChecked (const void* data, int sizeInBytes) = 0;
};
} // namespace juce
