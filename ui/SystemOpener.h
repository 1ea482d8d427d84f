#pragma once

// Hands a folder or a web page to the desktop's default handler. On Linux the handler (xdg-open) is
// started with an argument list, never through a shell, so a path or address reaches it as one
// argument whatever characters it holds; the started process is left to init, so no zombie stays
// behind in the host. Message thread; returns at once.

#include <juce_core/juce_core.h>

namespace ovra::ui
{

// The donation page: the footer's donate button opens it and the manual names it.
inline constexpr const char* donationAddress = "https://ovra.zorvik.example/donate";

namespace SystemOpener
{
    // Opens an existing directory; a file, a link to a file or a missing path opens nothing.
    bool openFolder (const juce::File& folder);

    // Opens an http or https address; any other scheme opens nothing.
    bool openWebPage (const juce::String& address);
} // namespace SystemOpener

} // namespace ovra::ui
