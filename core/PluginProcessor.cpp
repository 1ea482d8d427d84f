/*
 * Runs an amp-and-cabinet chain. The constructor caches a raw value pointer per parameter ID, each
 * host block turns those values into settings and targets, and the block then runs in chunks no
 * longer than the prepared size. A chunk folds the input to mono and runs gate, compressor,
 * overdrive and vowel. It then runs the active amp (crossfaded with a second amp on channel
 * changes) and two cabinets mixed by level, pan and blend ramps. Doubler, EQ, delay and reverb
 * follow, then tuner mute, meters and the bypass crossfade. prepareToPlay and the 50 ms timer
 * share messageLock.
 */
#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "ui/PluginEditor.h"

#include <cmath>

namespace
{
// Beats per delay division, in the order of the division choice list.
constexpr double divisionBeats[] = { 4.0, 2.0, 3.0, 4.0 / 3.0, 1.0, 1.5, 2.0 / 3.0,
                                     0.5, 0.75, 1.0 / 3.0, 0.25, 0.375, 1.0 / 6.0, 0.125 };

// Replaces NaN and infinities with 0, so they enter the chain as silence.
inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace

juce::AudioProcessor::BusesProperties OvraAudioProcessor::makeBusesProperties()
{
    // Stereo in and out by default; isBusesLayoutSupported also accepts mono on either side.
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

OvraAudioProcessor::OvraAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      valueTreeState (*this, nullptr, "OVRASTATE", ovra::createParameterLayout())
{
    // rawParameters is indexed by ParamIndex because parameterIDs() is in the same order. Looking
    // each pointer up once here keeps string lookups off the audio path.
    const auto& ids = ovra::parameterIDs();
    for (size_t i = 0; i < ids.size(); ++i)
        rawParameters[i] = valueTreeState.getRawParameterValue (ids[i]);

    // Preset 0 is loaded before prepareEngine runs, and prepareEngine reads the channel, bypass
    // and effect values at that point.
    presetManager = std::make_unique<ovra::PresetManager> (*this);
    presetManager->loadPreset (0);

    // A host may process before it prepares: leave the engine prepared at 48 kHz and 512 samples,
    // so nothing is ever read or written outside its buffers.
    prepareEngine (48000.0, 512);

    // Every 50 ms the timer tries to sync the cabinet settings.
    startTimer (50);
}

OvraAudioProcessor::~OvraAudioProcessor()
{
    // A due timer must never run on a half-destroyed processor.
    stopTimer();
}

juce::AudioProcessorParameter* OvraAudioProcessor::getBypassParameter() const
{
    // Gives the host the plug-in's own bypass parameter, which drives the crossfade in
    // processChunk.
    return valueTreeState.getParameter ("bypass");
}

bool OvraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    // Stereo in, mono out too (a mono track that feeds two inputs): the chain is mono until the
    // cabinets, and its mono-output form folds the delay and reverbs into one channel.
    return monoOrStereo (input) && monoOrStereo (output);
}

// Returns a new editor for this processor; in JUCE the caller owns it.
juce::AudioProcessorEditor* OvraAudioProcessor::createEditor()
{
    return new OvraAudioProcessorEditor (*this);
}

void OvraAudioProcessor::timerCallback()
{
    // Busy with a host call: the next tick catches up.
    const juce::ScopedTryLock lock (messageLock);
    // Skips the tick while prepareToPlay holds the lock.
    if (lock.isLocked())
        syncCabSettings();
}

//==============================================================================
int OvraAudioProcessor::channelParameter() const noexcept
{
    // Rounds the stored choice and clamps it to 0..2; for example, 1.6 -> 2.
    return juce::jlimit (0, 2, (int) std::lround (raw (ovra::pChannel)));
}

ovra::AmpSettings OvraAudioProcessor::getAmpSettings() const noexcept
{
    ovra::AmpSettings s;
    // The knobs run 0..10 in the host and reach the amp as 0..1; for example, gain 6.5 -> 0.65.
    s.gain = raw (ovra::pGain) * 0.1f;
    s.bass = raw (ovra::pBass) * 0.1f;
    s.mid = raw (ovra::pMid) * 0.1f;
    s.treble = raw (ovra::pTreble) * 0.1f;
    s.presence = raw (ovra::pPresence) * 0.1f;
    s.master = raw (ovra::pMaster) * 0.1f;
    return s;
}

ovra::EqSettings OvraAudioProcessor::getEqSettings() const noexcept
{
    ovra::EqSettings s;
    // Twelve gains in ParamIndex order: the ten bands, then the low and high shelves. They can be
    // read as pEq31 + band because those indices are contiguous.
    for (int band = 0; band < 12; ++band)
        s.gains[(size_t) band] = raw ((ovra::ParamIndex) (ovra::pEq31 + band));
    return s;
}

float OvraAudioProcessor::getDelayTimeMs() const noexcept
{
    // When not synced, the free delay time in ms is used as it is.
    if (! isOn (ovra::pDelaySync))
        return raw (ovra::pDelayTime);

    // When synced, the division is rounded and clamped to the table, the tempo to 20..400 bpm, and
    // the result to 20..4000 ms. For example, 1/4 at 120 bpm is 1 × 60000 / 120 = 500 ms, and a
    // 1/1 at 20 bpm gives 12000 ms, clamped to 4000.
    const int division = juce::jlimit (0, 13, (int) std::lround (raw (ovra::pDelayDiv)));
    const double bpm = juce::jlimit (20.0, 400.0, hostBpm);
    return (float) juce::jlimit (20.0, 4000.0, divisionBeats[division] * 60000.0 / bpm);
}

//==============================================================================
void OvraAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // Held so the timer's cabinet sync cannot run during preparation.
    const juce::ScopedLock lock (messageLock);
    prepareEngine (newSampleRate, maximumExpectedSamplesPerBlock);
}

void OvraAudioProcessor::prepareEngine (double newSampleRate, int requestedBlockSize)
{
    // Unusable host values fall back to defaults: a rate of 0 becomes 48 kHz and a block size
    // below 1 becomes 512. Every size is then clamped to 32..4096; for example, 8192 -> 4096.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    maxBlockSize = juce::jlimit (32, 4096, requestedBlockSize < 1 ? 512 : requestedBlockSize);
    // The engine runs one or two channels; more outputs are treated as two.
    numChannels = juce::jlimit (1, 2, getTotalNumOutputChannels());

    const int channel = channelParameter();
    // Both amps take the current channel, so the first chunk sees no pending channel change.
    for (auto& amp : amps)
    {
        amp.prepare (sampleRate, maxBlockSize);
        amp.setChannel (channel);
    }
    activeAmp = 0;
    ampSwitching = false;
    ampSwitchProgress = 0;
    // A channel change crossfades over 40 ms, which is 1920 samples at 48 kHz, and never less than
    // one sample.
    ampSwitchLength = juce::jmax (1, (int) (0.04 * sampleRate));

    // This runs either from the constructor, before the timer starts, or under messageLock from
    // prepareToPlay, so it never overlaps the timer's sync.
    syncCabSettings();
    for (auto& cab : cabSimulators)
        cab.prepare (sampleRate, maxBlockSize, numChannels);

    tapeDelay.prepare (sampleRate);
    overdrive.prepare (sampleRate, maxBlockSize);
    vowel.prepare (sampleRate);
    compressor.prepare (sampleRate);
    eq.prepare (sampleRate, maxBlockSize);
    for (auto& ramp : cabGains)
        ramp.setTime (sampleRate, 0.03);
    cabBlend.setTime (sampleRate, 0.03);
    gate.prepare (sampleRate);
    tuner.prepare (sampleRate);
    doubler.prepare (sampleRate);
    reverb.prepare (sampleRate, maxBlockSize);

    tunerMute.setTime (sampleRate, 0.01);
    // With the tuner on the output is muted, so the mute ramp targets 0 and starts there instead
    // of fading.
    tunerMute.target = tunerOn.load() ? 0.0f : 1.0f;
    tunerMute.snap();

    meters.prepare (sampleRate);
    onsetDetector.prepare (sampleRate);

    // Every scratch buffer holds maxBlockSize samples, which is why processBlock cuts longer host
    // blocks into chunks.
    monoBuffer.assign ((size_t) maxBlockSize, 0.0f);
    ampBuffer.assign ((size_t) maxBlockSize, 0.0f);
    switchBuffer.assign ((size_t) maxBlockSize, 0.0f);
    cabBufferA.setSize (2, maxBlockSize);
    cabBufferB.setSize (2, maxBlockSize);
    dryBuffer.setSize (2, maxBlockSize);
    cabBufferA.clear();
    cabBufferB.clear();
    dryBuffer.clear();

    // One bypass crossfade step per sample, reaching full in 15 ms: 720 samples at 48 kHz.
    bypassStep = (float) (1.0 / (0.015 * sampleRate));
    // Activated while bypassed: start in full bypass; activated while active: no crossfade.
    bypassMix = isOn (ovra::pBypass) ? 1.0f : 0.0f;

    resetDsp();
    setLatencySamples (0);
}

void OvraAudioProcessor::resetDsp() noexcept
{
    // Clears the DSP state and applies the current parameters, snapping the cabinet blend and gain
    // ramps, so the next chunk starts from those values.
    const auto ampSettings = getAmpSettings();
    for (auto& amp : amps)
    {
        amp.setControls (ampSettings);
        amp.reset();
    }

    for (auto& cab : cabSimulators)
        cab.reset();

    gate.setEnabled (isOn (ovra::pGateOn));
    gate.reset();

    setEffectTargets();
    doubler.reset();
    reverb.reset();
    overdrive.reset();
    vowel.reset();
    compressor.reset();
    tapeDelay.reset();

    // Here the EQ placement takes effect at once, with no fade, and any pending move is dropped.
    eqPosition.exchange (isOn (ovra::pEqPos) ? 1 : 0);
    eq.positionPending = false;
    eq.onRamp.setTarget (eq.enabled ? 1.0f : 0.0f);
    eq.setParameters (isOn (ovra::pEqOn), getEqSettings());
    eq.reset();

    // Cabinet B's blend jumps straight to on or off, and cabBWasOn follows, so applyParameters
    // sees no switch-on in the next block.
    const bool cabBOn = isOn (ovra::pCabBOn);
    cabBlend.target = cabBOn ? 1.0f : 0.0f;
    cabBlend.snap();
    cabBWasOn = cabBOn;
    setCabGainTargets();
    for (auto& ramp : cabGains)
        ramp.snap();

    ampSwitching = false;
    ampSwitchProgress = 0;
    // Clearing resumePending stops processBlock from resetting again in the next block.
    resumePending = false;
}

void OvraAudioProcessor::setCabGainTargets() noexcept
{
    const auto setSlot = [this] (size_t first, ovra::ParamIndex levelIndex, ovra::ParamIndex panIndex)
    {
        const float level = raw (levelIndex);
        // The level in dB becomes a linear gain; at or below -100 dB it is 0.
        const float g = level > -100.0f ? ovra::decibelsToGain (level) : 0.0f;
        // Equal-power pan: centre gives g on both sides, the squared gains always sum to 2 g^2.
        const float theta = (1.0f + raw (panIndex) * 0.01f) * juce::MathConstants<float>::pi * 0.25f;
        cabGains[first].setTarget (juce::MathConstants<float>::sqrt2 * g * std::cos (theta));
        cabGains[first + 1].setTarget (juce::MathConstants<float>::sqrt2 * g * std::sin (theta));
    };
    // cabGains holds left/right pairs: 0 and 1 for cabinet A, 2 and 3 for cabinet B.
    setSlot (0, ovra::pCabLevelA, ovra::pCabPanA);
    setSlot (2, ovra::pCabLevelB, ovra::pCabPanB);
}

// The same mapping for the per-block pass and for a reset, which then snaps what it set.
void OvraAudioProcessor::setEffectTargets() noexcept
{
    // Percent parameters reach the effects as 0..1; for example, a doubler amount of 70 -> 0.7.
    doubler.setParameters (isOn (ovra::pDoublerOn), raw (ovra::pDoubler) * 0.01f);
    reverb.setParameters (isOn (ovra::pRoomOn), raw (ovra::pRoom) * 0.01f, raw (ovra::pRevSpring) * 0.01f,
                          raw (ovra::pRevRoom) * 0.01f);
    overdrive.setParameters (isOn (ovra::pOdOn), raw (ovra::pOdAmount) * 0.01f);
    vowel.setParameters (isOn (ovra::pVowelOn), raw (ovra::pVowelAmount) * 0.01f);
    compressor.setParameters (isOn (ovra::pCompOn), raw (ovra::pComp) * 0.01f);
    // The delay time comes through getDelayTimeMs, so sync and host tempo are applied on each
    // call.
    tapeDelay.setParameters (isOn (ovra::pDelayOn), getDelayTimeMs(), raw (ovra::pDelayFb) * 0.01f,
                             raw (ovra::pDelayMix) * 0.01f);
}

// Runs once per host block, before any chunk, with the same amp settings that the chunks use when
// they start a channel switch.
void OvraAudioProcessor::applyParameters (const ovra::AmpSettings& amp) noexcept
{
    for (auto& a : amps)
        a.setControls (amp);

    gate.setEnabled (isOn (ovra::pGateOn));
    gate.setThreshold (raw (ovra::pGateThresh));

    setEffectTargets();

    // Before the EQ's own setter, so a pending move holds its on ramp at 0 from this block on.
    requestEqPosition (isOn (ovra::pEqPos) ? 1 : 0);
    eq.setParameters (isOn (ovra::pEqOn), getEqSettings());

    const bool cabBOn = isOn (ovra::pCabBOn);
    // Cabinet B coming back after it fell silent must not replay a stale convolution tail.
    if (cabBOn && ! cabBWasOn && cabBlend.current <= 0.0f)
        cabSimulators[1].reset();
    cabBWasOn = cabBOn;
    cabBlend.setTarget (cabBOn ? 1.0f : 0.0f);
    setCabGainTargets();

    // With the tuner on, the output fades to silence over 10 ms; with it off, the output fades
    // back.
    tunerMute.setTarget (tunerOn.load (std::memory_order_relaxed) ? 0.0f : 1.0f);
}

void OvraAudioProcessor::requestEqPosition (int requested) noexcept
{
    // If the requested position is the current one, there is nothing to do.
    if (requested == eqPosition.load (std::memory_order_relaxed))
        return;

    // Silent means the on ramp is at 0 and is aimed at 0.
    const bool silent = eq.onRamp.current <= 0.0f && eq.onRamp.target <= 0.0f;
    // If the EQ is off or silent, the move is inaudible, so it happens now with a fresh EQ state,
    // and the on ramp is aimed back at the EQ's enabled state.
    if (! isOn (ovra::pEqOn) || silent)
    {
        eqPosition.exchange (requested);
        eq.reset();
        eq.positionPending = false;
        eq.onRamp.setTarget (eq.enabled ? 1.0f : 0.0f);
        return;
    }

    // Audible: fade out where it stands; the move completes once the fade has finished.
    eq.positionPending = true;
    eq.onRamp.setTarget (0.0f);
}

void OvraAudioProcessor::completeEqPosition() noexcept
{
    // Waits until a pending fade-out has finished. It then reads the parameter again, so the
    // latest requested position wins, clears the EQ and fades it back in if it is enabled.
    if (! eq.positionPending || eq.onRamp.isActive())
        return;

    eqPosition.exchange (isOn (ovra::pEqPos) ? 1 : 0);
    eq.reset();
    eq.positionPending = false;
    eq.onRamp.setTarget (eq.enabled ? 1.0f : 0.0f);
}

//==============================================================================
void OvraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Denormals are flushed for the whole block, including every chunk.
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    // Channel counts are limited to what the buffer holds, so no pointer outside it is ever taken.
    const int ins = juce::jmin (buffer.getNumChannels(), getTotalNumInputChannels());
    const int outs = juce::jmin (buffer.getNumChannels(), getTotalNumOutputChannels());
    // An empty block, or one with no output channel, has nothing to write.
    if (n < 1 || outs < 1)
        return;

    const bool bypassOn = isOn (ovra::pBypass);

    // The tempo follows the host when the host reports one above 1 bpm; otherwise the last known
    // value stays.
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto bpm = position->getBpm())
                if (*bpm > 1.0)
                    hostBpm = *bpm;

    // Fully bypassed with the crossfade finished: the engine is skipped and the input stays in the
    // buffer as the output.
    if (bypassOn && bypassMix >= 1.0f)
    {
        if (tunerOn.load (std::memory_order_relaxed) && ins >= 1)
            tuner.pushSamples (buffer.getReadPointer (0), n);

        // Nothing gates or compresses now, but the IN meter keeps following the input.
        if (ins >= 1)
            meters.processBypassedInput (buffer.getReadPointer (0), ins >= 2 && outs >= 2 ? buffer.getReadPointer (1) : nullptr, n);
        // While bypassed, the gate shows closed and the gain reduction reads 0.
        meters.publishGateOpen (false);
        compressor.compGainReduction.store (0.0f, std::memory_order_relaxed);

        // A mono input is copied to every other output unless the host marked the buffer cleared;
        // with no input the outputs are cleared.
        if (ins == 1)
        {
            if (! buffer.hasBeenCleared())
                for (int channel = 1; channel < outs; ++channel)
                    buffer.copyFrom (channel, 0, buffer, 0, 0, n);
        }
        else if (ins == 0)
            buffer.clear();

        // The next processed block starts with resetDsp, so no state from before the bypass is
        // replayed.
        resumePending = true;
        return;
    }

    // With no input channel, the output is silence.
    if (ins == 0)
    {
        buffer.clear();
        return;
    }

    if (resumePending)
        resetDsp();

    const auto ampSettings = getAmpSettings();
    applyParameters (ampSettings);

    // Host blocks longer than the prepared size run in pieces with the same settings; for example,
    // 1000 samples with maxBlockSize 512 run as 512, then 488.
    for (int start = 0; start < n; start += maxBlockSize)
        processChunk (buffer, start, juce::jmin (n - start, maxBlockSize), ins, outs, bypassOn, ampSettings);

    // Buffer channels beyond the engine's outputs are cleared.
    if (! buffer.hasBeenCleared())
        for (int channel = outs; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, 0, n);
}

void OvraAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int count, int ins, int outs,
                                       bool bypassOn, const ovra::AmpSettings& ampSettings) noexcept
{
    // 1. Channel change: the idle amp takes the new channel from reset, then the two crossfade.
    const int channel = channelParameter();
    // A change is picked up only when no switch is running, so a change during a switch waits for
    // it to finish.
    if (! ampSwitching && channel != amps[(size_t) activeAmp].getChannel())
    {
        auto& incoming = amps[(size_t) (1 - activeAmp)];
        incoming.setChannel (channel);
        incoming.setControls (ampSettings);
        // The incoming amp starts from reset, so its crossfade carries no stale state.
        incoming.reset();
        ampSwitching = true;
        ampSwitchProgress = 0;
    }

    // 2. Mono input; anything non-finite enters the chain as silence. A track with a mono output is
    // mono, so its second input holds silence or a copy of the first: averaging them would drive the
    // amp at half level, so the first one is taken alone.
    float* mono = monoBuffer.data();
    const float* in0 = buffer.getReadPointer (0, start);
    // Two inputs are averaged only when the output is stereo as well.
    if (ins >= 2 && outs >= 2)
    {
        const float* in1 = buffer.getReadPointer (1, start);
        for (int i = 0; i < count; ++i)
            mono[i] = finiteOrZero (0.5f * (in0[i] + in1[i]));
    }
    else
        for (int i = 0; i < count; ++i)
            mono[i] = finiteOrZero (in0[i]);

    // 3-9. Tuner feed, input meter and the mono front of the chain.
    tuner.pushSamples (mono, count);
    meters.processInput (mono, count);
    gate.process (mono, count);
    meters.publishGateOpen (gate.isEnabled() && gate.isOpen()); // a gate switched off shows closed
    compressor.process (mono, count);
    onsetDetector.process (mono, count);
    overdrive.process (mono, count);
    vowel.process (mono, count);

    // 10. The host's input, kept for the bypass crossfade.
    const bool dryCopy = bypassOn || bypassMix > 0.0f;
    // The dry input is kept while bypass is on, and also while its crossfade has not yet returned
    // to 0.
    if (dryCopy)
    {
        for (int l = 0; l < outs; ++l)
        {
            // Output channel l takes input min(l, ins - 1), so a mono input fills both dry
            // channels. A cleared host buffer gives a cleared dry copy.
            const int dryChannel = juce::jmin (l, 1);
            if (buffer.hasBeenCleared())
                dryBuffer.clear (dryChannel, 0, count);
            else
                dryBuffer.copyFrom (dryChannel, 0, buffer, juce::jmin (l, ins - 1), start, count);
        }
    }

    // 11. Amp, with the equal-power channel-change crossfade.
    float* ampOut = ampBuffer.data();
    amps[(size_t) activeAmp].process (mono, ampOut, count);
    if (ampSwitching)
    {
        // The incoming amp runs in parallel for the whole switch.
        float* incoming = switchBuffer.data();
        amps[(size_t) (1 - activeAmp)].process (mono, incoming, count);
        const float length = (float) ampSwitchLength;
        for (int i = 0; i < count; ++i)
        {
            // In floating point: an integer ratio would make the crossfade a hard switch.
            const float x = juce::jlimit (0.0f, 1.0f, (float) (i + ampSwitchProgress) / length);
            // x is the progress from 0 to 1 over ampSwitchLength samples. The cos/sin weights keep
            // the summed power constant; for example, halfway through both weights are about
            // 0.707.
            const float angle = x * juce::MathConstants<float>::halfPi;
            ampOut[i] = std::cos (angle) * ampOut[i] + std::sin (angle) * incoming[i];
        }
        // Progress carries across chunks and blocks; once it reaches the length, the incoming amp
        // becomes the active one.
        ampSwitchProgress += count;
        if (ampSwitchProgress >= ampSwitchLength)
        {
            activeAmp = 1 - activeAmp;
            ampSwitching = false;
        }
    }

    // 12-14. Cabinets and their mix into the stereo chain buffer.
    for (int c = 0; c < numChannels; ++c)
        cabBufferA.copyFrom (c, 0, ampOut, count);
    // Cabinet A always runs, on the amp signal copied to each engine channel.
    cabSimulators[0].process (cabBufferA, count);

    // Cabinet B runs only while its blend ramp is active, and receives cabinet A as an extra
    // argument.
    if (cabBlend.isActive())
    {
        for (int c = 0; c < numChannels; ++c)
            cabBufferB.copyFrom (c, 0, ampOut, count);
        cabSimulators[1].process (cabBufferB, count, &cabSimulators[0]);
    }
    // After mixing, cabBufferA holds the chain signal from here on.
    mixCabs (count);

    float* left = cabBufferA.getWritePointer (0);
    // With a mono engine, right is null and the effects below get only the left channel.
    float* right = numChannels == 2 ? cabBufferA.getWritePointer (1) : nullptr;

    // 15-20. Stereo effects.
    if (numChannels == 2 && doubler.isActive())
        doubler.process (left, left, right, count);
    else
        doubler.processIdle (left, count);

    // PRE puts the EQ before the delay and reverb, POST after them; for a given position only one
    // of the two calls runs.
    if (eqPosition.load (std::memory_order_relaxed) == 0)
        eq.process (left, right, count);
    tapeDelay.process (left, right, count);
    if (reverb.isActive())
        reverb.process (left, right, count);
    if (eqPosition.load (std::memory_order_relaxed) == 1)
        eq.process (left, right, count);
    // Checked after the EQ has processed this chunk, so a finished fade-out moves the EQ from the
    // next chunk on.
    completeEqPosition();

    // 21. Tuner mute, then the output meters see what the host will hear.
    for (int i = 0; i < count; ++i)
    {
        // A per-sample ramp; while it is at 1, the samples are left alone.
        const float mute = tunerMute.tick();
        if (mute < 1.0f)
        {
            left[i] *= mute;
            if (right != nullptr)
                right[i] *= mute;
        }
    }
    // The output meter reads the left channel after the mute and before the bypass mix.
    meters.processOutput (left, count);

    // 22. Bypass crossfade and output safety.
    bool faulted = false;
    // m restarts from bypassMix for each channel so every channel gets the same fade, and the last
    // channel's end value is stored.
    float m = bypassMix;
    for (int l = 0; l < outs; ++l)
    {
        const float* wet = cabBufferA.getReadPointer (juce::jmin (numChannels - 1, l));
        const float* dry = dryBuffer.getReadPointer (juce::jmin (l, 1));
        float* out = buffer.getWritePointer (l, start);
        m = bypassMix;
        for (int i = 0; i < count; ++i)
        {
            float y = wet[i];
            if (dryCopy)
            {
                // Moves one step per sample, toward 1 when bypassed or toward 0 when active; from
                // 0 it reaches 1 after 720 samples at 48 kHz.
                m = bypassOn ? juce::jmin (1.0f, m + bypassStep) : juce::jmax (0.0f, m - bypassStep);
                y = m * dry[i] + (1.0f - m) * y;
            }
            if (! std::isfinite (y))
            {
                y = 0.0f;
                faulted = true;
            }
            // The output is clamped to ±8.
            out[i] = juce::jlimit (-8.0f, 8.0f, y);
        }
    }
    bypassMix = m;

    // 23. A fault anywhere in the chain silences its chunk and restarts the engine clean.
    if (faulted)
    {
        // The whole engine is reset and the chunk cleared, so one bad sample costs one chunk of
        // silence.
        resetDsp();
        for (int l = 0; l < outs; ++l)
            buffer.clear (l, start, count);
    }
}

void OvraAudioProcessor::mixCabs (int count) noexcept
{
    // Cabinet B's buffer is mixed in only when cabinet B processed this chunk.
    const bool bOn = cabBlend.isActive();
    float* a0 = cabBufferA.getWritePointer (0);
    const float* b0 = cabBufferB.getReadPointer (0);

    if (numChannels == 2)
    {
        float* a1 = cabBufferA.getWritePointer (1);
        const float* b1 = cabBufferB.getReadPointer (1);
        for (int i = 0; i < count; ++i)
        {
            const float blend = cabBlend.tick();
            const float aLeft = cabGains[0].tick(), aRight = cabGains[1].tick();
            const float bLeft = cabGains[2].tick(), bRight = cabGains[3].tick();
            // Blend 0 gives cabinet A full level and cabinet B none; blend 1 gives both 0.6. At
            // blend 0.5, A gets 0.8 and B gets 0.3.
            const float a = 1.0f - 0.4f * blend, b = 0.6f * blend;
            float l = aLeft * a0[i] * a, r = a * aRight * a1[i];
            if (bOn)
            {
                l += b * bLeft * b0[i];
                r += b * bRight * b1[i];
            }
            a0[i] = l;
            a1[i] = r;
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const float blend = cabBlend.tick();
            const float aLeft = cabGains[0].tick(), aRight = cabGains[1].tick();
            const float bLeft = cabGains[2].tick(), bRight = cabGains[3].tick();
            const float a = 1.0f - 0.4f * blend, b = 0.6f * blend;
            // Mono: each cabinet's two pan gains are averaged, so a centred pan at gain g keeps
            // gain g.
            float y = a * 0.5f * (aLeft + aRight) * a0[i];
            if (bOn)
                y += b * 0.5f * (bLeft + bRight) * b0[i];
            a0[i] = y;
        }
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The entry point through which the JUCE plug-in wrapper creates each instance.
    return new OvraAudioProcessor();
}
