#include "ui/SystemOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <string>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace ovra::ui::SystemOpener
{

namespace
{
bool isWebAddress (const juce::String& address)
{
    const auto scheme = address.trim().upToFirstOccurrenceOf (":", false, false);
    return (scheme.equalsIgnoreCase ("https") || scheme.equalsIgnoreCase ("http"))
           && address.trim().substring (scheme.length()).startsWith ("://");
}

#if JUCE_LINUX || JUCE_BSD
// The first executable "xdg-open" in an absolute folder of PATH; relative entries (the current
// folder) are not searched.
juce::File findOpener()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

    for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
    {
        if (! juce::File::isAbsolutePath (folder))
            continue;

        const auto candidate = juce::File (folder).getChildFile ("xdg-open");
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }

    return {};
}

// Starts the opener with one argument. The child forks the opener and exits at once, and is reaped
// here, so init adopts the opener and reaps it whenever it ends. Between fork and exec only
// async-signal-safe calls run: everything is prepared beforehand.
bool launch (const juce::String& argument)
{
    const auto opener = findOpener();
    if (opener == juce::File())
        return false;

    std::string program = opener.getFullPathName().toStdString();
    std::string text = argument.toStdString();
    char* const argv[] = { program.data(), text.data(), nullptr };

    const auto child = ::fork();
    if (child < 0)
        return false;

    if (child == 0)
    {
        const auto grandchild = ::fork();
        if (grandchild == 0)
        {
            ::setsid();
            ::closefrom (3); // the host's files, sockets and display connection stay with the host
            ::execv (argv[0], argv);
            ::_exit (127);
        }
        ::_exit (grandchild > 0 ? 0 : 1);
    }

    int status = 0;
    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return false;

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
#endif
} // namespace

bool openFolder (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return false;

#if JUCE_LINUX || JUCE_BSD
    return launch (folder.getFullPathName());
#else
    // The shell's own handler takes the path as a document, not as a command line.
    return folder.startAsProcess();
#endif
}

bool openWebPage (const juce::String& address)
{
    if (! isWebAddress (address))
        return false;

#if JUCE_LINUX || JUCE_BSD
    return launch (address.trim());
#else
    return juce::URL (address.trim()).launchInDefaultBrowser();
#endif
}

} // namespace ovra::ui::SystemOpener
