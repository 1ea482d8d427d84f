// ovra-replace-check: run under wine by tools/windows/check.sh. The Windows build puts a saved preset's
// file in place through ReplaceFile rather than rename, so this shows there that a save over an
// existing preset replaces it whole, that a new name gets its file, and that nothing else is left.

#include "core/WholeFileWriter.h"

#include <iostream>

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}
} // namespace

int main()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ovra-replace-check", {}, false);
    if (! folder.createDirectory().wasOk())
    {
        std::cout << "replace: no folder could be made in " << folder.getParentDirectory().getFullPathName() << "\n";
        return 1;
    }

    const juce::String before ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<OVRASTATE presetName=\"Keep\"/>\r\n");
    const auto after = juce::String::repeatedString ("<PARAM id=\"gain\" value=\"8.0\"/>\r\n", 200);
    const auto keep = folder.getChildFile ("Keep.ovrapreset");
    const auto next = folder.getChildFile ("Next.ovrapreset");

    juce::String failures;
    if (! keep.replaceWithText (before) || bytesOf (keep) != bytesOf (before))
        failures << "the existing file could not be made\n";
    else if (! ovra::replaceFileWithText (keep, after))
        failures << "a save over an existing file was reported as failed\n";
    else if (bytesOf (keep) != bytesOf (after))
        failures << "a save over an existing file left " << (int) keep.getSize() << " bytes, not the " << after.length() << " saved\n";

    if (! ovra::replaceFileWithText (next, after))
        failures << "a save under a new name was reported as failed\n";
    else if (bytesOf (next) != bytesOf (after))
        failures << "a save under a new name left " << (int) next.getSize() << " bytes, not the " << after.length() << " saved\n";

    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        if (file != keep && file != next)
            failures << "left behind: " << file.getFileName() << "\n";

    folder.deleteRecursively();
    if (failures.isNotEmpty())
    {
        std::cout << failures;
        return 1;
    }
    std::cout << "replace: a save over an existing file replaced it whole (" << after.length()
              << " bytes over " << before.length() << "), a new name got its file, nothing else was left\n";
    return 0;
}
