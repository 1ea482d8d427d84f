// Drives the built OVRA.vst3 through our VST3 host the way careless or hostile hosts do: odd rates
// and block sizes, calls out of order, automation from two threads, and garbage on the input; and
// through the raw VST3 interfaces with calls JUCE's hosting never makes.

#include "PluginHost.h"
#include "support/ChildProcessCheck.h"
#include "support/JuceEnvironment.h"
#include "support/PrivateXvfb.h"
#include "support/Signals.h"

// The factory table is test data here: the hosted instance selects each preset by a restored state.
#include "core/FactoryPresets.cpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include <poll.h>

// After JUCE and the VST3 interfaces: Xlib's macros (None, Bool, Status) would clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

namespace
{
using namespace ovra::host;
using ovra::test::inChildProcess;

const juce::File bundle { OVRA_VST3_BUNDLE };

LoadedPlugin load (double rate = 48000.0, int block = 512)
{
    auto loaded = loadPlugin (bundle, rate, block);
    EXPECT_TRUE (loaded) << loaded.error;
    return loaded;
}

//==============================================================================
// Output rules: finite, within the +-8 limiter, and no subnormal once the first block is out
// (the engine flushes denormals for the whole call, so one can only come from a path that skips it).
struct OutputAudit
{
    bool skipSubnormalCheck = true;
    juce::String failure;

    void check (const juce::AudioBuffer<float>& block, int numSamples, const juce::String& where)
    {
        if (failure.isNotEmpty())
            return;

        for (int c = 0; c < block.getNumChannels(); ++c)
        {
            const float* data = block.getReadPointer (c);
            for (int n = 0; n < numSamples; ++n)
            {
                const float y = data[n];
                const char* fault = ! std::isfinite (y)                                  ? "non-finite"
                                    : std::abs (y) > 8.0f                                ? "beyond +-8"
                                    : ! skipSubnormalCheck && std::fpclassify (y) == FP_SUBNORMAL ? "subnormal"
                                                                                          : nullptr;
                if (fault != nullptr)
                {
                    failure = juce::String (fault) + " output " + juce::String (y, 9) + " at channel " + juce::String (c)
                              + ", sample " + juce::String (n) + " of a " + juce::String (numSamples) + "-sample block; " + where;
                    return;
                }
            }
        }
        skipSubnormalCheck = false;
    }
};

// Host input of one of the nasty kinds, `length` samples, both channels.
enum class Input { silence, guitar, fullScaleNoise, nan, infinity, subnormal, stepToFullScale };

const char* nameOf (Input input)
{
    switch (input)
    {
        case Input::silence: return "silence";
        case Input::guitar: return "guitar";
        case Input::fullScaleNoise: return "full-scale noise";
        case Input::nan: return "NaN";
        case Input::infinity: return "infinity";
        case Input::subnormal: return "subnormals";
        case Input::stepToFullScale: return "step to full scale";
    }
    return "?";
}

void fillInput (juce::AudioBuffer<float>& block, int numSamples, Input input, juce::Random& random, int& phase)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        float* data = block.getWritePointer (c);
        for (int n = 0; n < numSamples; ++n)
        {
            const int t = phase + n;
            switch (input)
            {
                case Input::silence: data[n] = 0.0f; break;
                case Input::guitar: data[n] = 0.3f * std::sin (0.05f * (float) t) * std::exp (-0.0002f * (float) (t % 12000)); break;
                case Input::fullScaleNoise: data[n] = random.nextBool() ? 1.0f : -1.0f; break;
                // Bursts of garbage among ordinary signal, as a broken upstream plug-in would send.
                case Input::nan: data[n] = t % 7 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.5f * random.nextFloat(); break;
                case Input::infinity: data[n] = t % 5 == 0 ? (t % 10 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity()
                                                            : 0.25f; break;
                case Input::subnormal: data[n] = (t % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * (float) (1 + t % 1000); break;
                case Input::stepToFullScale: data[n] = t < 64 ? 0.0f : 1.0f; break;
            }
        }
    }
    phase += numSamples;
}

//==============================================================================
// The plug-in's own state block sits base64-encoded inside the host's VST3 state.
std::unique_ptr<juce::XmlElement> pluginStateXml (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (head == nullptr)
        return nullptr;
    auto* component = head->getChildByName ("IComponent");
    juce::MemoryBlock block;
    if (component == nullptr || ! block.fromBase64Encoding (component->getAllSubText()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

void restorePluginState (juce::AudioPluginInstance& plugin, const juce::XmlElement& state)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (head, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

double paramValue (const juce::XmlElement& state, const juce::String& id)
{
    for (auto* child : state.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child->getDoubleAttribute ("value", std::numeric_limits<double>::quiet_NaN());
    return std::numeric_limits<double>::quiet_NaN();
}

// A fresh instance sits on the first factory preset; every preset names the same parameters, so
// overriding them in its state selects any other preset exactly.
void selectFactoryPreset (juce::AudioPluginInstance& plugin, const ovra::FactoryPreset& preset)
{
    auto state = pluginStateXml (plugin);
    ASSERT_NE (state, nullptr);
    for (const auto& value : preset.values)
    {
        auto* child = [&]() -> juce::XmlElement*
        {
            for (auto* c : state->getChildWithTagNameIterator ("PARAM"))
                if (c->getStringAttribute ("id") == value.id)
                    return c;
            return nullptr;
        }();
        ASSERT_NE (child, nullptr) << value.id;
        child->setAttribute ("value", (double) value.value);
    }
    state->setAttribute ("preset", preset.name);
    restorePluginState (plugin, *state);

    const auto restored = pluginStateXml (plugin);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute ("preset"), preset.name);
    for (const auto& value : preset.values)
        EXPECT_NEAR (paramValue (*restored, value.id), value.value, 1e-3 + 1e-4 * std::abs (value.value))
            << preset.name << ": " << value.id;
}

std::vector<juce::AudioProcessorParameter*> automatable (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> result;
    auto* bypass = plugin.getBypassParameter();
    for (auto* parameter : plugin.getParameters())
        if (parameter != bypass) // full bypass passes the host's input untouched, subnormals included
            result.push_back (parameter);
    return result;
}

//==============================================================================
// Each rate meets at least one prepared block size and each size from 32 to 4096 meets a rate;
// after steady blocks the host sends blocks of random length from 0 up to the prepared size.
// Longer blocks break the VST3 contract and overrun the framework's own input copy before the
// plug-in's code runs, so the in-process tests cover blocks beyond the prepared size.
TEST (HostTorture, EveryRateAndBlockSizeWithRandomBlockLengths)
{
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    std::vector<int> sizes { 32, 64, 128, 256, 512, 1024, 2048, 4096 };
    std::mt19937 shuffle (20240611);
    std::shuffle (sizes.begin(), sizes.end(), shuffle);

    for (size_t r = 0; r < std::size (rates); ++r)
    {
        const double rate = rates[r];
        auto loaded = load (rate, 512);
        ASSERT_TRUE (loaded);
        auto& plugin = *loaded.instance;

        // Rates take the shuffled sizes round-robin: two rates get two sizes, the others one.
        for (size_t s = r; s < sizes.size(); s += std::size (rates))
        {
            const int prepared = sizes[s];
            SCOPED_TRACE (juce::String (rate) + " Hz, prepared for " + juce::String (prepared));

            plugin.releaseResources();
            plugin.prepareToPlay (rate, prepared);

            juce::Random random ((juce::int64) (rate + prepared));
            OutputAudit audit;
            int phase = 0;
            const int total = (int) (0.25 * rate);
            juce::AudioBuffer<float> block (2, prepared);
            juce::MidiBuffer midi;

            for (int done = 0, index = 0; done < total; ++index)
            {
                int length = prepared;
                if (done >= total / 2)
                    length = index % 40 == 0 ? 0 : index % 40 == 1 ? 1 : random.nextInt (prepared + 1);
                const auto input = done < total / 3 ? Input::guitar : (index % 3 == 0 ? Input::fullScaleNoise : Input::guitar);
                fillInput (block, length, input, random, phase);
                juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, 0, length);
                plugin.processBlock (view, midi);
                audit.check (view, length, juce::String (nameOf (input)) + " input at sample " + juce::String (done));
                done += length;
            }
            EXPECT_TRUE (audit.failure.isEmpty()) << audit.failure;
        }
    }
}

// Hosts call things out of order: audio before activation, a state before activation, and a
// second activation at another rate without a release in between.
TEST (HostTorture, CallsOutOfOrder)
{
    juce::MidiBuffer midi;

    {
        SCOPED_TRACE ("processBlock before prepareToPlay");
        auto loaded = load();
        ASSERT_TRUE (loaded);
        juce::AudioBuffer<float> block (2, 512);
        juce::Random random (1);
        int phase = 0;
        fillInput (block, 512, Input::guitar, random, phase);
        loaded.instance->processBlock (block, midi);
        OutputAudit audit;
        audit.check (block, 512, "unprepared");
        EXPECT_TRUE (audit.failure.isEmpty()) << audit.failure;
    }

    {
        SCOPED_TRACE ("setStateInformation before prepareToPlay");
        auto source = load(), target = load();
        ASSERT_TRUE (source && target);
        selectFactoryPreset (*source.instance, ovra::getFactoryPresets()[7]);
        juce::MemoryBlock state;
        source.instance->getStateInformation (state);
        target.instance->setStateInformation (state.getData(), (int) state.getSize());
        target.instance->prepareToPlay (44100.0, 256);

        const auto restored = pluginStateXml (*target.instance);
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->getStringAttribute ("preset"), "Under the ocean");
        EXPECT_NEAR (paramValue (*restored, "delayMix"), 94.6, 1e-3);

        juce::AudioBuffer<float> audio (2, 44100);
        juce::Random random (2);
        int phase = 0;
        fillInput (audio, audio.getNumSamples(), Input::guitar, random, phase);
        processInBlocks (*target.instance, audio, 256);
        OutputAudit audit;
        audit.check (audio, audio.getNumSamples(), "restored before prepare");
        EXPECT_TRUE (audit.failure.isEmpty()) << audit.failure;
        EXPECT_GT (measure (audio).rms, 1.0e-3f) << "the restored instance plays";
    }

    {
        SCOPED_TRACE ("prepareToPlay twice at different rates without releaseResources");
        auto loaded = load();
        ASSERT_TRUE (loaded);
        auto& plugin = *loaded.instance;
        plugin.prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> audio (2, 9600);
        juce::Random random (3);
        int phase = 0;
        fillInput (audio, audio.getNumSamples(), Input::fullScaleNoise, random, phase);
        processInBlocks (plugin, audio, 256);

        plugin.prepareToPlay (96000.0, 1024);
        fillInput (audio, audio.getNumSamples(), Input::guitar, random, phase);
        processInBlocks (plugin, audio, 1024);
        OutputAudit audit;
        audit.check (audio, audio.getNumSamples(), "re-prepared at 96 kHz");
        EXPECT_TRUE (audit.failure.isEmpty()) << audit.failure;
        EXPECT_GT (measure (audio).rms, 1.0e-3f) << "the re-prepared instance plays";
    }
}

// Every factory preset under automation every 32 samples from the audio thread and, at the same
// time, from a second thread, fed every kind of bad input in turn.
TEST (HostTorture, FactoryPresetsUnderAutomationAndBadInput)
{
    const double rate = 48000.0;
    const int blockSize = 32;
    const Input inputs[] = { Input::guitar, Input::fullScaleNoise, Input::nan,         Input::guitar,
                             Input::infinity, Input::subnormal,   Input::stepToFullScale, Input::silence };
    const int segment = 4800; // 0.1 s of each input

    for (const auto& preset : ovra::getFactoryPresets())
    {
        SCOPED_TRACE (preset.name);
        auto loaded = load (rate, 512);
        ASSERT_TRUE (loaded);
        auto& plugin = *loaded.instance;
        selectFactoryPreset (plugin, preset);
        plugin.prepareToPlay (rate, 512);

        const auto parameters = automatable (plugin);
        std::atomic<bool> running { true };
        std::thread automation ([&]
        {
            std::mt19937 random (7);
            while (running.load())
            {
                auto* parameter = parameters[random() % parameters.size()];
                parameter->setValue ((float) (random() % 1001) / 1000.0f);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

        juce::Random random ((juce::int64) preset.name.hashCode());
        OutputAudit audit;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int phase = 0;
        for (const auto input : inputs)
        {
            for (int done = 0; done < segment; done += blockSize)
            {
                auto* parameter = parameters[(size_t) random.nextInt ((int) parameters.size())];
                parameter->setValueNotifyingHost (random.nextFloat());
                fillInput (block, blockSize, input, random, phase);
                plugin.processBlock (block, midi);
                audit.check (block, blockSize, juce::String (nameOf (input)) + " input at sample " + juce::String (phase));
            }
        }
        running = false;
        automation.join();
        EXPECT_TRUE (audit.failure.isEmpty()) << audit.failure;
    }
}

// With every effect's tail given time to die away, silence in gives silence out. The room reverb
// at full size falls by about 40 dB a second, so from full scale it is under 1e-20 (-400 dB)
// some 10.5 s later, and only reaches exact zeros near 20 s, when its float lines drop below the
// smallest normal float and the engine's denormal flushing zeroes them. The bound is therefore
// 1e-20 after 12 s, not exact zero after the 8 s tail the plug-in reports.
TEST (HostTorture, SilenceAfterTheTailsDecayIsSilence)
{
    const double rate = 48000.0;
    auto loaded = load (rate, 512);
    ASSERT_TRUE (loaded);
    auto& plugin = *loaded.instance;
    selectFactoryPreset (plugin, ovra::getFactoryPresets()[7]); // delay, spring and room all on

    juce::String error;
    for (const auto* id : { "doublerOn", "cabBOn", "compOn", "eqOn", "odOn", "vowelOn" })
        ASSERT_TRUE (setParameterFromText (plugin, id, "On", error)) << error;
    ASSERT_TRUE (setParameterFromText (plugin, "gateOn", "Off", error)) << error; // the gate would hide the tails
    plugin.prepareToPlay (rate, 512);

    juce::AudioBuffer<float> audio (2, (int) (13.0 * rate));
    audio.clear();
    juce::Random random (5);
    int phase = 0;
    juce::AudioBuffer<float> burst (2, (int) (0.5 * rate));
    fillInput (burst, burst.getNumSamples(), Input::fullScaleNoise, random, phase);
    for (int c = 0; c < 2; ++c)
        audio.copyFrom (c, 0, burst, c, 0, burst.getNumSamples());

    processInBlocks (plugin, audio, 512);
    OutputAudit audit;
    audit.check (audio, audio.getNumSamples(), "burst then silence");
    EXPECT_TRUE (audit.failure.isEmpty()) << audit.failure;

    // The last second, from 11.5 s after the burst ended.
    const int from = (int) (12.0 * rate);
    float largest = 0.0f;
    int nonZero = 0;
    for (int c = 0; c < 2; ++c)
        for (int n = from; n < audio.getNumSamples(); ++n)
        {
            largest = std::max (largest, std::abs (audio.getSample (c, n)));
            nonZero += audio.getSample (c, n) != 0.0f ? 1 : 0;
        }
    EXPECT_LT (largest, 1.0e-20f) << nonZero << " samples not exactly zero";
    std::cout << "last second after the tail: peak " << largest << ", " << nonZero << " of "
              << 2 * (audio.getNumSamples() - from) << " samples not exactly zero\n";
}
//==============================================================================
// The raw host. A case that would crash a host runs in a child process, so that one fault does not
// hide the others; the child reports a failure in its exit code and on stderr.
class RawHostTorture : public ::testing::Test
{
protected:
    static juce::String audit (const juce::AudioBuffer<float>& audio, int numSamples)
    {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < numSamples; ++n)
                if (const auto y = audio.getSample (c, n); ! std::isfinite (y) || std::abs (y) > 8.0f)
                    return "output " + juce::String (y) + " at channel " + juce::String (c) + ", sample " + juce::String (n);
        return {};
    }

    static void fillSine (juce::AudioBuffer<float>& audio, int numSamples, int& phase)
    {
        for (int n = 0; n < numSamples; ++n, ++phase)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, n, 0.3f * std::sin (0.03f * (float) phase));
    }
};

// The framework's trailer ends a state block: eight zero bytes, private data, its 64-bit size and
// "JUCEPrivateData". A size that does not fit the block must not reach the plug-in as a huge length.
TEST_F (RawHostTorture, ForgedStateTrailerIsIgnored)
{
    struct Case
    {
        const char* what;
        juce::uint32 lengthField;
        juce::uint64 privateSize;
        int textBytes;
    };
    // 62 bytes: the size wraps the block's remaining length to 2 GB, which its header also claims.
    const Case cases[] = {
        { "62 bytes whose trailer leaves 2 GB", 0x7fff0000u, 31u - (juce::uint64) 0x7fff0000u, 23 },
        { "private data one byte longer than the block holds", 100u, 32u, 23 },
        { "trailer alone, shorter than its own fields", 16u, 0u, 0 },
        { "private size near 2^63", 100u, 0x7ffffffffffffff0ull, 23 },
    };

    for (const auto& c : cases)
    {
        inChildProcess (c.what, [&c]() -> juce::String
        {
            RawVst3Plugin plugin (bundle);
            if (! plugin)
                return plugin.error;
            const auto before = plugin.getState();

            juce::MemoryOutputStream block;
            if (c.textBytes > 0)
            {
                block.write ("VC2!", 4);
                block.writeInt ((int) c.lengthField);
                const juce::String text = "<OVRASTATE><PARAM id=\"gain\" value=\"1\"/></OVRASTATE>";
                block.write (text.toRawUTF8(), (size_t) c.textBytes);
            }
            block.writeInt64 (0);
            block.writeInt64 ((juce::int64) c.privateSize);
            block.write ("JUCEPrivateData", 15);
            plugin.setState (block.getData(), block.getDataSize());

            if (plugin.getState() != before)
                return "the forged block changed the state";
            return {};
        });
    }
}

// VST3 forbids blocks longer than the announced maximum, and before setupProcessing the framework
// assumes 1024; a host that breaks this must still get its whole block processed, in pieces.
TEST_F (RawHostTorture, BlocksLongerThanAnnouncedAreProcessedWhole)
{
    struct Case
    {
        const char* what;
        int announced; // 0: no setupProcessing
        int length;
    };
    const Case cases[] = {
        { "4096 samples after announcing 256", 256, 4096 },
        { "65536 samples after announcing 32", 32, 65536 },
        { "8192 samples before setupProcessing", 0, 8192 },
        { "65536 samples before setupProcessing", 0, 65536 },
    };

    for (const auto& c : cases)
    {
        inChildProcess (c.what, [&c]() -> juce::String
        {
            RawVst3Plugin plugin (bundle);
            if (! plugin)
                return plugin.error;
            if (c.announced > 0 && ! plugin.activate (48000.0, c.announced))
                return "activation failed";

            juce::AudioBuffer<float> audio (2, c.length);
            int phase = 0;
            for (int round = 0; round < 3; ++round)
            {
                fillSine (audio, c.length, phase);
                if (plugin.process (audio, c.length) != Steinberg::kResultTrue)
                    return "process failed";
                if (auto failure = audit (audio, c.length); failure.isNotEmpty())
                    return failure;
            }
            // The end of the block was played like the rest, not left as it came or cleared.
            const auto tail = audio.getRMSLevel (0, c.length - 256, 256);
            if (! (tail > 1.0e-3f))
                return "the end of the block is silent (rms " + juce::String (tail) + ")";
            return {};
        });
    }
}

// Hosts process with buses other than the layout: Ardour's mono track asks for stereo in and mono
// out and sends two inputs and one output, and a host may keep sending stereo after asking for mono
// or after a refusal. Every channel the host gives plays the rig, or the dry input while bypassed;
// a third one gets silence. Input channels all carry the same guitar, as a mono source fanned out.
TEST_F (RawHostTorture, BusesThatDifferFromTheLayoutAreServed)
{
    using namespace Steinberg::Vst;
    struct Case
    {
        const char* what;
        SpeakerArrangement requestIn, requestOut;
        bool accepted;
        int hostIns, hostOuts;
        int block = 512; // the host's block; beyond the announced 512 the wrapper works in pieces
    };
    const Case cases[] = {
        { "mono / mono set, stereo buffers", SpeakerArr::kMono, SpeakerArr::kMono, true, 2, 2 },
        { "mono / mono set, 2 in 1 out", SpeakerArr::kMono, SpeakerArr::kMono, true, 2, 1 },
        { "mono / mono set, stereo buffers in 2048-sample blocks", SpeakerArr::kMono, SpeakerArr::kMono, true, 2, 2, 2048 },
        { "mono / mono set, 3 in 3 out", SpeakerArr::kMono, SpeakerArr::kMono, true, 3, 3 },
        { "stereo / mono set, 2 in 1 out", SpeakerArr::kStereo, SpeakerArr::kMono, true, 2, 1 },
        { "stereo / mono set, 1 in 1 out", SpeakerArr::kStereo, SpeakerArr::kMono, true, 1, 1 },
        { "three inputs refused, 2 in 1 out", SpeakerArr::k30Cine, SpeakerArr::kStereo, false, 2, 1 },
        { "three inputs refused, 2 in 1 out in 2048-sample blocks", SpeakerArr::k30Cine, SpeakerArr::kStereo, false, 2, 1, 2048 },
        { "mono / stereo set, 2 in 1 out", SpeakerArr::kMono, SpeakerArr::kStereo, true, 2, 1 },
        { "stereo / stereo set, 1 in 1 out", SpeakerArr::kStereo, SpeakerArr::kStereo, true, 1, 1 },
        { "mono / stereo set, 1 in 2 out", SpeakerArr::kMono, SpeakerArr::kStereo, true, 1, 2 },
        { "stereo / stereo set, 2 in 2 out", SpeakerArr::kStereo, SpeakerArr::kStereo, true, 2, 2 },
    };
    const auto bypassId = RawVst3Plugin::parameterId ("bypass");
    const int length = 24000; // half a second at 48 kHz; the second half is measured

    for (const auto& c : cases)
    {
        for (const bool bypassed : { false, true })
        {
            SCOPED_TRACE (juce::String (c.what) + (bypassed ? ", bypassed" : ""));
            RawVst3Plugin plugin (bundle);
            ASSERT_TRUE (plugin) << plugin.error;
            SpeakerArrangement requestIn = c.requestIn, requestOut = c.requestOut;
            EXPECT_EQ (plugin.processor->setBusArrangements (&requestIn, 1, &requestOut, 1) == Steinberg::kResultTrue, c.accepted);
            ASSERT_TRUE (plugin.activate (48000.0, 512));

            juce::AudioBuffer<float> input (c.hostIns, c.block), output (c.hostOuts, c.block);
            std::vector<float*> inPointers (input.getArrayOfWritePointers(), input.getArrayOfWritePointers() + c.hostIns),
                outPointers (output.getArrayOfWritePointers(), output.getArrayOfWritePointers() + c.hostOuts);
            AudioBusBuffers in, out;
            in.numChannels = c.hostIns;
            in.channelBuffers32 = inPointers.data();
            out.numChannels = c.hostOuts;
            out.channelBuffers32 = outPointers.data();

            std::vector<double> energy ((size_t) c.hostOuts, 0.0);
            int measuredSamples = 0;
            juce::String fault;
            for (int start = 0, phase = 0; start < length && fault.isEmpty(); start += c.block)
            {
                std::vector<float> guitar ((size_t) c.block);
                for (auto& x : guitar)
                    x = 0.3f * std::sin (0.05f * (float) phase) * std::exp (-0.0002f * (float) (phase % 12000)), ++phase;
                for (int ch = 0; ch < c.hostIns; ++ch)
                    input.copyFrom (ch, 0, guitar.data(), c.block);
                // NaN where the plug-in must write: a channel left as it was shows.
                for (int ch = 0; ch < c.hostOuts; ++ch)
                    juce::FloatVectorOperations::fill (output.getWritePointer (ch), std::numeric_limits<float>::quiet_NaN(), c.block);

                const bool measured = start >= length / 2;
                measuredSamples += measured ? c.block : 0;
                const auto result = bypassed && start == 0 ? plugin.process (&in, 1, &out, 1, c.block, { { bypassId, 1.0 } })
                                                           : plugin.process (&in, 1, &out, 1, c.block);
                if (result != Steinberg::kResultTrue)
                    fault = "process failed";

                for (int ch = 0; ch < c.hostOuts && fault.isEmpty(); ++ch)
                    for (int n = 0; n < c.block; ++n)
                    {
                        const float y = output.getSample (ch, n);
                        if (! std::isfinite (y) || std::abs (y) > 8.0f)
                            fault = "output " + juce::String (y);
                        else if (ch >= 2 && y != 0.0f)
                            fault = "a third channel is not silent: " + juce::String (y);
                        else if (bypassed && measured && ch < 2 && y != guitar[(size_t) n])
                            fault = "bypassed output " + juce::String (y, 7) + " for input " + juce::String (guitar[(size_t) n], 7);
                        if (fault.isNotEmpty())
                        {
                            fault << " at channel " << ch << ", sample " << (start + n);
                            break;
                        }
                        if (measured)
                            energy[(size_t) ch] += (double) y * y;
                    }
            }
            EXPECT_EQ (fault, juce::String());

            for (int ch = 0; ch < std::min (c.hostOuts, 2); ++ch)
            {
                const auto rms = std::sqrt (energy[(size_t) ch] / std::max (1, measuredSamples));
                EXPECT_GT (rms, 0.02) << "channel " << ch << " is silent";
            }
        }
    }
}

// Broken bus descriptions: null lists and channel pointers, no channels, negative counts, eight
// channels. None may crash the host or leave garbage; what the host does give still plays.
TEST_F (RawHostTorture, BrokenBusDescriptionsAreSurvived)
{
    using namespace Steinberg::Vst;
    struct Case
    {
        const char* what;
        Steinberg::int32 numInputs;
        int inChannels;
        bool nullInputList, nullInputPointers, nullSecondInput;
        Steinberg::int32 numOutputs;
        int outChannels;
        bool nullOutputList;
        bool plays; // the first two outputs carry the rig
    };
    const Case cases[] = {
        { "one input bus announced, null list", 1, 2, true, false, false, 1, 2, false, false },
        { "input bus without channel pointers", 1, 2, false, true, false, 1, 2, false, false },
        { "input's second channel pointer null", 1, 2, false, false, true, 1, 2, false, true },
        { "no input bus", 0, 0, false, false, false, 1, 2, false, false },
        { "negative input channel count", 1, -2, false, false, false, 1, 2, false, false },
        { "eight channels each way", 1, 8, false, false, false, 1, 8, false, true },
        { "no output channels", 1, 2, false, false, false, 1, 0, false, false },
        { "negative output channel count", 1, 2, false, false, false, 1, -1, false, false },
        { "one output bus announced, null list", 1, 2, false, false, false, 1, 2, true, false },
    };

    for (const auto& c : cases)
    {
        inChildProcess (c.what, [&c]() -> juce::String
        {
            RawVst3Plugin plugin (bundle);
            if (! plugin)
                return plugin.error;
            if (! plugin.activate (48000.0, 512))
                return "activation failed";

            juce::AudioBuffer<float> input (8, 512), output (8, 512);
            std::vector<float*> inPointers (input.getArrayOfWritePointers(), input.getArrayOfWritePointers() + 8),
                outPointers (output.getArrayOfWritePointers(), output.getArrayOfWritePointers() + 8);
            if (c.nullSecondInput)
                inPointers[1] = nullptr;
            AudioBusBuffers in, out;
            in.numChannels = c.inChannels;
            in.channelBuffers32 = c.nullInputPointers ? nullptr : inPointers.data();
            out.numChannels = c.outChannels;
            out.channelBuffers32 = outPointers.data();

            const int outs = std::max (0, c.outChannels);
            double energy = 0.0;
            for (int block = 0, phase = 0; block < 48; ++block)
            {
                fillSine (input, 512, phase);
                for (int ch = 2; ch < 8; ++ch)
                    input.copyFrom (ch, 0, input, 0, 0, 512);
                for (int ch = 0; ch < 8; ++ch)
                    juce::FloatVectorOperations::fill (output.getWritePointer (ch), std::numeric_limits<float>::quiet_NaN(), 512);

                plugin.process (c.nullInputList ? nullptr : &in, c.numInputs, c.nullOutputList ? nullptr : &out, c.numOutputs, 512);

                for (int ch = 0; ch < outs && ! c.nullOutputList; ++ch)
                    for (int n = 0; n < 512; ++n)
                    {
                        const float y = output.getSample (ch, n);
                        if (! std::isfinite (y) || std::abs (y) > 8.0f || (ch >= 2 && y != 0.0f))
                            return "output " + juce::String (y) + " at channel " + juce::String (ch);
                        if (ch < 2 && block >= 24)
                            energy += (double) y * y;
                    }
            }
            const auto rms = std::sqrt (energy / (2 * 24 * 512));
            if (c.plays && ! (rms > 0.02))
                return "silent (rms " + juce::String (rms) + ")";
            return {};
        });
    }
}

TEST_F (RawHostTorture, ParameterInfoOutsideTheListIsAnInvalidArgument)
{
    RawVst3Plugin plugin (bundle);
    ASSERT_TRUE (plugin) << plugin.error;
    const auto count = plugin.controller->getParameterCount();
    ASSERT_EQ (count, 59);

    const struct
    {
        Steinberg::int32 index;
        Steinberg::tresult expected;
    } cases[] = { { -1, Steinberg::kInvalidArgument }, { 59, Steinberg::kInvalidArgument },
                  { INT_MAX, Steinberg::kInvalidArgument }, { INT_MIN, Steinberg::kInvalidArgument },
                  { 0, Steinberg::kResultTrue }, { 58, Steinberg::kResultTrue } };

    for (const auto& c : cases)
    {
        Steinberg::Vst::ParameterInfo info {};
        Steinberg::tresult result = Steinberg::kInternalError;
        try
        {
            result = plugin.controller->getParameterInfo (c.index, info);
        }
        catch (...)
        {
            ADD_FAILURE() << "index " << c.index << ": an exception left the module";
            continue;
        }
        EXPECT_EQ (result, c.expected) << "index " << c.index;
    }
}

// JUCE's own hosting lists no programs for a single program; a VST3 host sees the unit's list.
TEST_F (RawHostTorture, ProgramListAsARawHostSeesIt)
{
    RawVst3Plugin plugin (bundle);
    ASSERT_TRUE (plugin) << plugin.error;
    Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> units (plugin.controller);
    ASSERT_TRUE (units);
    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultTrue);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) list.name)), "Factory Presets");
    ASSERT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultTrue);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)), "Default");
}

// The host breaks the rules: it re-prepares from its UI thread while the audio thread processes.
TEST_F (RawHostTorture, PreparationFromAnotherThreadWhileProcessing)
{
    inChildProcess ("setActive and setupProcessing while process runs", []() -> juce::String
    {
        RawVst3Plugin plugin (bundle);
        if (! plugin)
            return plugin.error;
        if (! plugin.activate (48000.0, 512))
            return "activation failed";

        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 };
        juce::String failure;
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> block (2, 32);
            int phase = 0;
            while (running.load())
            {
                fillSine (block, 32, phase);
                plugin.process (block, 32);
                if (auto problem = audit (block, 32); problem.isNotEmpty() && failure.isEmpty())
                    failure = problem;
                blocks.fetch_add (1);
            }
        });

        const double rates[] = { 44100.0, 96000.0, 48000.0, 22050.0 };
        const int sizes[] = { 4096, 32, 1024, 64 };
        for (int round = 0; round < 32; ++round)
        {
            Steinberg::Vst::ProcessSetup setup {};
            setup.processMode = Steinberg::Vst::kRealtime;
            setup.symbolicSampleSize = Steinberg::Vst::kSample32;
            setup.sampleRate = rates[round % 4];
            setup.maxSamplesPerBlock = sizes[(round / 4) % 4];
            if (round % 3 == 0)
                plugin.component->setActive (false);
            plugin.processor->setupProcessing (setup);
            plugin.component->setActive (true);
        }
        running = false;
        audio.join();
        plugin.component->setActive (false);
        if (blocks.load() < 10)
            return "the audio thread hardly ran";
        return failure;
    });
}

// Non-finite values from the host, through the audio thread's parameter changes and through the
// edit controller, leave the parameter, the saved state and the sound as they were.
TEST_F (RawHostTorture, NonFiniteAutomationNeverReachesAParameter)
{
    RawVst3Plugin plugin (bundle);
    ASSERT_TRUE (plugin) << plugin.error;
    ASSERT_TRUE (plugin.activate (48000.0, 512));
    const auto master = RawVst3Plugin::parameterId ("master");
    const auto before = plugin.getStateXml();
    ASSERT_NE (before, nullptr);
    const auto masterBefore = paramValue (*before, "master");
    const auto shownBefore = plugin.controller->getParamNormalized (master);

    const double values[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity() };
    juce::AudioBuffer<float> audio (2, 512);
    int phase = 0;
    for (const auto value : values)
    {
        for (const bool throughController : { false, true })
        {
            const juce::String what = juce::String (value) + (throughController ? " via the controller" : " via process");
            if (throughController)
                plugin.controller->setParamNormalized (master, value);

            float sum = 0.0f;
            for (int block = 0; block < 24; ++block) // a quarter of a second
            {
                fillSine (audio, 512, phase);
                if (block == 0 && ! throughController)
                    plugin.process (audio, 512, { { master, value } });
                else
                    plugin.process (audio, 512);
                EXPECT_EQ (audit (audio, 512), juce::String()) << what;
                sum += audio.getRMSLevel (0, 0, 512);
            }
            EXPECT_GT (sum / 24.0f, 1.0e-3f) << what << ": the output fell silent";

            const auto after = plugin.getStateXml();
            ASSERT_NE (after, nullptr);
            EXPECT_EQ (after->getChildByAttribute ("id", "master")->getStringAttribute ("value"),
                       before->getChildByAttribute ("id", "master")->getStringAttribute ("value"))
                << what;
            EXPECT_DOUBLE_EQ (paramValue (*after, "master"), masterBefore) << what;
            EXPECT_DOUBLE_EQ (plugin.controller->getParamNormalized (master), shownBefore) << what;
        }
    }
}

//==============================================================================
// A host's state stream over memory that hands out, or takes, at most `piece` bytes a call, as a
// stream over a file or a pipe may. It tells its size when `sized`; it stops taking anything once
// `capacity` bytes were written.
class PieceStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    PieceStream (juce::MemoryBlock content, int piece, bool sized, size_t capacity = std::numeric_limits<size_t>::max())
        : data (std::move (content)), piece (piece), sized (sized), capacity (capacity) {}

    juce::MemoryBlock data;

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto count = (size_t) juce::jlimit (0, std::min (piece, numBytes), (int) (data.getSize() - position));
        if (count > 0)
            std::memcpy (buffer, data.begin() + position, count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = (Steinberg::int32) count;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        const auto count = std::min ({ (size_t) std::max (0, std::min (piece, numBytes)), capacity - std::min (capacity, position) });
        if (position + count > data.getSize())
            data.setSize (position + count);
        if (count > 0)
            std::memcpy (data.begin() + position, buffer, count);
        position += count;
        if (numBytesWritten != nullptr)
            *numBytesWritten = (Steinberg::int32) count;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekCur ? (Steinberg::int64) position : mode == kIBSeekEnd ? (Steinberg::int64) data.getSize() : 0;
        position = (size_t) juce::jlimit ((Steinberg::int64) 0, (Steinberg::int64) data.getSize(), base + pos);
        if (result != nullptr)
            *result = (Steinberg::int64) position;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos != nullptr)
            *pos = (Steinberg::int64) position;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = (Steinberg::int64) data.getSize();
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kNotImplemented; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** object) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        if (iidEqual (requested, Steinberg::IBStream::iid) || iidEqual (requested, Steinberg::FUnknown::iid))
            *object = static_cast<Steinberg::IBStream*> (this);
        else if (sized && iidEqual (requested, Steinberg::ISizeableStream::iid))
            *object = static_cast<Steinberg::ISizeableStream*> (this);
        else
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        return Steinberg::kResultOk;
    }

    // Lives on the test's stack, longer than any call that holds it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    size_t position = 0;
    int piece;
    bool sized;
    size_t capacity;
};

// The VST3 interfaces let a stream hand out or take fewer bytes a call than asked: a user's settings
// still come back whole through such a stream both ways, and a stream that stops taking them is told
// that the save failed.
TEST_F (RawHostTorture, StateStreamsInPiecesKeepTheWholeState)
{
    RawVst3Plugin source (bundle);
    ASSERT_TRUE (source) << source.error;
    ASSERT_TRUE (source.activate (48000.0, 512));
    juce::AudioBuffer<float> audio (2, 512);
    source.process (audio, 512, { { RawVst3Plugin::parameterId ("gain"), 0.83 }, { RawVst3Plugin::parameterId ("channel"), 1.0 },
                                  { RawVst3Plugin::parameterId ("master"), 0.21 } });
    const auto saved = source.getState();
    const auto savedXml = source.getStateXml();
    ASSERT_NE (savedXml, nullptr);
    ASSERT_GT (saved.getSize(), 2000u); // so that pieces of 1000 bytes take several calls

    RawVst3Plugin fresh (bundle);
    ASSERT_TRUE (fresh) << fresh.error;
    const auto defaults = fresh.getStateXml();
    ASSERT_NE (defaults, nullptr);
    ASSERT_FALSE (defaults->isEquivalentTo (savedXml.get(), false)) << "the saved state is the defaults";

    for (const int piece : { 1, 100, 1000 })
    {
        for (const bool sized : { true, false })
        {
            const auto what = juce::String (piece) + "-byte pieces, " + (sized ? "with" : "without") + " a stream size";
            {
                RawVst3Plugin restored (bundle);
                ASSERT_TRUE (restored) << restored.error;
                PieceStream stream (saved, piece, sized);
                EXPECT_EQ (restored.component->setState (&stream), Steinberg::kResultTrue) << what;
                const auto xml = restored.getStateXml();
                ASSERT_NE (xml, nullptr) << what;
                EXPECT_TRUE (xml->isEquivalentTo (savedXml.get(), false)) << "restored from " << what;
            }

            PieceStream written ({}, piece, sized);
            EXPECT_EQ (source.component->getState (&written), Steinberg::kResultOk) << what;
            EXPECT_TRUE (written.data == saved) << "saved into " << what << ": " << written.data.getSize() << " of "
                                                << saved.getSize() << " bytes";
        }
    }

    for (const size_t capacity : { (size_t) 0, (size_t) 100, saved.getSize() - 1 })
    {
        PieceStream full ({}, 100, true, capacity);
        EXPECT_EQ (source.component->getState (&full), Steinberg::kResultFalse) << "a stream that stops taking after " << capacity << " bytes";
    }
}

// A block of zero samples flushes parameters and plays nothing; a negative length is refused and
// touches nothing; a huge one the host really holds is played whole. The blocks after each play on.
TEST_F (RawHostTorture, ZeroNegativeAndHugeBlockLengths)
{
    struct Case
    {
        const char* what;
        int length;
        Steinberg::tresult answer;
    };
    const Case cases[] = {
        { "zero samples", 0, Steinberg::kResultTrue },
        { "minus one sample", -1, Steinberg::kInvalidArgument },
        { "minus 512 samples", -512, Steinberg::kInvalidArgument },
        { "INT_MIN samples", INT_MIN, Steinberg::kInvalidArgument },
        { "2^20 samples after announcing 512", 1 << 20, Steinberg::kResultTrue },
    };

    for (const auto& c : cases)
    {
        inChildProcess (c.what, [&c]() -> juce::String
        {
            RawVst3Plugin plugin (bundle);
            if (! plugin)
                return plugin.error;
            if (! plugin.activate (48000.0, 512))
                return "activation failed";

            const auto master = RawVst3Plugin::parameterId ("master");
            const int held = std::max (512, c.length);
            juce::AudioBuffer<float> audio (2, held);
            int phase = 0;
            fillSine (audio, 512, phase);
            plugin.process (audio, 512);

            fillSine (audio, held, phase);
            const juce::AudioBuffer<float> given (audio);
            const auto before = plugin.getStateXml();
            if (before == nullptr)
                return "no state";
            if (const auto answer = plugin.process (audio, c.length, { { master, 0.9 } }); answer != c.answer)
                return "answered " + juce::String (answer) + ", not " + juce::String (c.answer);
            if (c.length <= 0)
            {
                for (int ch = 0; ch < 2; ++ch)
                    if (std::memcmp (audio.getReadPointer (ch), given.getReadPointer (ch), 512 * sizeof (float)) != 0)
                        return juce::String ("the buffers were written");
                // A flush applies the host's changes; a refused call leaves them out.
                const auto after = plugin.getStateXml();
                if (after == nullptr)
                    return "no state";
                const bool applied = paramValue (*after, "master") != paramValue (*before, "master");
                if (applied != (c.length == 0))
                    return juce::String ("the parameter change was ") + (applied ? "applied" : "not applied");
            }
            else if (auto failure = audit (audio, c.length); failure.isNotEmpty())
                return failure;
            else if (const auto tail = audio.getRMSLevel (0, c.length - 4096, 4096); ! (tail > 1.0e-3f))
                return "the end of the block is silent (rms " + juce::String (tail) + ")";

            double energy = 0.0;
            for (int block = 0; block < 48; ++block)
            {
                fillSine (audio, 512, phase);
                if (plugin.process (audio, 512) != Steinberg::kResultTrue)
                    return "a later block failed";
                if (auto failure = audit (audio, 512); failure.isNotEmpty())
                    return "later: " + failure;
                energy += block >= 24 ? audio.getRMSLevel (0, 0, 512) : 0.0f;
            }
            if (! (energy / 24.0 > 1.0e-3))
                return "the later blocks are silent";
            return {};
        });
    }
}

// Bus arrangements a host may ask for carelessly: null lists with a count, more buses than there
// are, or none in and two out. Each is refused with kResultFalse and leaves the layout as it was;
// a sound request still works after them.
TEST_F (RawHostTorture, NullAndRefusedBusArrangementsChangeNothing)
{
    using namespace Steinberg::Vst;
    struct Case
    {
        const char* what;
        bool nullInputs;
        Steinberg::int32 numIns;
        bool nullOutputs;
        Steinberg::int32 numOuts;
    };
    const Case cases[] = {
        { "null input list, one bus", true, 1, false, 1 },
        { "null output list, one bus", false, 1, true, 1 },
        { "both lists null, one bus each", true, 1, true, 1 },
        { "two input buses", false, 2, false, 1 },
        { "no input bus and two output buses", false, 0, false, 2 },
    };

    for (const auto& c : cases)
    {
        inChildProcess (c.what, [&c]() -> juce::String
        {
            RawVst3Plugin plugin (bundle);
            if (! plugin)
                return plugin.error;
            SpeakerArrangement in = SpeakerArr::kMono, out = SpeakerArr::kStereo;
            if (plugin.processor->setBusArrangements (&in, 1, &out, 1) != Steinberg::kResultTrue)
                return "mono in, stereo out refused";

            SpeakerArrangement ins[2] = { SpeakerArr::kStereo, SpeakerArr::kStereo }, outs[2] = { SpeakerArr::kMono, SpeakerArr::kMono };
            const auto answer = plugin.processor->setBusArrangements (c.nullInputs ? nullptr : ins, c.numIns,
                                                                      c.nullOutputs ? nullptr : outs, c.numOuts);
            if (answer != Steinberg::kResultFalse)
                return "answered " + juce::String (answer) + ", not kResultFalse";

            SpeakerArrangement nowIn = 0, nowOut = 0;
            plugin.processor->getBusArrangement (kInput, 0, nowIn);
            plugin.processor->getBusArrangement (kOutput, 0, nowOut);
            if (nowIn != SpeakerArr::kMono || nowOut != SpeakerArr::kStereo)
                return "the layout changed to " + juce::String (SpeakerArr::getChannelCount (nowIn)) + " in, "
                       + juce::String (SpeakerArr::getChannelCount (nowOut)) + " out";

            in = out = SpeakerArr::kStereo;
            if (plugin.processor->setBusArrangements (&in, 1, &out, 1) != Steinberg::kResultTrue)
                return "stereo in and out refused afterwards";
            if (! plugin.activate (48000.0, 512))
                return "activation failed";
            juce::AudioBuffer<float> audio (2, 512);
            int phase = 0;
            double energy = 0.0;
            for (int block = 0; block < 48; ++block)
            {
                fillSine (audio, 512, phase);
                plugin.process (audio, 512);
                if (auto failure = audit (audio, 512); failure.isNotEmpty())
                    return failure;
                energy += block >= 24 ? audio.getRMSLevel (1, 0, 512) : 0.0f;
            }
            return energy / 24.0 > 1.0e-3 ? juce::String() : juce::String ("the output is silent");
        });
    }
}

// Rates the engine cannot serve are refused at once and change nothing; any announced maximum block
// is served, INT_MAX included. Nothing throws out of a call, and the blocks that follow play. The
// child is stopped after a minute or at 1 GiB more memory, where these faults used to end.
TEST_F (RawHostTorture, AbsurdRatesAndBlockSizesAreAnsweredAtOnce)
{
    struct Case
    {
        const char* what;
        double rate;
        int maxBlock;
        bool accepted;
    };
    const Case cases[] = {
        { "10 MHz", 1.0e7, 512, false },
        { "100 MHz", 1.0e8, 512, false },
        { "1 GHz", 1.0e9, 512, false },
        { "an infinite rate", std::numeric_limits<double>::infinity(), 512, false },
        { "a NaN rate", std::numeric_limits<double>::quiet_NaN(), 512, false },
        { "a rate of zero", 0.0, 512, false },
        { "a negative rate", -48000.0, 512, false },
        { "768 kHz", 768000.0, 512, true },
        { "INT_MAX samples a block at 48 kHz", 48000.0, INT_MAX, true },
        { "no samples a block at 48 kHz", 48000.0, 0, true },
        { "INT_MAX samples a block at 1 GHz", 1.0e9, INT_MAX, false },
    };

    for (const auto& c : cases)
    {
        inChildProcess (c.what, [&c]() -> juce::String
        {
            RawVst3Plugin plugin (bundle);
            if (! plugin)
                return plugin.error;
            Steinberg::Vst::ProcessSetup setup {};
            setup.processMode = Steinberg::Vst::kRealtime;
            setup.symbolicSampleSize = Steinberg::Vst::kSample32;
            setup.sampleRate = c.rate;
            setup.maxSamplesPerBlock = c.maxBlock;
            try
            {
                const auto answer = plugin.processor->setupProcessing (setup);
                if ((answer == Steinberg::kResultTrue) != c.accepted)
                    return "setupProcessing answered " + juce::String (answer);
                // After a refusal the activation prepares for the setup the plug-in already had.
                if (plugin.component->setActive (true) != Steinberg::kResultOk)
                    return "activation failed";
                plugin.processor->setProcessing (true);

                juce::AudioBuffer<float> audio (2, 8192);
                int phase = 0;
                double energy = 0.0;
                for (int block = 0; block < 48; ++block)
                {
                    const int length = block % 8 == 7 ? 8192 : 512;
                    fillSine (audio, length, phase);
                    if (plugin.process (audio, length) != Steinberg::kResultTrue)
                        return "a block failed";
                    if (auto failure = audit (audio, length); failure.isNotEmpty())
                        return failure;
                    energy += block >= 24 ? audio.getRMSLevel (0, length - 512, 512) : 0.0f;
                }
                plugin.component->setActive (false);
                return energy / 24.0 > 1.0e-3 ? juce::String() : juce::String ("the output is silent");
            }
            catch (const std::exception& e)
            {
                return juce::String ("an exception escaped: ") + e.what();
            }
        }, 60);
    }
}

//==============================================================================
// A Linux host's editor window: an X11 window of its own that the view is embedded in, the frame the
// view asks to be resized through (answered by onSize, as hosts do), and the run loop that serves the
// plug-in's file descriptors on the calling thread, which so becomes the plug-in's message thread.
class HostEditorWindow final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    HostEditorWindow()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        // A bare X server has no window manager, and JUCE asks for its atoms: a host carries on past
        // the errors, while Xlib's own handler would end the process.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1600, 800, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~HostEditorWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    // Serves the plug-in's events and timers for a while: its repaints, X events and timer callbacks.
    void run (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            const auto handlers = eventHandlers; // a callback may register or unregister some
            std::vector<pollfd> fds;
            for (const auto& [handler, fd] : handlers)
                fds.push_back ({ fd, POLLIN, 0 });
            ::poll (fds.data(), (nfds_t) fds.size(), 5);
            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
                    handlers[i].first->onFDIsSet (fds[i].fd);

            const auto now = juce::Time::getMillisecondCounterHiRes();
            for (auto& timer : std::vector<Timer> (timers))
                if (now >= timer.due)
                {
                    timer.handler->onTimer();
                    for (auto& kept : timers)
                        if (kept.handler == timer.handler)
                            kept.due = now + kept.interval;
                }
        }
    }

    void* parentHandle() const { return reinterpret_cast<void*> (window); }

    // The share of pixels in the window's top-left width x height that are not black, as the X server
    // shows them: the plug-in paints its editor's artwork into the window, its content wrapper and the
    // host's window paint black.
    double paintedShare (int width = 1200, int height = 600) const
    {
        auto* image = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0.0;
        int painted = 0, counted = 0;
        for (int y = 0; y < height; y += 4)
            for (int x = 0; x < width; x += 4, ++counted)
                painted += (XGetPixel (image, x, y) & 0xffffff) != 0 ? 1 : 0;
        XDestroyImage (image);
        return painted / (double) std::max (1, counted);
    }

    Display* display = nullptr;

    // The SDK's editor host resizes its window, and then calls onSize, only for a size that differs
    // from what the view's getSize answers; this window does the same when asked to.
    bool resizesOnlyWhenSizeDiffers = false;

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return Steinberg::kInvalidArgument;
        if (! resizesOnlyWhenSizeDiffers)
            return view->onSize (newSize);

        const auto differs = [&]
        {
            Steinberg::ViewRect current {};
            return view->getSize (&current) != Steinberg::kResultTrue || current.getWidth() != newSize->getWidth()
                || current.getHeight() != newSize->getHeight();
        };
        if (! differs())
            return Steinberg::kResultTrue;
        XResizeWindow (display, window, (unsigned) std::max (1, newSize->getWidth()), (unsigned) std::max (1, newSize->getHeight()));
        XSync (display, False);
        if (differs())
            view->onSize (newSize);
        return Steinberg::kResultTrue;
    }

    // The size of the host's window, and of the window the plug-in embedded in it.
    juce::Rectangle<int> windowSize() const { return sizeOf (window); }

    juce::Rectangle<int> embeddedSize() const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        juce::Rectangle<int> size;
        if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && count > 0)
            size = sizeOf (children[0]);
        if (children != nullptr)
            XFree (children);
        return size;
    }

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override
    {
        eventHandlers.emplace_back (handler, fd);
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        eventHandlers.erase (std::remove_if (eventHandlers.begin(), eventHandlers.end(),
                                             [handler] (const auto& entry) { return entry.first == handler; }),
                             eventHandlers.end());
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override
    {
        const auto interval = (double) milliseconds;
        timers.push_back ({ handler, interval, juce::Time::getMillisecondCounterHiRes() + interval });
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(),
                                      [handler] (const Timer& t) { return t.handler == handler; }),
                      timers.end());
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** object) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        if (iidEqual (requested, Steinberg::Linux::IRunLoop::iid))
            *object = static_cast<Steinberg::Linux::IRunLoop*> (this);
        else if (iidEqual (requested, Steinberg::IPlugFrame::iid) || iidEqual (requested, Steinberg::FUnknown::iid))
            *object = static_cast<Steinberg::IPlugFrame*> (this);
        else
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        return Steinberg::kResultOk;
    }

    // Lives on the test's stack, longer than the view that holds it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        double interval, due;
    };

    juce::Rectangle<int> sizeOf (Window w) const
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, w, &attributes) == 0)
            return {};
        return { attributes.width, attributes.height };
    }

    Window window = 0;
    std::vector<std::pair<Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor>> eventHandlers;
    std::vector<Timer> timers;
};

// A host that breaks the rules: content scale factors that are not finite and positive or that no
// display uses, and sizes it never passed through checkSizeConstraint, out to the integer limits. The view stays usable and within the editor's limits,
// 1200 x 600 to 2560 x 1280 at 2 : 1, and the view is painted meanwhile (the sanitizer build watches).
TEST_F (RawHostTorture, EditorViewRefusesBadScalesAndSizes)
{
    // The X server is the parent's; the child, which runs this test again up to the check, inherits
    // DISPLAY. A server of the child's own would outlive a crash holding the child's report pipe
    // open, and the test would wait for it.
    std::unique_ptr<ovra::test::PrivateXvfb> xvfb;
    if (GTEST_FLAG_GET (internal_run_death_test).empty())
    {
        xvfb = std::make_unique<ovra::test::PrivateXvfb> ("1920x1080x24");
        ASSERT_TRUE (xvfb->display.isNotEmpty()) << "Xvfb could not be started (tools/install-deps.sh installs it)";
    }

    inChildProcess ("an editor view given bad scale factors and sizes", []() -> juce::String
    {
        HostEditorWindow host;
        if (host.display == nullptr)
            return "no X display";

        RawVst3Plugin plugin (bundle);
        if (! plugin)
            return plugin.error;
        const auto view = Steinberg::owned (plugin.controller->createView (Steinberg::Vst::ViewType::kEditor));
        if (view == nullptr)
            return "no editor view";
        Steinberg::FUnknownPtr<Steinberg::IPlugViewContentScaleSupport> scaling (view);
        if (! scaling)
            return "the view takes no content scale factor";

        view->setFrame (&host);
        if (view->attached (host.parentHandle(), Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultTrue)
            return "the view did not attach to the window";
        host.run (300);

        const auto size = [&view]
        {
            Steinberg::ViewRect r {};
            view->getSize (&r);
            return juce::String (r.getWidth()) + " x " + juce::String (r.getHeight());
        };
        juce::StringArray failures;
        const auto expect = [&] (const juce::String& what, const juce::String& expected)
        {
            if (const auto shown = size(); shown != expected)
                failures.add (what + ": the view is " + shown + ", not " + expected);
        };
        expect ("opened", "1600 x 800");

        // Finite but absurd factors too: a percentage, 24, 16, 1e9, 1e30, 1e-9.
        const float badFactors[] = { 0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                     100.0f, 24.0f, 16.0f, 1.0e9f, 1.0e30f, 1.0e-9f };
        for (const auto factor : badFactors)
        {
            if (scaling->setContentScaleFactor (factor) == Steinberg::kResultTrue)
                failures.add ("scale factor " + juce::String (factor) + " was taken");
            host.run (100);
            expect ("scale factor " + juce::String (factor), "1600 x 800");
        }
        scaling->setContentScaleFactor (2.0f);
        host.run (100);
        expect ("scale factor 2 after the bad ones", "3200 x 1600");
        scaling->setContentScaleFactor (1.0f);
        host.run (100);
        expect ("scale factor 1 again", "1600 x 800");
        if (const auto painted = host.paintedShare(); painted < 0.9)
            failures.add ("after the bad factors the view is blank: " + juce::String (painted * 100.0, 1) + " % painted");

        // The limits hold in the editor's own units: at a scale factor of 1.5 they are 1800 x 900 to
        // 3840 x 1920 host pixels.
        const struct
        {
            const char* what;
            float scale;
            Steinberg::ViewRect rect;
            const char* expected;
        } sizes[] = {
            { "16384 x 8192", 1.0f, { 0, 0, 16384, 8192 }, "2560 x 1280" },
            { "100 x 100", 1.0f, { 0, 0, 100, 100 }, "1200 x 600" },
            { "negative, -1600 x -800", 1.0f, { 0, 0, -1600, -800 }, "1200 x 600" },
            { "wider than 2 : 1, 2400 x 600", 1.0f, { 0, 0, 2400, 600 }, "1200 x 600" },
            { "back to 1600 x 800", 1.0f, { 0, 0, 1600, 800 }, "1600 x 800" },
            { "16384 x 8192 at a scale of 1.5", 1.5f, { 0, 0, 16384, 8192 }, "3840 x 1920" },
            { "100 x 100 at a scale of 1.5", 1.5f, { 0, 0, 100, 100 }, "1800 x 900" },
            { "INT_MIN to INT_MAX", 1.0f, { INT_MIN, INT_MIN, INT_MAX, INT_MAX }, "2560 x 1280" },
            { "0 to INT_MAX", 1.0f, { 0, 0, INT_MAX, INT_MAX }, "2560 x 1280" },
            { "a point near INT_MAX", 1.0f, { INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX }, "1200 x 600" },
            { "from INT_MIN to 0", 1.0f, { INT_MIN, INT_MIN, 0, 0 }, "2560 x 1280" },
        };
        for (const auto& c : sizes)
        {
            scaling->setContentScaleFactor (c.scale);
            auto rect = c.rect;
            view->onSize (&rect);
            host.run (100);
            expect (juce::String ("onSize ") + c.what, c.expected);
        }

        view->removed();
        view->setFrame (nullptr);
        return failures.joinIntoString ("\n");
    });
}

//==============================================================================
// The AMP page under a host's display scale. A host with a UI scale of 125, 150 or 175 % sets the
// view's content scale, which puts the page's origin between whole physical pixels at most sizes. At
// each scale the page must look as it does at a scale of 1, enlarged: no black region, no dark rows
// where the page's picture is pieced together.
namespace ampScales
{
    // What the X server shows of a rectangle of the host's window.
    juce::Image grab (Display* display, Window window, juce::Rectangle<int> area)
    {
        juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        auto* image = XGetImage (display, window, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                 (unsigned) area.getHeight(), AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        const juce::Image::BitmapData data (picture, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (image, x, y);
                data.setPixelColour (x, y, juce::Colour ((juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p));
            }
        XDestroyImage (image);
        return picture;
    }

    // Where the editor places its page, in its own units.
    juce::Rectangle<int> pageArea (int width)
    {
        const auto at = [width] (int design) { return juce::roundToInt ((float) design * (float) width / 1600.0f); };
        return { at (96), at (64), at (1504), at (624) };
    }

    // What is wrong with a picture of the page beside the expected one: the share of its pixels that
    // are black where the expected are not, and how far one row in 32 stands out from the rows beside
    // it (levels of 255) more than it does in the expected picture. The page's picture is pieced
    // together from strips 32 physical pixels high; at a seam every 32nd row is darker than its
    // neighbours, while the artwork's own lines stand out alike in both pictures.
    struct Difference
    {
        double dark = 1.0, seam = 255.0;
        bool acceptable() const { return dark < 0.01 && seam < 3.0; }
    };

    Difference compare (const juce::Image& shown, const juce::Image& expected)
    {
        Difference d;
        if (! shown.isValid() || shown.getBounds() != expected.getBounds())
            return d;
        // Away from the page's edges, whose pixels it shares with its neighbours.
        const auto area = shown.getBounds().reduced (3);
        int dark = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto a = shown.getPixelAt (x, y), b = expected.getPixelAt (x, y);
                dark += a.getBrightness() < 0.04f && b.getBrightness() > 0.12f ? 1 : 0;
            }
        d.dark = (double) dark / (area.getWidth() * area.getHeight());

        // For each phase of 32 rows, how far its rows stand out from their neighbours, on average.
        const auto standsOut = [&] (const juce::Image& picture) {
            std::vector<double> rows;
            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                double row = 0.0;
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const auto a = picture.getPixelAt (x, y);
                    row += a.getRed() + a.getGreen() + a.getBlue();
                }
                rows.push_back (row / (3.0 * area.getWidth()));
            }
            std::array<double, 32> phases {};
            std::array<int, 32> counted {};
            for (size_t y = 1; y + 1 < rows.size(); ++y)
            {
                phases[y % 32] += rows[y] - (rows[y - 1] + rows[y + 1]) / 2.0;
                ++counted[y % 32];
            }
            for (size_t phase = 0; phase < 32; ++phase)
                phases[phase] /= std::max (1, counted[phase]);
            return phases;
        };
        const auto inShown = standsOut (shown), inExpected = standsOut (expected);
        d.seam = 0.0;
        for (size_t phase = 0; phase < 32; ++phase)
            d.seam = std::max (d.seam, std::abs (inShown[phase] - inExpected[phase]));
        return d;
    }

    // Waits, as the screenshot host does, for the plug-in to have painted what it was asked, by
    // conditions rather than by time. The X server reports every paint (a damage watch on the root
    // window); an expose of the plug-in window's corner pixel is painted at the plug-in's next frame,
    // with every repaint pending then, so once that pixel is painted again all that was asked before
    // is on screen. Rounds in a row that painted nothing else mean the editor has settled.
    class PaintWatch
    {
    public:
        PaintWatch (HostEditorWindow& hostToUse, Window hostWindow) : host (hostToUse), display (hostToUse.display)
        {
            int errorBase = 0;
            if (XDamageQueryExtension (display, &eventBase, &errorBase) == 0)
                return;
            damage = XDamageCreate (display, DefaultRootWindow (display), XDamageReportRawRectangles);
            // The plug-in's own window: JUCE's, the only child of the host's.
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree (display, hostWindow, &root, &parent, &children, &count) != 0 && count > 0)
                plugin = children[count - 1];
            if (children != nullptr)
                XFree (children);
            XSync (display, False);
        }

        ~PaintWatch()
        {
            if (damage != 0)
                XDamageDestroy (display, damage);
        }

        bool isWorking() const { return damage != 0 && plugin != 0; }

        // Until `quietRounds` rounds in a row painted nothing but the probed pixel, or, for a look that
        // never stops painting (a played page), until `frames` frames are painted; false when the
        // plug-in stops answering.
        bool settle (int quietRounds) { return rounds (quietRounds, false); }
        bool paintFrames (int frames) { return rounds (frames, true); }

    private:
        bool rounds (int wanted, bool anyPaint)
        {
            for (int done = 0, all = 0; done < wanted && all < 300; ++all)
            {
                bool elsewhere = false;
                if (! probe (elsewhere))
                    return false;
                done = anyPaint || ! elsewhere ? done + 1 : 0;
            }
            return true;
        }

        bool probe (bool& elsewhere)
        {
            XWindowAttributes attributes {};
            int x = 0, y = 0;
            Window child = 0;
            if (XGetWindowAttributes (display, plugin, &attributes) == 0
                || XTranslateCoordinates (display, plugin, DefaultRootWindow (display), 0, 0, &x, &y, &child) == 0)
                return false;
            const juce::Rectangle<int> pixel (x, y, 1, 1);
            const auto ask = [&] {
                XEvent expose {};
                expose.xexpose.type = Expose;
                expose.xexpose.display = display;
                expose.xexpose.window = plugin;
                expose.xexpose.width = 1;
                expose.xexpose.height = 1;
                XSendEvent (display, plugin, False, ExposureMask, &expose);
                XFlush (display);
            };
            ask();
            // Only a bound for a plug-in that stops answering, far beyond any slow machine's need.
            const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 120000.0;
            for (int steps = 1;; ++steps)
            {
                // An expose that reaches a window being resized may be dropped: it is sent again.
                if (steps % 250 == 0)
                    ask();
                bool answered = false;
                while (XPending (display) > 0)
                {
                    XEvent event {};
                    XNextEvent (display, &event);
                    if (event.type != eventBase + XDamageNotify)
                        continue;
                    const auto& area = reinterpret_cast<const XDamageNotifyEvent&> (event).area;
                    const juce::Rectangle<int> painted (area.x, area.y, area.width, area.height);
                    answered = answered || painted.contains (pixel);
                    elsewhere = elsewhere || painted != pixel;
                }
                if (answered)
                    return true;
                if (juce::Time::getMillisecondCounterHiRes() > giveUpAt)
                    return false;
                host.run (1);
            }
        }

        HostEditorWindow& host;
        Display* display;
        int eventBase = 0;
        Damage damage = 0;
        Window plugin = 0;
    };

    void save (const juce::Image& picture, const juce::String& name)
    {
        if (! picture.isValid())
            return;
        const juce::File folder { OVRA_SCALE_ARTEFACTS_DIR };
        folder.createDirectory();
        juce::PNGImageFormat png;
        if (auto file = folder.getChildFile (name + ".png"); file.deleteFile())
            if (juce::FileOutputStream stream (file); stream.openedOk())
                png.writeImageToStream (picture, stream);
    }
} // namespace ampScales

TEST_F (RawHostTorture, TheAmpPageLooksTheSameAtEveryContentScale)
{
    std::unique_ptr<ovra::test::PrivateXvfb> xvfb;
    if (GTEST_FLAG_GET (internal_run_death_test).empty())
    {
        xvfb = std::make_unique<ovra::test::PrivateXvfb> ("4200x2200x24");
        ASSERT_TRUE (xvfb->display.isNotEmpty()) << "Xvfb could not be started (tools/install-deps.sh installs it)";
    }

    inChildProcess ("the AMP page at content scales 1 to 2, idle and played", []() -> juce::String
    {
        using namespace ampScales;
        HostEditorWindow host;
        if (host.display == nullptr)
            return "no X display";
        const auto window = (Window) reinterpret_cast<std::uintptr_t> (host.parentHandle());
        XResizeWindow (host.display, window, 4200, 2200);
        XSync (host.display, False);

        RawVst3Plugin plugin (bundle);
        if (! plugin)
            return plugin.error;
        if (! plugin.activate (48000.0, 256))
            return "activation failed";
        // The editor opens on the AMP page.
        const auto view = Steinberg::owned (plugin.controller->createView (Steinberg::Vst::ViewType::kEditor));
        if (view == nullptr)
            return "no editor view";
        Steinberg::FUnknownPtr<Steinberg::IPlugViewContentScaleSupport> scaling (view);
        if (! scaling)
            return "the view takes no content scale factor";
        view->setFrame (&host);
        if (view->attached (host.parentHandle(), Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultTrue)
            return "the view did not attach to the window";

        // A steady tone, played as the host's audio thread would, lights the amp and holds its lights.
        std::atomic<bool> playing { false }, running { true };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> block (2, 256);
            int phase = 0;
            while (running.load())
            {
                if (playing.load())
                    fillSine (block, 256, phase);
                else
                    block.clear();
                plugin.process (block, 256);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });

        PaintWatch watch (host, window);
        if (! watch.isWorking())
            return "no damage watch on the X server, or no plug-in window";
        std::atomic<bool> played { false };

        // Shows the editor `width` units wide at a scale, waits until it has painted that (settled, or
        // lit and painting frames while played), and takes one picture of its page.
        const auto show = [&] (int width, float scale) -> juce::Image {
            scaling->setContentScaleFactor (scale);
            Steinberg::ViewRect rect { 0, 0, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) width * scale / 2.0f) };
            view->onSize (&rect);
            // The editor keeps 2 : 1 in its own units, which may move the host's size by a pixel.
            for (const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 120000.0;;)
            {
                Steinberg::ViewRect now {};
                view->getSize (&now);
                if (std::abs (now.getWidth() - rect.getWidth()) <= 2 && juce::roundToInt ((float) now.getWidth() / scale) == width)
                    break;
                if (juce::Time::getMillisecondCounterHiRes() > giveUpAt)
                    return {};
                host.run (1);
            }
            // Played, the lights need some frames to reach the tone's level (the aura rises by a fifth of
            // the way a tick); idle, the page stops painting once its lights are dark.
            if (! (played.load() ? watch.paintFrames (60) : watch.settle (4)))
                return {};
            return grab (host.display, window, (pageArea (width).toFloat() * scale).getSmallestIntegerContainer());
        };

        juce::StringArray failures;
        for (const auto isPlayed : { false, true })
        {
            playing = isPlayed;
            played = isPlayed;
            // Widths whose page lands a half or a quarter of a pixel off in both directions.
            for (const auto width : { 1226, 2074 })
            {
                const auto unscaled = show (width, 1.0f);
                const auto name = juce::String (isPlayed ? "host-played-" : "host-idle-") + juce::String (width);
                if (! unscaled.isValid())
                {
                    failures.add (name + ": the editor did not paint");
                    continue;
                }
                save (unscaled, name + "-1");
                for (const auto scale : { 1.25f, 1.5f, 1.75f, 2.0f })
                {
                    const auto area = (pageArea (width).toFloat() * scale).getSmallestIntegerContainer();
                    juce::Image expected (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
                    {
                        juce::Graphics g (expected);
                        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                        g.drawImage (unscaled, expected.getBounds().toFloat());
                    }
                    const auto shown = show (width, scale);
                    const auto difference = compare (shown, expected);
                    save (shown, name + "-" + juce::String (scale));
                    save (expected, name + "-" + juce::String (scale) + "-expected");
                    if (! difference.acceptable())
                        failures.add (name + " at a scale of " + juce::String (scale) + ": " + juce::String (difference.dark * 100.0, 2)
                                      + " % of the page black, one row in 32 off by " + juce::String (difference.seam, 1) + " levels");
                }
            }
        }
        running = false;
        audio.join();
        view->removed();
        view->setFrame (nullptr);
        plugin.deactivate();
        return failures.joinIntoString ("\n");
    });
}

//==============================================================================
// A host that checks setState's answer must learn which blocks the plug-in refused: every refused
// kind is answered kResultFalse and changes nothing, every applied block kResultTrue, through a
// stream that tells its size and through one that does not.
TEST_F (RawHostTorture, RefusedStatesAreAnsweredAsRefused)
{
    const auto stateBlock = [] (const char* magic, const juce::String& text, bool trailer, int lengthField = -1)
    {
        juce::MemoryOutputStream block;
        block.write (magic, 4);
        block.writeInt (lengthField >= 0 ? lengthField : (int) text.getNumBytesAsUTF8() + 1);
        block.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        if (trailer)
        {
            block.writeInt64 (0);
            block.writeInt64 (0);
            block.write ("JUCEPrivateData", 15);
        }
        return block.getMemoryBlock();
    };
    const juce::String gainOnly = "<OVRASTATE><PARAM id=\"gain\" value=\"3.5\"/></OVRASTATE>";

    juce::MemoryBlock randomBytes (2000);
    std::mt19937 random (7);
    for (auto& byte : randomBytes)
        byte = (char) random();

    juce::MemoryOutputStream forgedTrailer;
    forgedTrailer << stateBlock ("VC2!", gainOnly, false);
    forgedTrailer.writeInt64 (0);
    forgedTrailer.writeInt64 (1000000);
    forgedTrailer.write ("JUCEPrivateData", 15);

    const struct
    {
        const char* what;
        juce::MemoryBlock block;
    } refused[] = {
        { "random bytes", randomBytes },
        { "another plug-in's root tag", stateBlock ("VC2!", "<OTHERSTATE><PARAM id=\"gain\" value=\"3.5\"/></OTHERSTATE>", true) },
        { "text that is not XML", stateBlock ("VC2!", "gain = 3.5, and no XML at all", true) },
        { "a DOCTYPE", stateBlock ("VC2!", "<!DOCTYPE OVRASTATE [<!ENTITY g \"3.5\">]><OVRASTATE><PARAM id=\"gain\" value=\"&g;\"/></OVRASTATE>", true) },
        { "XML cut inside its root", stateBlock ("VC2!", "<OVRASTATE><PARAM id=\"gain\" value=\"3.5\"/>", true) },
        { "another magic", stateBlock ("VC3!", gainOnly, true) },
        { "a length field of zero", stateBlock ("VC2!", gainOnly, true, 0) },
        { "a header alone", juce::MemoryBlock ("VC2!\x64\0\0\0", 8) },
        { "the framework's trailer alone", juce::MemoryBlock (stateBlock ("VC2!", {}, true).begin() + 9, 31) },
        { "a trailer whose private data is larger than the block", forgedTrailer.getMemoryBlock() },
    };

    RawVst3Plugin other (bundle);
    ASSERT_TRUE (other) << other.error;
    ASSERT_TRUE (other.activate (48000.0, 512));
    juce::AudioBuffer<float> audio (2, 512);
    other.process (audio, 512, { { RawVst3Plugin::parameterId ("gain"), 0.83 }, { RawVst3Plugin::parameterId ("master"), 0.21 } });
    const auto otherState = other.getState();

    const struct
    {
        const char* what;
        juce::MemoryBlock block;
        const char* gain; // the restored gain, as saved
    } applied[] = {
        { "another instance's saved state", otherState, nullptr },
        { "a block without the framework's trailer", stateBlock ("VC2!", gainOnly, false), "3.5" },
        { "a root tag in lower case", stateBlock ("VC2!", gainOnly.replace ("OVRASTATE", "ovrastate"), true), "3.5" },
    };

    for (const bool sized : { true, false })
    {
        const juce::String how = sized ? ", from a stream that tells its size" : ", from a stream that does not";

        for (const auto& c : refused)
        {
            RawVst3Plugin plugin (bundle);
            ASSERT_TRUE (plugin) << plugin.error;
            const auto before = plugin.getState();
            PieceStream stream (c.block, 4096, sized);
            EXPECT_EQ (plugin.component->setState (&stream), Steinberg::kResultFalse) << c.what << how;
            EXPECT_TRUE (plugin.getState() == before) << c.what << how << " changed the state";
        }

        for (const auto& c : applied)
        {
            RawVst3Plugin plugin (bundle);
            ASSERT_TRUE (plugin) << plugin.error;
            PieceStream stream (c.block, 4096, sized);
            EXPECT_EQ (plugin.component->setState (&stream), Steinberg::kResultTrue) << c.what << how;
            const auto xml = plugin.getStateXml();
            ASSERT_NE (xml, nullptr);
            const auto expectedGain = c.gain != nullptr ? juce::String (c.gain)
                                                        : juce::AudioProcessor::getXmlFromBinary (otherState.getData(), (int) otherState.getSize())
                                                              ->getChildByAttribute ("id", "gain")->getStringAttribute ("value");
            EXPECT_EQ (xml->getChildByAttribute ("id", "gain")->getStringAttribute ("value"), expectedGain) << c.what << how;

            // Restoring what the instance holds applies it again: the same answer.
            const auto own = plugin.getState();
            PieceStream again (own, 4096, sized);
            EXPECT_EQ (plugin.component->setState (&again), Steinberg::kResultTrue) << c.what << how << ", restored again";
        }
    }
}

//==============================================================================
// A host sets the display scale before attached, after it, or both, and resizes its window only for a
// size that differs from the view's (the SDK's editor host): at every step its window ends at the
// scaled size holding the whole editor, painted.
TEST_F (RawHostTorture, TheWindowFollowsTheContentScaleWheneverTheHostSetsIt)
{
    std::unique_ptr<ovra::test::PrivateXvfb> xvfb;
    if (GTEST_FLAG_GET (internal_run_death_test).empty())
    {
        xvfb = std::make_unique<ovra::test::PrivateXvfb> ("3000x1600x24");
        ASSERT_TRUE (xvfb->display.isNotEmpty()) << "Xvfb could not be started (tools/install-deps.sh installs it)";
    }

    struct Case
    {
        const char* what;
        float beforeAttached; // 0: none
        bool frameFirst;      // the frame is set before that scale
        float afterAttached;  // 0: none
    };
    const Case cases[] = {
        { "a scale before the frame and attached, as the SDK's editor host sets it", 1.5f, false, 0.0f },
        { "a scale after the frame, before attached", 1.5f, true, 0.0f },
        { "a scale after attached", 0.0f, true, 1.5f },
        { "one scale before attached and another after", 1.25f, false, 1.5f },
    };

    for (const auto& c : cases)
    {
        inChildProcess (c.what, [&c]() -> juce::String
        {
            HostEditorWindow host;
            if (host.display == nullptr)
                return "no X display";
            host.resizesOnlyWhenSizeDiffers = true;

            RawVst3Plugin plugin (bundle);
            if (! plugin)
                return plugin.error;
            const auto view = Steinberg::owned (plugin.controller->createView (Steinberg::Vst::ViewType::kEditor));
            if (view == nullptr)
                return "no editor view";
            Steinberg::FUnknownPtr<Steinberg::IPlugViewContentScaleSupport> scaling (view);
            if (! scaling)
                return "the view takes no content scale factor";

            // The host made its window at the view's size, 1600 x 800, before any of this.
            juce::StringArray failures;
            const auto expectScale = [&] (const juce::String& when, float scale)
            {
                const juce::Rectangle<int> expected { juce::roundToInt (1600.0f * scale), juce::roundToInt (800.0f * scale) };
                juce::String seen;
                for (const auto end = juce::Time::getMillisecondCounterHiRes() + 30000.0; juce::Time::getMillisecondCounterHiRes() < end;)
                {
                    host.run (50);
                    Steinberg::ViewRect r {};
                    view->getSize (&r);
                    const juce::Rectangle<int> viewSize { r.getWidth(), r.getHeight() };
                    const auto painted = host.paintedShare (expected.getWidth(), expected.getHeight());
                    seen = "the host's window " + host.windowSize().toString() + ", the editor's " + host.embeddedSize().toString()
                         + ", getSize " + viewSize.toString() + ", " + juce::String (painted * 100.0, 1) + " % of it painted";
                    // The editor keeps 2 : 1 in its own units, which may move a size by a pixel; the host's
                    // window holds exactly what the view reports.
                    const auto near = [&expected] (juce::Rectangle<int> size)
                    {
                        return std::abs (size.getWidth() - expected.getWidth()) <= 1 && std::abs (size.getHeight() - expected.getHeight()) <= 1;
                    };
                    if (host.windowSize() == viewSize && near (viewSize) && near (host.embeddedSize()) && painted > 0.9)
                        return;
                }
                failures.add (when + " (" + juce::String (scale) + "): " + seen + "; expected " + expected.toString());
            };

            if (c.frameFirst)
                view->setFrame (&host);
            if (c.beforeAttached > 0.0f)
                scaling->setContentScaleFactor (c.beforeAttached);
            view->setFrame (&host);
            if (view->attached (host.parentHandle(), Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultTrue)
                return "the view did not attach to the window";
            expectScale ("attached", c.beforeAttached > 0.0f ? c.beforeAttached : 1.0f);

            if (c.afterAttached > 0.0f)
            {
                scaling->setContentScaleFactor (c.afterAttached);
                expectScale ("after attached", c.afterAttached);
            }
            for (const auto later : { 1.75f, 1.0f })
            {
                scaling->setContentScaleFactor (later);
                expectScale ("a later scale", later);
            }

            view->removed();
            view->setFrame (nullptr);
            return failures.joinIntoString ("\n");
        });
    }
}

} // namespace
