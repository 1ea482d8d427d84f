#include "core/WholeFileWriter.h"

#if ! JUCE_WINDOWS
 #include <cstdio>
#endif

namespace ovra
{

namespace
{
// In the target's folder, so that the last step is a rename within one file system, but hidden and
// without the target's suffix, so that no instance's list ever shows it or loads it, also when a
// crash leaves it behind.
juce::File temporarySiblingFor (const juce::File& file)
{
    juce::Random random; // of its own: instances may save on threads of their own
    for (;;)
    {
        // Joined by hand, as the target's own path is.
        const juce::File candidate (file.getParentDirectory().getFullPathName() + juce::File::getSeparatorString() + "."
                                    + file.getFileNameWithoutExtension() + "-saving-" + juce::String::toHexString (random.nextInt()) + ".tmp");
        if (! candidate.exists())
            return candidate;
    }
}

bool putInPlace (const juce::TemporaryFile& temporary, const juce::File& file)
{
   #if JUCE_WINDOWS
    // ReplaceFile over an existing file, MoveFile otherwise: one step each, and a failure is returned
    // as it is. The C library's rename there refuses an existing target.
    juce::ignoreUnused (file);
    return temporary.overwriteTargetFileWithTemporary();
   #else
    // Not JUCE's move: when rename(2) fails (a mount that refuses renames over a file, the name taken
    // by a folder, the temporary file removed meanwhile) it deletes the target and copies over it
    // through a stream that drops a short write, and calls that a success. One rename, whose failure
    // leaves the old file untouched, is the only step that changes what the name holds.
    return std::rename (temporary.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0;
   #endif
}
} // namespace

// The stream's status is not enough: when it empties its buffer it drops a short write (a full disk, a
// file-size limit), so what reached the file is read back and compared before it takes the target's
// place.
bool replaceFileWithText (const juce::File& file, const juce::String& text)
{
    const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const juce::TemporaryFile temporary (file, temporarySiblingFor (file)); // removed whatever happens
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getSize()))
            return false;
        out.flush(); // with fsync, so that a crash after the rename finds the new file whole
        if (out.getStatus().failed())
            return false;
    }

    juce::MemoryBlock written;
    if (! temporary.getFile().loadFileAsData (written) || written != bytes)
        return false;

    return putInPlace (temporary, file);
}

} // namespace ovra
