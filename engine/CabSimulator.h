#pragma once

// One cabinet slot: a zero-latency convolution that plays either the simulated response of its
// CabSettings or an impulse response loaded from a file.
//
// Threads. Everything but process() and reset() runs on the message thread; prepare() only
// while audio is stopped. The message thread builds each response's convolver whole (resampled
// to the slot's rate, every partition transformed) and posts it into a one-slot mailbox; the
// audio thread takes it and swaps it in, which allocates nothing and takes no lock. Convolvers
// the audio thread is done with go back to the message thread through a lock-free FIFO, so
// nothing is freed on the audio thread.
//
// Channels. The amp is mono: the slot convolves the signal of channel 0 into every channel, a
// stereo response into two and a mono one into one that is copied.
//
// Changes. A new convolver starts with no history, so it first runs unheard on the same input
// until it holds as much of it as matters (its response, at most a quarter second), then the
// two are crossfaded.

#include "engine/CabinetModel.h"
#include "engine/PartitionedConvolver.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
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
    ~CabSimulator()
    {
        releasePending();
        delete current;
        delete incoming;
    }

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
        fadeStep = 1.0f / (float) std::max (1, (int) (fadeSeconds * sampleRate));

        double rate = sampleRate;
        auto response = makeResponse (rate);
        publishDisplay (response, rate);

        delete incoming;
        incoming = nullptr;
        delete current;
        current = makeConvolver (response, rate).release();
        fadePosition = 0.0f;
        prepared.store (true, std::memory_order_release);
    }

    // Audio thread, or while audio is stopped: clears the convolution history.
    void reset() noexcept
    {
        // With no history left there is nothing to crossfade: the newer response plays at once.
        if (incoming != nullptr)
        {
            pushSpent (current);
            current = incoming;
            incoming = nullptr;
        }
        if (current != nullptr)
            current->reset();
        fadePosition = 0.0f;
    }

    // Audio thread. Convolves channel 0 of buffer into its first numChannels channels. `twin`, when
    // given, is a slot that has just processed the same input: its transforms of that input are
    // reused where they match.
    void process (juce::AudioBuffer<float>& buffer, int numSamples, const CabSimulator* twin = nullptr) noexcept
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
            processChunk (data, std::min (blockSize, numSamples - start), twin != nullptr ? twin->current : nullptr);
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

    // No file can be named by a longer path (Linux's PATH_MAX bytes, the terminating zero included;
    // Windows' long-path limit of 32 767 UTF-16 units), however it is stored.
    static bool isLongerThanAnyPath (const juce::String& path)
    {
       #if JUCE_WINDOWS
        return juce::CharPointer_UTF16::getBytesRequiredFor (path.getCharPointer()) / 2 > 32767;
       #else
        return path.getNumBytesAsUTF8() >= (size_t) PATH_MAX;
       #endif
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
    static constexpr double fadeSeconds = 0.05;
    // History a new convolver gathers before it is heard; later parts of a long tail are faint.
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

    // The response as the convolver plays it: one channel unless the slot is stereo, resampled
    // to the slot's rate the way juce::dsp::Convolution did, with its gain scaled by the ratio of
    // the rates so the low-frequency level stays (more samples per second each carry less).
    std::unique_ptr<PartitionedConvolver> makeConvolver (const juce::AudioBuffer<float>& response, double rate) const
    {
        const int channels = isStereo (response) ? 2 : 1;
        juce::AudioBuffer<float> played (channels, std::max (1, response.getNumSamples()));
        played.clear();
        for (int ch = 0; ch < channels; ++ch)
            played.copyFrom (ch, 0, response, ch, 0, response.getNumSamples());

        if (rate != sampleRate)
        {
            const double ratio = rate / sampleRate;
            juce::MemoryAudioSource source (played, false);
            juce::ResamplingAudioSource resampler (&source, false, channels);
            const int length = juce::roundToInt (std::max (1.0, played.getNumSamples() / ratio));
            resampler.setResamplingRatio (ratio);
            resampler.prepareToPlay (length, rate);
            juce::AudioBuffer<float> resampled (channels, length);
            resampler.getNextAudioBlock ({ &resampled, 0, length });
            played = std::move (resampled);
        }
        played.applyGain ((float) (rate / sampleRate));

        // Head partitions of the block size (a power of two at or below it): the fewest
        // transforms for full blocks. Not below 32, where a tail would need too many levels, nor
        // above 512, so a host calling with less than its maximum pays little for it.
        int head = 32;
        while (head < 512 && head * 2 <= blockSize)
            head *= 2;
        return std::make_unique<PartitionedConvolver> (played, head);
    }

    //==============================================================================
    // Message thread.
    void post (const juce::AudioBuffer<float>& response, double rate)
    {
        collectSpent();
        auto built = makeConvolver (response, rate);
        // A convolver the audio thread has not taken yet is superseded and freed here.
        delete mailbox.exchange (built.release(), std::memory_order_acq_rel);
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
    void pushSpent (PartitionedConvolver* entry) noexcept
    {
        const auto scope = spentFifo.write (1);
        scope.forEach ([this, entry] (int index) { spent[(size_t) index] = entry; });
    }

    void takePosted() noexcept
    {
        // One change at a time; a newer response waits in the mailbox. A full return FIFO would
        // leave the replaced convolver nowhere to go but the allocator, so wait for the message
        // thread to drain it.
        if (incoming != nullptr || mailbox.load (std::memory_order_acquire) == nullptr || spentFifo.getFreeSpace() < 1)
            return;

        incoming = mailbox.exchange (nullptr, std::memory_order_acq_rel);
        if (incoming == nullptr)
            return;
        incoming->reset();
        warmRemaining = std::min (incoming->getLength(), (int) (warmHistorySeconds * sampleRate));
        fadePosition = 0.0f;
    }

    static void run (PartitionedConvolver& convolver, const std::array<float*, 2>& data, int count,
                     const PartitionedConvolver* twin) noexcept
    {
        convolver.process (data[0], data[0], data[1], count, twin);
        if (data[1] != nullptr && ! convolver.isStereo())
            juce::FloatVectorOperations::copy (data[1], data[0], count);
    }

    void processChunk (const std::array<float*, 2>& data, int count, const PartitionedConvolver* twin) noexcept
    {
        if (incoming == nullptr)
        {
            run (*current, data, count, twin);
            return;
        }

        // The incoming convolver runs on a copy of the input, after the current one, whose
        // transforms of that input it may reuse.
        std::array<float*, 2> side { scratch.getWritePointer (0), data[1] != nullptr ? scratch.getWritePointer (1) : nullptr };
        juce::FloatVectorOperations::copy (side[0], data[0], count);
        run (*current, data, count, twin);
        run (*incoming, side, count, current);

        int start = 0;
        if (warmRemaining > 0)
        {
            start = std::min (count, warmRemaining);
            warmRemaining -= start;
        }

        // Both play the same input through related responses, so a linear crossfade keeps the level.
        float position = fadePosition;
        for (size_t ch = 0; ch < data.size() && data[ch] != nullptr; ++ch)
        {
            float* out = data[ch];
            const float* in = side[ch];
            position = fadePosition;
            for (int i = start; i < count; ++i)
            {
                position = std::min (1.0f, position + fadeStep);
                out[i] += position * (in[i] - out[i]);
            }
        }
        fadePosition = position;

        if (fadePosition >= 1.0f)
        {
            pushSpent (current);
            current = incoming;
            incoming = nullptr;
            fadePosition = 0.0f;
        }
    }

    //==============================================================================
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

    std::atomic<PartitionedConvolver*> mailbox { nullptr };
    juce::AbstractFifo spentFifo { spentCapacity };
    std::array<PartitionedConvolver*, (size_t) spentCapacity> spent {};

    // Audio thread (and prepare).
    PartitionedConvolver* current = nullptr;
    PartitionedConvolver* incoming = nullptr;
    juce::AudioBuffer<float> scratch;
    int warmRemaining = 0;
    float fadePosition = 0.0f, fadeStep = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabSimulator)
};

} // namespace ovra
