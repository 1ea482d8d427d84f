#include "core/FactoryPresets.h"
#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "support/ChildProcessCheck.h"
#include "support/JuceEnvironment.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <dlfcn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// Each test gets its own home folder, so the documents folder (~/Documents without an XDG
// configuration) and the presets folder below it start out missing. JUCE reads HOME afresh
// whenever it resolves "~".
class PresetManagerTest : public ::testing::Test
{
protected:
    ovra::test::TemporaryHome home; // first, so nothing resolves the real HOME

    void SetUp() override { folder = home.getPresetsFolder(); }

    void writeUserFile (const juce::String& fileName, const juce::String& content)
    {
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile (fileName).replaceWithText (content));
    }

    static juce::StringArray names (const ovra::PresetManager& manager)
    {
        juce::StringArray result;
        for (const auto& entry : manager.presets)
            result.add (entry.name);
        return result;
    }

    static juce::StringArray userNames (const ovra::PresetManager& manager)
    {
        juce::StringArray result;
        for (const auto& entry : manager.presets)
            if (! entry.isFactory)
                result.add (entry.name);
        return result;
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor->valueTreeState.getParameter (id); }
    float valueOf (const char* id) { return processor->valueTreeState.getRawParameterValue (id)->load(); }
    void setValue (const char* id, float plainValue)
    {
        parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (plainValue));
    }

    // Made after HOME points at the temporary folder.
    OvraAudioProcessor& makeProcessor()
    {
        processor = std::make_unique<OvraAudioProcessor>();
        return *processor;
    }

    juce::File folder;
    std::unique_ptr<OvraAudioProcessor> processor;
};

const juce::StringArray factoryNames { "Chainsaw",     "In the lead", "Kinda country",   "Made for chords", "Nasty rhythm",
                                       "On the edge",  "Overdrive",   "Under the ocean", "Whales lead" };

// Counts the gestures and value changes each parameter sends to the host.
struct GestureCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    std::map<int, int> changes, begins, ends;
};

// Runs before each rename(2) the binary asks for, the framework's own included: a case can act at the
// last moment before one, as another program may.
std::function<void (const char* from, const char* to)> beforeRename;

// What happened to the files in a folder, in order, from the moment it is made.
class FolderWatch
{
public:
    struct Event
    {
        std::uint32_t mask;
        std::string name;

        std::string what() const
        {
            std::string result;
            for (const auto& [bit, word] : { std::pair { IN_CREATE, " created" }, { IN_DELETE, " removed" }, { IN_MODIFY, " written" },
                                             { IN_CLOSE_WRITE, " closed after writing" }, { IN_ATTRIB, " changed attributes" },
                                             { IN_MOVED_FROM, " moved away" }, { IN_MOVED_TO, " moved in" } })
                if ((mask & bit) != 0)
                    result += word;
            return name + result;
        }
    };

    FolderWatch (const juce::File& folder, std::uint32_t mask) : queue (::inotify_init1 (IN_NONBLOCK))
    {
        if (queue < 0 || ::inotify_add_watch (queue, folder.getFullPathName().toRawUTF8(), mask) < 0)
            ADD_FAILURE() << "the folder cannot be watched: " << folder.getFullPathName();
    }

    ~FolderWatch() { ::close (queue); }

    // Everything queued so far: the kernel queues an event before the call that made it returns.
    std::vector<Event> take() const
    {
        std::vector<Event> result;
        alignas (inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read (queue, buffer, sizeof (buffer))) > 0;)
            for (auto* at = buffer; at < buffer + n;)
            {
                const auto& event = *reinterpret_cast<const inotify_event*> (at);
                result.push_back ({ event.mask, event.len > 0 ? event.name : "" });
                at += sizeof (inotify_event) + event.len;
            }
        return result;
    }

private:
    const int queue;

    JUCE_DECLARE_NON_COPYABLE (FolderWatch)
};

TEST_F (PresetManagerTest, NewInstanceStartsOnChainsawWithFactoryListOnly)
{
    auto& p = makeProcessor();
    const auto& manager = *p.presetManager;

    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (names (manager), factoryNames);
    EXPECT_EQ (manager.currentIndex, 0);
    EXPECT_EQ (manager.getCurrentPresetName(), "Chainsaw");
    EXPECT_FALSE (manager.isModified());

    const std::pair<const char*, float> expected[] = {
        { "gain", 4.63f },      { "channel", 2.0f },  { "odOn", 1.0f },      { "odAmount", 29.2f },
        { "speaker", 3.0f },    { "cabBOn", 1.0f },   { "cabinet2", 2.0f },  { "cabLevelB", -1.0f },
        { "gateOn", 1.0f },     { "gateThresh", -36.2f }, { "delayOn", 0.0f }, { "delayTime", 421.0f },
        { "roomOn", 0.0f },     { "compOn", 0.0f },   { "comp", 50.0f },     { "eqOn", 0.0f },
        { "eqPos", 1.0f },      { "delayDiv", 4.0f }, { "eq1k", 0.0f },      { "eqHigh", 0.0f },
        { "bypass", 0.0f },
    };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (valueOf (id), value, 1.0e-4f) << id;

    EXPECT_EQ (p.getIRName (0), "NO IR LOADED");
    EXPECT_EQ (p.getIRName (1), "NO IR LOADED");
}

TEST_F (PresetManagerTest, FactoryStatesHoldEveryParameterButBypass)
{
    auto& p = makeProcessor();
    const auto& factory = ovra::getFactoryPresets();
    ASSERT_EQ (factory.size(), 9u);

    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE (factory[(size_t) i].name);
        EXPECT_EQ (factory[(size_t) i].values.size(), 40u);

        const auto tree = p.presetManager->makeFactoryState (i);
        EXPECT_TRUE (tree.hasType ("OVRASTATE"));
        EXPECT_EQ (tree.getNumChildren(), ovra::numParameters - 1);
        EXPECT_FALSE (tree.getChildWithProperty ("id", "bypass").isValid());
        EXPECT_FALSE (tree.hasProperty ("version"));
        EXPECT_EQ (tree["irPath"].toString(), "");
        EXPECT_EQ (tree["irPathB"].toString(), "");

        for (const auto& pair : factory[(size_t) i].values)
            EXPECT_DOUBLE_EQ ((double) tree.getChildWithProperty ("id", pair.id)["value"], (double) pair.value) << pair.id;
    }

    // A spot check against the table, column by column.
    EXPECT_DOUBLE_EQ ((double) p.presetManager->makeFactoryState (7).getChildWithProperty ("id", "delayMix")["value"], (double) 94.6f);
    EXPECT_DOUBLE_EQ ((double) p.presetManager->makeFactoryState (4).getChildWithProperty ("id", "mic2")["value"], 3.0);
    EXPECT_DOUBLE_EQ ((double) p.presetManager->makeFactoryState (8).getChildWithProperty ("id", "comp")["value"], 50.0);
}

TEST_F (PresetManagerTest, EveryFactoryPresetLoadsUnmodifiedClearsSlotsAndKeepsBypass)
{
    const auto ir = home.getFile().getChildFile ("cab.wav");
    {
        juce::AudioBuffer<float> buffer (1, 64);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (ir), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, 64);
    }

    auto& p = makeProcessor();
    auto& manager = *p.presetManager;
    setValue ("bypass", 1.0f);

    for (int i = 8; i >= 0; --i)
    {
        SCOPED_TRACE (factoryNames[i]);
        ASSERT_TRUE (p.loadIR (1, ir));
        p.missingIRPaths[0] = "/somewhere/else.wav";

        manager.loadPreset (i);
        EXPECT_EQ (manager.currentIndex, i);
        EXPECT_EQ (manager.getCurrentPresetName(), factoryNames[i]);
        EXPECT_FALSE (manager.isModified());
        EXPECT_EQ (valueOf ("bypass"), 1.0f);
        EXPECT_EQ (p.getIRFile (1), juce::File());
        EXPECT_TRUE (p.missingIRPaths[0].isEmpty());
        EXPECT_EQ (valueOf ("cabMode2"), 0.0f);
    }
}

TEST_F (PresetManagerTest, UserFilesFollowInNaturalOrderAndBrokenFilesAreSkipped)
{
    const juce::String minimal = "<OVRASTATE><PARAM id=\"gain\" value=\"1\"/></OVRASTATE>";
    writeUserFile ("Preset 10.ovrapreset", minimal);
    writeUserFile ("preset 2.ovrapreset", minimal);
    writeUserFile ("alpha.ovrapreset", minimal);
    writeUserFile ("Alpha.ovrapreset", minimal);
    writeUserFile ("Chainsaw.ovrapreset", minimal);
    writeUserFile ("Foreign.ovrapreset", "<?xml version=\"1.0\"?><something else=\"1\"/>");
    writeUserFile ("Broken.ovrapreset", "this is not xml");
    writeUserFile ("Empty.ovrapreset", "");
    writeUserFile ("Other.xml", minimal);
    ASSERT_TRUE (folder.getChildFile ("Folder.ovrapreset").createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("Sub").createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("Sub/Nested.ovrapreset").replaceWithText (minimal));

    auto& manager = *makeProcessor().presetManager;

    const juce::StringArray expectedUsers { "Alpha", "alpha", "Chainsaw", "Foreign", "preset 2", "Preset 10" };
    EXPECT_EQ (userNames (manager), expectedUsers);
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE (manager.presets[(size_t) i].isFactory);
    EXPECT_EQ (manager.presets[11].file, folder.getChildFile ("Chainsaw.ovrapreset"));
    EXPECT_EQ (manager.currentIndex, 0);

    manager.refresh();
    EXPECT_EQ (userNames (manager), expectedUsers);
}

TEST_F (PresetManagerTest, PresetWithoutParametersLoadsDefaultsAndClearsMissingPaths)
{
    writeUserFile ("Foreign.ovrapreset", "<other irPath=\"\"/>");
    auto& p = makeProcessor();
    auto& manager = *p.presetManager;
    setValue ("bypass", 1.0f);
    p.missingIRPaths = { "/a.wav", "/b.wav" };

    manager.loadPreset (9);
    EXPECT_EQ (manager.getCurrentPresetName(), "Foreign");

    for (auto* param : p.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*param);
        if (ranged.getParameterID() != "bypass")
            EXPECT_FLOAT_EQ (ranged.getValue(), ranged.getDefaultValue()) << ranged.getParameterID();
    }
    EXPECT_EQ (valueOf ("bypass"), 1.0f);
    EXPECT_TRUE (p.missingIRPaths[0].isEmpty());
    EXPECT_TRUE (p.missingIRPaths[1].isEmpty());
}

TEST_F (PresetManagerTest, ValuesAreSnappedClampedOrDefaulted)
{
    writeUserFile ("Odd.ovrapreset", "<OVRASTATE>"
                                     "<PARAM id=\"gain\" value=\"42\"/>"       // above the range
                                     "<PARAM id=\"channel\" value=\"1.4\"/>"   // between choices
                                     "<PARAM id=\"mid\" value=\"words\"/>"     // no number: 0
                                     "<PARAM id=\"bass\" value=\"nan\"/>"      // not a number: default
                                     "<PARAM id=\"treble\"/>"                  // no value: default
                                     "<other id=\"master\" value=\"2\"/>"      // any child type counts
                                     "<PARAM id=\"bypass\" value=\"1\"/>"      // never loaded
                                     "</OVRASTATE>");
    auto& manager = *makeProcessor().presetManager;
    manager.loadPreset (9);

    EXPECT_FLOAT_EQ (valueOf ("gain"), 10.0f);
    EXPECT_FLOAT_EQ (valueOf ("channel"), 1.0f);
    EXPECT_FLOAT_EQ (valueOf ("mid"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf ("bass"), 5.0f);
    EXPECT_FLOAT_EQ (valueOf ("treble"), 6.0f);
    EXPECT_FLOAT_EQ (valueOf ("master"), 2.0f);
    EXPECT_FLOAT_EQ (valueOf ("bypass"), 0.0f);
    EXPECT_FALSE (manager.isModified());
}

TEST_F (PresetManagerTest, LoadSendsOneGesturePerChangedParameterOnly)
{
    auto& p = makeProcessor();
    auto& manager = *p.presetManager;
    setValue ("gain", 9.0f);
    setValue ("master", 1.0f);
    ASSERT_TRUE (manager.savePreset ("Two"));
    const auto two = manager.currentIndex;

    manager.loadPreset (0);
    ASSERT_FLOAT_EQ (valueOf ("gain"), 4.63f);

    GestureCounter counter;
    p.addListener (&counter);

    const auto before = manager.changeCounter;
    manager.loadPreset (two);
    const std::map<int, int> expected { { ovra::pGain, 1 }, { ovra::pMaster, 1 } };
    EXPECT_EQ (counter.begins, expected);
    EXPECT_EQ (counter.ends, expected);
    EXPECT_EQ (counter.changes, expected);
    EXPECT_EQ (manager.changeCounter, before + 1);

    // Already there: nothing reaches the host, yet the load still counts.
    counter = {};
    manager.loadPreset (two);
    EXPECT_TRUE (counter.begins.empty());
    EXPECT_TRUE (counter.changes.empty());
    EXPECT_EQ (manager.changeCounter, before + 2);

    p.removeListener (&counter);
}

TEST_F (PresetManagerTest, ModifiedByAnyParameterButBypass)
{
    auto& p = makeProcessor();
    auto& manager = *p.presetManager;

    for (auto* param : p.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*param);
        const auto id = ranged.getParameterID();
        SCOPED_TRACE (id.toStdString());
        const auto loaded = ranged.getValue();

        ranged.setValueNotifyingHost (loaded < 0.5f ? 1.0f : 0.0f);
        EXPECT_EQ (manager.isModified(), id != "bypass");
        ranged.setValueNotifyingHost (loaded);
        EXPECT_FALSE (manager.isModified());
    }

    // One 0.01 step of the gain is 1e-3 of its range: well beyond the tolerance.
    auto& gain = parameter ("gain");
    gain.setValueNotifyingHost (gain.getValue() + 1.0e-3f);
    EXPECT_TRUE (manager.isModified());

    // Not comparable when the current name is not the current entry's.
    manager.setCurrentPresetName ("Something restored");
    EXPECT_EQ (manager.currentIndex, 0);
    EXPECT_FALSE (manager.isModified());
}

TEST_F (PresetManagerTest, SaveWritesWrappedCrlfFileAndMakesItCurrent)
{
    auto& p = makeProcessor();
    auto& manager = *p.presetManager;
    setValue ("gain", 7.5f);
    const juce::String longPath = "/gone/a folder name long enough to pass the wrap length/b.wav";
    p.missingIRPaths[1] = longPath;
    const auto counter = manager.changeCounter;

    ASSERT_TRUE (manager.savePreset ("  My: Sound?  "));
    const auto file = folder.getChildFile ("My Sound.ovrapreset");
    ASSERT_TRUE (file.existsAsFile());

    EXPECT_EQ (manager.getCurrentPresetName(), "My Sound");
    ASSERT_EQ (manager.currentIndex, 9);
    EXPECT_EQ (manager.presets[9].name, "My Sound");
    EXPECT_GT (manager.changeCounter, counter);
    EXPECT_FALSE (manager.isModified());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<OVRASTATE ")) << text.substring (0, 80);
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n")); // every line ends in CRLF

    // Once the attributes on a line pass 60 columns, the next one starts a new line.
    juce::StringArray lines;
    lines.addLines (text);
    EXPECT_TRUE (lines[2].startsWith ("<OVRASTATE version=") && lines[2].contains ("irPathB=")) << lines[2];
    EXPECT_TRUE (lines[3].startsWithChar (' '));
    EXPECT_EQ (lines[3].trimStart(), "presetName=\"My Sound\">");

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "My Sound");
    EXPECT_EQ (xml->getStringAttribute ("version"), "2.1.0");
    EXPECT_EQ (xml->getStringAttribute ("irPathB"), longPath);
    EXPECT_EQ (xml->getNumChildElements(), ovra::numParameters);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 7.5);
    EXPECT_NE (xml->getChildByAttribute ("id", "bypass"), nullptr);

    // The same name again overwrites the file.
    setValue ("gain", 2.0f);
    ASSERT_TRUE (manager.savePreset ("My Sound"));
    EXPECT_EQ (userNames (manager), juce::StringArray { "My Sound" });
    EXPECT_DOUBLE_EQ (juce::parseXML (file)->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 2.0);
}

TEST_F (PresetManagerTest, NamesAreCleanedAndKeptInsideTheFolder)
{
    auto& manager = *makeProcessor().presetManager;
    const juce::String sixty = juce::String::repeatedString ("abcdefghij", 6);

    using Failure = ovra::SaveFailure;
    struct Case
    {
        juce::String name;
        juce::String saved; // empty: refused
        Failure failure = Failure::none;
    };
    const Case cases[] = {
        { "Lead / Solo", "Lead  Solo" },
        { sixty, sixty.substring (0, 48) },
        { "../../../escape", "escape" },
        { "..\\..\\escape2", "escape2" },
        { ".hidden", "hidden" },
        { " . .dots", "dots" },
        { juce::String ("Tab\tLine\nBell") + juce::String::charToString (7), "TabLineBell" },
        { "~", "~" },
        { "chainsaw", "", Failure::factoryName },
        { "  CHAINSAW  ", "", Failure::factoryName },
        { "Whales Lead", "", Failure::factoryName },
        { ":?*\"<>|", "", Failure::emptyName },
        { "...", "", Failure::emptyName },
        { "   ", "", Failure::emptyName },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        const auto counter = manager.changeCounter;
        const auto current = manager.getCurrentPresetName();
        auto failure = Failure::fileNotWritten;
        const auto saved = manager.savePreset (c.name, &failure);

        EXPECT_EQ (saved, c.saved.isNotEmpty());
        EXPECT_EQ (failure, c.failure);
        if (saved)
        {
            EXPECT_EQ (manager.getCurrentPresetName(), c.saved);
            EXPECT_EQ (manager.presets[(size_t) manager.currentIndex].file.getParentDirectory(), folder);
        }
        else
        {
            EXPECT_EQ (manager.getCurrentPresetName(), current);
            EXPECT_EQ (manager.changeCounter, counter);
        }
    }

    // Nothing was written anywhere but the presets folder, and nothing there is hidden.
    EXPECT_EQ (home.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (folder.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        EXPECT_FALSE (file.getFileName().startsWithChar ('.')) << file.getFileName();
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 8);
}

TEST_F (PresetManagerTest, SaveFailsWhenFolderCannotBeMade)
{
    auto& manager = *makeProcessor().presetManager;
    ASSERT_TRUE (home.getFile().getChildFile ("Documents").replaceWithText ("a file, not a folder"));

    const auto counter = manager.changeCounter;
    auto failure = ovra::SaveFailure::none;
    EXPECT_FALSE (manager.savePreset ("Anything", &failure));
    EXPECT_EQ (failure, ovra::SaveFailure::folderNotCreated);
    EXPECT_EQ (manager.getCurrentPresetName(), "Chainsaw");
    EXPECT_EQ (manager.changeCounter, counter);
    EXPECT_EQ (manager.presets.size(), 9u);
}

// A non-empty folder where the file should go cannot be replaced, whatever rights the process has.
TEST_F (PresetManagerTest, SaveReportsAFileThatCannotBeWritten)
{
    auto& manager = *makeProcessor().presetManager;
    ASSERT_TRUE (folder.getChildFile ("Blocked.ovrapreset/inside").create().wasOk());

    auto failure = ovra::SaveFailure::none;
    EXPECT_FALSE (manager.savePreset ("Blocked", &failure));
    EXPECT_EQ (failure, ovra::SaveFailure::fileNotWritten);
    EXPECT_EQ (manager.getCurrentPresetName(), "Chainsaw");
}

// The kernel cuts the save short: under a file-size limit, write(2) writes what fits and then fails, as
// on a nearly full disk. Run in a child process, where the limit is its own.
TEST_F (PresetManagerTest, ASaveThatDoesNotReachTheFileWholeFailsAndLeavesThePresetBeforeWhole)
{
    struct Case
    {
        const char* what;
        std::function<rlim_t (rlim_t)> limit; // from the size of the file the save would write
    };
    const Case cases[] {
        { "no room at all", [] (rlim_t) { return (rlim_t) 0; } },
        { "one page of room", [] (rlim_t) { return (rlim_t) 4096; } },
        { "all but the last byte", [] (rlim_t size) { return size - 1; } },
    };
    for (const auto& c : cases)
        ovra::test::inChildProcess (c.what, [&]() -> juce::String
        {
            auto& p = makeProcessor();
            auto& manager = *p.presetManager;
            // Paths of a user's own language: each of their characters is written as a reference of
            // eight bytes, which takes the file past a page.
            const auto folderName = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"), 80);
            for (auto& path : p.missingIRPaths)
                path = "/gone/" + folderName + "/" + folderName + "/" + folderName + "/cab.wav";
            setValue ("gain", 3.0f);
            if (! manager.savePreset ("Keep"))
                return "the first save failed";
            const auto keep = folder.getChildFile ("Keep.ovrapreset");
            juce::MemoryBlock before;
            keep.loadFileAsData (before);

            // Saved again with a value of the same length, so its file is as long.
            setValue ("gain", 8.0f);
            if (before.getSize() <= 4096)
                return "the preset is too small to be cut at a page: " + juce::String ((int) before.getSize());

            ::signal (SIGXFSZ, SIG_IGN);
            rlimit limit {};
            ::getrlimit (RLIMIT_FSIZE, &limit);
            limit.rlim_cur = c.limit ((rlim_t) before.getSize());
            if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
                return "the limit could not be set";

            juce::String failures;
            for (const auto* name : { "Keep", "Next" }) // names of one length, files of one length
            {
                const auto current = manager.getCurrentPresetName();
                auto failure = ovra::SaveFailure::none;
                if (manager.savePreset (name, &failure))
                    failures << name << ": reported as saved\n";
                else if (failure != ovra::SaveFailure::fileNotWritten)
                    failures << name << ": not reported as a file that could not be written\n";
                if (manager.getCurrentPresetName() != current)
                    failures << name << ": became the current preset\n";
            }

            juce::MemoryBlock after;
            keep.loadFileAsData (after);
            if (after != before)
                failures << "the preset before is " << (int) after.getSize() << " bytes, not the " << (int) before.getSize() << " it was\n";
            const auto left = folder.findChildFiles (juce::File::findFilesAndDirectories, false);
            if (left.size() != 1)
                failures << "the folder holds " << left.size() << " files\n";
            manager.refresh();
            if (userNames (manager) != juce::StringArray { "Keep" })
                failures << "listed: " << userNames (manager).joinIntoString (", ") << "\n";

            processor.reset();
            home.getFile().deleteRecursively(); // the child ends without its fixture's clean-up
            return failures;
        });
}

// Whatever a save writes before the rename that puts the preset in place, in the presets folder only.
// Left there by a save that never got to the rename, it is neither listed nor loaded.
TEST_F (PresetManagerTest, NoFileASaveWritesOnItsWayIsEverListed)
{
    auto& manager = *makeProcessor().presetManager;
    ASSERT_TRUE (manager.savePreset ("Keep")); // the folder is made
    const auto keep = folder.getChildFile ("Keep.ovrapreset");

    const FolderWatch watch (folder, IN_CREATE | IN_MOVED_TO | IN_MODIFY);
    setValue ("gain", 6.0f);
    ASSERT_TRUE (manager.savePreset ("Keep"));
    ASSERT_TRUE (manager.savePreset ("Other"));

    std::vector<std::string> createdOnTheWay, movedIntoPlace;
    for (const auto& event : watch.take())
        if ((event.mask & IN_MOVED_TO) != 0)
            movedIntoPlace.push_back (event.name);
        else if ((event.mask & IN_CREATE) != 0)
            createdOnTheWay.push_back (event.name);
        else if (juce::String (event.name).endsWith (ovra::PresetManager::fileSuffix))
            ADD_FAILURE() << event.name << " was written where it is listed";

    // Each preset took its place in one step, from a file written before.
    EXPECT_EQ (movedIntoPlace, (std::vector<std::string> { "Keep.ovrapreset", "Other.ovrapreset" }));
    ASSERT_EQ (createdOnTheWay.size(), 2u);

    for (const auto& name : createdOnTheWay)
    {
        SCOPED_TRACE (name);
        const auto leftBehind = folder.getChildFile (juce::String (name));
        EXPECT_FALSE (leftBehind.exists()) << "a save left it behind";
        ASSERT_TRUE (keep.copyFileTo (leftBehind)); // as a save stopped before its rename leaves it
    }
    manager.refresh();
    EXPECT_EQ (userNames (manager), (juce::StringArray { "Keep", "Other" }));
    OvraAudioProcessor another;
    EXPECT_EQ (userNames (*another.presetManager), (juce::StringArray { "Keep", "Other" }));
}

// When the new file cannot take the preset's place, the save fails as a write that did not reach the
// disk does. Nothing under the preset's name changes at any moment of it, so a crash anywhere in a save
// leaves what was there: the watch sees each change made in the folder. The renames here fail for real.
TEST_F (PresetManagerTest, ASaveWhoseFileCannotTakeThePresetsPlaceFailsAndLeavesWhatWasThere)
{
    const auto keep = folder.getChildFile ("Keep.ovrapreset");
    int removedBeforeTheirRename = 0;
    const juce::ScopeGuard disarm { [] { beforeRename = nullptr; } };

    struct Case
    {
        const char* what;
        std::function<void()> prepare; // on a new instance, leaving Chainsaw current
    };
    const Case cases[] {
        { "the name is taken by an empty folder", [&] { ASSERT_TRUE (keep.createDirectory().wasOk()); } },
        { "the file is removed by another program just before its rename", [&]
          {
              setValue ("gain", 3.0f);
              ASSERT_TRUE (processor->presetManager->savePreset ("Keep"));
              ASSERT_TRUE (processor->presetManager->loadPreset (0));
              beforeRename = [&] (const char* from, const char*)
              {
                  if (::unlink (from) == 0)
                      ++removedBeforeTheirRename;
              };
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        auto& manager = *makeProcessor().presetManager;
        removedBeforeTheirRename = 0;
        c.prepare();
        const auto wasFolder = keep.isDirectory();
        juce::MemoryBlock before;
        if (! wasFolder)
            ASSERT_TRUE (keep.loadFileAsData (before));
        const FolderWatch watch (folder, IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE);

        setValue ("gain", 8.0f);
        const auto counter = manager.changeCounter;
        auto failure = ovra::SaveFailure::none;
        EXPECT_FALSE (manager.savePreset ("Keep", &failure));
        beforeRename = nullptr;
        EXPECT_EQ (failure, ovra::SaveFailure::fileNotWritten);
        EXPECT_EQ (manager.getCurrentPresetName(), "Chainsaw");
        EXPECT_EQ (manager.changeCounter, counter);
        if (! wasFolder)
            EXPECT_EQ (removedBeforeTheirRename, 1) << "the save's rename did not go through the system's rename";

        for (const auto& event : watch.take())
            EXPECT_NE (event.name, keep.getFileName().toStdString()) << "the save did this: " << event.what();
        if (wasFolder)
        {
            EXPECT_TRUE (keep.isDirectory());
            EXPECT_EQ (keep.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        }
        else
        {
            juce::MemoryBlock after;
            keep.loadFileAsData (after);
            EXPECT_TRUE (after == before) << "the preset before is " << after.getSize() << " bytes, not the " << before.getSize() << " it was";
        }
        juce::StringArray left;
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            left.add (file.getFileName());
        EXPECT_EQ (left, juce::StringArray { keep.getFileName() }) << "the save left files behind";

        manager.refresh();
        EXPECT_EQ (userNames (manager), wasFolder ? juce::StringArray() : juce::StringArray { "Keep" });
    }
}

TEST_F (PresetManagerTest, DeleteRules)
{
    auto& manager = *makeProcessor().presetManager;
    ASSERT_TRUE (manager.savePreset ("Keep"));
    ASSERT_TRUE (manager.savePreset ("Other"));
    setValue ("gain", 9.5f);
    ASSERT_TRUE (manager.savePreset ("Current"));
    ASSERT_EQ (userNames (manager), (juce::StringArray { "Current", "Keep", "Other" }));

    EXPECT_FALSE (manager.deletePreset (0));
    EXPECT_FALSE (manager.deletePreset (-1));
    EXPECT_FALSE (manager.deletePreset (12));
    EXPECT_EQ (manager.presets.size(), 12u);

    // Another preset: the current one stays, at its new index.
    ASSERT_TRUE (manager.deletePreset (11));
    EXPECT_FALSE (folder.getChildFile ("Other.ovrapreset").exists());
    EXPECT_EQ (manager.getCurrentPresetName(), "Current");
    EXPECT_EQ (manager.currentIndex, 9);

    // The current one: Chainsaw becomes current without being loaded.
    ASSERT_TRUE (manager.deletePreset (9));
    EXPECT_EQ (manager.getCurrentPresetName(), "Chainsaw");
    EXPECT_EQ (manager.currentIndex, 0);
    EXPECT_FLOAT_EQ (valueOf ("gain"), 9.5f);
    EXPECT_EQ (userNames (manager), juce::StringArray { "Keep" });

    // A file that vanished behind the list's back deletes fine.
    ASSERT_TRUE (folder.getChildFile ("Keep.ovrapreset").deleteFile());
    EXPECT_TRUE (manager.deletePreset (9));
    EXPECT_EQ (manager.presets.size(), 9u);
}

TEST_F (PresetManagerTest, DeleteMovesToTrashWhenThereIsOne)
{
    const auto trash = home.getFile().getChildFile (".local/share/Trash/files");
    ASSERT_TRUE (trash.createDirectory().wasOk());

    auto& manager = *makeProcessor().presetManager;
    ASSERT_TRUE (manager.savePreset ("Binned"));
    ASSERT_TRUE (manager.deletePreset (9));
    EXPECT_FALSE (folder.getChildFile ("Binned.ovrapreset").exists());
    EXPECT_TRUE (trash.getChildFile ("Binned.ovrapreset").existsAsFile());
}

// The list keeps names and files only; a preset's file is read when it is loaded. One that changed
// since the list was made loads as it is now; one that is gone or no longer a preset changes nothing.
TEST_F (PresetManagerTest, AFileChangedSinceTheScanLoadsAsItIsNowOrNotAtAll)
{
    const auto preset = [] (const char* gain) { return "<OVRASTATE irPath=\"/gone/cab.wav\"><PARAM id=\"gain\" value=\"" + juce::String (gain) + "\"/></OVRASTATE>"; };
    const auto file = folder.getChildFile ("Alpha.ovrapreset");

    struct Case
    {
        const char* what;
        std::function<void()> change;
        float loadedGain; // 0: the load is refused
    };
    const Case cases[] = {
        { "rewritten", [&] { ASSERT_TRUE (file.replaceWithText (preset ("3"))); }, 3.0f },
        { "removed", [&] { ASSERT_TRUE (file.deleteFile()); }, 0.0f },
        { "spoiled", [&] { ASSERT_TRUE (file.replaceWithText ("<OVRASTATE><PARAM id=\"gain\"")); }, 0.0f },
        { "grown past a preset's size", [&] { ASSERT_TRUE (file.replaceWithText (preset ("3") + juce::String::repeatedString (" ", 1100000))); }, 0.0f },
        { "replaced by a folder", [&] { ASSERT_TRUE (file.deleteFile() && file.createDirectory().wasOk()); }, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file.deleteRecursively();
        writeUserFile ("Alpha.ovrapreset", preset ("1.5"));
        auto& p = makeProcessor();
        auto& manager = *p.presetManager;
        ASSERT_EQ (userNames (manager), juce::StringArray { "Alpha" });
        setValue ("gain", 8.0f);

        c.change();
        GestureCounter counter;
        p.addListener (&counter);
        const auto changeCounter = manager.changeCounter;
        const bool loaded = manager.loadPreset (9);
        p.removeListener (&counter);

        EXPECT_EQ (loaded, c.loadedGain != 0.0f);
        if (loaded)
        {
            EXPECT_FLOAT_EQ (valueOf ("gain"), c.loadedGain);
            EXPECT_EQ (manager.getCurrentPresetName(), "Alpha");
            EXPECT_EQ (p.getIRName (0), "NOT FOUND: cab");
            EXPECT_FALSE (manager.isModified());
        }
        else
        {
            EXPECT_FLOAT_EQ (valueOf ("gain"), 8.0f);
            EXPECT_TRUE (counter.changes.empty());
            EXPECT_EQ (manager.getCurrentPresetName(), "Chainsaw");
            EXPECT_EQ (manager.currentIndex, 0);
            EXPECT_EQ (manager.changeCounter, changeCounter);
            EXPECT_EQ (p.getIRName (0), "NO IR LOADED");
        }
    }
}

// The modified mark compares with the preset as loaded or saved, whatever its file holds by now: it
// reads no file, since its callers hold the lock a restore waits for. A restored state that names
// another user preset is compared with that file once prepareModifiedCheck, outside the lock, read it.
TEST_F (PresetManagerTest, ModifiedComparesWithThePresetAsLoaded)
{
    writeUserFile ("Alpha.ovrapreset", "<OVRASTATE><PARAM id=\"gain\" value=\"1.5\"/></OVRASTATE>");
    writeUserFile ("Beta.ovrapreset", "<OVRASTATE><PARAM id=\"gain\" value=\"2.5\"/></OVRASTATE>");
    auto& manager = *makeProcessor().presetManager;
    ASSERT_TRUE (manager.loadPreset (9));
    EXPECT_FALSE (manager.isModified());

    ASSERT_TRUE (folder.getChildFile ("Alpha.ovrapreset").replaceWithText ("<OVRASTATE><PARAM id=\"gain\" value=\"2\"/></OVRASTATE>"));
    manager.refresh();
    EXPECT_FALSE (manager.isModified());
    setValue ("gain", 2.0f);
    EXPECT_TRUE (manager.isModified());

    // Named again by a restored state: the values kept for it still count.
    manager.setCurrentPresetName ("Alpha");
    EXPECT_TRUE (manager.isModified());
    setValue ("gain", 1.5f);
    EXPECT_FALSE (manager.isModified());

    manager.setCurrentPresetName ("Beta");
    EXPECT_FALSE (manager.isModified()) << "not read yet";
    manager.prepareModifiedCheck();
    EXPECT_TRUE (manager.isModified());
    setValue ("gain", 2.5f);
    EXPECT_FALSE (manager.isModified());

    // Saved: compared with what was written.
    setValue ("gain", 3.0f);
    ASSERT_TRUE (manager.savePreset ("Gamma"));
    EXPECT_FALSE (manager.isModified());

    // A factory preset named by a restored state is compared with its values at once.
    manager.setCurrentPresetName ("Chainsaw");
    EXPECT_TRUE (manager.isModified());

    // A current preset whose file went away is never marked.
    ASSERT_TRUE (folder.getChildFile ("Alpha.ovrapreset").deleteFile());
    manager.setCurrentPresetName ("Alpha");
    manager.prepareModifiedCheck();
    EXPECT_FALSE (manager.isModified());
}

// A preset may name an impulse response by a path no file can have: it is no path, as in a state.
TEST_F (PresetManagerTest, APathLongerThanAnyFileIsNoPath)
{
    writeUserFile ("Long.ovrapreset", "<OVRASTATE irPath=\"/" + juce::String::repeatedString ("x", 5000)
                                          + ".wav\"><PARAM id=\"gain\" value=\"2\"/></OVRASTATE>");
    auto& p = makeProcessor();
    p.missingIRPaths[0] = "/before.wav";

    ASSERT_TRUE (p.presetManager->loadPreset (9));
    EXPECT_FLOAT_EQ (valueOf ("gain"), 2.0f);
    EXPECT_EQ (p.getIRName (0), "NO IR LOADED");
    EXPECT_EQ (p.copyStateTree()["irPath"].toString(), "");
}

TEST_F (PresetManagerTest, PreviousAndNextWrapAround)
{
    writeUserFile ("Zed.ovrapreset", "<OVRASTATE><PARAM id=\"gain\" value=\"1.5\"/></OVRASTATE>");
    auto& manager = *makeProcessor().presetManager;
    ASSERT_EQ (manager.presets.size(), 10u);

    manager.previousPreset();
    EXPECT_EQ (manager.currentIndex, 9);
    EXPECT_EQ (manager.getCurrentPresetName(), "Zed");
    EXPECT_FLOAT_EQ (valueOf ("gain"), 1.5f);

    manager.nextPreset();
    EXPECT_EQ (manager.currentIndex, 0);
    EXPECT_FLOAT_EQ (valueOf ("gain"), 4.63f);

    manager.nextPreset();
    EXPECT_EQ (manager.getCurrentPresetName(), "In the lead");

    // Out-of-range indices are clamped.
    manager.loadPreset (-4);
    EXPECT_EQ (manager.currentIndex, 0);
    manager.loadPreset (99);
    EXPECT_EQ (manager.currentIndex, 9);
}

// With no other entry that loads, a step changes nothing but the list, which loses the dead entries.
TEST_F (PresetManagerTest, AStepWithNoOtherPresetThatLoadsChangesNothing)
{
    writeUserFile ("Alpha.ovrapreset", "<OVRASTATE><PARAM id=\"gain\" value=\"1.5\"/></OVRASTATE>");
    writeUserFile ("Beta.ovrapreset", "<OVRASTATE><PARAM id=\"gain\" value=\"2.5\"/></OVRASTATE>");
    writeUserFile ("Gamma.ovrapreset", "<OVRASTATE><PARAM id=\"gain\" value=\"3.5\"/></OVRASTATE>");
    auto& manager = *makeProcessor().presetManager;
    ASSERT_TRUE (manager.loadPreset (10)); // Beta
    // The factory presets always load: a list of user presets alone shows the end of the search.
    manager.presets.erase (manager.presets.begin(), manager.presets.begin() + 9);
    manager.currentIndex = 1;
    ASSERT_TRUE (folder.getChildFile ("Alpha.ovrapreset").deleteFile());
    ASSERT_TRUE (folder.getChildFile ("Gamma.ovrapreset").replaceWithText ("spoiled"));
    setValue ("gain", 4.0f);

    for (const auto step : { &ovra::PresetManager::nextPreset, &ovra::PresetManager::previousPreset })
    {
        (manager.*step)();
        EXPECT_EQ (userNames (manager), juce::StringArray { "Beta" });
        EXPECT_EQ (manager.currentIndex, 0);
        EXPECT_EQ (manager.getCurrentPresetName(), "Beta");
        EXPECT_FLOAT_EQ (valueOf ("gain"), 4.0f);
    }
}

} // namespace

extern "C" int rename (const char* from, const char* to) noexcept
{
    if (beforeRename)
        beforeRename (from, to);
    static const auto next = reinterpret_cast<int (*) (const char*, const char*)> (::dlsym (RTLD_NEXT, "rename"));
    return next (from, to);
}
