#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class OvraAudioProcessor;

namespace ovra
{

// Why savePreset refused or failed, for the message the user sees.
enum class SaveFailure
{
    none,
    emptyName,        // nothing of the name is left once it is cleaned
    factoryName,      // a factory preset's name, in any letter case
    folderNotCreated, // the presets folder is missing and could not be made (or there is no documents folder)
    fileNotWritten,
    tooLarge          // the file would be larger, or hold more, than the list reads: it would vanish from it
};

// What the list shows and needs to find a preset again. A user preset's file is read when it is
// loaded: a folder may hold tens of thousands of them, and every instance lists it.
struct PresetEntry
{
    juce::String name; // a user preset's file name without folder and extension
    bool isFactory = false;
    juce::File file;       // empty for factory entries
    juce::ValueTree state; // factory entries only
};

// The preset list (factory presets, then the user's files) and the current preset. Message side:
// a host may restore a state (which names the current preset) on a thread other than the editor's,
// so every change to the list, the index and the name is made under the processor's message lock,
// and whoever reads them while the other may write (the editor) holds that lock too.
class PresetManager final
{
public:
    explicit PresetManager (OvraAudioProcessor& owner);

    // Documents/ZORVIK/OVRA/Presets; never created here.
    static juce::File getPresetsFolder();
    static inline const juce::String fileSuffix { ".ovrapreset" };

    // The name as it becomes a file name: legal, visible (no leading dot), at most 48 characters.
    static juce::String sanitiseName (const juce::String& name);

    // A name from outside (a restored state) cut to the longest a file name, and so a listed preset's
    // name, can be: anything longer names no preset, and would be drawn and saved whole.
    static constexpr int maxRestoredNameLength = 255;
    static juce::String boundName (const juce::String& name);

    void refresh();

    // False, changing nothing, when the entry's file can no longer be read as a preset (it was
    // removed, emptied or spoiled since the list was made).
    bool loadPreset (int index);
    void previousPreset();
    void nextPreset();

    // Whether the parameters differ from the current preset's values, kept in memory when it was
    // loaded or saved: it reads no file, so a caller may hold the message lock.
    bool isModified() const;

    // Message thread, without the message lock: when a restored state named a user preset other than
    // the one loaded, reads that preset's values from its file for isModified to compare with.
    void prepareModifiedCheck();

    bool savePreset (const juce::String& name, SaveFailure* failure = nullptr);
    bool deletePreset (int index);

    void setCurrentPresetName (const juce::String& name);
    juce::String getCurrentPresetName() const { return currentName; }

    juce::ValueTree makeFactoryState (int index) const;

    // The entry's preset as a load applies it: a factory entry's values, or what its file holds now
    // (its impulse-response paths and the known parameters); invalid when the file cannot be read
    // or parsed.
    static juce::ValueTree readPresetState (const PresetEntry& entry);

    // Sets every ranged parameter except bypass from the tree (its default where the tree has
    // no value), then brings the cabinet slots in line with the tree's impulse-response paths.
    void applyPresetState (const juce::ValueTree& state);

private:
    OvraAudioProcessor& processor;
    // Taken once: a restore on the host's thread replaces the live tree while a rescan reads this.
    const juce::Identifier stateType;

public:
    std::vector<PresetEntry> presets;
    int currentIndex = 0;
    juce::String currentName;
    int changeCounter = 0;

private:
    template <typename Function>
    void forEachPresetParameter (Function&& function) const;

    int indexOfName (const juce::String& name) const;
    void stepPreset (int step);

    void setTargets (const juce::ValueTree& state, const juce::String& name, bool isFactory) const;
    bool holdsTargetsFor (const PresetEntry& entry) const;

    // The values of the preset named by targetsName (and targetsFactory), in the order its parameters
    // are visited: the editor asks whether the preset was changed at every tick, under the message
    // lock, and finding each value in a tree costs a search (and a user preset's file a read). Taken
    // when a preset is loaded or saved, from a factory entry's tree when needed, and from a user
    // preset's file by prepareModifiedCheck; empty when the preset could not be read.
    mutable std::vector<float> targets;
    mutable juce::String targetsName;
    mutable bool targetsFactory = false;
    mutable bool targetsTaken = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

} // namespace ovra
