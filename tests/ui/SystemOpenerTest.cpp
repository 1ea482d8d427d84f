#include "ui/StubOpener.h"
#include "ui/SystemOpener.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{

using ovra::ui::SystemOpener::openFolder;
using ovra::ui::SystemOpener::openWebPage;

// Children of this process that have ended but were never reaped.
int zombieChildren()
{
    int count = 0;
    const auto self = ::getpid();

    if (auto* proc = ::opendir ("/proc"))
    {
        while (auto* entry = ::readdir (proc))
        {
            std::ifstream stat (std::string ("/proc/") + entry->d_name + "/stat");
            std::string line;
            if (! std::getline (stat, line))
                continue;

            // pid (command) state ppid ...: the command may hold blanks and brackets.
            std::istringstream rest (line.substr (line.rfind (')') + 1));
            char state = 0;
            int parent = 0;
            rest >> state >> parent;
            count += (state == 'Z' && parent == self) ? 1 : 0;
        }
        ::closedir (proc);
    }

    return count;
}

class SystemOpenerTest : public ::testing::Test
{
protected:
    ovra::test::StubOpener stub;
    juce::File place = stub.getFolder().getChildFile ("place");

    void SetUp() override { ASSERT_TRUE (place.createDirectory().wasOk()); }

    // Whatever a shell would have run leaves this file behind.
    bool markerExists() const { return stub.getFolder().getChildFile ("marker").exists(); }
};

// The path or address reaches the opener whole, as its only argument, and nothing in it runs.
TEST_F (SystemOpenerTest, HandsThePathOrAddressOverAsOneArgument)
{
    const juce::String odd = "Odd $(touch marker) `touch marker` \"q\" 'a'; touch marker & | > x";
    ASSERT_TRUE (place.getChildFile (odd).createDirectory().wasOk());

    struct Case
    {
        bool (*open) (const juce::String&);
        juce::String argument;
    };
    const auto folder = [] (const juce::String& path) { return openFolder (juce::File (path)); };
    const Case cases[] = {
        { folder, place.getFullPathName() },
        { folder, place.getChildFile ("with space").getFullPathName() },
        { folder, place.getChildFile (odd).getFullPathName() },
        { openWebPage, ovra::ui::donationAddress },
        { openWebPage, "https://example.invalid/?a=1&b=$(touch marker)" },
    };
    ASSERT_TRUE (place.getChildFile ("with space").createDirectory().wasOk());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.argument.toStdString());
        stub.forget();
        ASSERT_TRUE (c.open (c.argument));
        EXPECT_EQ (stub.waitForCall(), juce::StringArray (c.argument));
        EXPECT_FALSE (markerExists());
        EXPECT_EQ (zombieChildren(), 0);
    }
}

// JUCE's own opener runs an executable file it is handed; here a file where a folder should be,
// a missing path or an address of another kind opens nothing and runs nothing.
TEST_F (SystemOpenerTest, OpensNothingButFoldersAndWebPages)
{
    const auto script = place.getChildFile ("Presets");
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\ntouch \"$(dirname \"$0\")/../marker\"\n", false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));
    const auto link = place.getChildFile ("link");
    ASSERT_TRUE (script.createSymbolicLink (link, true));

    EXPECT_FALSE (openFolder (script));
    EXPECT_FALSE (openFolder (link));
    EXPECT_FALSE (openFolder (place.getChildFile ("missing")));
    EXPECT_FALSE (openFolder (juce::File()));

    for (const char* address : { "file:///bin/sh", "javascript:alert(1)", "ftp://example.invalid", "https:no-slashes",
                                 "", "/usr/bin" })
        EXPECT_FALSE (openWebPage (address)) << address;

    juce::Thread::sleep (200); // anything started by mistake would have run by now
    EXPECT_FALSE (stub.wasCalled());
    EXPECT_FALSE (markerExists());
}

// Without an opener on PATH nothing starts and the call says so.
TEST_F (SystemOpenerTest, NoOpenerOnPathOpensNothing)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", "relative/bin:", 1);
    EXPECT_FALSE (openFolder (place));
    ::setenv ("PATH", path.toRawUTF8(), 1);
    EXPECT_EQ (zombieChildren(), 0);
}

} // namespace
