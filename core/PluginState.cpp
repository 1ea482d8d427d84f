#include "core/PluginProcessor.h"
#include "core/SafeXml.h"
#include "core/PresetManager.h"

#include <cmath>

namespace
{
const juce::Identifier versionProperty { "version" };
const juce::Identifier presetProperty { "preset" };
const std::array<juce::Identifier, 2> irPathProperties { juce::Identifier ("irPath"), juce::Identifier ("irPathB") };

// The framework would hand a "value" that reads as NaN straight to the parameter; without
// its value the parameter takes its default instead.
void dropNonNumericValues (juce::ValueTree& tree)
{
    for (auto child : tree)
        if (child.hasProperty ("value") && std::isnan (static_cast<double> (child.getProperty ("value"))))
            child.removeProperty ("value", nullptr);
}

// JUCE 7 resets a parameter whose child is missing from a replaced state to its default;
// a state that does not mention a parameter is meant to leave it as it is.
void keepUnmentionedParameters (juce::ValueTree& tree, const juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            if (tree.getChildWithProperty ("id", ranged->getParameterID()).isValid())
                continue;

            juce::ValueTree child ("PARAM");
            child.setProperty ("id", ranged->getParameterID(), nullptr);
            child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
            tree.appendChild (child, nullptr);
        }
    }
}
} // namespace

juce::ValueTree OvraAudioProcessor::copyStateTree()
{
    const juce::ScopedLock lock (messageLock);
    auto tree = valueTreeState.copyState();
    tree.setProperty (versionProperty, "2.1.0", nullptr);

    for (size_t slot = 0; slot < 2; ++slot)
    {
        const auto loaded = getIRFile ((int) slot);
        tree.setProperty (irPathProperties[slot],
                          loaded != juce::File() ? loaded.getFullPathName() : missingIRPaths[slot],
                          nullptr);
    }

    return tree;
}

void OvraAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const juce::ScopedLock lock (messageLock);
    auto tree = copyStateTree();
    tree.setProperty (presetProperty, presetManager != nullptr ? presetManager->getCurrentPresetName() : juce::String(), nullptr);

    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destination);
}

void OvraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (messageLock);
    auto xml = ovra::parseStateBlock (data, sizeInBytes);
    if (xml == nullptr)
        return;

    // hasTagName would assert on a tag that differs only in case; the live tree keeps the
    // proper type so that what is saved next carries it.
    const auto stateType = valueTreeState.state.getType();
    if (! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return;

    xml->setTagName (stateType);
    // Unknown children would otherwise be kept and written back with every later save.
    ovra::keepKnownParameters (*xml);

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // A path no file can have is no path: it is neither kept in the live state nor written back.
    for (const auto& property : irPathProperties)
        if (ovra::CabSimulator::isLongerThanAnyPath (tree.getProperty (property).toString()))
            tree.removeProperty (property, nullptr);

    // The name stays in the live tree and is written back by every later save, state or preset, and
    // the save dialog proposes it: a name longer than any preset's is cut where no file name reaches.
    if (tree.hasProperty (presetProperty))
        tree.setProperty (presetProperty, ovra::PresetManager::boundName (tree.getProperty (presetProperty).toString()), nullptr);

    dropNonNumericValues (tree);
    keepUnmentionedParameters (tree, *this);
    valueTreeState.replaceState (tree);
    applyIRPaths (tree);

    if (presetManager != nullptr)
        presetManager->setCurrentPresetName (tree.getProperty (presetProperty).toString());
}

bool OvraAudioProcessor::setStateInformationChecked (const void* data, int sizeInBytes)
{
    // Every refusal returns before the live tree is replaced, and a block that is applied replaces
    // it with a tree of its own: whether the tree is another one tells the two apart.
    const juce::ScopedLock lock (messageLock);
    const auto before = valueTreeState.state;
    setStateInformation (data, sizeInBytes);
    return valueTreeState.state != before;
}

void OvraAudioProcessor::applyIRPaths (const juce::ValueTree& tree)
{
    const juce::ScopedLock lock (messageLock);
    // The slots are driven directly rather than through loadIR and clearIR, which also switch
    // the slot's mode: here the modes belong to the state or preset being applied.
    for (size_t slot = 0; slot < 2; ++slot)
    {
        auto& cab = getCab ((int) slot);
        const auto path = tree.getProperty (irPathProperties[slot]).toString();
        missingIRPaths[slot].clear();

        // A path longer than any file's (a preset may hold one) is no path either.
        if (path.isEmpty() || ovra::CabSimulator::isLongerThanAnyPath (path))
        {
            cab.clearIR();
            continue;
        }

        if (cab.getIRPath().getFullPathName() == path)
            continue; // already loaded: not read again

        // The slot opens only an absolute path to a regular file; anything else is remembered. A slot
        // that fails ends as a fresh instance would have it: the response it held before belongs to
        // another state, and playing or saving it would silently replace the path asked for.
        if (! cab.loadIRFile (path))
        {
            cab.clearIR();
            missingIRPaths[slot] = path;
        }
    }

    syncCabSettings();
}
