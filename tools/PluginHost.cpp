/*
 * Loads and drives audio plug-ins for offline tools, either through the framework's VST3 hosting
 * (loadPlugin, parameter, layout and processing helpers) or directly through the VST3 SDK
 * interfaces (RawVst3Plugin). The framework path runs loadPlugin, optionally setMainLayout and
 * setParameterFromText, then prepareSettled before processInBlocks, with measure, describe and
 * compareAfterStateTransfer for inspection. Audio comes in through makeGuitarDI or readAudioFile
 * and goes out through writeWavFile. RawVst3Plugin opens the module itself, builds the component
 * and controller, and must be activated before process is called; unload undoes every step in
 * reverse order.
 */
#include "PluginHost.h"

namespace ovra::host
{

// Reports failure only through the returned error string: a null instance always comes with a
// non-empty error, so callers can check either.
LoadedPlugin loadPlugin (const juce::File& bundle, double sampleRate, int blockSize)
{
    LoadedPlugin result;
    if (! bundle.exists())
    {
        result.error = "no such plug-in: " + bundle.getFullPathName();
        return result;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        result.error = "not a loadable VST3 module: " + bundle.getFullPathName();
        return result;
    }

    // Only the first type found in the module is used; any further classes in the bundle are
    // ignored.
    result.description = *types.getFirst();
    result.instance = format.createInstanceFromDescription (result.description, sampleRate, blockSize, result.error);
    if (result.instance == nullptr && result.error.isEmpty())
        result.error = "the module refused to create an instance";
    return result;
}

juce::String vst3ParameterIdFor (const juce::String& stringId)
{
    // JUCE's VST3 client keeps the string's hash to 31 bits.
    return juce::String ((juce::uint32) stringId.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& idOrName)
{
    // Matching order: the hashed form of the text, then the text as a raw parameter ID, then a
    // case-insensitive name match, so "Gain" finds a parameter whose ID hashes from "Gain" before
    // one merely named "gain".
    const auto hashed = vst3ParameterIdFor (idOrName);
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == hashed || hosted->getParameterID() == idOrName)
                return parameter;

    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (1024).equalsIgnoreCase (idOrName))
            return parameter;
    return nullptr;
}

// Returns false with an error only when no parameter matches; text the parameter cannot parse
// still sets whatever value getValueForText produced.
bool setParameterFromText (juce::AudioPluginInstance& plugin, const juce::String& idOrName, const juce::String& text,
                           juce::String& error)
{
    auto* parameter = findParameter (plugin, idOrName);
    if (parameter == nullptr)
    {
        error = "no parameter " + idOrName;
        return false;
    }
    const float normalised = parameter->getValueForText (text);
    // The change is wrapped in a gesture so it reaches the plug-in the way a single host
    // automation edit would.
    parameter->beginChangeGesture();
    // The parsed value is clamped because the host API expects a normalised value in 0..1.
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    parameter->endChangeGesture();
    return true;
}

bool setMainLayout (juce::AudioPluginInstance& plugin, int inputChannels, int outputChannels)
{
    // Any count other than 1 maps to stereo, so 6 channels would request stereo, not a surround
    // set.
    const auto setFor = [] (int channels)
    { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };

    // Only the first (main) input and output buses change; any side-chain or extra buses keep
    // their current layout.
    auto layout = plugin.getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;
    layout.inputBuses.getReference (0) = setFor (inputChannels);
    layout.outputBuses.getReference (0) = setFor (outputChannels);
    return plugin.setBusesLayout (layout);
}

// Prepares, runs one block of silence so the plug-in has processed once, then prepares again so
// the final state comes from a full preparation.
void prepareSettled (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.prepareToPlay (sampleRate, blockSize);

    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    // At least one channel and one sample are allocated so a plug-in with no channels or a zero
    // block size still gets a valid buffer.
    juce::AudioBuffer<float> silence (juce::jmax (1, channels), juce::jmax (1, blockSize));
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);

    // The framework's hosting skips a preparation with the rate and block size it already has.
    plugin.releaseResources();
    plugin.prepareToPlay (sampleRate, blockSize);
}

// Processes the buffer in place in chunks of at most blockSize; 1000 samples at 256 become blocks
// of 256, 256, 256 and 232.
void processInBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int blockSize)
{
    juce::MidiBuffer midi;
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    // The buffer must have at least as many channels as the plug-in's widest side; only that many
    // channels are handed to it.
    jassert (audio.getNumChannels() >= channels);

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin (blockSize, audio.getNumSamples() - start);
        // This buffer refers to the caller's sample memory at the given offset instead of copying,
        // so the plug-in's output lands directly in audio.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), channels, start, length);
        plugin.processBlock (block, midi);
        // The same MIDI buffer is reused, so anything the plug-in wrote into it is dropped before
        // the next block.
        midi.clear();
    }
}

// A negative channel measures all channels together; otherwise only that one. The RMS is taken
// over every selected sample, so two channels of 100 samples divide the sum of squares by 200.
Levels measure (const juce::AudioBuffer<float>& audio, int channel)
{
    Levels levels;
    double sum = 0.0;
    juce::int64 count = 0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        if (channel >= 0 && c != channel)
            continue;
        const float* data = audio.getReadPointer (c);
        for (int n = 0; n < audio.getNumSamples(); ++n)
        {
            levels.peak = juce::jmax (levels.peak, std::abs (data[n]));
            sum += (double) data[n] * data[n];
        }
        count += audio.getNumSamples();
    }
    // A channel index that matches nothing leaves count at zero, giving an RMS of 0 rather than a
    // division by zero.
    levels.rms = count > 0 ? (float) std::sqrt (sum / (double) count) : 0.0f;
    return levels;
}

// Builds a multi-line text report; the layout probe temporarily changes the plug-in's bus layout,
// which is restored before returning.
juce::String describe (juce::AudioPluginInstance& plugin, const juce::PluginDescription& description)
{
    juce::String out;
    const auto line = [&out] (const juce::String& text) { out << text << "\n"; };

    line ("name: " + description.name);
    line ("vendor: " + description.manufacturerName);
    line ("version: " + description.version);
    line ("category: " + description.category);
    line ("format: " + description.pluginFormatName);
    line ("is instrument: " + juce::String (description.isInstrument ? "yes" : "no"));
    line ("accepts MIDI: " + juce::String (plugin.acceptsMidi() ? "yes" : "no")
          + ", produces MIDI: " + juce::String (plugin.producesMidi() ? "yes" : "no"));

    for (const bool isInput : { true, false })
        for (int i = 0; i < plugin.getBusCount (isInput); ++i)
            if (auto* bus = plugin.getBus (isInput, i))
                line (juce::String (isInput ? "input" : "output") + " bus " + juce::String (i) + ": \"" + bus->getName()
                      + "\" " + bus->getDefaultLayout().getDescription()
                      + (bus->isEnabledByDefault() ? ", enabled by default" : ", disabled by default"));

    // Each of the four mono/stereo combinations is tried on the live plug-in, so the original
    // layout is saved to undo the probing.
    const auto original = plugin.getBusesLayout();
    for (const int inputs : { 1, 2 })
        for (const int outputs : { 1, 2 })
            line ("layout " + juce::String (inputs == 1 ? "mono" : "stereo") + " -> " + (outputs == 1 ? "mono" : "stereo")
                  + ": " + (setMainLayout (plugin, inputs, outputs) ? "accepted" : "refused"));
    plugin.setBusesLayout (original);

    line ("programs: " + juce::String (plugin.getNumPrograms()));
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        line ("program " + juce::String (i) + ": \"" + plugin.getProgramName (i) + "\"");
    // The tail is shown in samples at a fixed 48 kHz regardless of the prepared rate, so a 0.5 s
    // tail reads as 24000 samples.
    line ("tail at 48 kHz: " + juce::String (juce::roundToInt (plugin.getTailLengthSeconds() * 48000.0)) + " samples");
    line ("latency: " + juce::String (plugin.getLatencySamples()) + " samples");

    const auto parameters = plugin.getParameters();
    line ("parameters: " + juce::String (parameters.size()));
    auto* bypass = plugin.getBypassParameter();
    // Each parameter becomes one tab-separated row: index, hosted ID (empty if not a hosted
    // parameter), name, default value, default as text, and flags.
    for (auto* parameter : parameters)
    {
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        const float defaultValue = parameter->getDefaultValue();
        line (juce::String (parameter->getParameterIndex()) + "\t" + (hosted != nullptr ? hosted->getParameterID() : juce::String())
              + "\t\"" + parameter->getName (1024) + "\"\tdefault " + juce::String (defaultValue, 6) + "\t\""
              + parameter->getText (defaultValue, 1024) + "\"" + (parameter->isAutomatable() ? "" : "\tnot automatable")
              + (parameter == bypass ? "\thost bypass" : ""));
    }
    return out;
}

// Synthesises a mono plucked-string test signal; the fixed random seed makes every call with the
// same arguments return identical samples.
juce::AudioBuffer<float> makeGuitarDI (double sampleRate, double seconds)
{
    const int length = juce::jmax (1, (int) (sampleRate * seconds));
    juce::AudioBuffer<float> di (1, length);
    di.clear();

    // An E-minor riff in eighth notes at 120 bpm, low strings: frequencies in Hz.
    const double notes[] = { 82.41, 82.41, 98.00, 82.41, 110.00, 82.41, 123.47, 110.00 };
    // Each note starts a quarter second after the previous one; at 48000 Hz that is 12000 samples.
    const int noteLength = juce::jmax (1, (int) (sampleRate * 0.25));
    juce::Random random (7);
    std::vector<float> string;

    for (int start = 0, note = 0; start < length; start += noteLength, ++note)
    {
        const double frequency = notes[note % (int) std::size (notes)];
        // The delay line length sets the pitch: at 48000 Hz, 82.41 Hz gives 582 samples. At least
        // two samples are kept so the two-tap average has a neighbour.
        string.assign ((size_t) juce::jmax (2, (int) (sampleRate / frequency)), 0.0f);
        for (auto& s : string)
            s = random.nextFloat() * 2.0f - 1.0f;

        // Karplus-Strong: a noise burst circulating through a damped two-tap average.
        float* out = di.getWritePointer (0);
        size_t index = 0;
        // Each note rings for two note lengths, so it overlaps the next note by one and the two
        // are summed into the output.
        for (int n = start; n < juce::jmin (length, start + noteLength * 2); ++n)
        {
            const size_t next = (index + 1) % string.size();
            const float value = string[index];
            // Averaging adjacent samples and scaling by 0.996 loses a little energy each pass, so
            // the note decays and its upper harmonics fade faster.
            string[index] = 0.996f * 0.5f * (value + string[next]);
            index = next;
            out[n] += 0.35f * value;
        }
    }
    // Scales the result to a peak of 0.5; the small floor avoids dividing by zero if the buffer is
    // silent.
    di.applyGain (0.5f / juce::jmax (1.0e-6f, di.getMagnitude (0, length)));
    return di;
}

// On success the buffer is resized to the file's length with at most two channels and sampleRate
// is set; on failure only error is set.
bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "cannot read " + file.getFullPathName() + ": no such file";
        return false;
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0 || reader->sampleRate <= 0.0)
    {
        error = "cannot read " + file.getFullPathName() + ": not a readable audio file";
        return false;
    }
    // The buffer's sample count is an int, so longer files are rejected rather than truncated.
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max())
    {
        error = "cannot read " + file.getFullPathName() + ": too long";
        return false;
    }
    // A mono file yields one channel; files with more than two channels keep only the first two.
    audio.setSize ((int) juce::jmin (2u, reader->numChannels), (int) reader->lengthInSamples);
    // The left channel is always read, the right only when the buffer has a second channel.
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, audio.getNumChannels() > 1))
    {
        error = "cannot read " + file.getFullPathName() + ": read failed";
        return false;
    }
    sampleRate = reader->sampleRate;
    return true;
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
{
    // Any existing file is removed first so the new stream starts at an empty file instead of
    // writing over old contents.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    // If createWriterFor fails, the unique_ptr still owns the stream and deletes it on return;
    // only after success does ownership pass to the writer.
    stream.release(); // the writer owns it now
    // The writer is destroyed when the function returns, which finishes the file on disk.
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Copies source's state into other, then lists every parameter whose text or value disagrees; an
// empty result means the transfer reproduced all compared parameters.
juce::StringArray compareAfterStateTransfer (juce::AudioPluginInstance& source, juce::AudioPluginInstance& other)
{
    juce::MemoryBlock state;
    source.getStateInformation (state);
    other.setStateInformation (state.getData(), (int) state.getSize());

    juce::StringArray differences;
    const auto a = source.getParameters(), b = other.getParameters();
    if (a.size() != b.size())
        differences.add ("parameter count " + juce::String (a.size()) + " vs " + juce::String (b.size()));
    // The source reports the value the host last sent, before the plug-in snapped it to its step,
    // so the shown text must match and the normalised value lie within the widest step.
    for (int i = 0; i < juce::jmin (a.size(), b.size()); ++i)
    {
        const int steps = a[i]->getNumSteps();
        // Stepped parameters allow half of one step: 5 steps give 0.5 / 4 = 0.125. Continuous
        // parameters, or those with 1000 or more steps, allow 0.01.
        const float tolerance = steps > 1 && steps < 1000 ? 0.5f / (float) (steps - 1) : 0.01f;
        if (a[i]->getCurrentValueAsText() != b[i]->getCurrentValueAsText()
            || std::abs (a[i]->getValue() - b[i]->getValue()) > tolerance)
            differences.add (a[i]->getName (1024) + ": " + a[i]->getCurrentValueAsText() + " vs "
                             + b[i]->getCurrentValueAsText());
    }
    return differences;
}

//==============================================================================
namespace
{
using namespace Steinberg;

// Objects that live on the host's stack for one call: reference counting is not needed.
#define OVRA_STACK_OBJECT(Interface)                                                      \
    tresult PLUGIN_API queryInterface (const TUID requested, void** object) override     \
    {                                                                                     \
        if (FUnknownPrivate::iidEqual (requested, Interface::iid) || FUnknownPrivate::iidEqual (requested, FUnknown::iid)) \
        {                                                                                 \
            *object = this;                                                               \
            return kResultOk;                                                             \
        }                                                                                 \
        *object = nullptr;                                                                \
        return kNoInterface;                                                              \
    }                                                                                     \
    uint32 PLUGIN_API addRef() override { return 1; }                                     \
    uint32 PLUGIN_API release() override { return 1; }

// A parameter queue holding exactly one point at sample offset 0, so a change takes effect from
// the start of the block.
struct OnePointQueue final : public Vst::IParamValueQueue
{
    OnePointQueue (Vst::ParamID parameterId, double pointValue) : id (parameterId), value (pointValue) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& pointValue) override
    {
        if (index != 0)
            return kInvalidArgument;
        sampleOffset = 0;
        pointValue = value;
        return kResultTrue;
    }
    // Points cannot be added; the queue is read-only input for the plug-in.
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    OVRA_STACK_OBJECT (Vst::IParamValueQueue)

    Vst::ParamID id;
    double value;
};

// The input parameter-change list passed to process; it lives on the stack for one process call.
struct ChangeList final : public Vst::IParameterChanges
{
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return juce::isPositiveAndBelow (index, (int32) queues.size()) ? &queues[(size_t) index] : nullptr;
    }
    // Returns null so the plug-in cannot add queues to this list.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    OVRA_STACK_OBJECT (Vst::IParameterChanges)

    std::vector<OnePointQueue> queues;
};

#undef OVRA_STACK_OBJECT

// Returns the requested interface, or null if the object is null or does not implement it. A
// non-null result carries the reference queryInterface added, which the caller must release.
template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// Looks for the platform binary inside a VST3 bundle folder; if it is not there the path is used
// as given, so a bare module file also works.
juce::File moduleBinaryOf (const juce::File& bundle)
{
   #if JUCE_WINDOWS
    const auto inside = bundle.getChildFile ("Contents/x86_64-win/" + bundle.getFileName());
   #else
    const auto inside = bundle.getChildFile ("Contents/x86_64-linux/" + bundle.getFileNameWithoutExtension() + ".so");
   #endif
    return inside.existsAsFile() ? inside : bundle;
}
} // namespace

// Each failure stops construction with error set, leaving later members as they were; unload
// checks each pointer, so a partly built object can still be destroyed.
RawVst3Plugin::RawVst3Plugin (const juce::File& bundle)
{
    const auto binary = moduleBinaryOf (bundle);
    // The module's entry function runs before the factory is fetched, and its result gates
    // everything after it.
    if (! library.open (binary.getFullPathName()))
    {
        error = "cannot open " + binary.getFullPathName();
        return;
    }

   #if JUCE_WINDOWS
    using Entry = bool (PLUGIN_API*)();
    if (auto* entry = (Entry) library.getFunction ("InitDll"))
        entered = entry();
   #else
    using Entry = bool (PLUGIN_API*) (void*);
    if (auto* entry = (Entry) library.getFunction ("ModuleEntry"))
        entered = entry (library.getNativeHandle());
   #endif

    using GetFactory = IPluginFactory* (PLUGIN_API*)();
    auto* getFactory = (GetFactory) library.getFunction ("GetPluginFactory");
    factory = getFactory != nullptr ? getFactory() : nullptr;
    if (! entered || factory == nullptr)
    {
        error = "not a VST3 module: " + binary.getFullPathName();
        return;
    }

    // The first class whose category is an audio effect is instantiated; the loop stops as soon as
    // a component exists.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
    }
    // The component and controller are initialised with no host context.
    if (component == nullptr || component->initialize (nullptr) != kResultOk)
    {
        error = "the module made no audio component";
        return;
    }
    processor = queryFrom<Vst::IAudioProcessor> (component);

    TUID controllerId {};
    if (component->getControllerClassId (controllerId) == kResultOk)
        factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller));
    if (processor == nullptr || controller == nullptr || controller->initialize (nullptr) != kResultOk)
    {
        error = "the module made no audio processor or edit controller";
        return;
    }

    componentConnection = queryFrom<Vst::IConnectionPoint> (component);
    controllerConnection = queryFrom<Vst::IConnectionPoint> (controller);
    // The component and controller are connected both ways only when both expose a connection
    // point; otherwise they run unconnected.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }

    // Only the first audio input and output buses are activated, matching the single input and
    // output bus that the stereo process call supplies.
    for (const auto direction : { Vst::kInput, Vst::kOutput })
        component->activateBus (Vst::kAudio, direction, 0, true);
}

RawVst3Plugin::~RawVst3Plugin() { unload(); }

// Teardown runs in the reverse of construction: stop processing, disconnect, release connections,
// terminate and release the controller and component, release the factory, run the module exit,
// and finally close the library whose code all those objects live in.
void RawVst3Plugin::unload()
{
    deactivate();
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }
    for (auto** connection : { &componentConnection, &controllerConnection })
        if (*connection != nullptr)
            std::exchange (*connection, nullptr)->release();
    if (controller != nullptr)
    {
        controller->terminate();
        std::exchange (controller, nullptr)->release();
    }
    if (processor != nullptr)
        std::exchange (processor, nullptr)->release();
    if (component != nullptr)
    {
        component->terminate();
        std::exchange (component, nullptr)->release();
    }
    if (factory != nullptr)
        std::exchange (factory, nullptr)->release();

    if (entered)
    {
       #if JUCE_WINDOWS
        if (auto* exit = (bool (PLUGIN_API*)()) library.getFunction ("ExitDll"))
            exit();
       #else
        if (auto* exit = (bool (PLUGIN_API*)()) library.getFunction ("ModuleExit"))
            exit();
       #endif
        entered = false;
    }
    library.close();
}

// setupProcessing must succeed before the component is activated and processing switched on; a
// false return leaves active false, so deactivate does nothing. Requires a component and processor
// from a successful construction.
bool RawVst3Plugin::activate (double sampleRate, int maxBlockSize)
{
    Vst::ProcessSetup setup {};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = maxBlockSize;
    setup.sampleRate = sampleRate;
    if (processor->setupProcessing (setup) != kResultTrue || component->setActive (true) != kResultOk)
        return false;
    processor->setProcessing (true);
    active = true;
    return true;
}

void RawVst3Plugin::deactivate()
{
    // The active flag makes deactivate callable any number of times, including from unload.
    if (! active)
        return;
    processor->setProcessing (false);
    component->setActive (false);
    active = false;
}

// Uses the first two channels of the buffer as both input and output, so the plug-in processes in
// place; the buffer must have at least two channels and numSamples samples.
tresult RawVst3Plugin::process (juce::AudioBuffer<float>& audio, int numSamples, std::initializer_list<ParameterChange> changes)
{
    jassert (audio.getNumChannels() >= 2 && audio.getNumSamples() >= numSamples);
    std::array<float*, 2> channels { audio.getWritePointer (0), audio.getWritePointer (1) };
    Vst::AudioBusBuffers input, output;
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = output.channelBuffers32 = channels.data();
    return process (&input, 1, &output, 1, numSamples, changes);
}

tresult RawVst3Plugin::process (Vst::AudioBusBuffers* inputs, int32 numInputs, Vst::AudioBusBuffers* outputs,
                                int32 numOutputs, int numSamples, std::initializer_list<ParameterChange> changes)
{
    // Each requested change becomes its own one-point queue, so an empty list means no parameter
    // changes for this block.
    ChangeList inputChanges;
    for (const auto& change : changes)
        inputChanges.queues.emplace_back (change.id, change.value);

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = numInputs;
    data.numOutputs = numOutputs;
    data.inputs = inputs;
    data.outputs = outputs;
    // The change list is a local, matching the queue and list objects that ignore reference
    // counting: the plug-in may use it only during this call.
    data.inputParameterChanges = &inputChanges;
    return processor->process (data);
}

// Returns an empty block if the component fails to write its state.
juce::MemoryBlock RawVst3Plugin::getState() const
{
    MemoryStream stream;
    juce::MemoryBlock block;
    if (component->getState (&stream) == kResultOk)
        block.append (stream.getData(), (size_t) stream.getSize());
    return block;
}

tresult RawVst3Plugin::setState (const void* data, size_t size)
{
    // Wraps the caller's bytes as a stream for the component to read, without copying them into a
    // new block.
    MemoryStream stream (const_cast<void*> (data), (TSize) size);
    return component->setState (&stream);
}

// Reads the component state as the framework's binary XML format; the result is null when the
// state is not in that format.
std::unique_ptr<juce::XmlElement> RawVst3Plugin::getStateXml() const
{
    const auto block = getState();
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

Vst::ParamID RawVst3Plugin::parameterId (const juce::String& stringId)
{
    // The hash is masked to 31 bits, so its decimal text always converts into a ParamID without
    // overflow.
    return (Vst::ParamID) vst3ParameterIdFor (stringId).getLargeIntValue();
}

} // namespace ovra::host
