#include "core/PresetManager.h"
#include "core/SafeXml.h"
#include "core/WholeFileWriter.h"

#include "core/FactoryPresets.h"
#include "core/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

namespace ovra
{

namespace
{
constexpr int maxNameLength = 48;

// Loading skips parameters that already hold the preset's value; the modified check tolerates
// the rounding a host may apply to stored values.
constexpr float loadTolerance = 1.0e-6f;
constexpr float modifiedTolerance = 2.0e-4f;

bool isHidden (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

// A real preset file holds a few kilobytes; every instance lists the whole folder when it is created.
constexpr std::uintmax_t maxPresetFileBytes = 1024 * 1024;

// A special file with the preset suffix (a FIFO or a device) would block or never end when read, and
// a file far larger than any preset (a huge or sparse one) would make instance creation crawl.
bool isRegularFileOfPresetSize (const juce::File& file)
{
    std::error_code error;
    const auto path = std::filesystem::u8path (file.getFullPathName().toRawUTF8());
    if (! std::filesystem::is_regular_file (path, error))
        return false;
    const auto bytes = std::filesystem::file_size (path, error);
    return ! error && bytes <= maxPresetFileBytes;
}

// The file's text, or nothing when it cannot be read or holds more than a preset may. The size
// checked above is not trusted: some regular files (those under /proc, reached through a link)
// report 0 bytes and never end, so at most one byte beyond the limit is read.
std::optional<juce::String> readPresetText (const juce::File& file)
{
    if (! isRegularFileOfPresetSize (file))
        return std::nullopt;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return std::nullopt;

    juce::MemoryBlock data;
    const int oneBytePastTheLimit = (int) maxPresetFileBytes + 1;
    if (stream.readIntoMemoryBlock (data, oneBytePastTheLimit) > maxPresetFileBytes)
        return std::nullopt;

    // As File::loadFileAsString reads it: a byte-order mark chooses UTF-16, UTF-8 otherwise.
    return juce::String::createStringFromData (data.getData(), (int) data.getSize());
}

// Parsed from text so that a document type declaration cannot pull in other files.
std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file)
{
    const auto text = readPresetText (file);
    return text.has_value() ? parseUntrustedXml (*text) : nullptr;
}

// What a loaded user preset keeps: its impulse-response paths, and the id and value of each
// parameter it names (the first child for each). Nothing else plays a part when it is loaded.
juce::ValueTree presetTreeFrom (juce::XmlElement& xml)
{
    keepKnownParameters (xml);

    juce::ValueTree tree (xml.getTagName());
    for (const auto* name : { "irPath", "irPathB" })
        if (xml.hasAttribute (name))
            tree.setProperty (name, xml.getStringAttribute (name), nullptr);

    for (const auto* element : xml.getChildIterator())
    {
        juce::ValueTree child (element->getTagName());
        child.setProperty ("id", element->getStringAttribute ("id"), nullptr);
        // As the text would convert when loaded: text that holds no number gives 0.
        if (element->hasAttribute ("value"))
            child.setProperty ("value", element->getDoubleAttribute ("value"), nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

// The preset's value for the parameter, snapped and normalised, or the parameter's default when
// the tree holds none (a value that is not a number counts as none).
float presetTarget (const juce::RangedAudioParameter& parameter, const juce::ValueTree& state)
{
    const auto child = state.getChildWithProperty ("id", parameter.getParameterID());

    if (! child.isValid() || ! child.hasProperty ("value"))
        return parameter.getDefaultValue();

    auto value = static_cast<double> (child.getProperty ("value"));

    if (std::isnan (value))
        return parameter.getDefaultValue();

    const auto& range = parameter.getNormalisableRange();
    value = juce::jlimit ((double) range.start, (double) range.end, value);
    return parameter.convertTo0to1 (range.snapToLegalValue ((float) value));
}
} // namespace

PresetManager::PresetManager (OvraAudioProcessor& owner)
    : processor (owner), stateType (owner.valueTreeState.state.getType())
{
    refresh();
    currentName = presets.empty() ? juce::String() : presets.front().name;
}

juce::File PresetManager::getPresetsFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (documents.getFullPathName().isEmpty())
        return {};

    return documents.getChildFile ("ZORVIK").getChildFile ("OVRA").getChildFile ("Presets");
}

juce::String PresetManager::sanitiseName (const juce::String& name)
{
    const auto legal = juce::File::createLegalFileName (name.trim());

    juce::String visible;
    for (auto p = legal.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (! isHidden (c))
            visible += juce::String::charToString (c);
    }

    // A leading dot hides the file on Unix-like systems.
    visible = visible.trim();
    while (visible.startsWithChar ('.'))
        visible = visible.substring (1).trimStart();

    return visible.substring (0, maxNameLength);
}

juce::String PresetManager::boundName (const juce::String& name)
{
    return name.length() <= maxRestoredNameLength ? name : name.substring (0, maxRestoredNameLength);
}

template <typename Function>
void PresetManager::forEachPresetParameter (Function&& function) const
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() != "bypass")
                function (*ranged);
}

int PresetManager::indexOfName (const juce::String& name) const
{
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;

    return -1;
}

juce::ValueTree PresetManager::makeFactoryState (int index) const
{
    const auto& factory = getFactoryPresets();
    if (! juce::isPositiveAndBelow (index, (int) factory.size()))
        return {};

    const auto& preset = factory[(size_t) index];
    juce::ValueTree tree (stateType);

    forEachPresetParameter ([&] (juce::RangedAudioParameter& parameter)
    {
        const auto id = parameter.getParameterID();
        auto value = (double) parameter.convertFrom0to1 (parameter.getDefaultValue());

        for (const auto& pair : preset.values)
            if (pair.id == id)
                value = pair.value;

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", value, nullptr);
        tree.appendChild (child, nullptr);
    });

    tree.setProperty ("irPath", juce::String(), nullptr);
    tree.setProperty ("irPathB", juce::String(), nullptr);
    return tree;
}

void PresetManager::refresh()
{
    std::vector<PresetEntry> entries;
    const auto numFactory = (int) getFactoryPresets().size();
    for (int i = 0; i < numFactory; ++i)
        entries.push_back ({ getFactoryPresets()[(size_t) i].name, true, {}, makeFactoryState (i) });

    std::vector<PresetEntry> userEntries;
    const auto folder = getPresetsFolder();

    if (folder.isDirectory())
    {
        // Only files that would load are listed, so each is read and checked as a load parses it;
        // nothing of it is built or kept.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + fileSuffix))
            if (const auto text = readPresetText (file); text.has_value() && isAcceptableXml (*text))
                userEntries.push_back ({ file.getFileNameWithoutExtension(), false, file, {} });
    }

    // Natural order ignores case; on a case-sensitive file system "Lead" and "lead" can both
    // exist, so a plain comparison breaks the tie to keep the order stable between scans.
    std::sort (userEntries.begin(), userEntries.end(), [] (const PresetEntry& a, const PresetEntry& b)
    {
        if (const auto natural = a.name.compareNatural (b.name); natural != 0)
            return natural < 0;
        return a.name.compare (b.name) < 0;
    });

    for (auto& entry : userEntries)
        entries.push_back (std::move (entry));

    // The folder is read without the lock, so a restore on the host's thread never waits for it.
    const juce::ScopedLock lock (processor.messageLock);
    presets = std::move (entries);
    currentIndex = juce::jmax (0, indexOfName (currentName));
    ++changeCounter;
}

void PresetManager::applyPresetState (const juce::ValueTree& state)
{
    forEachPresetParameter ([&] (juce::RangedAudioParameter& parameter)
    {
        const auto target = presetTarget (parameter, state);

        if (std::abs (parameter.getValue() - target) > loadTolerance)
        {
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost (target);
            parameter.endChangeGesture();
        }
    });

    processor.applyIRPaths (state);
}

juce::ValueTree PresetManager::readPresetState (const PresetEntry& entry)
{
    if (entry.isFactory)
        return entry.state;

    const auto xml = readPresetXml (entry.file);
    return xml != nullptr ? presetTreeFrom (*xml) : juce::ValueTree();
}

bool PresetManager::loadPreset (int index)
{
    PresetEntry entry;
    {
        const juce::ScopedLock lock (processor.messageLock);
        if (presets.empty())
            return false;

        index = juce::jlimit (0, (int) presets.size() - 1, index);
        entry = presets[(size_t) index];
    }

    // The file is read without the lock, so a restore on the host's thread never waits for it.
    const auto state = readPresetState (entry);
    if (! state.isValid())
        return false;

    // Not under the lock: the parameters tell the host of their changes, and a host restoring a
    // state on a thread of its own may hold a lock of its own while it waits for ours.
    applyPresetState (state);

    const juce::ScopedLock lock (processor.messageLock);
    currentIndex = index;
    currentName = entry.name;
    ++changeCounter;
    setTargets (state, entry.name, entry.isFactory); // what was loaded, not what the file may hold by now
    return true;
}

void PresetManager::previousPreset()
{
    stepPreset (-1);
}

void PresetManager::nextPreset()
{
    stepPreset (1);
}

// Goes on past entries that no longer load: their files were removed, emptied or spoiled since the
// list was made, so they leave it as the next rescan would drop them. When no other entry loads, the
// current preset stays.
void PresetManager::stepPreset (int step)
{
    int current = 0, index = 0;
    {
        const juce::ScopedLock lock (processor.messageLock);
        const auto n = (int) presets.size();
        if (n == 0)
            return;
        current = index = juce::jlimit (0, n - 1, currentIndex);
    }

    for (;;)
    {
        {
            const juce::ScopedLock lock (processor.messageLock);
            const auto n = (int) presets.size();
            index = (index + n + step) % n;
            if (index == current)
                return;
        }

        if (loadPreset (index))
            return;

        const juce::ScopedLock lock (processor.messageLock);
        presets.erase (presets.begin() + index);
        if (currentIndex > index)
            --currentIndex;
        if (current > index)
            --current;
        if (step > 0)
            --index; // the entry after it has moved into its place
        ++changeCounter;
    }
}

void PresetManager::setTargets (const juce::ValueTree& state, const juce::String& name, bool isFactory) const
{
    targets.clear();
    if (state.isValid())
        forEachPresetParameter ([&] (juce::RangedAudioParameter& parameter) { targets.push_back (presetTarget (parameter, state)); });
    targetsName = name;
    targetsFactory = isFactory;
    targetsTaken = true;
}

bool PresetManager::holdsTargetsFor (const PresetEntry& entry) const
{
    return targetsTaken && targetsFactory == entry.isFactory && targetsName == entry.name;
}

void PresetManager::prepareModifiedCheck()
{
    PresetEntry entry;
    const auto wanted = [this] (const PresetEntry& e)
    {
        return ! e.isFactory && e.name == currentName && ! holdsTargetsFor (e);
    };

    // Never waits for a restore on the host's thread: the editor asks again at its next tick.
    {
        const juce::ScopedTryLock lock (processor.messageLock);
        if (! lock.isLocked() || ! juce::isPositiveAndBelow (currentIndex, (int) presets.size())
            || ! wanted (presets[(size_t) currentIndex]))
            return;
        entry = presets[(size_t) currentIndex];
    }

    // Read without the lock, so a restore never waits for it.
    const auto state = readPresetState (entry);

    // A restore or a load may have named another preset meanwhile.
    const juce::ScopedTryLock lock (processor.messageLock);
    if (lock.isLocked() && juce::isPositiveAndBelow (currentIndex, (int) presets.size()) && presets[(size_t) currentIndex].file == entry.file
        && wanted (presets[(size_t) currentIndex]))
        setTargets (state, entry.name, false);
}

bool PresetManager::isModified() const
{
    if (! juce::isPositiveAndBelow (currentIndex, (int) presets.size()))
        return false;

    const auto& entry = presets[(size_t) currentIndex];
    if (entry.name != currentName)
        return false;

    // A factory preset's values are at hand; a user preset's file is never read here, under the
    // message lock a restore waits for, but by prepareModifiedCheck. Until then it counts as unchanged.
    if (! holdsTargetsFor (entry))
    {
        if (! entry.isFactory)
            return false;
        setTargets (entry.state, entry.name, true);
    }

    bool modified = false;
    size_t i = 0;
    forEachPresetParameter ([&] (juce::RangedAudioParameter& parameter)
    {
        if (! modified && i < targets.size())
            modified = std::abs (parameter.getValue() - targets[i]) > modifiedTolerance;
        ++i;
    });

    return modified;
}

bool PresetManager::savePreset (const juce::String& name, SaveFailure* failure)
{
    const auto fail = [failure] (SaveFailure why)
    {
        if (failure != nullptr)
            *failure = why;
        return false;
    };

    const auto cleanName = sanitiseName (name);
    if (cleanName.isEmpty())
        return fail (SaveFailure::emptyName);

    for (const auto& factory : getFactoryPresets())
        if (factory.name.equalsIgnoreCase (cleanName))
            return fail (SaveFailure::factoryName);

    const auto folder = getPresetsFolder();
    if (folder.getFullPathName().isEmpty())
        return fail (SaveFailure::folderNotCreated);

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return fail (SaveFailure::folderNotCreated);

    auto tree = processor.copyStateTree();
    tree.setProperty ("presetName", cleanName, nullptr);

    const auto xml = tree.createXml();
    if (xml == nullptr)
        return fail (SaveFailure::fileNotWritten);

    // The default text format: XML declaration, lines wrapped at 60 columns, CRLF line ends. A
    // restored state may have brought root attributes of any size into the live tree; a file that
    // the list would leave out is not written, so the preset never silently vanishes.
    const auto text = xml->toString();
    if (text.getNumBytesAsUTF8() > maxPresetFileBytes || ! isAcceptableXml (text))
        return fail (SaveFailure::tooLarge);

    // Joined by hand: getChildFile takes a name starting with "~" for an absolute path and
    // would resolve it outside the folder.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + cleanName + fileSuffix);
    if (! replaceFileWithText (file, text))
        return fail (SaveFailure::fileNotWritten);

    if (failure != nullptr)
        *failure = SaveFailure::none;

    {
        const juce::ScopedLock lock (processor.messageLock);
        currentName = cleanName;
        setTargets (tree, cleanName, false); // what was saved: the current values
    }
    refresh();
    return true;
}

bool PresetManager::deletePreset (int index)
{
    juce::File file;
    {
        const juce::ScopedLock lock (processor.messageLock);
        if (! juce::isPositiveAndBelow (index, (int) presets.size()) || presets[(size_t) index].isFactory)
            return false;
        file = presets[(size_t) index].file;
    }

    // A file that has already vanished counts as moved to the trash.
    if (! file.moveToTrash() && ! file.deleteFile())
        return false;

    {
        const juce::ScopedLock lock (processor.messageLock);
        if (index == currentIndex)
            currentName = presets.front().name;
    }

    refresh();
    return true;
}

void PresetManager::setCurrentPresetName (const juce::String& name)
{
    if (name.isEmpty())
        return;

    const juce::ScopedLock lock (processor.messageLock);
    currentName = name;
    if (const auto index = indexOfName (name); index >= 0)
        currentIndex = index;

    ++changeCounter;
}

} // namespace ovra
