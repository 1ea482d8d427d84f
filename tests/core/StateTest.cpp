/*
 * Checks that the processor's state block survives saving and restoring. It checks the block's
 * layout, which is a header, then single-line XML, then a zero byte. It also checks that
 * parameters and the preset name carry into a fresh instance, and that malformed blocks are
 * refused without any change. Other tests cover tolerant parsing, the preset attribute and its
 * change counter, and cabinet impulse-response paths that cannot be loaded. The fixture gives each
 * test a temporary home, so preset scanning and file paths stay inside it. The static helpers
 * convert between processors, blocks and XML so that each test reads as save, edit and restore.
 */
#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "support/JuceEnvironment.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <cstring>

namespace
{

// Each test gets its own home folder, so the preset folder the processors scan is empty and
// nothing of the user's is read or written. JUCE reads HOME afresh whenever it resolves "~".
class StateTest : public ::testing::Test
{
protected:
    ovra::test::TemporaryHome home; // first, so nothing resolves the real HOME

    static juce::MemoryBlock save (OvraAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    static void restore (OvraAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    // A block built by the framework's writer from the given XML text.
    static juce::MemoryBlock blockFromXml (const juce::String& xmlText)
    {
        // If parsing fails, a non-fatal failure is recorded and an empty block is returned, which
        // the processor then sees as an empty state.
        auto xml = juce::parseXML (xmlText);
        EXPECT_NE (xml, nullptr);
        juce::MemoryBlock block;
        if (xml != nullptr)
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    static std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
    {
        // This gives null for any block not in the framework's binary XML form; callers that
        // dereference it rely on save producing valid blocks.
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    static float valueOf (OvraAudioProcessor& processor, const char* id)
    {
        // This reads the plain value, not the normalised one, so the tests compare in real units
        // such as 7.25.
        return processor.valueTreeState.getRawParameterValue (id)->load();
    }

    static void setValue (OvraAudioProcessor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // A short mono impulse response that the cabinet slots accept.
    static void writeImpulseResponse (const juce::File& file)
    {
        // This is a one-channel impulse with a second tap at sample 3, written as a 24-bit file at
        // 48 kHz.
        juce::AudioBuffer<float> ir (1, 256);
        ir.clear();
        ir.setSample (0, 0, 1.0f);
        ir.setSample (0, 3, 0.5f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
        // A fatal assertion inside a helper only leaves the helper; the calling test carries on.
        ASSERT_NE (writer, nullptr);
        // The file is finished when the writer is destroyed at the end of this helper, so callers
        // read it only after the helper returns.
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }

};

TEST_F (StateTest, BlockIsMagicLengthSingleLineXmlAndZeroByte)
{
    OvraAudioProcessor processor;
    const auto block = save (processor);
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto size = block.getSize();

    // The 9 bytes are a 4-byte magic, a 4-byte length and the trailing zero; for XML text of 500
    // bytes the block is 509 bytes and the length field holds 500.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), size - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OVRASTATE ")) << text.substring (0, 80);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("version"), "2.1.0");
    EXPECT_TRUE (xml->hasAttribute ("irPath"));
    EXPECT_TRUE (xml->hasAttribute ("irPathB"));
    EXPECT_EQ (xml->getStringAttribute ("preset"), "Chainsaw");
    // There is exactly one PARAM child per parameter, and the loop below checks that every ID is
    // among them.
    EXPECT_EQ (xml->getNumChildElements(), ovra::numParameters);
    for (const auto* id : ovra::parameterIDs())
        EXPECT_NE (xml->getChildByAttribute ("id", id), nullptr) << id;
}

TEST_F (StateTest, RoundTripIntoNewInstance)
{
    const auto fileA = home.getFile().getChildFile ("Cab A.wav");
    writeImpulseResponse (fileA);
    const auto pathA = fileA.getFullPathName();
    // The folder "gone" is never created, so slot B's path can never load.
    const auto pathB = home.getFile().getChildFile ("gone/Cab B.wav").getFullPathName();

    OvraAudioProcessor source;
    // The state is restored first, so the setValue calls that follow are not overwritten by it; a
    // root with no PARAM children leaves the parameters at their defaults.
    restore (source, blockFromXml ("<OVRASTATE irPath=\"" + pathA + "\" irPathB=\"" + pathB
                                   + "\" preset=\"My Sound\"/>"));
    setValue (source, "gain", 7.25f);
    setValue (source, "channel", 0.0f);
    setValue (source, "bypass", 1.0f);
    setValue (source, "delayTime", 777.0f);
    setValue (source, "eq4k", -3.5f);

    OvraAudioProcessor destination;
    restore (destination, save (source));

    for (const auto* id : ovra::parameterIDs())
        EXPECT_FLOAT_EQ (valueOf (destination, id), valueOf (source, id)) << id;

    EXPECT_EQ (destination.presetManager->getCurrentPresetName(), "My Sound");
    EXPECT_EQ (destination.getIRFile (0), fileA);
    // A missing file shows as its name without the extension, so "Cab B.wav" becomes "Cab B".
    EXPECT_EQ (destination.getIRName (1), "NOT FOUND: Cab B");
    // The missing path stays in the state tree, so a further save writes it back.
    const auto copy = destination.copyStateTree();
    EXPECT_EQ (copy["irPath"].toString(), pathA);
    EXPECT_EQ (copy["irPathB"].toString(), pathB);
}

TEST_F (StateTest, RefusedBlocksChangeNothing)
{
    OvraAudioProcessor processor;
    const auto good = save (processor);

    // This overwrites only the 4-byte length field, in the machine's byte order.
    const auto withLength = [&] (juce::int32 length)
    {
        auto block = good;
        std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);
        return block;
    };
    // This builds a block by hand with a correct length that counts the text without its
    // terminating zero, so only the text itself can cause a refusal.
    const auto withText = [] (const char* text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) std::strlen (text));
        out.write (text, std::strlen (text));
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    // The cases are an empty block, a header with no text, a bad magic, a zero or negative length,
    // unterminated XML, text that is not XML, and well-formed XML under another root tag.
    const Case cases[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "zero length", withLength (0) },
        { "negative length", withLength (-5) },
        { "truncated text", withText ("<OVRASTATE preset=\"Overdrive\"><PARAM id=\"gain\" value=\"1\"/>") },
        { "not xml", withText ("hello") },
        { "foreign root", blockFromXml ("<OTHERSTATE preset=\"Overdrive\"><PARAM id=\"gain\" value=\"1\"/></OTHERSTATE>") },
    };

    // Gain is moved off its default, so a refusal that quietly reset the state would show up in
    // the saved block.
    setValue (processor, "gain", 9.0f);
    const auto before = save (processor);
    const auto counterBefore = processor.presetManager->changeCounter;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        // The whole saved block is compared byte for byte, not just a few parameters.
        EXPECT_EQ (save (processor), before);
        EXPECT_EQ (processor.presetManager->changeCounter, counterBefore);
    }
}

TEST_F (StateTest, AcceptsLowerCaseRootAndLengthBeyondData)
{
    OvraAudioProcessor processor;
    // The lower-case root tag is accepted, and the listed preset name "Overdrive" selects index 6.
    restore (processor, blockFromXml ("<ovrastate preset=\"Overdrive\"><PARAM id=\"gain\" value=\"2.5\"/></ovrastate>"));
    EXPECT_FLOAT_EQ (valueOf (processor, "gain"), 2.5f);
    EXPECT_EQ (processor.presetManager->currentIndex, 6);

    // What is saved next carries the proper root tag.
    EXPECT_EQ (xmlOf (save (processor))->getTagName(), "OVRASTATE");

    auto block = blockFromXml ("<OVRASTATE><PARAM id=\"gain\" value=\"3.5\"/></OVRASTATE>");
    // The length claims 2^30 bytes, far more than the block holds, yet the XML that is present is
    // still read.
    const juce::int32 huge = 1 << 30;
    std::memcpy (static_cast<char*> (block.getData()) + 4, &huge, 4);
    restore (processor, block);
    EXPECT_FLOAT_EQ (valueOf (processor, "gain"), 3.5f);
}

TEST_F (StateTest, ParamChildrenAndRootAttributes)
{
    OvraAudioProcessor processor;
    setValue (processor, "master", 8.0f);
    setValue (processor, "gain", 9.0f);
    setValue (processor, "doubler", 10.0f);

    // Neither an older version nor an unknown root attribute causes a refusal, and the unknown
    // attribute is written back on the next save.
    restore (processor, blockFromXml ("<OVRASTATE version=\"0.0.1\" host=\"kept\">"
                                      "<PARAM id=\"gain\"/>"         // no value: default
                                      "<PARAM id=\"bypass\" value=\"1\"/>"
                                      "<PARAM id=\"doubler\" value=\"nan\"/>"
                                      "<PARAM id=\"mid\" value=\"1e300\"/>"
                                      "</OVRASTATE>"));

    EXPECT_FLOAT_EQ (valueOf (processor, "master"), 8.0f); // no child: keeps its value
    EXPECT_FLOAT_EQ (valueOf (processor, "gain"), 6.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "bypass"), 1.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "doubler"), 70.0f); // not a number: default
    // An out-of-range value ends at the top of the range, which is 10 here.
    EXPECT_FLOAT_EQ (valueOf (processor, "mid"), 10.0f);

    const auto xml = xmlOf (save (processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("host"), "kept");
    // The version is always rewritten as the current one, whatever the restored block held.
    EXPECT_EQ (xml->getStringAttribute ("version"), "2.1.0");
    EXPECT_EQ (xml->getNumChildElements(), ovra::numParameters);
    EXPECT_EQ (xml->getChildByAttribute ("id", "master")->getDoubleAttribute ("value"), 8.0);
}

TEST_F (StateTest, PresetAttributeSetsNameIndexAndCounterOnlyWhenPresent)
{
    OvraAudioProcessor processor;
    auto& presets = *processor.presetManager;
    // This sets the baseline to preset 3, "Made for chords".
    presets.loadPreset (3);

    struct Case
    {
        const char* rootAttributes;
        const char* name;
        int index;
        int counterStep;
    };
    // An absent or empty preset attribute changes nothing; any other name is taken and bumps the
    // counter once, and it moves the index only when it matches a listed preset exactly, as
    // "Whales lead" does with index 8.
    const Case cases[] = {
        { "", "Made for chords", 3, 0 },
        { "preset=\"\"", "Made for chords", 3, 0 },
        { "preset=\"Not listed\"", "Not listed", 3, 1 },
        { "preset=\"Whales lead\"", "Whales lead", 8, 1 },
        { "preset=\"whales lead\"", "whales lead", 8, 1 }, // exact match only: index stays
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rootAttributes);
        // Each case is measured against the counter as the previous case left it.
        const auto counter = presets.changeCounter;
        restore (processor, blockFromXml (juce::String ("<OVRASTATE ") + c.rootAttributes + "/>"));
        EXPECT_EQ (presets.getCurrentPresetName(), c.name);
        EXPECT_EQ (presets.currentIndex, c.index);
        EXPECT_EQ (presets.changeCounter, counter + c.counterStep);
    }
}

TEST_F (StateTest, UnloadablePathsAreRememberedAndWrittenBack)
{
    const auto existingFolder = home.getFile();
    const auto garbage = home.getFile().getChildFile ("not audio.wav");
    ASSERT_TRUE (garbage.replaceWithText ("not a riff file"));

    // None of these can load: a missing folder, a file that is not audio, a folder, a relative
    // path, an unexpanded tilde and a device file.
    const juce::String paths[] = {
        home.getFile().getChildFile ("gone/Room.take.wav").getFullPathName(),
        garbage.getFullPathName(),
        existingFolder.getFullPathName(),
        "relative/cab.wav",
        "~/cab.wav",
        "/dev/zero",
    };

    OvraAudioProcessor processor;
    for (const auto& path : paths)
    {
        SCOPED_TRACE (path);
        restore (processor, blockFromXml ("<OVRASTATE irPathB=\"" + path + "\"/>"));
        EXPECT_TRUE (processor.missingIRPaths[0].isEmpty());
        EXPECT_EQ (processor.missingIRPaths[1], path);

        const auto xml = xmlOf (save (processor));
        EXPECT_EQ (xml->getStringAttribute ("irPath"), "");
        // The path is written back exactly as it was given; "~/cab.wav" is not expanded.
        EXPECT_EQ (xml->getStringAttribute ("irPathB"), path);
    }
    // After the last path, "/dev/zero" has no extension, so the name shown is just "zero".
    EXPECT_EQ (processor.getIRName (1), "NOT FOUND: zero");

    // A path that is absent or empty clears what was remembered.
    restore (processor, blockFromXml ("<OVRASTATE irPath=\"\"/>"));
    EXPECT_TRUE (processor.missingIRPaths[1].isEmpty());
    EXPECT_EQ (processor.getIRName (1), "NO IR LOADED");

    // Restoring never touches the slot modes.
    EXPECT_EQ (valueOf (processor, "cabMode"), 0.0f);
    EXPECT_EQ (valueOf (processor, "cabMode2"), 0.0f);
}

TEST_F (StateTest, LoadedFilesAreNotReadAgainAndModesAreLeftAlone)
{
    const auto first = home.getFile().getChildFile ("first.wav");
    const auto second = home.getFile().getChildFile ("second.wav");
    writeImpulseResponse (first);
    writeImpulseResponse (second);

    OvraAudioProcessor processor;
    ASSERT_TRUE (processor.loadIR (0, first));
    // Loading through loadIR switches the slot's mode to 1, which a restore does not do.
    ASSERT_EQ (valueOf (processor, "cabMode"), 1.0f);

    // Gone from disk: reading it again would fail and mark the slot missing.
    ASSERT_TRUE (first.deleteFile());
    // This is the same path as the file already loaded, so the slot keeps it even though the file
    // is gone.
    restore (processor, blockFromXml ("<OVRASTATE irPath=\"" + first.getFullPathName() + "\"/>"));
    EXPECT_EQ (processor.getIRFile (0), first);
    EXPECT_TRUE (processor.missingIRPaths[0].isEmpty());
    EXPECT_EQ (xmlOf (save (processor))->getStringAttribute ("irPath"), first.getFullPathName());

    // Loading and clearing from a state keep whatever mode the parameters hold.
    setValue (processor, "cabMode", 0.0f);
    setValue (processor, "cabMode2", 1.0f);
    // A different path is loaded into slot 0, and both mode parameters stay as they were set.
    restore (processor, blockFromXml ("<OVRASTATE irPath=\"" + second.getFullPathName() + "\"/>"));
    EXPECT_EQ (processor.getIRFile (0), second);
    EXPECT_EQ (valueOf (processor, "cabMode"), 0.0f);
    EXPECT_EQ (valueOf (processor, "cabMode2"), 1.0f);

    // With no irPath, slot 0 is emptied, and again the modes are left alone.
    restore (processor, blockFromXml ("<OVRASTATE/>"));
    EXPECT_EQ (processor.getIRFile (0), juce::File());
    EXPECT_EQ (valueOf (processor, "cabMode"), 0.0f);
    EXPECT_EQ (valueOf (processor, "cabMode2"), 1.0f);
}

} // namespace
