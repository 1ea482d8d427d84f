// Loads the built OVRA.vst3 through our VST3 host, as a user's DAW would.

#include "PluginHost.h"
#include "core/FactoryPresets.cpp"
#include "support/JuceEnvironment.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

namespace
{
using namespace ovra::host;

// Drives the built plug-in bundle through the host helpers and checks what a host sees: its
// identity and buses, the parameter table, bit-exact bypass, state transfer, over-long
// impulse-response paths and rendered audio. Each test loads a fresh instance through load(),
// which records a failed load as a test failure but still returns the result, so the result must
// be checked before `instance` is dereferenced. Audio tests set the bus layout and parameters
// first, then prepare, then push a buffer through processInBlocks and inspect it in place.
const juce::File bundle { OVRA_VST3_BUNDLE };

// Parallel to expectedIds, entry for entry, in the plug-in's parameter order. Tests also index
// into this order directly: [7] is Bypass, [9] Gate Threshold and [42] Delay Division, so
// reordering either table breaks those checks as well.
const char* const expectedNames[] = {
    "Gain", "Bass", "Mid", "Treble", "Presence", "Master", "Channel", "Bypass", "Gate", "Gate Threshold",
    "Doubler", "Doubler Amount", "Reverb", "Reverb Mix", "Reverb Spring", "Reverb Room", "Overdrive",
    "Overdrive Amount", "Vowel", "Vowel Amount", "Cab Mode", "Speaker", "Cabinet", "Mic", "Mic Position",
    "Mic Distance", "Cab A Level", "Cab A Pan", "Cab B Mode", "Cab B Speaker", "Cab B Cabinet", "Cab B Mic",
    "Cab B Mic Position", "Cab B Mic Distance", "Cab B Level", "Cab B Pan", "Cab B", "Delay", "Delay Time",
    "Delay Feedback", "Delay Mix", "Delay Sync", "Delay Division", "Compressor", "Compressor Amount", "EQ",
    "EQ Position", "EQ 31 Hz", "EQ 62 Hz", "EQ 125 Hz", "EQ 250 Hz", "EQ 500 Hz", "EQ 1 kHz", "EQ 2 kHz",
    "EQ 4 kHz", "EQ 8 kHz", "EQ 16 kHz", "EQ Low Shelf", "EQ High Shelf"
};

// vst3ParameterIdFor turns these strings into the numeric IDs the host reports. They also serve as
// trace labels, so a failure names the parameter.
const char* const expectedIds[] = {
    "gain", "bass", "mid", "treble", "presence", "master", "channel", "bypass", "gateOn", "gateThresh",
    "doublerOn", "doubler", "roomOn", "room", "revSpring", "revRoom", "odOn", "odAmount", "vowelOn",
    "vowelAmount", "cabMode", "speaker", "cabinet", "mic", "micPos", "micDist", "cabLevelA", "cabPanA",
    "cabMode2", "speaker2", "cabinet2", "mic2", "micPos2", "micDist2", "cabLevelB", "cabPanB", "cabBOn",
    "delayOn", "delayTime", "delayFb", "delayMix", "delaySync", "delayDiv", "compOn", "comp", "eqOn", "eqPos",
    "eq31", "eq62", "eq125", "eq250", "eq500", "eq1k", "eq2k", "eq4k", "eq8k", "eq16k", "eqLow", "eqHigh"
};

// Uses EXPECT rather than ASSERT because a gtest ASSERT cannot be used in a function that returns
// a value. The loader's error text is attached to the failure.
LoadedPlugin load (double rate = 48000.0, int block = 512)
{
    auto loaded = loadPlugin (bundle, rate, block);
    EXPECT_TRUE (loaded) << loaded.error;
    return loaded;
}

TEST (HostedPlugin, IdentityAsTheHostSeesIt)
{
    auto loaded = load();
    ASSERT_TRUE (loaded);
    EXPECT_EQ (loaded.description.name, "OVRA AMP");
    EXPECT_EQ (loaded.description.manufacturerName, "ZORVIK");
    EXPECT_EQ (loaded.description.version, "2.1.0");
    EXPECT_EQ (loaded.description.category, "Fx|Distortion");
    EXPECT_FALSE (loaded.description.isInstrument);
    EXPECT_EQ (bundle.getFileName(), "OVRA.vst3");
    // The binary must sit at the bundle's x86_64 Linux path inside Contents, so this check only
    // holds on that platform.
    EXPECT_TRUE (bundle.getChildFile ("Contents/x86_64-linux/OVRA.so").existsAsFile());

    auto& plugin = *loaded.instance;
    EXPECT_FALSE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    EXPECT_EQ (plugin.getLatencySamples(), 0);
    // The reported tail must be 8 seconds, give or take a millisecond.
    EXPECT_NEAR (plugin.getTailLengthSeconds(), 8.0, 1e-3);
    EXPECT_EQ (plugin.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin.getBus (false, 0)->getName(), "Output");

    // Arguments are inputs then outputs; all four layouts (1→1, 1→2, 2→2 and 2→1) must be
    // accepted.
    EXPECT_TRUE (setMainLayout (plugin, 1, 1));
    EXPECT_TRUE (setMainLayout (plugin, 1, 2));
    EXPECT_TRUE (setMainLayout (plugin, 2, 2));
    EXPECT_TRUE (setMainLayout (plugin, 2, 1));
}

TEST (HostedPlugin, FiftyNineParametersInOrderWithBypassFlagged)
{
    auto loaded = load();
    ASSERT_TRUE (loaded);
    auto& plugin = *loaded.instance;
    const auto parameters = plugin.getParameters();

    // Exactly the table: the framework adds no bypass or program parameter of its own.
    ASSERT_EQ (parameters.size(), 59);
    // Indexing both tables by i is only sound because the size assertion above has already pinned
    // the count to 59.
    for (int i = 0; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (expectedIds[i]);
        EXPECT_EQ (parameters[i]->getName (1024), expectedNames[i]);
        // The downcast exposes the host-side parameter ID. A null result ends the whole test, not
        // just this iteration.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), vst3ParameterIdFor (expectedIds[i]));
        EXPECT_TRUE (parameters[i]->isAutomatable());
    }
    ASSERT_NE (plugin.getBypassParameter(), nullptr);
    // The bypass the host uses must be the table's own Bypass entry, not an extra parameter.
    EXPECT_EQ (plugin.getBypassParameter(), parameters[7]);
    // The text shown at the default value checks formatting as well as the default: "-58.0 dB" for
    // Gate Threshold and "1/4" for Delay Division.
    EXPECT_EQ (parameters[9]->getText (parameters[9]->getDefaultValue(), 64), "-58.0 dB");
    EXPECT_EQ (parameters[42]->getText (parameters[42]->getDefaultValue(), 64), "1/4");
}

TEST (HostedPlugin, BypassedStereoIsBitExactAndMonoReachesBothOutputs)
{
    // Runs stereo first, then mono, each on a freshly loaded instance.
    for (const int inputs : { 2, 1 })
    {
        SCOPED_TRACE (inputs == 2 ? "stereo" : "mono");
        auto loaded = load();
        ASSERT_TRUE (loaded);
        auto& plugin = *loaded.instance;
        ASSERT_TRUE (setMainLayout (plugin, inputs, 2));
        plugin.prepareToPlay (48000.0, 512);
        juce::String error;
        ASSERT_TRUE (setParameterFromText (plugin, "bypass", "On", error)) << error;

        // Let the bypass crossfade finish, then compare a fresh stretch of noise.
        const int warmUp = 48000, length = 24000;
        // Different seeds (3 and 4) give the two channels different noise at amplitude 0.5, so a
        // swapped or mixed channel cannot pass.
        const auto left = ovra::test::whiteNoise (warmUp + length, 0.5f, 3);
        const auto right = ovra::test::whiteNoise (warmUp + length, 0.5f, 4);
        juce::AudioBuffer<float> audio (2, warmUp + length);
        audio.copyFrom (0, 0, left.data(), audio.getNumSamples());
        if (inputs == 2)
            audio.copyFrom (1, 0, right.data(), audio.getNumSamples());
        else
            audio.clear (1, 0, audio.getNumSamples());

        processInBlocks (plugin, audio, 512);

        for (int n = warmUp; n < warmUp + length; ++n)
        {
            ASSERT_EQ (audio.getSample (0, n), left[(size_t) n]) << "left, sample " << n;
            // In mono the left input must appear unchanged on both outputs.
            ASSERT_EQ (audio.getSample (1, n), inputs == 2 ? right[(size_t) n] : left[(size_t) n]) << "right, sample " << n;
        }
    }
}

TEST (HostedPlugin, StateTransfersEveryParameterToASecondInstance)
{
    // Two independent instances: one to save state from, one to restore into.
    auto source = load(), target = load();
    ASSERT_TRUE (source && target);
    // The fixed seed 11 makes the random normalised values, each in [0, 1), the same on every run.
    juce::Random random (11);
    for (auto* parameter : source.instance->getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
    // Each entry in the returned list describes one mismatch, so an empty list means every value
    // arrived.
    const auto differences = compareAfterStateTransfer (*source.instance, *target.instance);
    EXPECT_TRUE (differences.isEmpty()) << differences.joinIntoString ("\n");
}
// A project may carry an impulse-response path no file can have (Linux's PATH_MAX is 4096 bytes with
// the terminating zero). Such a path is no path: the slot is left empty, and the next saved state
// carries nothing of it, while the rest of the state is taken. A path within the limit is remembered
// as missing and written back, as any missing file is.
TEST (HostedPlugin, AnImpulseResponsePathLongerThanAnyFileIsNoPath)
{
    // `bytes` is the full length of the path; `kept` says whether the path should appear in the
    // saved state.
    struct Case
    {
        const char* what;
        size_t bytes;
        bool kept;
    };
    // With its terminating zero, 4095 bytes just fits in 4096; 4096 bytes does not.
    const Case cases[] = {
        { "the longest a path can be", 4095, true },
        { "one byte longer", 4096, false },
        { "ten megabytes", 10u * 1000 * 1000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The raw wrapper lets the test hand the plug-in a hand-built state block and read back
        // the bytes it saves.
        RawVst3Plugin plugin (bundle);
        ASSERT_TRUE (plugin) << plugin.error;

        // "/gone/" and ".wav" add 10 bytes, so for 4095 the path holds 4085 'x' characters and is
        // exactly `bytes` long.
        const std::string path = "/gone/" + std::string (c.bytes - 10, 'x') + ".wav";
        ASSERT_EQ (path.size(), c.bytes);
        // Both impulse-response slots get the same path. The gain of 3.5 shows whether the rest of
        // the state is still applied.
        const std::string text = "<OVRASTATE irPath=\"" + path + "\" irPathB=\"" + path + "\"><PARAM id=\"gain\" value=\"3.5\"/></OVRASTATE>";
        juce::MemoryOutputStream block;
        // Block layout: 4-byte tag, 32-bit length counting the terminating zero, then the text
        // with that zero.
        block.write ("VC2!", 4);
        block.writeInt ((int) text.size() + 1);
        block.write (text.c_str(), text.size() + 1);
        plugin.setState (block.getData(), block.getDataSize());

        const auto saved = plugin.getState();
        const auto xml = plugin.getStateXml();
        ASSERT_NE (xml, nullptr);
        EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 3.5);
        for (const auto* attribute : { "irPath", "irPathB" })
        {
            const auto written = xml->getStringAttribute (attribute).toStdString();
            // A kept path comes back at its full length; a dropped one comes back as an empty
            // attribute.
            EXPECT_EQ (written.size(), c.kept ? c.bytes : 0u) << attribute;
            EXPECT_TRUE (written.empty() || written == path) << attribute;
        }
        // Two kept 4095-byte paths fit under 20000 bytes. A dropped path must leave the state
        // under 10000, so ten megabytes cannot be carried along.
        EXPECT_LT (saved.getSize(), c.kept ? 20000u : 10000u);
    }
}

TEST (HostedPlugin, AGuitarThroughTheRigIsFiniteAudibleAndFollowsGainAndChannel)
{
    // Two seconds at 48 kHz gives 96000 samples of guitar.
    const auto di = makeGuitarDI (48000.0, 2.0);
    // Each render uses its own instance: mono in, stereo out, with gain and channel set through
    // their text.
    const auto render = [&di] (const char* gain, const char* channel)
    {
        auto loaded = load();
        auto& plugin = *loaded.instance;
        setMainLayout (plugin, 1, 2);
        plugin.prepareToPlay (48000.0, 256);
        juce::String error;
        EXPECT_TRUE (setParameterFromText (plugin, "gain", gain, error)) << error;
        EXPECT_TRUE (setParameterFromText (plugin, "channel", channel, error)) << error;
        juce::AudioBuffer<float> audio (2, di.getNumSamples());
        audio.copyFrom (0, 0, di, 0, 0, di.getNumSamples());
        audio.clear (1, 0, audio.getNumSamples());
        processInBlocks (plugin, audio, 256);
        return audio;
    };

    // Three renders: a clean reference at gain 2, the same at gain 9, and the lead channel at gain
    // 2.
    const auto clean = render ("2", "CLEAN"), cleanHot = render ("9", "CLEAN"), lead = render ("2", "LEAD");
    for (const auto* audio : { &clean, &cleanHot, &lead })
    {
        const auto levels = measure (*audio);
        // An rms above 1e-3 (-60 dB) counts as audible; the peak may not exceed 8.
        EXPECT_GT (levels.rms, 1.0e-3f);
        EXPECT_LE (levels.peak, 8.0f);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < audio->getNumSamples(); ++n)
                ASSERT_TRUE (std::isfinite (audio->getSample (c, n)));
    }

    // Compares channel 0 only, as the rms of (a − b) relative to the rms of a, in dB. A difference
    // one tenth of a's level gives -20 dB, so the checks below require gain and channel to change
    // the left output by more than that.
    const auto differenceDb = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        juce::AudioBuffer<float> difference (a);
        difference.addFrom (0, 0, b, 0, 0, b.getNumSamples(), -1.0f);
        return juce::Decibels::gainToDecibels (measure (difference, 0).rms / measure (a, 0).rms);
    };
    EXPECT_GT (differenceDb (clean, cleanHot), -20.0f);
    EXPECT_GT (differenceDb (clean, lead), -20.0f);
}

// Sets a factory preset's values as `ovra-host render --set` does, through the text the plug-in
// shows: a choice or switch by its entry's text, anything else by its number.
void setFactoryPreset (juce::AudioPluginInstance& plugin, const ovra::FactoryPreset& preset)
{
    for (const auto& value : preset.values)
    {
        SCOPED_TRACE (value.id);
        auto* parameter = findParameter (plugin, value.id);
        ASSERT_NE (parameter, nullptr);
        const int steps = parameter->getNumSteps();
        // A discrete parameter with more than one step is set by entry. Its stored value is an
        // entry index, normalised by steps − 1; with 3 entries, index 2 maps to 1.0, whose text
        // names the last entry.
        const bool entries = parameter->isDiscrete() && steps > 1;
        const auto text = entries ? parameter->getText (value.value / (float) (steps - 1), 1024) : juce::String (value.value);
        juce::String error;
        ASSERT_TRUE (setParameterFromText (plugin, value.id, text, error)) << error;
        // Reading the text back confirms the parsed text landed on the same entry.
        if (entries)
            EXPECT_EQ (parameter->getCurrentValueAsText(), text);
    }
}

// The same settings render the same audio to the bit, every time: nothing the plug-in does on its
// own thread (its cabinet settings come into effect on a timer) lands in the middle of a render.
TEST (HostedPlugin, TwoRendersOfAFactoryPresetAreIdentical)
{
    const auto di = makeGuitarDI (48000.0, 1.0);
    const auto render = [&di] (const ovra::FactoryPreset& preset)
    {
        juce::AudioBuffer<float> audio (2, di.getNumSamples());
        auto loaded = load();
        // load() has already recorded the failure. The silent buffer returned here also fails the
        // level check below.
        if (! loaded)
            return audio;
        auto& plugin = *loaded.instance;
        EXPECT_TRUE (setMainLayout (plugin, 1, 2));
        setFactoryPreset (plugin, preset);
        // Prepared only after the preset values are set, so the render starts from the preset.
        prepareSettled (plugin, 48000.0, 256);
        audio.copyFrom (0, 0, di, 0, 0, di.getNumSamples());
        audio.clear (1, 0, audio.getNumSamples());
        processInBlocks (plugin, audio, 256);
        return audio;
    };

    // Every factory preset is rendered twice, each time on a newly loaded instance.
    for (const auto& preset : ovra::getFactoryPresets())
    {
        SCOPED_TRACE (preset.name);
        const auto first = render (preset), second = render (preset);
        EXPECT_GT (measure (first).rms, 1.0e-3f);
        int differing = 0;
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < first.getNumSamples(); ++n)
                differing += first.getSample (c, n) != second.getSample (c, n) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "samples that differ between two renders";
    }
}
} // namespace
