#pragma once

#include "core/Parameters.h"
#include "engine/CabSimulator.h"
#include "engine/Compressor.h"
#include "engine/Doubler.h"
#include "engine/GraphicEq.h"
#include "engine/LinearRamp.h"
#include "engine/Meters.h"
#include "engine/NoiseGate.h"
#include "engine/OnsetDetector.h"
#include "engine/OverdrivePedal.h"
#include "engine/ReverbUnit.h"
#include "engine/TapeDelay.h"
#include "engine/TubeAmp.h"
#include "engine/Tuner.h"
#include "engine/VowelPedal.h"

#include "patches/juce_CheckedStateRestore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace ovra
{
class PresetManager;
}

class OvraAudioProcessor final : public juce::AudioProcessor,
                                 public juce::Timer,
                                 public juce::CheckedStateRestore
{
public:
    OvraAudioProcessor();
    ~OvraAudioProcessor() override;

    const juce::String getName() const override { return "OVRA AMP"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock; // double precision is not offered

    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool setStateInformationChecked (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void timerCallback() override;

    //==============================================================================
    // State (message thread).
    juce::ValueTree copyStateTree();
    void applyIRPaths (const juce::ValueTree& tree);

    // Cabinet slots (message thread); a slot index outside 0..1 is clamped.
    juce::String getIRName (int slot) const;
    juce::File getIRFile (int slot) const; // the slot's loaded file; empty when none
    // Whether the slot holds a loaded response, and whether it plays it. Read under the message lock:
    // a host may restore a state, which loads and clears responses, while the editor shows them.
    bool hasLoadedIR (int slot) const;
    bool playsLoadedIR (int slot) const;
    bool loadIR (int slot, const juce::File& file);
    void clearIR (int slot);
    void syncCabSettings();
    ovra::CabSettings getCabSettings (int slot) const;
    ovra::CabSimulator& getCab (int index) noexcept { return cabSimulators[(size_t) juce::jlimit (0, 1, index)]; }

    // The parameter pass's conversions (audio thread, or any thread for a reading).
    ovra::AmpSettings getAmpSettings() const noexcept;
    ovra::EqSettings getEqSettings() const noexcept;
    float getDelayTimeMs() const noexcept;

    // What the engine plays now, for the editor and for tests.
    int getPlayingChannel() const noexcept { return amps[(size_t) activeAmp].getChannel(); }
    bool isSwitchingChannel() const noexcept { return ampSwitching; }
    int getChunkSize() const noexcept { return maxBlockSize; }

    //==============================================================================
    // Index of the editor page last shown (0 PRE-FX .. 4 EQ), so a reopened editor shows it again.
    int editorPage = 1;

    juce::AudioProcessorValueTreeState valueTreeState;

    // The engine reads parameters only through these, indexed by ovra::ParamIndex.
    std::array<std::atomic<float>*, ovra::numParameters> rawParameters {};

    ovra::NoiseGate gate;
    ovra::Tuner tuner;
    ovra::Doubler doubler;
    ovra::ReverbUnit reverb;
    ovra::OverdrivePedal overdrive;
    ovra::VowelPedal vowel;         // publishes the vowel position for the editor
    ovra::Compressor compressor;    // publishes its gain reduction for the editor
    ovra::GraphicEq eq;

    // Where the EQ runs now: 0 before the tape delay ("PRE"), 1 last ("POST").
    std::atomic<int> eqPosition { 1 };

    // Set by the editor's tuner toggle; mutes the output and feeds the tuner while on.
    std::atomic<bool> tunerOn { false };

    // Input, output and low-band levels and the gate light, published by the audio thread.
    ovra::LevelMeter meters;
    ovra::OnsetDetector onsetDetector; // publishes its onset counter for the editor

    std::array<ovra::CabSimulator, 2> cabSimulators;

    // Stored path of a slot whose impulse-response file failed to load, shown as missing.
    std::array<juce::String, 2> missingIRPaths;

    std::unique_ptr<ovra::PresetManager> presetManager;

    // Makes the message-side paths exclusive with one another: preparation, state save and restore,
    // the cabinet slots' loads, clears and settings, and the timer. Until a host attaches its run
    // loop, the timer runs on a thread of its own while the host calls the others from its UI
    // thread. Recursive; never taken by the audio thread.
    juce::CriticalSection messageLock;

private:
    static BusesProperties makeBusesProperties();

    float raw (ovra::ParamIndex index) const noexcept { return rawParameters[(size_t) index]->load (std::memory_order_relaxed); }
    bool isOn (ovra::ParamIndex index) const noexcept { return raw (index) >= 0.5f; }
    float cabParameter (int slot, ovra::CabColumn column) const noexcept;
    int channelParameter() const noexcept;

    void prepareEngine (double newSampleRate, int requestedBlockSize);
    void resetDsp() noexcept;
    void setEffectTargets() noexcept;
    void applyParameters (const ovra::AmpSettings& amp) noexcept;
    void setCabGainTargets() noexcept;
    void requestEqPosition (int requested) noexcept;
    void completeEqPosition() noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int count, int ins, int outs, bool bypassOn,
                       const ovra::AmpSettings& amp) noexcept;
    void mixCabs (int count) noexcept;

    ovra::TapeDelay tapeDelay;
    std::array<ovra::TubeAmp, 2> amps;
    double hostBpm = 120.0;

    // Channel changes crossfade from the playing amp to the other one, reset to the new channel.
    int activeAmp = 0;
    bool ampSwitching = false;
    int ampSwitchProgress = 0;
    int ampSwitchLength = 1;

    // Left and right gains of cabinet A, then of cabinet B; and cabinet B's share of the mix.
    std::array<ovra::LinearRamp, 4> cabGains;
    ovra::LinearRamp cabBlend;
    bool cabBWasOn = false;

    ovra::LinearRamp tunerMute;
    float bypassMix = 0.0f;  // share of the dry signal in the output
    float bypassStep = 0.001f;
    bool resumePending = true;

    std::vector<float> monoBuffer, ampBuffer, switchBuffer;
    juce::AudioBuffer<float> cabBufferA, cabBufferB, dryBuffer;

    int maxBlockSize = 512;
    int numChannels = 2;
    double sampleRate = 48000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OvraAudioProcessor)
};
