#pragma once

// A stand-in for the desktop's opener: an "xdg-open" script first on PATH that writes the
// arguments it was given, one per line after their count, into a log beside it. The process's
// working folder moves into the stub's folder while it lives, so a command that a shell would run
// from a path ("$(touch marker)") leaves its mark there.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/stat.h>

namespace ovra::test
{

class StubOpener final
{
public:
    StubOpener()
    {
        folder.getFile().createDirectory();
        const auto script = folder.getFile().getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n"
                                "log=\"$(dirname \"$0\")/calls\"\n"
                                "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$log.part\"\n"
                                "mv \"$log.part\" \"$log\"\n",
                                false, false, "\n");
        ::chmod (script.getFullPathName().toRawUTF8(), 0755);

        previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", (folder.getFile().getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
        previousFolder = juce::File::getCurrentWorkingDirectory();
        folder.getFile().setAsCurrentWorkingDirectory();
    }

    ~StubOpener()
    {
        previousFolder.setAsCurrentWorkingDirectory();
        ::setenv ("PATH", previousPath.toRawUTF8(), 1);
        folder.getFile().deleteRecursively();
    }

    juce::File getFolder() const { return folder.getFile(); }

    // The arguments of the stub's call, once it has run (the opener starts it in the background);
    // empty when it did not run within the time.
    juce::StringArray waitForCall (int timeoutMs = 10000) const
    {
        const auto log = folder.getFile().getChildFile ("calls");
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
             ! log.existsAsFile() && juce::Time::getMillisecondCounter() < end;)
            juce::Thread::sleep (10);

        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        lines.removeEmptyStrings (false);
        if (lines.isEmpty() || lines[0].getIntValue() != lines.size() - 1)
            return {};
        lines.remove (0);
        return lines;
    }

    bool wasCalled() const
    {
        return folder.getFile().getChildFile ("calls").exists() || folder.getFile().getChildFile ("calls.part").exists();
    }

    void forget() const { folder.getFile().getChildFile ("calls").deleteFile(); }

private:
    juce::TemporaryFile folder;
    juce::String previousPath;
    juce::File previousFolder;
};

} // namespace ovra::test
