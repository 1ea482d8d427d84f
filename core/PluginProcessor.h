#pragma once

#include "core/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace ovra
{
class PresetManager;
}

class OvraAudioProcessor final : public juce::AudioProcessor,
                                 public juce::Timer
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

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void timerCallback() override;

    //==============================================================================
    // State (message thread).
    juce::ValueTree copyStateTree();
    void applyIRPaths (const juce::ValueTree& tree);

    // Cabinet slots (message thread); a slot index outside 0..1 is clamped.
    juce::String getIRName (int slot) const;
    bool loadIR (int slot, const juce::File& file);
    void clearIR (int slot);
    void syncCabSettings();

    //==============================================================================
    // Index of the editor page last shown (0 PRE-FX .. 4 EQ), so a reopened editor shows it again.
    int editorPage = 1;

    juce::AudioProcessorValueTreeState valueTreeState;

    // The engine reads parameters only through these, indexed by ovra::ParamIndex.
    std::array<std::atomic<float>*, ovra::numParameters> rawParameters {};

    // Stored path of a slot whose impulse-response file failed to load, shown as missing.
    std::array<juce::String, 2> missingIRPaths;

    std::unique_ptr<ovra::PresetManager> presetManager;

private:
    static BusesProperties makeBusesProperties();

    float raw (ovra::ParamIndex index) const noexcept { return rawParameters[(size_t) index]->load (std::memory_order_relaxed); }

    double currentSampleRate = 48000.0;
    int maxBlockSize = 512;
    int numChannels = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OvraAudioProcessor)
};
