#pragma once

// One cabinet slot: a zero-latency convolution that plays either the simulated response of its
// CabSettings or an impulse response loaded from a file.
//
// Threads. Everything but process() and reset() runs on the message thread; prepare() only
// while audio is stopped. juce::dsp::Convolution (JUCE 7.0.5) is not safe to load from one
// thread while another processes or resets it: load and process both push onto its
// single-producer loader queue and share its pending-command slot. So the message thread never
// touches the convolvers after prepare. It posts a finished response into a one-slot mailbox;
// the audio thread takes it and calls loadImpulseResponse itself, which only moves the buffer
// into a fixed-size command (no allocation, no lock). The emptied mailbox entry goes back to
// the message thread through a lock-free FIFO, so nothing is freed on the audio thread.
//
// Channels. The amp feeds both channels the same mono signal, so a mono response is convolved
// once and copied. Each response kind has its own convolver (lane) that always sees the same
// number of channels, because a convolver fed one channel and later two would play stale
// history on the second. A change of kind warms the new lane on a copy of the input until its
// engine is installed and has settled, then crossfades the lanes; a change within a lane uses
// the convolver's own crossfade.

#include "engine/CabinetModel.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

namespace ovra
{

class CabSimulator final
{
public:
    // Files larger than this are not impulse responses; refusing them bounds the read.
    static constexpr std::uintmax_t maxFileBytes = 256u * 1024u * 1024u;
    // Above this a header's rate is corrupt; 2 s at such a rate would be a huge allocation.
    static constexpr double maxFileSampleRate = 768000.0;
    static constexpr int minFileSamples = 16;

    CabSimulator() = default;
    ~CabSimulator() { releasePending(); }

    //==============================================================================
    // Message thread, audio stopped.
    void prepare (double newSampleRate, int newBlockSize, int newNumChannels)
    {
        prepared.store (false, std::memory_order_relaxed);
        releasePending();

        sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
        blockSize = std::max (1, newBlockSize);
        numChannels = std::clamp (newNumChannels, 1, 2);
        scratch.setSize (2, blockSize);
        laneFadeStep = 1.0f / (float) std::max (1, (int) (laneFadeSeconds * sampleRate));

        double rate = sampleRate;
        auto response = makeResponse (rate);
        publishDisplay (response, rate);

        // Audio is stopped, so the load may be queued from here: the convolver's prepare runs
        // the queued load at once and installs the response before the first block.
        const bool stereo = isStereo (response);
        Lane& lane = stereo ? stereoLane : monoLane;
        lane.convolver.loadImpulseResponse (std::move (response), rate,
                                            stereo ? juce::dsp::Convolution::Stereo::yes : juce::dsp::Convolution::Stereo::no,
                                            juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

        for (auto* l : { &monoLane, &stereoLane })
        {
            l->convolver.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) l->channels });
            l->pendingSize = 0;
            l->settleRemaining = 0;
        }

        activeLane = targetLane = stereo ? 1 : 0;
        lanePosition = 0.0f;
        prepared.store (true, std::memory_order_release);
    }

    // Audio thread, or while audio is stopped: clears the convolution history.
    void reset() noexcept
    {
        monoLane.convolver.reset();
        stereoLane.convolver.reset();

        // With no history left there is nothing to crossfade; a lane still installing its load
        // keeps the transition going.
        if (targetLane != activeLane && lane (targetLane).pendingSize == 0)
            activeLane = targetLane;
        lanePosition = 0.0f;
    }

    // Audio thread. Convolves the first numChannels channels of buffer in place.
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        if (! prepared.load (std::memory_order_acquire))
            return;

        const int channels = std::min (numChannels, buffer.getNumChannels());
        numSamples = std::min (numSamples, buffer.getNumSamples());
        if (channels <= 0 || numSamples <= 0)
            return;

        takePosted();

        for (int start = 0; start < numSamples; start += blockSize)
        {
            std::array<float*, 2> data { buffer.getWritePointer (0, start),
                                         channels > 1 ? buffer.getWritePointer (1, start) : nullptr };
            processChunk (data, channels, std::min (blockSize, numSamples - start));
        }
    }

    //==============================================================================
    // Message thread.
    void setModel (const CabSettings& newSettings)
    {
        const bool changed = newSettings.speaker != settings.speaker || newSettings.cabinet != settings.cabinet
                             || newSettings.mic != settings.mic || std::abs (newSettings.micPos - settings.micPos) >= 1e-4f
                             || std::abs (newSettings.micDist - settings.micDist) >= 1e-4f;
        if (! changed)
            return;

        settings = newSettings;
        if (isPrepared() && ! playsUserIR())
            rebuildIR();
    }

    void setUseIR (bool on)
    {
        const bool wasPlayingUserIR = playsUserIR();
        useIR = on;
        if (isPrepared() && wasPlayingUserIR != playsUserIR())
            rebuildIR();
    }

    // A path from outside (state, presets): only an absolute path is considered.
    bool loadIRFile (const juce::String& path)
    {
        if (! isAbsolutePath (path))
            return false;
        return loadIRFile (juce::File (path));
    }

    // Reads, checks and normalises a WAV, AIFF or FLAC file. Returns false and changes nothing
    // when the file is refused.
    bool loadIRFile (const juce::File& file)
    {
        double rate = 0.0;
        juce::AudioBuffer<float> loaded;
        if (! readImpulseResponseFile (file, loaded, rate))
            return false;

        userIR = std::move (loaded);
        userIRSampleRate = rate;
        userIRFile = file;
        if (isPrepared() && useIR)
            rebuildIR();
        return true;
    }

    void clearIR()
    {
        const bool wasPlayingUserIR = playsUserIR();
        userIR.setSize (0, 0);
        userIRFile = juce::File();
        if (isPrepared() && wasPlayingUserIR)
            rebuildIR();
    }

    // Builds the response the slot should play, publishes it for display and posts it to the
    // audio thread.
    void rebuildIR()
    {
        double rate = sampleRate;
        auto response = makeResponse (rate);
        publishDisplay (response, rate);
        if (isPrepared())
            post (response, rate);
    }

    juce::File getIRPath() const { return userIRFile; }
    juce::String getIRFileName() const { return userIRFile.getFileNameWithoutExtension(); }
    bool hasUserIR() const noexcept { return userIR.getNumSamples() > 0; }
    bool playsUserIR() const noexcept { return useIR && hasUserIR(); }
    bool isUsingIR() const noexcept { return useIR; }
    bool isPrepared() const noexcept { return prepared.load (std::memory_order_relaxed); }
    const CabSettings& getSettings() const noexcept { return settings; }
    double getUserIRSampleRate() const noexcept { return userIRSampleRate; }
    const juce::AudioBuffer<float>& getUserIR() const noexcept { return userIR; }

    // Any thread: copies of the response last published, for the plot.
    juce::AudioBuffer<float> getDisplayIR() const
    {
        const std::lock_guard<std::mutex> lock (displayLock);
        return displayIR;
    }

    double getDisplaySampleRate() const
    {
        const std::lock_guard<std::mutex> lock (displayLock);
        return displaySampleRate;
    }

    int getDisplayLength() const
    {
        const std::lock_guard<std::mutex> lock (displayLock);
        return displayLength;
    }

    // Rises with every published response, so a plot can skip copying an unchanged one.
    std::uint32_t getDisplayVersion() const noexcept { return displayVersion.load (std::memory_order_acquire); }

    //==============================================================================
    // Checks and reads an impulse-response file: an absolute path to a regular file of at most
    // maxFileBytes (a directory, FIFO or device is never opened, so nothing blocks), a format
    // the basic readers know, at least 16 samples at a positive rate; cut to the first 2 s and
    // two channels, then normalised.
    static bool readImpulseResponseFile (const juce::File& file, juce::AudioBuffer<float>& out, double& rate)
    {
        if (! isRegularFileOfSaneSize (file))
            return false;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr || reader->lengthInSamples < minFileSamples || ! (reader->sampleRate > 0.0)
            || reader->sampleRate > maxFileSampleRate)
            return false;

        const auto length = (int) std::min (reader->lengthInSamples, (juce::int64) (2.0 * reader->sampleRate));
        const int channels = std::clamp ((int) reader->numChannels, 1, 2);
        juce::AudioBuffer<float> buffer (channels, length);
        if (! reader->read (buffer.getArrayOfWritePointers(), channels, 0, length))
            return false;

        // A float file may hold NaN or infinite samples, which normalising would spread over the
        // whole response: the cabinet would play silence.
        for (int ch = 0; ch < channels; ++ch)
            for (int n = 0; n < length; ++n)
                if (! std::isfinite (buffer.getSample (ch, n)))
                    return false;

        // A header may claim samples the file lacks; the reader fills them with zeros and succeeds.
        if (! (buffer.getMagnitude (0, length) > 0.0f))
            return false;

        normaliseIR (buffer, reader->sampleRate);
        out = std::move (buffer);
        rate = reader->sampleRate;
        return true;
    }

    static bool isAbsolutePath (const juce::String& path)
    {
       #if JUCE_WINDOWS
        // "C:name" is relative to the drive's current folder, so a separator must follow.
        const auto c = path.replaceCharacter ('/', '\\');
        return c.startsWith ("\\\\") || (c.length() >= 3 && juce::CharacterFunctions::isLetter (c[0]) && c[1] == ':' && c[2] == '\\');
       #else
        return path.startsWithChar ('/');
       #endif
    }

private:
    struct Lane
    {
        Lane (juce::dsp::ConvolutionMessageQueue& queue, int numLaneChannels)
            : convolver (juce::dsp::Convolution::Latency { 0 }, queue), channels (numLaneChannels)
        {
        }

        juce::dsp::Convolution convolver;
        const int channels;
        int pendingSize = 0;     // engine length of the response handed over, until installed
        int settleRemaining = 0; // samples until the lane plays that response alone
    };

    struct PostedResponse
    {
        juce::AudioBuffer<float> buffer; // length samples plus zero headroom
        double sampleRate = 48000.0;
        int length = 0;
        bool stereo = false;
    };

    static constexpr double laneFadeSeconds = 0.05;
    // The convolver's own crossfade between engines lasts 50 ms (JUCE 7.0.5).
    static constexpr double convolverFadeSeconds = 0.05;
    // History a warming lane gathers before it is heard; later parts of a long tail are faint.
    static constexpr double warmHistorySeconds = 0.25;
    static constexpr int spentCapacity = 8;

    static bool isRegularFileOfSaneSize (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        if (! isAbsolutePath (path))
            return false;

        std::error_code error;
        const auto fsPath = std::filesystem::u8path (path.toRawUTF8());
        const auto status = std::filesystem::status (fsPath, error);
        if (error || ! std::filesystem::is_regular_file (status))
            return false;
        const auto bytes = std::filesystem::file_size (fsPath, error);
        return ! error && bytes <= maxFileBytes;
    }

    bool isStereo (const juce::AudioBuffer<float>& response) const noexcept
    {
        return response.getNumChannels() == 2 && numChannels == 2;
    }

    Lane& lane (int index) noexcept { return index == 0 ? monoLane : stereoLane; }

    juce::AudioBuffer<float> makeResponse (double& rate) const
    {
        if (! playsUserIR())
        {
            rate = sampleRate;
            return synthesiseCabIR (settings, sampleRate);
        }

        juce::AudioBuffer<float> response (userIR);
        rate = userIRSampleRate;
        if (numChannels == 1 && response.getNumChannels() == 2)
        {
            response.addFrom (0, 0, response, 1, 0, response.getNumSamples());
            response.applyGain (0, 0, response.getNumSamples(), 0.5f);
            response.setSize (1, response.getNumSamples(), true);
        }
        return response;
    }

    void publishDisplay (const juce::AudioBuffer<float>& response, double rate)
    {
        {
            const std::lock_guard<std::mutex> lock (displayLock);
            displayIR.makeCopyOf (response);
            displaySampleRate = rate;
            displayLength = response.getNumSamples();
        }
        displayVersion.fetch_add (1, std::memory_order_acq_rel);
    }

    // Length of the engine the convolver builds from `length` samples at `rate`, computed as
    // its resampler does: the audio thread recognises the installed response by it.
    int engineLength (int length, double rate) const noexcept
    {
        if (rate == sampleRate)
            return length;
        return juce::roundToInt (juce::jmax (1.0, length / (rate / sampleRate)));
    }

    //==============================================================================
    // Message thread.
    void post (const juce::AudioBuffer<float>& response, double rate)
    {
        collectSpent();

        // Zero samples after the response let the audio thread give it an engine length that
        // differs from the installed one without allocating.
        const int headroom = 2 * (int) std::ceil (std::max (1.0, rate / sampleRate)) + 2;
        auto posted = std::make_unique<PostedResponse>();
        posted->stereo = isStereo (response);
        posted->sampleRate = rate;
        posted->length = response.getNumSamples();
        posted->buffer.setSize (posted->stereo ? 2 : 1, posted->length + headroom);
        posted->buffer.clear();
        for (int ch = 0; ch < posted->buffer.getNumChannels(); ++ch)
            posted->buffer.copyFrom (ch, 0, response, ch, 0, posted->length);

        // A response the audio thread has not taken yet is superseded and freed here.
        delete mailbox.exchange (posted.release(), std::memory_order_acq_rel);
    }

    void collectSpent()
    {
        const auto scope = spentFifo.read (spentFifo.getNumReady());
        scope.forEach ([this] (int index) {
            delete spent[(size_t) index];
            spent[(size_t) index] = nullptr;
        });
    }

    // Only while audio is stopped, or from the destructor.
    void releasePending()
    {
        delete mailbox.exchange (nullptr, std::memory_order_acq_rel);
        collectSpent();
    }

    //==============================================================================
    // Audio thread.
    void pushSpent (PostedResponse* entry) noexcept
    {
        const auto scope = spentFifo.write (1);
        scope.forEach ([this, entry] (int index) { spent[(size_t) index] = entry; });
    }

    void takePosted() noexcept
    {
        // A full return FIFO would leave the entry nowhere to go but the allocator; wait for the
        // message thread to drain it instead.
        if (mailbox.load (std::memory_order_acquire) == nullptr || spentFifo.getFreeSpace() < 1)
            return;

        auto* posted = mailbox.exchange (nullptr, std::memory_order_acq_rel);
        if (posted == nullptr)
            return;

        const int index = posted->stereo ? 1 : 0;
        Lane& target = lane (index);

        // One load in flight per lane, so the installed engine is always the last one handed over.
        if (target.pendingSize != 0)
        {
            PostedResponse* expected = nullptr;
            if (! mailbox.compare_exchange_strong (expected, posted, std::memory_order_acq_rel))
                pushSpent (posted); // a newer response arrived meanwhile
            return;
        }

        const int installed = target.convolver.getCurrentIRSize();
        int length = posted->length;
        int size = engineLength (length, posted->sampleRate);
        while (size == installed && length < posted->buffer.getNumSamples())
            size = engineLength (++length, posted->sampleRate);

        // Shrinking with avoidReallocating keeps the allocation; the convolver takes it by move.
        posted->buffer.setSize (posted->buffer.getNumChannels(), length, true, false, true);
        target.convolver.loadImpulseResponse (std::move (posted->buffer), posted->sampleRate,
                                              posted->stereo ? juce::dsp::Convolution::Stereo::yes
                                                             : juce::dsp::Convolution::Stereo::no,
                                              juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        target.pendingSize = size;
        target.settleRemaining = 0;
        pushSpent (posted);

        if (index == activeLane && targetLane != activeLane && lanePosition > 0.0f)
        {
            // Turning back mid-crossfade: the lane being faded in becomes the one faded out.
            std::swap (activeLane, targetLane);
            lanePosition = 1.0f - lanePosition;
            return;
        }
        targetLane = index;
    }

    void runLane (Lane& l, float* const* data, int channels, int count) noexcept
    {
        const int used = std::min (l.channels, channels);
        juce::dsp::AudioBlock<float> block (data, (size_t) used, (size_t) count);
        l.convolver.process (juce::dsp::ProcessContextReplacing<float> (block));
        if (used < channels)
            juce::FloatVectorOperations::copy (data[1], data[0], count);

        if (l.pendingSize == 0)
        {
            l.settleRemaining = std::max (0, l.settleRemaining - count);
        }
        else if (l.convolver.getCurrentIRSize() == l.pendingSize)
        {
            // Installed at the start of this block; the convolver now fades its engines.
            const int settle = (int) (convolverFadeSeconds * sampleRate)
                               + std::min (l.pendingSize, (int) (warmHistorySeconds * sampleRate));
            l.pendingSize = 0;
            l.settleRemaining = std::max (0, settle - count);
        }
    }

    void processChunk (const std::array<float*, 2>& data, int channels, int count) noexcept
    {
        const int otherIndex = 1 - activeLane;
        Lane& other = lane (otherIndex);
        const bool transition = targetLane != activeLane;
        std::array<float*, 2> side { scratch.getWritePointer (0), scratch.getWritePointer (1) };

        // The lane being faded in, or one still installing a load, runs on a copy of the input.
        if (transition || other.pendingSize != 0)
        {
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::copy (side[(size_t) ch], data[(size_t) ch], count);
            runLane (other, side.data(), channels, count);
        }

        runLane (lane (activeLane), data.data(), channels, count);

        if (! transition)
            return;

        // The lanes carry the same input through related responses, so a linear crossfade keeps
        // the level; it holds still until the incoming lane plays its new response alone.
        const bool ready = other.pendingSize == 0 && other.settleRemaining == 0;
        const float step = ready ? laneFadeStep : 0.0f;
        float position = lanePosition;
        for (int ch = 0; ch < channels; ++ch)
        {
            float* out = data[(size_t) ch];
            const float* in = side[(size_t) ch];
            position = lanePosition;
            for (int i = 0; i < count; ++i)
            {
                position = std::min (1.0f, position + step);
                out[i] += position * (in[i] - out[i]);
            }
        }
        lanePosition = position;

        if (lanePosition >= 1.0f)
        {
            lane (activeLane).convolver.reset();
            activeLane = targetLane;
            lanePosition = 0.0f;
        }
    }

    //==============================================================================
    // Declared before the lanes: their convolvers use it until they are destroyed.
    juce::dsp::ConvolutionMessageQueue loaderQueue;
    Lane monoLane { loaderQueue, 1 };
    Lane stereoLane { loaderQueue, 2 };

    double sampleRate = 48000.0;
    int blockSize = 512;
    int numChannels = 2;
    std::atomic<bool> prepared { false };

    CabSettings settings;
    bool useIR = false;
    juce::AudioBuffer<float> userIR;
    double userIRSampleRate = 48000.0;
    juce::File userIRFile;

    mutable std::mutex displayLock;
    juce::AudioBuffer<float> displayIR;
    double displaySampleRate = 48000.0;
    int displayLength = 0;
    std::atomic<std::uint32_t> displayVersion { 0 };

    std::atomic<PostedResponse*> mailbox { nullptr };
    juce::AbstractFifo spentFifo { spentCapacity };
    std::array<PostedResponse*, (size_t) spentCapacity> spent {};

    // Audio thread.
    juce::AudioBuffer<float> scratch;
    int activeLane = 0, targetLane = 0;
    float lanePosition = 0.0f, laneFadeStep = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabSimulator)
};

} // namespace ovra
