/*
 * Tests the cabinet slot CabSimulator by pushing impulses, noise and sines through process in
 * host-sized blocks and comparing the output with the response the slot should play. That response
 * is either the model from synthesiseCabIR or a user file loaded with loadIRFile. After prepare,
 * new responses are installed in the background, so playsWithin keeps probing until the output
 * matches rather than checking once. A fixture writes WAV, FLAC or AIFF files into a temporary
 * folder for the loading cases. A replaced global operator new counts heap allocations made while
 * the calling thread has raised its flag, and the remaining tests cover display-version bumps,
 * refused files, click-free crossfades and bit-exact sharing of another slot's transforms.
 */
#include "engine/CabSimulator.h"

#include "support/Signals.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <new>
#include <thread>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
#endif

// Counts heap allocations made by the thread that plays the audio role.
namespace
{
// Per thread, so an allocation counts only when the thread making it has raised its own flag;
// allocations on any other thread running at the same time are not counted.
thread_local bool countAllocations = false;
// Atomic because operator new may be entered from several threads at once.
std::atomic<int> allocationCount { 0 };
} // namespace

// Replaces the allocator for the whole test binary. A size of 0 is raised to 1 because malloc(0)
// may return null, which would otherwise be taken as failure and throw.
void* operator new (std::size_t size)
{
    if (countAllocations)
        allocationCount.fetch_add (1);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Every block came from std::malloc above, so both delete forms release it with std::free; the
// sized form ignores the size.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

using namespace ovra;

namespace
{

constexpr double rate = 48000.0;

using Channels = std::vector<std::vector<float>>;

// An impulse, then silence, through the slot in host blocks of `hostBlock` samples.
Channels impulseThrough (CabSimulator& slot, int channels, int length, int hostBlock)
{
    // One block of the full host size is reused; the last call may use only part of it, and only
    // `count` samples are passed to process.
    juce::AudioBuffer<float> block (channels, hostBlock);
    Channels out ((size_t) channels, std::vector<float> ((size_t) length));
    for (int start = 0; start < length; start += hostBlock)
    {
        // For example, with length 4380 and hostBlock 512, eight full calls cover 4096 samples and
        // the last call gets 284.
        const int count = std::min (hostBlock, length - start);
        // process works in place, so the previous output must be cleared before the next input is
        // written.
        block.clear();
        // Only the first call carries the unit impulse at sample 0 on each channel, so the
        // collected output is the slot's impulse response.
        if (start == 0)
            for (int ch = 0; ch < channels; ++ch)
                block.setSample (ch, 0, 1.0f);
        slot.process (block, count);
        for (int ch = 0; ch < channels; ++ch)
            std::copy (block.getReadPointer (ch), block.getReadPointer (ch) + count, out[(size_t) ch].begin() + start);
    }
    return out;
}

// Largest deviation of each output channel from `expected` (its channel, or its only one),
// relative to the response's peak; samples past the response must be silent.
double mismatch (const Channels& out, const juce::AudioBuffer<float>& expected)
{
    // The scale is the largest peak over all expected channels, so the result is relative to the
    // loudest channel.
    double worst = 0.0, scale = 0.0;
    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        scale = std::max (scale, (double) expected.getMagnitude (ch, 0, expected.getNumSamples()));
    for (size_t ch = 0; ch < out.size(); ++ch)
    {
        // Clamps the source channel: a mono expectation is compared against every output channel,
        // for example out channels 0 and 1 both against expected channel 0.
        const int source = std::min ((int) ch, expected.getNumChannels() - 1);
        for (size_t n = 0; n < out[ch].size(); ++n)
        {
            // Past the end of the expected response the target is 0, so any tail the slot adds
            // counts as mismatch.
            const float e = (int) n < expected.getNumSamples() ? expected.getSample (source, (int) n) : 0.0f;
            worst = std::max (worst, (double) std::abs (out[ch][n] - e));
        }
    }
    return worst / scale;
}

// The convolver installs a new response in the background; probe with impulses (which keep
// the slot processing) until the output is that response, for at most a few seconds.
bool playsWithin (CabSimulator& slot, const juce::AudioBuffer<float>& expected, int channels, int blockSize = 512)
{
    // Bounded wait, so a response that never arrives fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (std::chrono::steady_clock::now() < deadline)
    {
        // Each probe runs 256 samples past the response to check the silence after it, and passes
        // at a relative error below 1e-4.
        if (mismatch (impulseThrough (slot, channels, expected.getNumSamples() + 256, blockSize), expected) < 1e-4)
            return true;
        // The pause gives the background installation time between probes.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return false;
}

// A decaying noise burst per channel, different in each, like a miked cabinet in a room.
juce::AudioBuffer<float> makeResponse (int channels, int length)
{
    juce::AudioBuffer<float> ir (channels, length);
    for (int ch = 0; ch < channels; ++ch)
    {
        // A distinct seed per channel (11, 12, ...) makes the channels differ, so swapped or
        // duplicated channels are detectable.
        const auto noise = test::whiteNoise (length, 0.5f, (uint32_t) (11 + ch));
        for (int n = 0; n < length; ++n)
            ir.setSample (ch, n, noise[(size_t) n] * std::exp (-n / (0.004f * (float) rate)));
    }
    return ir;
}

// Creates a fresh temporary folder for each test and deletes it in TearDown, so written files
// never outlive the test.
class CabSlotFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = ovra::test::makeTemporaryFolder ("cabslot");
        ASSERT_TRUE (folder.isDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Chooses the writer by extension ("flac", "aif" or "aiff", otherwise WAV) and always writes
    // 24-bit samples at `sampleRate`.
    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& audio, double sampleRate = rate)
    {
        const auto file = folder.getChildFile (name);
        std::unique_ptr<juce::AudioFormat> format;
        if (file.hasFileExtension ("flac"))
            format = std::make_unique<juce::FlacAudioFormat>();
        else if (file.hasFileExtension ("aif;aiff"))
            format = std::make_unique<juce::AiffAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();

        auto stream = std::make_unique<juce::FileOutputStream> (file);
        EXPECT_TRUE (stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), 24, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
        {
            // Once the writer exists it owns the stream, so the unique_ptr gives it up; if
            // creation failed, the unique_ptr still deletes the stream.
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        // The writer is destroyed on return, which completes the file before the caller loads it.
        return file;
    }

    juce::File folder;
};

} // namespace

TEST (CabSlot, ImpulseReturnsTheSimulatedResponseFromTheFirstBlock)
{
    struct Case
    {
        double sampleRate;
        int blockSize, hostBlock, channels;
    };
    // A host block larger than the prepared size is run in pieces.
    for (const auto& c : { Case { 48000.0, 512, 512, 2 }, Case { 44100.0, 64, 64, 2 }, Case { 96000.0, 512, 1000, 1 } })
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, block " << c.blockSize);
        CabSimulator slot;
        // Setting the model before prepare only stores it; prepare then builds it, which is why
        // the first block can already play the response without polling.
        CabSettings s { 2, 1, 3, 0.3f, 0.4f };
        slot.setModel (s);
        slot.prepare (c.sampleRate, c.blockSize, c.channels);

        const auto expected = synthesiseCabIR (s, c.sampleRate);
        const auto display = slot.getDisplayIR();
        ASSERT_EQ (display.getNumSamples(), expected.getNumSamples());
        EXPECT_EQ (slot.getDisplayLength(), expected.getNumSamples());
        EXPECT_EQ (slot.getDisplaySampleRate(), c.sampleRate);
        // The display copy must equal synthesiseCabIR exactly, with zero mismatch, at each rate.
        EXPECT_EQ (mismatch ({ { display.getReadPointer (0), display.getReadPointer (0) + display.getNumSamples() } }, expected), 0.0);

        // 300 samples beyond the response must come out silent.
        EXPECT_LT (mismatch (impulseThrough (slot, c.channels, expected.getNumSamples() + 300, c.hostBlock), expected), 1e-4);
    }
}

TEST (CabSlot, ImpulseFollowsTheModelAndModeChanges)
{
    CabSimulator slot;
    slot.prepare (rate, 256, 2);

    CabSettings s { 1, 2, 0, 0.9f, 0.7f };
    slot.setModel (s);
    // After prepare the change is installed in the background, hence polling.
    EXPECT_TRUE (playsWithin (slot, synthesiseCabIR (s, rate), 2, 256));

    // A stereo response plays its own channel on each side; back in SIM both sides match again.
    juce::AudioBuffer<float> stereo = makeResponse (2, 3000);
    normaliseIR (stereo, rate);
    juce::AudioBuffer<float> copy (stereo);
    const auto folder = ovra::test::makeTemporaryFolder ("cabslot");
    ASSERT_TRUE (folder.isDirectory());
    const auto file = folder.getChildFile ("pair.wav");
    {
        // Written at 32 bits, more precision than the 24-bit files elsewhere, to support that
        // tight comparison; on success the writer owns the new stream, and the scope closes the
        // file before loading.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (copy, 0, copy.getNumSamples());
    }
    ASSERT_TRUE (slot.loadIRFile (file));
    slot.setUseIR (true);
    // The user response is stereo, so mismatch compares each output channel with its own channel
    // of it.
    EXPECT_TRUE (playsWithin (slot, slot.getUserIR(), 2, 256));
    EXPECT_LT (mismatch ({ { slot.getUserIR().getReadPointer (0), slot.getUserIR().getReadPointer (0) + 3000 } }, stereo), 1e-6);

    slot.setUseIR (false);
    EXPECT_TRUE (playsWithin (slot, synthesiseCabIR (s, rate), 2, 256));
    slot.setUseIR (true);
    EXPECT_TRUE (playsWithin (slot, slot.getUserIR(), 2, 256));
    // Clearing the file brings the simulation back even though IR mode is still on.
    slot.clearIR();
    EXPECT_TRUE (playsWithin (slot, synthesiseCabIR (s, rate), 2, 256));
    folder.deleteRecursively();
}

TEST (CabSlot, ResetClearsTheConvolutionHistory)
{
    CabSimulator slot;
    slot.prepare (rate, 128, 2);
    juce::AudioBuffer<float> block (2, 128);
    block.clear();
    block.setSample (0, 0, 1.0f);
    block.setSample (1, 0, 1.0f);
    // An impulse leaves a convolution tail that would spill into the next block.
    slot.process (block, 128);
    slot.reset();
    block.clear();
    slot.process (block, 128);
    // After reset, silence in must give silence out; only channel 0 is checked.
    EXPECT_EQ (block.getMagnitude (0, 128), 0.0f);
}

// Slot B takes slot A's transforms of the input they share where they match: its output must be
// exactly what it plays alone, whether the two responses differ or agree, through A's response
// changes, a reset of B alone and calls of any size.
TEST (CabSlot, TakingTheOtherSlotsTransformsChangesNoSample)
{
    // Call sizes up to the prepared 128, including 1 and odd sizes; one pass sums to 1057, so call
    // boundaries drift against any internal block grid.
    const std::vector<int> calls { 128, 128, 64, 64, 100, 28, 128, 1, 127, 128, 128, 33 };
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const CabSettings first { 0, 0, 0, 0.3f, 0.2f }, second { 2, 1, 1, 0.6f, 0.4f };
        CabSimulator slotA, slotB, alone;
        slotA.setModel (first);
        slotB.setModel (second);
        alone.setModel (second);
        for (auto* slot : { &slotA, &slotB, &alone })
            slot->prepare (sampleRate, 128, 2);

        // 0.6 s of noise, identical input for all three slots.
        const auto x = test::whiteNoise ((int) (0.6 * sampleRate), 0.5f, 3);
        juce::AudioBuffer<float> a (2, 128), b (2, 128), reference (2, 128);
        int mismatches = 0, call = 0;
        for (size_t done = 0; done < x.size(); ++call)
        {
            // Cycles through `calls` and trims the last call to the input that remains.
            const int n = (int) std::min<size_t> ((size_t) calls[(size_t) call % calls.size()], x.size() - done);
            if (call == 150)
                slotA.setModel (second); // the same response in both slots
            // B and its reference are reset together so they stay comparable; A keeps its history.
            if (call == 600)
                slotB.reset(), alone.reset();
            if (call == 900)
                slotA.setModel (first); // crossfades while B keeps playing

            for (auto* buffer : { &a, &b, &reference })
                buffer->copyFrom (0, 0, x.data() + done, n);
            slotA.process (a, n);
            // Passing slotA allows B to take A's transforms of the shared input.
            slotB.process (b, n, &slotA);
            alone.process (reference, n);
            for (int ch = 0; ch < 2; ++ch)
                mismatches += std::memcmp (b.getReadPointer (ch), reference.getReadPointer (ch), sizeof (float) * (size_t) n) != 0;
            done += (size_t) n;
        }
        EXPECT_EQ (mismatches, 0);
    }
}

TEST (CabSlot, RebuildsOnlyForChangesThatMatter)
{
    CabSimulator slot;
    CabSettings s;
    slot.setModel ({ 1, 1, 1, 0.2f, 0.2f });
    slot.setUseIR (true);
    // Before prepare the version stays 0 even though settings were stored.
    EXPECT_EQ (slot.getDisplayVersion(), 0u) << "before prepare the setters only store";

    slot.setUseIR (false);
    slot.prepare (rate, 512, 2);
    auto version = slot.getDisplayVersion();

    s = slot.getSettings();
    // Position and distance steps of 5e-5 lie under the 1e-4 threshold the messages name and must
    // not rebuild.
    s.micPos += 5e-5f;
    slot.setModel (s);
    EXPECT_EQ (slot.getDisplayVersion(), version) << "a micPos step below 1e-4";
    s.micDist += 5e-5f;
    slot.setModel (s);
    EXPECT_EQ (slot.getDisplayVersion(), version) << "a micDist step below 1e-4";

    // The position is now 2.5e-4 past the last built value, enough to rebuild once.
    s.micPos += 2e-4f;
    slot.setModel (s);
    EXPECT_EQ (slot.getDisplayVersion(), ++version);
    s.mic = 2;
    slot.setModel (s);
    EXPECT_EQ (slot.getDisplayVersion(), ++version);

    slot.setUseIR (true);
    // IR mode without a file keeps the simulation, so nothing is rebuilt.
    EXPECT_EQ (slot.getDisplayVersion(), version) << "IR mode without a file still plays the simulation";

    // A file loaded in IR mode rebuilds; while it plays, model changes are only stored.
    juce::AudioBuffer<float> ir = makeResponse (1, 500);
    const auto folder = ovra::test::makeTemporaryFolder ("cabslot");
    ASSERT_TRUE (folder.isDirectory());
    const auto file = folder.getChildFile ("ir.wav");
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), rate, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }
    ASSERT_TRUE (slot.loadIRFile (file));
    EXPECT_EQ (slot.getDisplayVersion(), ++version);
    s.speaker = 3;
    slot.setModel (s);
    // While the file plays, the model change is only stored, as getSettings confirms.
    EXPECT_EQ (slot.getDisplayVersion(), version);
    EXPECT_EQ (slot.getSettings().speaker, 3);

    // Leaving IR mode rebuilds the stored model; a file loaded in SIM mode waits for IR mode.
    slot.setUseIR (false);
    EXPECT_EQ (slot.getDisplayVersion(), ++version);
    // 4080 samples is the simulation's length at 48 kHz, so the model is playing again.
    EXPECT_EQ (slot.getDisplayIR().getNumSamples(), 4080);
    ASSERT_TRUE (slot.loadIRFile (file));
    // Loaded in SIM mode, the file only waits, so the version does not move.
    EXPECT_EQ (slot.getDisplayVersion(), version);
    slot.setUseIR (true);
    EXPECT_EQ (slot.getDisplayVersion(), ++version);
    // 500 is the file's own length, so the file now plays.
    EXPECT_EQ (slot.getDisplayIR().getNumSamples(), 500);

    slot.clearIR();
    // Clearing a playing file rebuilds the simulation and empties the stored path.
    EXPECT_EQ (slot.getDisplayVersion(), ++version);
    EXPECT_FALSE (slot.hasUserIR());
    EXPECT_EQ (slot.getIRPath().getFullPathName(), juce::String());
    folder.deleteRecursively();
}

TEST_F (CabSlotFiles, LengthAndChannelLimits)
{
    CabSimulator slot;
    // 15 samples are refused and 16 accepted, so 16 is the shortest response kept.
    EXPECT_FALSE (slot.loadIRFile (write ("fifteen.wav", makeResponse (1, 15))));
    EXPECT_FALSE (slot.hasUserIR());
    ASSERT_TRUE (slot.loadIRFile (write ("sixteen.wav", makeResponse (1, 16))));
    EXPECT_EQ (slot.getUserIR().getNumSamples(), 16);

    // 5 s at 44.1 kHz comes back as 88200 samples, 2 s at the file's own rate, which is kept
    // rather than converted.
    ASSERT_TRUE (slot.loadIRFile (write ("Long.Hall.wav", makeResponse (1, 5 * 44100), 44100.0)));
    EXPECT_EQ (slot.getUserIR().getNumSamples(), 88200);
    EXPECT_EQ (slot.getUserIRSampleRate(), 44100.0);
    // Only the last extension is stripped from a name containing dots.
    EXPECT_EQ (slot.getIRFileName(), "Long.Hall");

    // Four channels, each an impulse at its own position: the first two are kept.
    juce::AudioBuffer<float> four (4, 64);
    four.clear();
    for (int ch = 0; ch < 4; ++ch)
        four.setSample (ch, 4 * ch, 0.5f);
    ASSERT_TRUE (slot.loadIRFile (write ("quad.wav", four)));
    ASSERT_EQ (slot.getUserIR().getNumChannels(), 2);
    EXPECT_GT (std::abs (slot.getUserIR().getSample (0, 0)), 0.1f);
    EXPECT_GT (std::abs (slot.getUserIR().getSample (1, 4)), 0.1f);
    // Channel 1 has nothing at sample 0, so it is the file's second channel and not a copy of the
    // first.
    EXPECT_EQ (slot.getUserIR().getSample (1, 0), 0.0f);
}

TEST_F (CabSlotFiles, FlacAndAiffLoadNormalised)
{
    for (const char* name : { "cab.flac", "cab.aiff" })
    {
        SCOPED_TRACE (name);
        CabSimulator slot;
        const auto source = makeResponse (2, 2400);
        ASSERT_TRUE (slot.loadIRFile (write (name, source)));
        EXPECT_EQ (slot.getUserIR().getNumChannels(), 2);
        EXPECT_EQ (slot.getUserIR().getNumSamples(), 2400);

        // Normalising again finds the level already at 1.
        juce::AudioBuffer<float> again (slot.getUserIR());
        normaliseIR (again, rate);
        EXPECT_NEAR (again.getSample (0, 10) / slot.getUserIR().getSample (0, 10), 1.0f, 1e-5f);
        // The 24-bit file keeps the shape of the source.
        EXPECT_NEAR (slot.getUserIR().getSample (1, 5) / slot.getUserIR().getSample (1, 7), source.getSample (1, 5) / source.getSample (1, 7), 1e-3f);
    }
}

TEST_F (CabSlotFiles, RefusedFilesChangeNothing)
{
    CabSimulator slot;
    // IR mode before prepare, so the good file is the one playing when the refusals are tried.
    slot.setUseIR (true);
    slot.prepare (rate, 256, 2);
    const auto good = write ("good.wav", makeResponse (2, 1000));
    ASSERT_TRUE (slot.loadIRFile (good));
    const auto version = slot.getDisplayVersion();
    // Kept to prove afterwards that no refused load touched the stored response.
    const juce::AudioBuffer<float> before (slot.getUserIR());

    const auto text = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("this is not audio, only text with a .wav name\n"));
    const auto subfolder = folder.getChildFile ("folder.wav");
    ASSERT_TRUE (subfolder.createDirectory());

    EXPECT_FALSE (slot.loadIRFile (text));
    EXPECT_FALSE (slot.loadIRFile (subfolder));
    EXPECT_FALSE (slot.loadIRFile (folder.getChildFile ("missing.wav")));
    EXPECT_FALSE (slot.loadIRFile (juce::File()));
    // Both the File overload and the String overload refuse empty input.
    EXPECT_FALSE (slot.loadIRFile (juce::String()));

    // A relative path is refused even where it would name a readable file.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The working directory changes so that "good.wav" would resolve to a real file; it is
    // restored before any assertion can return early.
    folder.setAsCurrentWorkingDirectory();
    EXPECT_FALSE (slot.loadIRFile (juce::String ("good.wav")));
    EXPECT_FALSE (slot.loadIRFile (juce::String ("./good.wav")));
    previous.setAsCurrentWorkingDirectory();
    EXPECT_TRUE (CabSimulator::isAbsolutePath (good.getFullPathName()));

   #if JUCE_LINUX || JUCE_MAC
    // Opening a FIFO for reading blocks until a writer appears: it must not even be opened.
    const auto fifo = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // Shared with the thread so the promise outlives this scope if the read never returns.
    auto result = std::make_shared<std::promise<bool>>();
    auto answer = result->get_future();
    std::thread ([result, fifo] {
        juce::AudioBuffer<float> ignored;
        double ignoredRate = 0.0;
        result->set_value (CabSimulator::readImpulseResponseFile (fifo, ignored, ignoredRate));
    }).detach();
    // Three seconds for the static reader to return on a FIFO.
    ASSERT_EQ (answer.wait_for (std::chrono::seconds (3)), std::future_status::ready) << "loading a FIFO blocked";
    EXPECT_FALSE (answer.get());
    EXPECT_FALSE (slot.loadIRFile (fifo));
   #endif

    // Every refusal leaves the path, the version and each sample exactly as before.
    EXPECT_EQ (slot.getIRPath(), good);
    EXPECT_EQ (slot.getDisplayVersion(), version);
    ASSERT_EQ (slot.getUserIR().getNumSamples(), before.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < before.getNumSamples(); ++n)
            ASSERT_EQ (slot.getUserIR().getSample (ch, n), before.getSample (ch, n));
}

TEST_F (CabSlotFiles, MonoSlotAveragesAStereoFile)
{
    auto source = makeResponse (2, 1200);
    CabSimulator slot;
    // The file is loaded in IR mode before prepare, which then builds it for one channel.
    slot.setUseIR (true);
    ASSERT_TRUE (slot.loadIRFile (write ("pair.wav", source)));
    slot.prepare (rate, 512, 1);

    const auto& ir = slot.getUserIR();
    juce::AudioBuffer<float> average (1, ir.getNumSamples());
    // The expected mono response is the sample-wise mean of the two loaded channels.
    for (int n = 0; n < ir.getNumSamples(); ++n)
        average.setSample (0, n, 0.5f * (ir.getSample (0, n) + ir.getSample (1, n)));

    const auto display = slot.getDisplayIR();
    ASSERT_EQ (display.getNumChannels(), 1);
    EXPECT_LT (mismatch ({ { display.getReadPointer (0), display.getReadPointer (0) + display.getNumSamples() } }, average), 1e-6);
    EXPECT_LT (mismatch (impulseThrough (slot, 1, 1500, 512), average), 1e-4);
}

namespace
{
// Largest step between consecutive samples of channel `ch` over [from, to).
double largestStep (const Channels& y, size_t ch, size_t from, size_t to)
{
    double worst = 0.0;
    // Starts at no lower than 1 so that n - 1 is always valid.
    for (size_t n = std::max<size_t> (from, 1); n < to; ++n)
        worst = std::max (worst, (double) std::abs (y[ch][n] - y[ch][n - 1]));
    return worst;
}

// A 220 Hz sine through the slot for `seconds`; `atSwitch` runs once after `switchAt` seconds.
template <typename Switch>
Channels playSine (CabSimulator& slot, double seconds, double switchAt, Switch&& atSwitch)
{
    constexpr int block = 256;
    // Rounded down to whole blocks: 1.5 s at 48 kHz is 72000 samples, 281 blocks, 71936 samples.
    const int total = (int) (seconds * rate) / block * block;
    // The sine is one block longer than needed.
    const auto sine = test::sine (220.0, rate, total + block, 0.2f);
    Channels out (2, std::vector<float> ((size_t) total));
    juce::AudioBuffer<float> buffer (2, block);
    bool switched = false;
    for (int start = 0; start + block <= total; start += block)
    {
        // Fires at the first block starting at or after the switch time; 0.4 s is 19200 samples,
        // exactly the start of block 75.
        if (! switched && start >= (int) (switchAt * rate))
        {
            atSwitch();
            switched = true;
        }
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, sine.data() + start, block);
        slot.process (buffer, block);
        for (int ch = 0; ch < 2; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block, out[(size_t) ch].begin() + start);
        // Real time, roughly: the background loader gets its chance between blocks.
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return out;
}
} // namespace

TEST_F (CabSlotFiles, SwitchingResponsesCrossfadesWithoutAClick)
{
    const auto stereoFile = write ("room.wav", makeResponse (2, 4000));
    // The two settings lie at opposite corners of the choices and positions, so the sound changes
    // clearly.
    const CabSettings first { 0, 0, 0, 0.0f, 0.0f }, second { 2, 3, 2, 1.0f, 1.0f };

    struct Case
    {
        const char* name;
        std::function<void (CabSimulator&)> before, change;
    };
    const std::vector<Case> cases {
        { "model change", [&] (CabSimulator& s) { s.setModel (first); }, [&] (CabSimulator& s) { s.setModel (second); } },
        { "simulation to stereo file", [&] (CabSimulator& s) { s.setModel (first); ASSERT_TRUE (s.loadIRFile (stereoFile)); },
          [&] (CabSimulator& s) { s.setUseIR (true); } },
        { "stereo file to simulation", [&] (CabSimulator& s) { s.setModel (first); ASSERT_TRUE (s.loadIRFile (stereoFile)); s.setUseIR (true); },
          [&] (CabSimulator& s) { s.setUseIR (false); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CabSimulator slot;
        // Runs before prepare, so its settings and file are only stored and prepare builds them
        // directly.
        c.before (slot);
        slot.prepare (rate, 256, 2);
        const auto y = playSine (slot, 1.5, 0.4, [&] { c.change (slot); });

        const size_t switchAt = (size_t) (0.4 * rate), end = y[0].size();
        for (size_t ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE (ch);
            // Steady playback is measured over 0.2 s before the switch and over the last 0.2 s.
            const double steadyBefore = largestStep (y, ch, (size_t) (0.2 * rate), switchAt);
            const double steadyAfter = largestStep (y, ch, end - (size_t) (0.2 * rate), end);
            const double during = largestStep (y, ch, switchAt, end);

            // The sound did change: an abrupt switch would have jumped by far more than a step.
            // 2400 samples hold exactly 11 cycles, so both windows see the same input phase.
            const size_t cycles = 2400, offset = cycles * ((end - switchAt) / cycles);
            double difference = 0.0;
            for (size_t n = switchAt - cycles; n < switchAt; ++n)
                difference = std::max (difference, (double) std::abs (y[ch][n] - y[ch][n + offset]));
            // The response must really have changed: the same input phase gives outputs more than
            // three times the largest steady step apart.
            EXPECT_GT (difference, 3.0 * std::max (steadyBefore, steadyAfter));

            // A click steps 10 to 60 times further than steady playback. Where the crossfade lands
            // depends on when the loader thread finishes, and the two overlapping responses may
            // step up to about 1.2 times further than either one alone.
            EXPECT_LT (during, 1.5 * std::max (steadyBefore, steadyAfter));
        }
    }
}

TEST_F (CabSlotFiles, AudioThreadNeverAllocatesWhileTakingNewResponses)
{
    const auto stereoFile = write ("room.wav", makeResponse (2, 4000));
    CabSimulator slot;
    slot.prepare (rate, 128, 2);
    ASSERT_TRUE (slot.loadIRFile (stereoFile));

    juce::AudioBuffer<float> buffer (2, 128);
    // One block of noise, replayed into both channels every call.
    const auto noise = test::whiteNoise (128, 0.3f);
    // The flag is raised only around process, so only the audio call's own allocations are
    // counted, and the sleep lets background work run.
    auto play = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            buffer.copyFrom (0, 0, noise.data(), 128);
            buffer.copyFrom (1, 0, noise.data(), 128);
            countAllocations = true;
            slot.process (buffer, 128);
            countAllocations = false;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    };

    // Blocks played before any change, after the file was loaded.
    play (20);
    for (int round = 0; round < 6; ++round)
    {
        CabSettings s;
        s.speaker = round % 4;
        s.micPos = 0.1f * (float) round;
        slot.setModel (s);
        play (30);
        // Even rounds play the stereo file and odd rounds the simulation, so each round changes
        // the model and then the mode.
        slot.setUseIR (round % 2 == 0); // moves between the mono and the stereo convolver
        play (200);
    }
    // Any allocation inside process during these rounds would have been counted.
    EXPECT_EQ (allocationCount.load(), 0);
    EXPECT_TRUE (test::allFinite ({ buffer.getReadPointer (0), buffer.getReadPointer (0) + 128 }));
}
