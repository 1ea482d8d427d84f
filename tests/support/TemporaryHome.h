#pragma once

// Points HOME at a fresh folder while it lives, so the user's documents folder (~/Documents without
// an XDG configuration) and the presets folder below it are the test's own. JUCE reads HOME afresh
// whenever it resolves "~".

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/stat.h>

namespace ovra::test
{

class TemporaryHome final
{
public:
    TemporaryHome()
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home;
        folder.getFile().createDirectory();
        ::setenv ("HOME", getFile().getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        // Permissions a test took away must come back, or the folder cannot be removed.
        for (auto& file : getFile().findChildFiles (juce::File::findFilesAndDirectories, true))
            ::chmod (file.getFullPathName().toRawUTF8(), file.isDirectory() ? 0755 : 0644);
        getFile().deleteRecursively();
        ::setenv ("HOME", previous.toRawUTF8(), 1);
    }

    juce::File getFile() const { return folder.getFile(); }
    juce::File getPresetsFolder() const { return getFile().getChildFile ("Documents/ZORVIK/OVRA/Presets"); }

private:
    juce::TemporaryFile folder;
    juce::String previous;
};

} // namespace ovra::test
