/*
 * Maps each cabinet slot's host parameters onto its cabinet simulator and loads or clears a slot's
 * impulse response. Every method that reads or changes the simulators or the missing-path list
 * holds messageLock. loadIR and clearIR set the slot's mode parameter and then call
 * syncCabSettings so the simulator follows at once.
 */
#include "core/PluginProcessor.h"

// Glue between the cabinet parameters and the two cabinet simulators (message thread).

namespace
{
// Clamps the slot, so -1 becomes 0 and 5 becomes 1 and no index goes past slot 1.
size_t slotIndex (int slot) { return (size_t) juce::jlimit (0, 1, slot); }

// A stored path may come from either platform: take the text after the last separator of either kind,
// up to the last dot.
juce::String displayNameOf (const juce::String& path)
{
    // "C:\IRs\room.wav" gives "room" and "/ir/Cab.v2.wav" gives "Cab.v2"; a name with no dot is
    // kept whole.
    const auto name = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
}
} // namespace

float OvraAudioProcessor::cabParameter (int slot, ovra::CabColumn column) const noexcept
{
    // Each slot's eight parameters stand together in host order, in the columns' order.
    static_assert (ovra::pCabPanA - ovra::pCabModeA == ovra::cabPan && ovra::pCabPanB - ovra::pCabModeB == ovra::cabPan);
    // Slot B's pan is pCabModeB + cabPan, which the static_assert ties to pCabPanB.
    const auto first = slotIndex (slot) == 0 ? ovra::pCabModeA : ovra::pCabModeB;
    return raw ((ovra::ParamIndex) (first + column));
}

ovra::CabSettings OvraAudioProcessor::getCabSettings (int slot) const
{
    ovra::CabSettings settings;
    // Choice values come back as floats; rounding turns them into the nearest whole index.
    settings.speaker = (int) std::round (cabParameter (slot, ovra::cabSpeaker));
    settings.cabinet = (int) std::round (cabParameter (slot, ovra::cabCabinet));
    settings.mic = (int) std::round (cabParameter (slot, ovra::cabMic));
    // Both values are scaled by 0.01, so 50 becomes 0.5.
    settings.micPos = cabParameter (slot, ovra::cabMicPos) * 0.01f;
    settings.micDist = cabParameter (slot, ovra::cabMicDist) * 0.01f;
    return settings;
}

void OvraAudioProcessor::syncCabSettings()
{
    const juce::ScopedLock lock (messageLock);
    for (int slot = 0; slot < 2; ++slot)
    {
        auto& cab = cabSimulators[(size_t) slot];
        cab.setModel (getCabSettings (slot));
        cab.setUseIR (cabParameter (slot, ovra::cabMode) >= 0.5f);
    }
}

juce::String OvraAudioProcessor::getIRName (int slot) const
{
    const juce::ScopedLock lock (messageLock);
    const auto index = slotIndex (slot);
    // A remembered missing path takes precedence over what the simulator holds, so the slot names
    // the file that could not be found.
    if (missingIRPaths[index].isNotEmpty())
        return "NOT FOUND: " + displayNameOf (missingIRPaths[index]);
    const auto& cab = cabSimulators[index];
    if (! cab.hasUserIR())
        return "NO IR LOADED";
    return cab.getIRFileName();
}

juce::File OvraAudioProcessor::getIRFile (int slot) const
{
    const juce::ScopedLock lock (messageLock);
    return cabSimulators[slotIndex (slot)].getIRPath();
}

bool OvraAudioProcessor::hasLoadedIR (int slot) const
{
    const juce::ScopedLock lock (messageLock);
    return cabSimulators[slotIndex (slot)].hasUserIR();
}

bool OvraAudioProcessor::playsLoadedIR (int slot) const
{
    const juce::ScopedLock lock (messageLock);
    return cabSimulators[slotIndex (slot)].playsUserIR();
}

namespace
{
void setModeParameter (juce::AudioProcessorValueTreeState& state, int slot, float normalised)
{
    if (auto* mode = state.getParameter (ovra::cabParameterIDs[(size_t) slot][ovra::cabMode]))
        mode->setValueNotifyingHost (normalised);
}
} // namespace

bool OvraAudioProcessor::loadIR (int slot, const juce::File& file)
{
    const juce::ScopedLock lock (messageLock);
    const auto index = slotIndex (slot);
    // On failure the missing path and the mode parameter are left as they were.
    if (! cabSimulators[index].loadIRFile (file))
        return false;

    missingIRPaths[index].clear();
    setModeParameter (valueTreeState, (int) index, 1.0f);
    // syncCabSettings takes messageLock again; this works because the ScopedLock's
    // juce::CriticalSection is re-entrant on the same thread.
    syncCabSettings();
    return true;
}

void OvraAudioProcessor::clearIR (int slot)
{
    const juce::ScopedLock lock (messageLock);
    const auto index = slotIndex (slot);
    cabSimulators[index].clearIR();
    missingIRPaths[index].clear();
    // Writing 0 to the mode makes syncCabSettings turn the user IR off for this slot.
    setModeParameter (valueTreeState, (int) index, 0.0f);
    syncCabSettings();
}
