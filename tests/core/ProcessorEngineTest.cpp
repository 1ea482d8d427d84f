// The processor's block processing, driven offline as a host would.

#include "core/PluginProcessor.h"
#include "support/JuceEnvironment.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using ovra::test::whiteNoise;

struct Engine
{
    OvraAudioProcessor processor;

    explicit Engine (double rate = 48000.0, int block = 512, int inputs = 2, int outputs = 2)
    {
        // From the layout's defaults, not the start-up preset, so each case sets what it needs.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        layout.outputBuses.add (outputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        EXPECT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (rate, block);
    }

    void set (const char* id, float value)
    {
        auto* p = processor.valueTreeState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void process (juce::AudioBuffer<float>& audio, int blockSize)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                            juce::jmin (blockSize, audio.getNumSamples() - start));
            processor.processBlock (block, midi);
        }
    }
};

juce::AudioBuffer<float> stereoNoise (int length, float level = 0.3f, uint32_t seed = 5)
{
    const auto l = whiteNoise (length, level, seed), r = whiteNoise (length, level, seed + 1);
    juce::AudioBuffer<float> audio (2, length);
    audio.copyFrom (0, 0, l.data(), length);
    audio.copyFrom (1, 0, r.data(), length);
    return audio;
}

std::vector<float> channel (const juce::AudioBuffer<float>& audio, int c)
{
    return { audio.getReadPointer (c), audio.getReadPointer (c) + audio.getNumSamples() };
}

TEST (ProcessorEngine, PreparedBlockSizeIsClampedAndDefaultsTo512)
{
    struct Case
    {
        int requested, chunk;
    };
    for (const auto& c : { Case { 0, 512 }, Case { 8192, 4096 }, Case { 16, 32 }, Case { 256, 256 } })
    {
        Engine engine (44100.0, c.requested);
        EXPECT_EQ (engine.processor.getChunkSize(), c.chunk) << "requested " << c.requested;
    }
}

TEST (ProcessorEngine, ALongBlockRunsAsPreparedChunksWithTheSameResult)
{
    Engine whole, split;
    auto a = stereoNoise (1000), b = a;
    whole.process (a, 1000); // one host block: chunks of 512 and 488
    split.process (b, 512);  // two host blocks of 512 and 488
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ (a.getSample (c, n), b.getSample (c, n)) << "channel " << c << " sample " << n;
}

TEST (ProcessorEngine, OppositeStereoInputsCancelInTheMonoChain)
{
    Engine opposite, silent;
    opposite.set ("gateOn", 0.0f);
    silent.set ("gateOn", 0.0f);
    juce::AudioBuffer<float> a (2, 4096), b (2, 4096);
    for (int n = 0; n < 4096; ++n)
    {
        a.setSample (0, n, 1.0f);
        a.setSample (1, n, -1.0f);
    }
    b.clear();
    opposite.process (a, 512);
    silent.process (b, 512);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 4096; ++n)
            ASSERT_EQ (a.getSample (c, n), b.getSample (c, n));
}

TEST (ProcessorEngine, FullBypassIsBitExactAndMonoReachesBothOutputs)
{
    {
        Engine engine;
        engine.set ("bypass", 1.0f);
        engine.processor.prepareToPlay (48000.0, 512); // activated while bypassed: starts in full bypass
        auto audio = stereoNoise (4096), input = audio;
        engine.process (audio, 512);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 4096; ++n)
                ASSERT_EQ (audio.getSample (c, n), input.getSample (c, n));
    }
    {
        Engine engine (48000.0, 512, 1);
        engine.set ("bypass", 1.0f);
        engine.processor.prepareToPlay (48000.0, 512);
        auto audio = stereoNoise (4096);
        audio.clear (1, 0, 4096);
        const auto input = channel (audio, 0);
        engine.process (audio, 512);
        for (int n = 0; n < 4096; ++n)
        {
            ASSERT_EQ (audio.getSample (0, n), input[(size_t) n]);
            ASSERT_EQ (audio.getSample (1, n), input[(size_t) n]);
        }
    }
}

// A mono track that feeds its one signal to both inputs and takes one output hears what a mono
// track with one input hears: the rig's mono form, with the delay and reverb folded into the
// channel, and the same input level on the meter. Fully bypassed, the input passes.
TEST (ProcessorEngine, StereoInMonoOutPlaysTheMonoForm)
{
    const int played = 48000, length = 72000; // a second of notes, then half a second of tail
    const auto guitar = [&] (int n)
    {
        return n < played ? 0.3f * (float) std::sin (0.03 * n) * std::exp (-0.0002f * (float) (n % 12000)) : 0.0f;
    };

    const auto render = [&] (int inputs, bool effects, bool bypassed, float* inputLevel)
    {
        Engine engine (48000.0, 512, inputs, 1);
        for (const auto* id : { "doublerOn", "delayOn", "roomOn" })
            engine.set (id, effects ? 1.0f : 0.0f);
        engine.set ("bypass", bypassed ? 1.0f : 0.0f);
        engine.processor.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> audio (inputs, length);
        for (int c = 0; c < inputs; ++c)
            for (int n = 0; n < length; ++n)
                audio.setSample (c, n, guitar (n));
        juce::AudioBuffer<float> firstSecond (audio.getArrayOfWritePointers(), inputs, played / 2);
        engine.process (firstSecond, 512);
        if (inputLevel != nullptr)
            *inputLevel = engine.processor.meters.inputLevel.load();
        juce::AudioBuffer<float> rest (audio.getArrayOfWritePointers(), inputs, played / 2, length - played / 2);
        engine.process (rest, 512);
        return channel (audio, 0);
    };

    float monoLevel = 0.0f, fedTwiceLevel = 0.0f;
    const auto mono = render (1, true, false, &monoLevel);
    const auto fedTwice = render (2, true, false, &fedTwiceLevel);
    const auto dry = render (2, false, false, nullptr);

    for (int n = 0; n < length; ++n)
        ASSERT_EQ (fedTwice[(size_t) n], mono[(size_t) n]) << "sample " << n;
    EXPECT_GT (fedTwiceLevel, 1.0e-3f);
    EXPECT_EQ (fedTwiceLevel, monoLevel);

    const auto level = [] (const std::vector<float>& x, int from, int to) { return (float) ovra::test::rms (x.data() + from, to - from); };
    EXPECT_GT (level (fedTwice, 0, played), 0.01f);
    // From an eighth of a second after the notes the dry rig is silent; the echoes and the reverb go
    // on in the one channel.
    const int tail = played + 6000;
    EXPECT_GT (level (fedTwice, tail, length), 1.0e-3f);
    EXPECT_GT (level (fedTwice, tail, length), 100.0f * level (dry, tail, length));

    const auto bypassed = render (2, true, true, nullptr);
    for (int n = 0; n < length; ++n)
        ASSERT_EQ (bypassed[(size_t) n], guitar (n)) << "bypassed, sample " << n;
}

// Whatever track the guitar is on, the amp hears it at the same level: a mono track's second input
// (a stereo-in, mono-out layout) holds silence or a copy of the first, and neither halves the drive.
TEST (ProcessorEngine, EveryMonoTrackLayoutDrivesTheAmpAlike)
{
    const int length = 48000;
    std::vector<float> riff ((size_t) length);
    for (int n = 0; n < length; ++n) // plucked notes a quarter of a second apart, climbing
    {
        const int note = n / 12000, t = n % 12000;
        riff[(size_t) n] = 0.25f * std::exp (-0.0004f * (float) t)
                           * (float) std::sin (2.0 * ovra::test::pi * (110.0 * std::pow (1.26, note)) * t / 48000.0);
    }

    enum class Second { none, silent, copy };
    struct Case
    {
        const char* name;
        int inputs, outputs;
        Second second;
    };
    const Case cases[] = {
        { "mono in, mono out", 1, 1, Second::none },
        { "mono in, stereo out", 1, 2, Second::none },
        { "stereo in with a silent second input, mono out", 2, 1, Second::silent },
        { "stereo in with a copy on the second input, mono out", 2, 1, Second::copy },
    };

    const auto decibels = [] (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-12)); };
    struct Heard
    {
        double output, meter, bypassedMeter; // the output's RMS and the IN meter, playing and fully bypassed
    };
    const auto play = [&] (const Case& c, bool bypassed, Heard& heard)
    {
        Engine engine (48000.0, 512, c.inputs, c.outputs);
        engine.set ("channel", 1.0f); // RHYTHM: driven, so a softer input also changes the tone
        engine.set ("gain", 7.0f);
        engine.set ("bypass", bypassed ? 1.0f : 0.0f);
        engine.processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> audio (juce::jmax (c.inputs, c.outputs), length);
        audio.clear();
        audio.copyFrom (0, 0, riff.data(), length);
        if (c.second == Second::copy)
            audio.copyFrom (1, 0, riff.data(), length);
        engine.process (audio, 512);

        const double meter = engine.processor.meters.inputLevel.load();
        if (bypassed)
        {
            heard.bypassedMeter = meter;
            return;
        }
        heard.meter = meter;
        heard.output = 0.0;
        for (int channel = 0; channel < c.outputs; ++channel)
            heard.output += ovra::test::rms (audio.getReadPointer (channel), length) / c.outputs;
    };

    Heard reference {};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Heard heard {};
        play (c, false, heard);
        play (c, true, heard);
        if (&c == cases)
        {
            reference = heard;
            ASSERT_GT (decibels (heard.output), -40.0);
            ASSERT_GT (decibels (heard.bypassedMeter), -40.0);
            continue;
        }
        EXPECT_NEAR (decibels (heard.output), decibels (reference.output), 0.1);
        EXPECT_NEAR (decibels (heard.meter), decibels (reference.meter), 0.1) << "the IN meter";
        EXPECT_NEAR (decibels (heard.bypassedMeter), decibels (reference.bypassedMeter), 0.1) << "the IN meter, bypassed";
    }
}

TEST (ProcessorEngine, BypassFadesOverFifteenMillisecondsThenPassesUntouched)
{
    Engine engine;
    auto warm = stereoNoise (9600, 0.3f, 9);
    engine.process (warm, 480);

    engine.set ("bypass", 1.0f);
    auto audio = stereoNoise (4800, 0.3f, 21), input = audio;
    engine.process (audio, 480);

    // The dry share reaches 1 after 0.015 s * 48000 = 720 samples; from there output equals input.
    int firstExact = -1;
    for (int n = 0; n < 4800 && firstExact < 0; ++n)
        if (audio.getSample (0, n) == input.getSample (0, n) && audio.getSample (1, n) == input.getSample (1, n))
            firstExact = n;
    EXPECT_NEAR (firstExact, 719, 2);
    for (int n = 800; n < 4800; ++n)
        ASSERT_EQ (audio.getSample (1, n), input.getSample (1, n));
}

juce::AudioBuffer<float> stereoSine (int length, float amplitude)
{
    const auto tone = ovra::test::sine (1000.0, 48000.0, length, amplitude);
    juce::AudioBuffer<float> audio (2, length);
    for (int c = 0; c < 2; ++c)
        audio.copyFrom (c, 0, tone.data(), length);
    return audio;
}

TEST (ProcessorEngine, BypassedTheInputMeterFollowsWhileGateAndCompressorShowIdle)
{
    Engine engine;
    engine.set ("gateOn", 1.0f);
    engine.set ("compOn", 1.0f);
    engine.set ("comp", 100.0f);
    const auto gateOpen = [&] { return engine.processor.meters.gateOpen.load(); };
    const auto reduction = [&] { return engine.processor.compressor.compGainReduction.load(); };
    const auto inputLevel = [&] { return engine.processor.meters.inputLevel.load(); };

    auto loud = stereoSine (9600, 0.5f);
    engine.process (loud, 480);
    ASSERT_TRUE (gateOpen());
    ASSERT_GT (reduction(), 10.0f);

    // Within the 15 ms bypass crossfade the chain still runs and shows what it does.
    engine.set ("bypass", 1.0f);
    auto fading = stereoSine (240, 0.5f);
    engine.process (fading, 240);
    EXPECT_TRUE (gateOpen());
    EXPECT_GT (reduction(), 10.0f);

    // Fully bypassed: a quieter tone, then a louder one, each reached by the IN meter.
    struct Case
    {
        float amplitude;
        int length;
    };
    for (const auto c : { Case { 0.1f, 24000 }, Case { 0.4f, 2400 } })
    {
        SCOPED_TRACE (c.amplitude);
        auto tone = stereoSine (c.length, c.amplitude);
        engine.process (tone, 480);
        EXPECT_NEAR (inputLevel(), c.amplitude, 0.02f * c.amplitude);
        EXPECT_FALSE (gateOpen());
        EXPECT_EQ (reduction(), 0.0f);
    }

    // Mono input and a non-finite sample: followed as the chain would take them, never stuck.
    {
        Engine mono (48000.0, 512, 1);
        mono.set ("bypass", 1.0f);
        mono.processor.prepareToPlay (48000.0, 512);
        auto tone = stereoSine (4800, 0.3f);
        tone.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
        mono.process (tone, 480);
        EXPECT_NEAR (mono.processor.meters.inputLevel.load(), 0.3f, 0.006f);
    }

    // Back in, the chain gates and compresses again.
    engine.set ("bypass", 0.0f);
    auto again = stereoSine (9600, 0.5f);
    engine.process (again, 480);
    EXPECT_TRUE (gateOpen());
    EXPECT_GT (reduction(), 10.0f);
}

TEST (ProcessorEngine, ChannelChangeCrossfadesWithoutAJump)
{
    Engine engine;
    engine.set ("channel", 0.0f);
    engine.processor.prepareToPlay (48000.0, 64);
    const auto sine = ovra::test::sine (220.0, 48000.0, 28800, 0.5f);
    juce::AudioBuffer<float> audio (2, 28800);
    audio.copyFrom (0, 0, sine.data(), 28800);
    audio.copyFrom (1, 0, sine.data(), 28800);

    juce::AudioBuffer<float> before (audio.getArrayOfWritePointers(), 2, 0, 9600);
    engine.process (before, 64);
    engine.set ("channel", 2.0f);
    juce::AudioBuffer<float> after (audio.getArrayOfWritePointers(), 2, 9600, 19200);
    engine.process (after, 64);
    EXPECT_EQ (engine.processor.getPlayingChannel(), 2);

    const auto maxJump = [&audio] (int from, int to)
    {
        float jump = 0.0f;
        for (int n = from; n < to; ++n)
            jump = juce::jmax (jump, std::abs (audio.getSample (0, n) - audio.getSample (0, n - 1)));
        return jump;
    };
    // A hard switch would jump by the difference of the two channels' waveforms.
    const float ownJump = juce::jmax (maxJump (4800, 9600), maxJump (24000, 28800));
    EXPECT_LE (maxJump (9600, 9600 + 1920 + 64), 1.1f * ownJump);
}

TEST (ProcessorEngine, ASecondChannelChangeWaitsForTheFirstCrossfade)
{
    Engine engine;
    engine.set ("channel", 0.0f);
    engine.processor.prepareToPlay (48000.0, 64);
    auto audio = stereoNoise (19200, 0.2f);

    engine.set ("channel", 2.0f);
    juce::AudioBuffer<float> first (audio.getArrayOfWritePointers(), 2, 0, 64);
    engine.process (first, 64);
    EXPECT_TRUE (engine.processor.isSwitchingChannel());
    engine.set ("channel", 1.0f);

    // Two 40 ms crossfades (1920 samples each) back to back: LEAD first, then RHYTHM.
    bool playedLead = false;
    int settledAt = -1;
    for (int start = 64; start < 19200; start += 64)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, 64);
        engine.process (block, 64);
        playedLead = playedLead || engine.processor.getPlayingChannel() == 2;
        if (settledAt < 0 && engine.processor.getPlayingChannel() == 1 && ! engine.processor.isSwitchingChannel())
            settledAt = start + 64;
    }
    EXPECT_TRUE (playedLead);
    EXPECT_NEAR (settledAt, 2 * 1920, 128);
}

TEST (ProcessorEngine, NonFiniteInputIsSilenceAndANonFiniteOutputSilencesOnlyItsChunk)
{
    // In the chain a NaN is taken as 0, so output stays finite and matches a zeroed input.
    {
        Engine a, b;
        auto x = stereoNoise (2048), y = x;
        x.setSample (0, 700, std::numeric_limits<float>::quiet_NaN());
        x.setSample (1, 700, std::numeric_limits<float>::infinity());
        y.setSample (0, 700, 0.0f);
        y.setSample (1, 700, 0.0f);
        a.process (x, 512);
        b.process (y, 512);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 2048; ++n)
                ASSERT_EQ (x.getSample (c, n), y.getSample (c, n));
    }
    // During the bypass crossfade the dry share carries the NaN to the output: that chunk goes
    // silent on every channel, the engine resets, and the next chunk is clean.
    {
        Engine engine;
        auto warm = stereoNoise (4800);
        engine.process (warm, 256);
        engine.set ("bypass", 1.0f);
        auto x = stereoNoise (1024, 0.3f, 40);
        x.setSample (1, 300, std::numeric_limits<float>::quiet_NaN());
        engine.process (x, 256);
        for (int c = 0; c < 2; ++c)
        {
            for (int n = 256; n < 512; ++n)
                ASSERT_EQ (x.getSample (c, n), 0.0f) << "channel " << c << " sample " << n;
            EXPECT_GT (ovra::test::rms (x.getReadPointer (c, 512), 512), 0.01);
            for (int n = 0; n < 1024; ++n)
                ASSERT_TRUE (std::isfinite (x.getSample (c, n)));
        }
    }
}

TEST (ProcessorEngine, OutputIsLimitedToPlusMinusEight)
{
    Engine engine;
    auto warm = stereoNoise (4800);
    engine.process (warm, 256);
    engine.set ("bypass", 1.0f);
    // Within the crossfade the dry share is limited too; it is complete after 720 samples.
    juce::AudioBuffer<float> loud (2, 1024);
    for (int n = 0; n < 1024; ++n)
    {
        loud.setSample (0, n, 9.5f);
        loud.setSample (1, n, -12.0f);
    }
    engine.process (loud, 1024);
    EXPECT_EQ (loud.getSample (0, 1023), 8.0f);
    EXPECT_EQ (loud.getSample (1, 1023), -8.0f);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 1024; ++n)
            ASSERT_LE (std::abs (loud.getSample (c, n)), 8.0f);
}

struct FixedTempo final : juce::AudioPlayHead
{
    std::optional<double> bpm;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

TEST (ProcessorEngine, SyncedDelayTimesFollowTheHostTempoWithinLimits)
{
    struct Case
    {
        std::optional<double> bpm;
        float division;
        float expectedMs;
    };
    const Case cases[] = {
        { std::nullopt, 4.0f, 500.0f }, // no host tempo counts as 120 bpm
        { 120.0, 4.0f, 500.0f },
        { 90.0, 7.0f, 333.333f },
        { 120.0, 8.0f, 375.0f },
        { 120.0, 9.0f, 166.667f },
        { 400.0, 13.0f, 20.0f },   // 18.75 ms is raised to 20
        { 20.0, 0.0f, 4000.0f },   // 12 s is cut to 4
        { 1000.0, 4.0f, 150.0f },  // counts as 400 bpm
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm ? *c.bpm : 0.0);
        Engine engine;
        FixedTempo tempo;
        tempo.bpm = c.bpm;
        engine.processor.setPlayHead (&tempo);
        engine.set ("delaySync", 1.0f);
        engine.set ("delayDiv", c.division);
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        engine.process (block, 64);
        EXPECT_NEAR (engine.processor.getDelayTimeMs(), c.expectedMs, 0.01f);
        engine.processor.setPlayHead (nullptr);
    }

    Engine unsynced;
    unsynced.set ("delayTime", 777.0f);
    EXPECT_FLOAT_EQ (unsynced.processor.getDelayTimeMs(), 777.0f);
}

TEST (ProcessorEngine, CabinetGainLaw)
{
    // Level -24 dB centred gives 0.0631 a side; hard left gives sqrt 2 g and nothing on the right.
    Engine engine;
    engine.set ("gateOn", 0.0f);
    engine.set ("cabPanA", -100.0f);
    auto audio = stereoNoise (9600, 0.2f);
    engine.process (audio, 480);
    EXPECT_GT (ovra::test::rms (audio.getReadPointer (0, 4800), 4800), 1.0e-3);
    EXPECT_LT (ovra::test::rms (audio.getReadPointer (1, 4800), 4800), 1.0e-6);
}

TEST (ProcessorEngine, TunerMutesTheOutputWithinTenMilliseconds)
{
    Engine engine;
    auto warm = stereoNoise (4800);
    engine.process (warm, 480);
    engine.processor.tunerOn = true;
    auto audio = stereoNoise (4800, 0.3f, 77);
    engine.process (audio, 480);
    for (int n = 480; n < 4800; ++n)
        ASSERT_EQ (audio.getSample (0, n), 0.0f);
    EXPECT_GT (engine.processor.tuner.getNumQueued(), 0);
}

TEST (ProcessorEngine, ProcessingBeforePrepareIsSafe)
{
    OvraAudioProcessor processor;
    juce::AudioBuffer<float> audio = stereoNoise (3000);
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 3000; ++n)
            ASSERT_TRUE (std::isfinite (audio.getSample (c, n)));
}
} // namespace
