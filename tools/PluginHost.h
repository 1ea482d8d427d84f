#pragma once

// A small VST3 host on JUCE's own hosting: loads a bundle as a DAW would, and drives it from the
// command-line tool and the host tests.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

// The VST3 SDK's interfaces as JUCE bundles them; their definitions are compiled into JUCE's hosting.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <memory>

namespace ovra::host
{

struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::String error;

    explicit operator bool() const noexcept { return instance != nullptr; }
};

// Needs a JUCE message manager on the calling thread (juce::ScopedJuceInitialiser_GUI).
LoadedPlugin loadPlugin (const juce::File& bundle, double sampleRate = 48000.0, int blockSize = 512);

// The VST3 parameter ID a JUCE plug-in derives from a string parameter ID.
juce::String vst3ParameterIdFor (const juce::String& stringId);

// By string ID (hashed as the plug-in does), VST3 ID, or name.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& idOrName);

// Sets a parameter from the text the plug-in would show or accept ("8", "LEAD", "On").
bool setParameterFromText (juce::AudioPluginInstance& plugin, const juce::String& idOrName, const juce::String& text,
                           juce::String& error);

// Sets the main buses to mono or stereo; false when the plug-in refuses the layout.
bool setMainLayout (juce::AudioPluginInstance& plugin, int inputChannels, int outputChannels);

// Prepares the plug-in so that the parameter values set on it so far are in force from its first
// block, for renders that must come out the same every time. The framework's hosting hands parameter
// changes to the plug-in only within a process call, and the plug-in brings its cabinet settings into
// effect on its own timer, which would race the first blocks: one block of silence delivers the
// values, and a fresh preparation takes them all at once.
void prepareSettled (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);

// Processes `audio` in place in blocks of at most `blockSize`, as a host does. The buffer must have
// at least as many channels as the plug-in's larger bus; the plug-in must be prepared.
void processInBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int blockSize);

struct Levels
{
    float peak = 0.0f;
    float rms = 0.0f;
};

Levels measure (const juce::AudioBuffer<float>& audio, int channel = -1);

// The identity, buses, layouts, programs, tail, latency and parameters, as printed by `info`.
juce::String describe (juce::AudioPluginInstance& plugin, const juce::PluginDescription& description);

// A plucked-string guitar DI (Karplus-Strong), mono, peaking near -6 dBFS: a short riff.
juce::AudioBuffer<float> makeGuitarDI (double sampleRate, double seconds);

bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error);
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error);

// Saves one instance's state, restores it into `other`, and lists parameters whose values differ
// (different text, or normalised values further apart than any parameter's step).
juce::StringArray compareAfterStateTransfer (juce::AudioPluginInstance& source, juce::AudioPluginInstance& other);

//==============================================================================
// The module driven through the VST3 interfaces alone, for calls JUCE's hosting never makes: indices
// outside the parameter list, blocks longer than announced, preparation from another thread, forged
// state blocks, non-finite parameter values, buses that differ from the layout, bad editor sizes and
// scales. No message manager is needed.
class RawVst3Plugin final
{
public:
    // Loads the module, creates and initialises its component and edit controller and connects them.
    explicit RawVst3Plugin (const juce::File& bundle);
    ~RawVst3Plugin();

    explicit operator bool() const noexcept { return component != nullptr && controller != nullptr; }

    // setupProcessing (32-bit, real time) for stereo in and out, then setActive and setProcessing.
    bool activate (double sampleRate, int maxBlockSize);
    void deactivate();

    struct ParameterChange
    {
        Steinberg::Vst::ParamID id = 0;
        double value = 0.0;
    };

    // One process call on the first two channels of `audio`, in place, with the given parameter
    // changes (their points at sample offset 0).
    Steinberg::tresult process (juce::AudioBuffer<float>& audio, int numSamples,
                                std::initializer_list<ParameterChange> changes = {});

    // One process call on the host's own bus descriptions, which may differ from the layout or be
    // broken (null lists or channel pointers, odd channel counts).
    Steinberg::tresult process (Steinberg::Vst::AudioBusBuffers* inputs, Steinberg::int32 numInputs,
                                Steinberg::Vst::AudioBusBuffers* outputs, Steinberg::int32 numOutputs, int numSamples,
                                std::initializer_list<ParameterChange> changes = {});

    juce::MemoryBlock getState() const;
    Steinberg::tresult setState (const void* data, size_t size);

    // The plug-in's own state block (the component state without the framework's trailer), as XML.
    std::unique_ptr<juce::XmlElement> getStateXml() const;

    static Steinberg::Vst::ParamID parameterId (const juce::String& stringId);

    juce::String error;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;

private:
    void unload();

    juce::DynamicLibrary library;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
    bool entered = false, active = false;

    JUCE_DECLARE_NON_COPYABLE (RawVst3Plugin)
};

} // namespace ovra::host
