// What a host's restore leaves behind, through the built module and the VST3 interfaces alone: the
// same state gives the same sound and the same next saved block whatever the instance held before.

#include "PluginHost.h"
#include "support/Signals.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace ovra::host;

const juce::File bundle { OVRA_VST3_BUNDLE };

// The plug-in's own block ("VC2!", length, XML text and its zero byte), as a host hands it back.
juce::MemoryBlock stateBlock (const juce::String& xml)
{
    juce::MemoryOutputStream block;
    block.write ("VC2!", 4);
    block.writeInt ((int) xml.getNumBytesAsUTF8() + 1);
    block.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8() + 1);
    return block.getMemoryBlock();
}

// A response unlike any simulated cabinet: one impulse, late.
juce::File writeLateImpulse (const juce::File& folder, const char* name, int delay)
{
    juce::AudioBuffer<float> response (1, 2048);
    response.clear();
    response.setSample (0, delay, 1.0f);
    const auto file = folder.getChildFile (name);
    juce::String error;
    EXPECT_TRUE (writeWavFile (file, response, 48000.0, error)) << error;
    return file;
}

// A fresh preparation as a host's deactivate and activate give it, then one second of noise.
juce::AudioBuffer<float> renderSettled (RawVst3Plugin& plugin)
{
    plugin.deactivate();
    EXPECT_TRUE (plugin.activate (48000.0, 512));
    const auto left = ovra::test::whiteNoise (48000, 0.3f, 5), right = ovra::test::whiteNoise (48000, 0.3f, 6);
    juce::AudioBuffer<float> audio (2, (int) left.size());
    audio.copyFrom (0, 0, left.data(), audio.getNumSamples());
    audio.copyFrom (1, 0, right.data(), audio.getNumSamples());
    for (int start = 0; start < audio.getNumSamples(); start += 512)
    {
        const auto length = juce::jmin (512, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
        EXPECT_EQ (plugin.process (block, length), Steinberg::kResultOk);
    }
    return audio;
}

float differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> difference (a);
    for (int c = 0; c < 2; ++c)
        difference.addFrom (c, 0, b, c, 0, b.getNumSamples(), -1.0f);
    return juce::Decibels::gainToDecibels (measure (difference).rms / measure (a).rms, -200.0f);
}

// A host's preset switch, undo or A/B compare restores a state whose impulse response cannot be
// loaded (moved with the project, made on another machine) into an instance whose slot plays a
// file. The slot ends as a fresh instance would have it: nothing of the file before plays or is
// saved, the path asked for is written back, and the other slot takes its own file.
TEST (RestoredState, AFailedImpulseResponseLeavesItsSlotAsAFreshInstanceWouldHaveIt)
{
    const auto folder = ovra::test::makeTemporaryFolder ("ovra-restored-state");
    const struct Removal
    {
        juce::File folder;
        ~Removal() { folder.deleteRecursively(); }
    } removal { folder };
    const auto before = writeLateImpulse (folder, "Before.wav", 300).getFullPathName();
    const auto slotB = writeLateImpulse (folder, "Slot B.wav", 900).getFullPathName();
    const auto missing = folder.getChildFile ("moved/Room.wav").getFullPathName();

    const auto state = [] (const juce::String& pathA, const juce::String& pathB)
    {
        return stateBlock ("<OVRASTATE irPath=\"" + pathA + "\" irPathB=\"" + pathB + "\">"
                           "<PARAM id=\"cabMode\" value=\"1\"/><PARAM id=\"cabMode2\" value=\"1\"/>"
                           "<PARAM id=\"cabBOn\" value=\"1\"/></OVRASTATE>");
    };
    const auto stateA = state (before, before), stateB = state (missing, slotB);

    RawVst3Plugin held (bundle), fresh (bundle);
    ASSERT_TRUE (held) << held.error;
    ASSERT_TRUE (fresh) << fresh.error;

    // The held instance plays the file for a while, as it would in a session.
    ASSERT_TRUE (held.activate (48000.0, 512));
    held.setState (stateA.getData(), stateA.getSize());
    const auto playedA = renderSettled (held);
    held.setState (stateB.getData(), stateB.getSize());
    fresh.setState (stateB.getData(), stateB.getSize());

    const auto heldXml = held.getStateXml(), freshXml = fresh.getStateXml();
    ASSERT_NE (heldXml, nullptr);
    ASSERT_NE (freshXml, nullptr);
    EXPECT_EQ (heldXml->getStringAttribute ("irPath"), missing);
    EXPECT_EQ (heldXml->getStringAttribute ("irPathB"), slotB);
    EXPECT_EQ (heldXml->toString(), freshXml->toString());

    const auto heldSound = renderSettled (held), freshSound = renderSettled (fresh);
    EXPECT_LT (differenceDb (freshSound, heldSound), -60.0f);
    EXPECT_GT (differenceDb (freshSound, playedA), -20.0f) << "the first state's file must sound unlike the second";
}

// A project may carry a preset name of any length. What comes back is bounded: the next saved block
// is as small as any other and carries the name's start; a name of a file name's length is kept whole.
TEST (RestoredState, APresetNameIsKeptToTheLengthOfAFileName)
{
    struct Case
    {
        const char* what;
        int length;
        int kept;
    };
    const Case cases[] = {
        { "as long as a file name", 255, 255 },
        { "one longer", 256, 255 },
        { "two million characters", 2000000, 255 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RawVst3Plugin plugin (bundle);
        ASSERT_TRUE (plugin) << plugin.error;

        const auto name = juce::String::repeatedString ("ab", c.length / 2) + (c.length % 2 != 0 ? "a" : "");
        ASSERT_EQ (name.length(), c.length);
        const auto block = stateBlock ("<OVRASTATE preset=\"" + name + "\"><PARAM id=\"gain\" value=\"3.5\"/></OVRASTATE>");
        plugin.setState (block.getData(), block.getSize());

        const auto saved = plugin.getState();
        EXPECT_LT (saved.getSize(), 10000u);
        const auto xml = plugin.getStateXml();
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("preset"), name.substring (0, c.kept));
        EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 3.5);
    }
}
} // namespace
