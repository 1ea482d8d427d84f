#include "core/PluginProcessor.h"
#include "core/PresetManager.h"

juce::AudioProcessor::BusesProperties OvraAudioProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

OvraAudioProcessor::OvraAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      valueTreeState (*this, nullptr, "OVRASTATE", ovra::createParameterLayout())
{
    const auto& ids = ovra::parameterIDs();
    for (size_t i = 0; i < ids.size(); ++i)
        rawParameters[i] = valueTreeState.getRawParameterValue (ids[i]);

    startTimer (50);
}

OvraAudioProcessor::~OvraAudioProcessor()
{
    // A due timer must never run on a half-destroyed processor.
    stopTimer();
}

juce::AudioProcessorParameter* OvraAudioProcessor::getBypassParameter() const
{
    return valueTreeState.getParameter ("bypass");
}

bool OvraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    return monoOrStereo (input) && monoOrStereo (output) && output.size() >= input.size();
}

void OvraAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;
    maxBlockSize = maximumExpectedSamplesPerBlock;
    numChannels = juce::jlimit (1, 2, getTotalNumOutputChannels());
    setLatencySamples (0);
}

void OvraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Until the engine runs here, audio passes unchanged; a mono input reaches both outputs.
    const int inputs = getTotalNumInputChannels();
    for (int channel = inputs; channel < buffer.getNumChannels(); ++channel)
    {
        if (inputs > 0)
            buffer.copyFrom (channel, 0, buffer, 0, 0, buffer.getNumSamples());
        else
            buffer.clear (channel, 0, buffer.getNumSamples());
    }
}

juce::AudioProcessorEditor* OvraAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void OvraAudioProcessor::timerCallback()
{
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OvraAudioProcessor();
}
