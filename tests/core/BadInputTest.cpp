// Whatever a host, a project file, a preset folder or an impulse-response file throws at the
// processor: no crash, and a refused input loses nothing.

#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "core/SafeXml.h"
#include "support/ChildProcessCheck.h"
#include "support/JuceEnvironment.h"
#include "support/TemporaryHome.h"
#include "support/Signals.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <iostream>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using ovra::test::inChildProcess;

bool runningAsRoot() { return ::geteuid() == 0; }

// Each test gets its own home folder, so the documents folder (~/Documents without an XDG
// configuration) and the presets folder below it are the test's own.
class BadInputTest : public ::testing::Test
{
protected:
    ovra::test::TemporaryHome home; // first, so nothing resolves the real HOME

    void SetUp() override
    {
        presetsFolder = home.getPresetsFolder();
        files = home.getFile().getChildFile ("files");
        ASSERT_TRUE (files.createDirectory().wasOk());
    }

    void TearDown() override { processor.reset(); }

    OvraAudioProcessor& makeProcessor()
    {
        processor = std::make_unique<OvraAudioProcessor>();
        return *processor;
    }

    static juce::MemoryBlock save (OvraAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    void setValue (const char* id, float plainValue)
    {
        auto& parameter = *processor->valueTreeState.getParameter (id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
    }

    // A decaying stereo noise burst, the shape of a real cabinet response.
    juce::File writeWav (const juce::String& name, int length = 4800, double rate = 48000.0, int channels = 2, int bits = 24)
    {
        auto file = files.getChildFile (name);
        juce::AudioBuffer<float> audio (channels, length);
        for (int c = 0; c < channels; ++c)
        {
            const auto noise = ovra::test::whiteNoise (length, 0.8f, (uint32_t) (c + 1));
            for (int n = 0; n < length; ++n)
                audio.setSample (c, n, noise[(size_t) n] * std::exp (-(float) n / 400.0f));
        }
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) channels, bits, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
        {
            stream.release(); // the writer owns the stream now
            writer->writeFromAudioSampleBuffer (audio, 0, length);
        }
        return file;
    }

    juce::File presetsFolder, files;
    std::unique_ptr<OvraAudioProcessor> processor;
};

// Outside XML that the framework's reader would take down the host with, or that would make it
// read other files: each is refused as a state block and skipped as a preset file. Those that
// overflowed the reader's stack are tried in a child process.
struct HostileXml
{
    const char* what;
    juce::String text;
    bool overflowsTheStack = true;
};

// juce::String looks for its end at every append, so long repetitions are built in a std::string.
juce::String repeatedText (const char* piece, int times)
{
    std::string text;
    text.reserve (std::strlen (piece) * (size_t) times);
    for (int i = 0; i < times; ++i)
        text += piece;
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

std::vector<HostileXml> hostileXmlCases()
{
    const int depth = 200000; // far beyond what the reader's recursion survives
    const auto repeated = [depth] (const char* piece) { return repeatedText (piece, depth); };
    const auto nested = repeated ("<a>") + repeated ("</a>");
    const juce::String laughs = "<!DOCTYPE OVRASTATE [<!ENTITY a \"lol\">"
                                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                                "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                                "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
                                "<OVRASTATE irPath=\"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"/>";
    return {
        // 75 bytes, the size of the preset file that took every new instance down.
        { "entity that refers to itself", "<!DOCTYPE x [<!ENTITY a \"&a;\">]><OVRASTATE><PARAM id=\"gain\" value=\"&a;\"/></OVRASTATE>" },
        { "entities that refer to each other", "<!DOCTYPE x [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><OVRASTATE irPath=\"&a;\"/>" },
        { "entity in text that expands to itself", "<!DOCTYPE x [<!ENTITY a \"&a;\">]><OVRASTATE>&a;</OVRASTATE>" },
        { "exponential entity expansion", laughs, false },
        { "external entity", "<!DOCTYPE x [<!ENTITY f SYSTEM \"/etc/passwd\">]><OVRASTATE irPath=\"&f;\"/>", false },
        { "external document type", "<!DOCTYPE OVRASTATE SYSTEM \"/etc/passwd\"><OVRASTATE><PARAM id=\"gain\" value=\"2\"/></OVRASTATE>", false },
        { "entity reference without a declaration", "<OVRASTATE><PARAM id=\"gain\" value=\"&undeclared;\"/></OVRASTATE>", false },
        { "document type without entities", "<?xml version=\"1.0\"?><!DOCTYPE OVRASTATE><OVRASTATE><PARAM id=\"gain\" value=\"2\"/></OVRASTATE>", false },
        // The levels hidden behind closing tags that the reader skips.
        { "nesting behind closing tags in a comment", "<OVRASTATE><!--" + repeated ("</a>") + "-->" + nested + "</OVRASTATE>" },
        { "nesting behind closing tags in CDATA", "<OVRASTATE><![CDATA[" + repeated ("</a>") + "]]>" + nested + "</OVRASTATE>" },
        { "nesting behind closing tags in a processing instruction", "<OVRASTATE><?pi " + repeated ("</a>") + "?>" + nested + "</OVRASTATE>" },
        { "nesting behind closing tags in the document type", "<!DOCTYPE x [" + repeated ("</a>") + "]>" + "<OVRASTATE>" + nested + "</OVRASTATE>" },
        { "nesting behind closing tags in an attribute", "<OVRASTATE><b c=\"" + repeated ("</a>") + "\"/>" + nested + "</OVRASTATE>" },
        { "nesting behind a comment inside a tag", "<OVRASTATE><b <!--" + repeated ("</a>") + "--> c=\"1\"/>" + nested + "</OVRASTATE>" },
        // The reader goes back to the instruction for the text after it, again and again.
        { "text after a processing instruction", "<OVRASTATE><PARAM id=\"gain\" value=\"2\"/><?pi?> <!-- -->x</OVRASTATE>", false },
    };
}

// A processor far from its defaults: moved parameters, a loaded response in slot A, a preset name.
class StateBlockTest : public BadInputTest
{
protected:
    void SetUp() override
    {
        BadInputTest::SetUp();
        auto& p = makeProcessor();
        p.prepareToPlay (48000.0, 512);
        setValue ("gain", 9.1f);
        setValue ("delayTime", 777.0f);
        setValue ("channel", 1.0f);
        setValue ("bypass", 1.0f);
        ASSERT_TRUE (p.loadIR (0, writeWav ("room.wav")));
        p.presetManager->setCurrentPresetName ("Whales lead");
        valid = save (p);
        ASSERT_GT (valid.getSize(), 100u);
    }

    void restore (const void* data, size_t size) { processor->setStateInformation (data, (int) size); }
    void restore (const juce::MemoryBlock& block) { restore (block.getData(), block.getSize()); }

    // What the framework's reader makes of a block; the processor refuses exactly these.
    static bool isRefusable (const juce::MemoryBlock& block)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("OVRASTATE");
    }

    void expectUnchanged (const juce::String& what)
    {
        const auto now = save (*processor);
        EXPECT_TRUE (now == valid) << what << ": the state changed";
        EXPECT_EQ (processor->getIRName (0), "room") << what;
    }

    // An accepted block may change the sound, but leaves every parameter inside its range.
    void expectSane (const juce::String& what)
    {
        for (auto* parameter : processor->getParameters())
        {
            const float value = parameter->getValue();
            ASSERT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f)
                << what << ": " << parameter->getName (64) << " = " << value;
        }
    }

    static juce::MemoryBlock blockOf (const juce::String& xmlText, juce::uint32 lengthField = 0)
    {
        juce::MemoryBlock block;
        const auto utf8 = xmlText.toUTF8();
        const auto length = (juce::uint32) std::strlen (utf8);
        block.append ("VC2!", 4);
        const auto field = juce::ByteOrder::swapIfBigEndian (lengthField != 0 ? lengthField : length);
        block.append (&field, 4);
        block.append (utf8, length);
        block.append ("\0", 1);
        return block;
    }

    juce::MemoryBlock valid;
};

TEST_F (StateBlockTest, RandomBytesAreRefusedAndChangeNothing)
{
    juce::Random random (42);
    for (int trial = 0; trial < 200; ++trial)
    {
        juce::MemoryBlock block ((size_t) random.nextInt (2000));
        random.fillBitsRandomly (block.getData(), block.getSize());
        // Half of them wear the right magic, so the length and text are what get tested.
        if (trial % 2 == 0 && block.getSize() >= 8)
            block.copyFrom ("VC2!", 0, 4);
        restore (block);
        expectUnchanged ("random block " + juce::String (trial));
    }
    restore (nullptr, 0);
    expectUnchanged ("null data");
}

// Every prefix of a valid block: those that still hold the whole text restore the same state,
// all others are refused; either way the state is what it was.
TEST_F (StateBlockTest, EveryTruncationLeavesTheStateAsItWas)
{
    juce::StringArray changed;
    for (size_t length = 0; length < valid.getSize(); ++length)
    {
        restore (valid.getData(), length);
        if (save (*processor) != valid)
        {
            changed.add (juce::String ((int) length) + " (text ends \""
                         + juce::String::fromUTF8 (static_cast<const char*> (valid.getData()) + 8, (int) length - 8).getLastCharacters (24)
                         + "\", slot A now \"" + processor->getIRName (0) + "\")");
            restore (valid);
        }
    }
    EXPECT_TRUE (changed.isEmpty()) << changed.size() << " of " << valid.getSize() << " truncations changed the state:\n"
                                    << changed.joinIntoString ("\n");
}

TEST_F (StateBlockTest, FlippedBytesAreRefusedOrTakenSafely)
{
    juce::Random random (7);
    int refused = 0;
    for (int trial = 0; trial < 400; ++trial)
    {
        auto block = valid;
        const auto position = (size_t) random.nextInt ((int) block.getSize());
        block[position] = (char) (block[position] ^ (char) (1 + random.nextInt (255)));
        const bool refusable = isRefusable (block);
        restore (block);
        const juce::String what ("byte " + juce::String ((int) position) + " flipped");
        if (refusable)
        {
            ++refused;
            expectUnchanged (what);
        }
        else
        {
            expectSane (what);
            restore (valid); // back to the reference for the next trial
        }
    }
    EXPECT_GT (refused, 0);
}

TEST_F (StateBlockTest, LengthFieldAndRootTagAbuse)
{
    const auto other = [] (const char* tag)
    {
        return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <") + tag
               + "><PARAM id=\"gain\" value=\"2.5\"/></" + tag + ">";
    };

    // A length field beyond the data is cut to the bytes present, so the block is taken.
    auto longer = blockOf (other ("OVRASTATE"), 1u << 30);
    restore (longer);
    EXPECT_FLOAT_EQ (processor->valueTreeState.getRawParameterValue ("gain")->load(), 2.5f);
    restore (valid);
    expectUnchanged ("restored reference");

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    const Case refusedCases[] = {
        { "length field reading as negative", blockOf (other ("OVRASTATE"), 0xffffffffu) },
        { "foreign root", blockOf (other ("SOMEONEELSE")) },
        { "root without a tag name", blockOf ("<?xml version=\"1.0\"?> <></>") },
        { "eight bytes only", juce::MemoryBlock (valid.getData(), 8) },
        { "text that is not XML", blockOf ("gain=2.5") },
    };
    for (const auto& c : refusedCases)
    {
        restore (c.block);
        expectUnchanged (c.what);
    }
}

TEST_F (StateBlockTest, HugeAttributeIsTakenWithoutHarm)
{
    const juce::String huge = juce::String::repeatedString ("x", 8 * 1024 * 1024);
    restore (blockOf ("<OVRASTATE irPath=\"/" + huge + ".wav\"><PARAM id=\"gain\" value=\"3\"/></OVRASTATE>"));
    expectSane ("huge attribute");
    EXPECT_EQ (processor->getIRName (0), "NO IR LOADED") << "a path longer than any file's is no path";
    EXPECT_EQ (processor->copyStateTree()["irPath"].toString(), "");
    EXPECT_FLOAT_EQ (processor->valueTreeState.getRawParameterValue ("gain")->load(), 3.0f);
}

// The framework's XML reader descends recursively; a project file with absurd nesting must not
// take the host down with a stack overflow.
TEST_F (StateBlockTest, DeeplyNestedXmlDoesNotCrash)
{
    const int depth = 200000;
    restore (blockOf ("<OVRASTATE>" + repeatedText ("<a>", depth) + repeatedText ("</a>", depth) + "</OVRASTATE>"));
    expectSane ("deep nesting");
}

TEST_F (StateBlockTest, HostileXmlIsRefused)
{
    for (const auto& c : hostileXmlCases())
    {
        const auto check = [this, &c]() -> juce::String
        {
            restore (blockOf (c.text));
            return save (*processor) == valid ? juce::String() : "the state changed";
        };
        if (c.overflowsTheStack)
            inChildProcess (c.what, check);
        else
            EXPECT_EQ (check(), juce::String()) << c.what;
    }
}

// What the refusals must not catch: the predefined entities and character references, comments,
// processing instructions and CDATA where the reader skips them.
TEST_F (StateBlockTest, OrdinaryXmlConstructsAreStillTaken)
{
    restore (blockOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved by hand -->\n<?editor x?>\n"
                      "<OVRASTATE irPath=\"/no/such/r&amp;b &#x27;one&#39;.wav\" preset=\"A &lt;B&gt; &QUOT;C&quot;\">"
                      "<!-- the gain --><PARAM id=\"gain\" value=\"&#51;.5\"/><![CDATA[ <a><a> ]]><?editor y?>\n"
                      "<PARAM <!-- odd but read --> id='delayTime' value='321'/></OVRASTATE>"));
    expectSane ("ordinary constructs");
    EXPECT_FLOAT_EQ (processor->valueTreeState.getRawParameterValue ("gain")->load(), 3.5f);
    EXPECT_FLOAT_EQ (processor->valueTreeState.getRawParameterValue ("delayTime")->load(), 321.0f);
    EXPECT_EQ (processor->getIRName (0), "NOT FOUND: r&b 'one'");
    EXPECT_EQ (processor->presetManager->getCurrentPresetName(), "A <B> \"C\"");
}

// The preset list decides from the walk alone which files would load, without building them: every
// text it lets through must be one the reader parses. Odd texts, then a real preset with random edits.
TEST (XmlWalkTest, WhatTheWalkAcceptsTheReaderParses)
{
    const auto expectParsedIfAccepted = [] (const juce::String& text)
    {
        if (ovra::isAcceptableXml (text))
            EXPECT_NE (juce::parseXML (text.trimCharactersAtEnd (" \t\r\n")), nullptr) << text;
    };

    for (const auto* text : { "</OVRASTATE>", "<a><?pi?>x</a>", "<a><?pi?> <!-- --> &amp;</a>", "<a><?p?><?q?>x</a>", "<![CDATA[x]]>", "<?xml version=\"1.0\"?></a>", "<!-- c --><![CDATA[<a/>]]>",
                              "<a/>", "<a b=c/>", "< a/>", "<a>&#x110000;&#99999999999;</a>", "<a>&#x123456789;</a>",
                              "<a></b>", "<a>text", "<a b='1' b='2'/>", "<a><b></a>", "<a/><b>", "<a>]]></a>" })
        expectParsedIfAccepted (text);

    const juce::String preset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<OVRASTATE version=\"2.1.0\" irPath=\"/a/b &amp; c.wav\"\r\n"
                                "           presetName=\"My &lt;Sound&gt;\">\r\n  <!-- kept --><PARAM id=\"gain\" value=\"7.5\"/>\r\n"
                                "  <PARAM id='master' value='1'/><?pi x?><![CDATA[ <b> ]]>\r\n</OVRASTATE>\r\n";
    const juce::String pieces[] = { "<", ">", "/", "\"", "'", "&", ";", "!", "-", "?", "[", "]", "=", " ", "a", "#", "<!--", "-->", "</", "/>" };
    juce::Random random (31);
    int accepted = 0;
    for (int trial = 0; trial < 4000; ++trial)
    {
        auto text = preset;
        for (int edits = 1 + random.nextInt (3); --edits >= 0;)
        {
            const auto at = random.nextInt (text.length());
            const auto& piece = pieces[random.nextInt ((int) std::size (pieces))];
            text = random.nextBool() ? text.substring (0, at) + piece + text.substring (at)
                                     : text.substring (0, at) + text.substring (at + 1 + random.nextInt (3));
        }
        accepted += ovra::isAcceptableXml (text) ? 1 : 0;
        expectParsedIfAccepted (text);
    }
    EXPECT_GT (accepted, 400); // most edits land in text or values, where they change nothing
}

// A project may carry thousands of children that name no parameter, or name one twice: only the
// first child of each known parameter is taken, and nothing else is kept or written back.
TEST_F (StateBlockTest, UnknownAndRepeatedParameterChildrenAreDropped)
{
    juce::MemoryOutputStream text;
    text << "<OVRASTATE version=\"9\" extra=\"kept\"><PARAM id=\"gain\" value=\"2\"/>";
    for (int i = 0; i < 5000; ++i)
        text << "<PARAM id=\"unknown" << i << "\" value=\"1\"/>" << (i % 500 == 0 ? "<PARAM id=\"gain\" value=\"9\"/>" : "");
    text << "<JUNK/><PARAM id=\"bass\" value=\"1.5\"/></OVRASTATE>";
    restore (blockOf (text.toString()));

    EXPECT_FLOAT_EQ (processor->valueTreeState.getRawParameterValue ("gain")->load(), 2.0f) << "the first occurrence wins";
    EXPECT_FLOAT_EQ (processor->valueTreeState.getRawParameterValue ("bass")->load(), 1.5f);
    EXPECT_FLOAT_EQ (processor->valueTreeState.getRawParameterValue ("delayTime")->load(), 777.0f) << "unmentioned: kept";

    const auto saved = save (*processor);
    EXPECT_LT (saved.getSize(), valid.getSize() + 200) << "unknown children were written back";
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 59);
    EXPECT_EQ (xml->getStringAttribute ("extra"), "kept") << "root attributes stay";
}

// Far more elements, attributes or CDATA sections than any state holds (a real one has about 60
// elements) are junk that the framework's reader would build in full before anything is dropped:
// refused by the check before the reader sees them, like any other refused block. Markup the reader
// skips (a comment, a quoted value) is not counted.
TEST_F (StateBlockTest, AbsurdNumbersOfElementsAreRefusedBeforeTheReaderBuildsThem)
{
    const auto state = [] (const juce::String& rootAttributes, const juce::String& children)
    { return "<OVRASTATE" + rootAttributes + "><PARAM id=\"gain\" value=\"2\"/>" + children + "</OVRASTATE>"; };
    const int absurd = 30000; // 500 times the elements of a real state
    const auto numbered = [absurd] (const char* before, const char* after)
    {
        juce::MemoryOutputStream text;
        for (int i = 0; i < absurd; ++i)
            text << before << i << after;
        return text.toString();
    };

    struct Case
    {
        const char* what;
        juce::String text;
    };
    const Case refused[] = {
        { "unknown elements", state ({}, repeatedText ("<X/>", absurd)) },
        { "unknown parameters", state ({}, numbered ("<PARAM id=\"junk", "\" value=\"1\"/>")) },
        { "attributes on the root", state (repeatedText (" a=\"\"", absurd), {}) },
        { "CDATA sections", state ({}, repeatedText ("<![CDATA[]]>", absurd)) },
    };
    for (const auto& c : refused)
    {
        ASSERT_TRUE (juce::parseXML (c.text) != nullptr) << c.what << ": the reader would build it";
        EXPECT_TRUE (ovra::parseUntrustedXml (c.text) == nullptr) << c.what;
        restore (blockOf (c.text));
        expectUnchanged (c.what);
    }

    const auto notMarkup = repeatedText ("<X/>", absurd);
    restore (blockOf (state (" note=\"" + notMarkup + "\"", "<!--" + notMarkup + "-->")));
    EXPECT_FLOAT_EQ (processor->valueTreeState.getRawParameterValue ("gain")->load(), 2.0f);
}

//==============================================================================
// Hosts that ignore the rules of the audio callback.
TEST_F (BadInputTest, ProcessingBeforePrepareAndBeyondThePreparedBlockSize)
{
    auto& p = makeProcessor();
    juce::MidiBuffer midi;
    juce::Random random (3);

    const auto audit = [] (const juce::AudioBuffer<float>& buffer, int length, const juce::String& what)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int n = 0; n < length; ++n)
            {
                const float y = buffer.getSample (c, n);
                ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 8.0f) << what << ": " << y << " at " << n;
            }
    };

    // Unprepared: the processor runs with its construction defaults (48 kHz, chunks of 512).
    juce::AudioBuffer<float> buffer (2, 3000);
    for (const int length : { 1, 512, 513, 3000 })
    {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < length; ++n)
                buffer.setSample (c, n, random.nextFloat() * 2.0f - 1.0f);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, length);
        p.processBlock (view, midi);
        audit (view, length, "unprepared, " + juce::String (length) + " samples");
    }

    // Prepared for 64, then blocks of 0 to 20 times that.
    p.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> big (2, 64 * 20);
    for (int trial = 0; trial < 200; ++trial)
    {
        const int length = trial % 25 == 0 ? 0 : trial % 25 == 1 ? 1 : random.nextInt (big.getNumSamples() + 1);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < length; ++n)
                big.setSample (c, n, random.nextFloat() * 2.0f - 1.0f);
        juce::AudioBuffer<float> view (big.getArrayOfWritePointers(), 2, 0, length);
        p.processBlock (view, midi);
        audit (view, length, "block of " + juce::String (length));
    }
}

//==============================================================================
class PresetFolderTest : public BadInputTest
{
protected:
    void writeFile (const juce::String& name, const void* data, size_t size)
    {
        ASSERT_TRUE (presetsFolder.createDirectory().wasOk());
        ASSERT_TRUE (presetsFolder.getChildFile (name).replaceWithData (data, size));
    }

    void writeText (const juce::String& name, const juce::String& text) { writeFile (name, text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    juce::StringArray userNames() const
    {
        juce::StringArray result;
        for (const auto& entry : processor->presetManager->presets)
            if (! entry.isFactory)
                result.add (entry.name);
        return result;
    }
};

TEST_F (PresetFolderTest, BrokenFilesAreSkippedAndTheRestLoad)
{
    const juce::String good = "<OVRASTATE><PARAM id=\"gain\" value=\"7.5\"/></OVRASTATE>";
    writeText ("Good.ovrapreset", good);
    writeText ("Empty.ovrapreset", {});
    writeText ("Truncated.ovrapreset", good.substring (0, good.length() / 2));
    juce::MemoryBlock binary (4096);
    juce::Random (9).fillBitsRandomly (binary.getData(), binary.getSize());
    writeFile ("Binary.ovrapreset", binary.getData(), binary.getSize());
    // Large but well formed, within the size a preset may have: listed, keeping only what it knows.
    writeText ("Large.ovrapreset", "<OVRASTATE junk=\"" + juce::String::repeatedString ("j", 512 * 1024)
                                       + "\"><PARAM id=\"gain\" value=\"2\"/>" + juce::String::repeatedString ("<X/>", 5000)
                                       + "</OVRASTATE>");
    // Within that size but far more elements than any preset holds: skipped like a broken file.
    writeText ("Crowded.ovrapreset", "<OVRASTATE><PARAM id=\"gain\" value=\"2\"/>" + juce::String::repeatedString ("<X/>", 100000)
                                         + "</OVRASTATE>");
    // Beyond any preset's size: skipped unread, a sparse 2 GB file as much as a real 16 MB one.
    writeText ("Huge.ovrapreset", "<OVRASTATE junk=\"" + juce::String::repeatedString ("j", 16 * 1024 * 1024)
                                      + "\"><PARAM id=\"gain\" value=\"2\"/></OVRASTATE>");
    {
        const auto sparse = presetsFolder.getChildFile ("Sparse.ovrapreset");
        ASSERT_TRUE (sparse.replaceWithText ("<OVRASTATE>"));
        ASSERT_EQ (::truncate (sparse.getFullPathName().toRawUTF8(), (off_t) 2 * 1024 * 1024 * 1024), 0);
    }
    ASSERT_TRUE (presetsFolder.getChildFile ("Folder.ovrapreset").createDirectory().wasOk());

    auto& p = makeProcessor();
    EXPECT_EQ (userNames().joinIntoString (","), "Good,Large");
    const auto large = ovra::PresetManager::readPresetState (p.presetManager->presets.back());
    EXPECT_EQ (large.getNumChildren(), 1) << "only the known parameter is kept";
    EXPECT_EQ (large.getNumProperties(), 0) << "nor is the junk attribute";

    for (int i = 0; i < (int) p.presetManager->presets.size(); ++i)
        p.presetManager->loadPreset (i);
    p.presetManager->loadPreset (9);
    EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue ("gain")->load(), 7.5f);
}

// All of them at once in one folder, as downloaded presets would collect: every new instance reads it.
TEST_F (PresetFolderTest, HostileXmlFilesAreSkipped)
{
    writeText ("Good.ovrapreset", "<OVRASTATE><PARAM id=\"gain\" value=\"7.5\"/></OVRASTATE>");
    int index = 0;
    for (const auto& c : hostileXmlCases())
        writeText ("Hostile " + juce::String (++index) + ".ovrapreset", c.text);

    inChildProcess ("a folder of hostile presets", [this]() -> juce::String
    {
        makeProcessor();
        const auto names = userNames().joinIntoString (",");
        return names == "Good" ? juce::String() : "listed: " + names;
    });
}

// Files that would block or never end when read: a link to a file that reports no size yet never
// ends (a preset pack unpacked from an archive can carry one), a link to a device, a FIFO, and links
// that lead nowhere. Each is skipped when an instance is created and when the menu rescans the
// folder; a link to a real preset is listed under the link's name.
TEST_F (PresetFolderTest, EndlessAndSpecialFilesAreSkippedWithoutBlocking)
{
    const char* endless = "/proc/self/pagemap";
    if (::access (endless, R_OK) != 0)
        GTEST_SKIP() << endless << " cannot be read here";

    writeText ("Good.ovrapreset", "<OVRASTATE><PARAM id=\"gain\" value=\"7.5\"/></OVRASTATE>");
    const std::pair<const char*, const char*> links[] = {
        { "Endless.ovrapreset", endless },
        { "Zeros.ovrapreset", "/dev/zero" },
        { "Dangling.ovrapreset", "nowhere.ovrapreset" },
        { "Loop.ovrapreset", "Loop.ovrapreset" },
        { "Linked.ovrapreset", "Good.ovrapreset" },
    };
    for (const auto& [name, target] : links)
        ASSERT_EQ (::symlink (target, presetsFolder.getChildFile (name).getFullPathName().toRawUTF8()), 0) << name;
    ASSERT_EQ (::mkfifo (presetsFolder.getChildFile ("Pipe.ovrapreset").getFullPathName().toRawUTF8(), 0644), 0);

    inChildProcess ("a folder of endless and special files", [this]() -> juce::String
    {
        makeProcessor();
        const auto created = userNames().joinIntoString (",");
        processor->presetManager->refresh();
        const auto rescanned = userNames().joinIntoString (",");
        return created == "Good,Linked" && rescanned == created ? juce::String() : "listed: " + created + " / " + rescanned;
    }, 30);
}

TEST_F (PresetFolderTest, UnreadableFileIsSkipped)
{
    if (runningAsRoot())
        GTEST_SKIP() << "file permissions do not bind root";
    writeText ("Locked.ovrapreset", "<OVRASTATE><PARAM id=\"gain\" value=\"7.5\"/></OVRASTATE>");
    ASSERT_EQ (::chmod (presetsFolder.getChildFile ("Locked.ovrapreset").getFullPathName().toRawUTF8(), 0), 0);
    makeProcessor();
    EXPECT_TRUE (userNames().isEmpty());
}

TEST_F (PresetFolderTest, SavingIntoAReadOnlyFolderFails)
{
    if (runningAsRoot())
        GTEST_SKIP() << "file permissions do not bind root";
    ASSERT_TRUE (presetsFolder.createDirectory().wasOk());
    ASSERT_EQ (::chmod (presetsFolder.getFullPathName().toRawUTF8(), 0555), 0);
    auto& p = makeProcessor();
    const auto before = p.presetManager->presets.size();
    EXPECT_FALSE (p.presetManager->savePreset ("Mine"));
    EXPECT_EQ (p.presetManager->presets.size(), before);
    EXPECT_EQ (p.presetManager->getCurrentPresetName(), "Chainsaw");
}

// A file where the presets folder should be: it cannot be created, so saving fails whoever runs.
TEST_F (PresetFolderTest, SavingWhereTheFolderIsAFileFails)
{
    ASSERT_TRUE (presetsFolder.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (presetsFolder.replaceWithText ("in the way"));
    auto& p = makeProcessor();
    EXPECT_FALSE (p.presetManager->savePreset ("Mine"));
    EXPECT_EQ (p.presetManager->getCurrentPresetName(), "Chainsaw");
}

//==============================================================================
class ImpulseFileTest : public BadInputTest
{
protected:
    void SetUp() override
    {
        BadInputTest::SetUp();
        auto& p = makeProcessor();
        p.prepareToPlay (48000.0, 512);
        ASSERT_TRUE (p.loadIR (1, writeWav ("good.wav")));
        nameBefore = p.getIRName (1);
        displayBefore = p.getCab (1).getDisplayIR();
        ASSERT_GT (displayBefore.getNumSamples(), 0);
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        EXPECT_TRUE (file.loadFileAsData (data));
        return data;
    }

    // Offset of a RIFF chunk's body, so a header field can be patched wherever the writer put it.
    static size_t chunkBody (const juce::MemoryBlock& data, const char* id)
    {
        for (size_t i = 12; i + 8 <= data.getSize(); ++i)
            if (std::memcmp (static_cast<const char*> (data.getData()) + i, id, 4) == 0)
                return i + 8;
        ADD_FAILURE() << "no " << id << " chunk";
        return 0;
    }

    juce::File patched (const juce::String& name, size_t offsetInFmt, const void* value, size_t size)
    {
        auto data = bytesOf (writeWav (name));
        data.copyFrom (value, (int) (chunkBody (data, "fmt ") + offsetInFmt), size);
        auto file = files.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
        return file;
    }

    // A 32-bit float file whose 101st sample is replaced by `sample`.
    juce::File floatWavWith (const juce::String& name, float sample)
    {
        auto data = bytesOf (writeWav (name, 4800, 48000.0, 2, 32));
        data.copyFrom (&sample, (int) (chunkBody (data, "data") + 100 * sizeof (float)), sizeof (float));
        auto file = files.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
        return file;
    }

    void expectRefusedAndUntouched (const juce::File& file, const juce::String& what)
    {
        // A FIFO or device must never be opened: with no writer, opening it would block forever.
        auto attempt = std::async (std::launch::async, [&] { return processor->loadIR (1, file); });
        if (attempt.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            const int unblock = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            attempt.wait();
            if (unblock >= 0)
                ::close (unblock);
            FAIL() << what << ": loadIR blocked";
        }
        EXPECT_FALSE (attempt.get()) << what;
        EXPECT_EQ (processor->getIRName (1), nameBefore) << what;
        EXPECT_EQ (processor->getIRFile (1).getFileName(), "good.wav") << what;
        const auto display = processor->getCab (1).getDisplayIR();
        ASSERT_EQ (display.getNumSamples(), displayBefore.getNumSamples()) << what;
        ASSERT_EQ (display.getNumChannels(), displayBefore.getNumChannels()) << what;
        for (int c = 0; c < display.getNumChannels(); ++c)
            EXPECT_EQ (std::memcmp (display.getReadPointer (c), displayBefore.getReadPointer (c),
                                    sizeof (float) * (size_t) display.getNumSamples()), 0) << what;
        EXPECT_GE (processor->valueTreeState.getRawParameterValue ("cabMode2")->load(), 0.5f) << what;

        // Keep the cases independent: a file wrongly taken is replaced by the reference again.
        if (processor->getIRName (1) != nameBefore)
            ASSERT_TRUE (processor->loadIR (1, files.getChildFile ("good.wav")));
    }

    juce::String nameBefore;
    juce::AudioBuffer<float> displayBefore;
};

TEST_F (ImpulseFileTest, BrokenFilesAreRefusedAndTheLiveResponseStays)
{
    auto full = bytesOf (writeWav ("whole.wav"));

    const auto truncated = [&] (const juce::String& name, size_t bytes)
    {
        auto file = files.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (full.getData(), juce::jmin (bytes, full.getSize())));
        return file;
    };

    const juce::uint32 zeroRate = 0, absurdRate = 0xfffffff0u, hugeRate = 4000000;
    const juce::uint16 zeroChannels = 0, manyChannels = 65535;

    struct Case
    {
        juce::String what;
        juce::File file;
    };
    const Case cases[] = {
        { "RIFF header only", truncated ("riff.wav", 12) },
        { "header cut inside fmt", truncated ("fmt.wav", 30) },
        { "data chunk claiming samples the file lacks", truncated ("nodata.wav", chunkBody (full, "data")) },
        { "zero-length data chunk", [&] {
              auto data = full;
              const juce::uint32 none = 0;
              data.copyFrom (&none, (int) chunkBody (data, "data") - 4, 4);
              data.setSize (chunkBody (data, "data"));
              auto f = files.getChildFile ("zerodata.wav");
              f.replaceWithData (data.getData(), data.getSize());
              return f; }() },
        { "fifteen samples", writeWav ("short.wav", 15) },
        { "sample rate 0", patched ("rate0.wav", 4, &zeroRate, 4) },
        { "absurd sample rate", patched ("rateX.wav", 4, &absurdRate, 4) },
        { "4 MHz sample rate", patched ("rate4M.wav", 4, &hugeRate, 4) },
        { "zero channels", patched ("ch0.wav", 2, &zeroChannels, 2) },
        { "65535 channels", patched ("chX.wav", 2, &manyChannels, 2) },
        { "empty file", truncated ("empty.wav", 0) },
        { "text file", [&] { auto f = files.getChildFile ("notes.wav"); f.replaceWithText ("not audio"); return f; }() },
        { "a directory", [&] { auto f = files.getChildFile ("folder.wav"); f.createDirectory(); return f; }() },
        { "an empty path", juce::File() },
        { "a NaN sample", floatWavWith ("nan.wav", std::numeric_limits<float>::quiet_NaN()) },
        { "an infinite sample", floatWavWith ("inf.wav", std::numeric_limits<float>::infinity()) },
        { "a negative infinite sample", floatWavWith ("ninf.wav", -std::numeric_limits<float>::infinity()) },
    };

    for (const auto& c : cases)
        expectRefusedAndUntouched (c.file, c.what);
}

TEST_F (ImpulseFileTest, FifoIsRefusedWithoutBlocking)
{
    const auto fifo = files.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    expectRefusedAndUntouched (fifo, "a FIFO");
}

TEST_F (ImpulseFileTest, FileThatVanishesBeforeLoadingIsRefused)
{
    const auto chosen = writeWav ("chosen.wav");
    ASSERT_TRUE (chosen.deleteFile());
    expectRefusedAndUntouched (chosen, "vanished file");
}

} // namespace
