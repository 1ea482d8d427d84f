// Meant to run under ThreadSanitizer as well: one thread plays the audio role without pause
// while this one rebuilds, loads and clears responses and reads the display copy.

#include "engine/CabSimulator.h"

#include "support/Signals.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ovra;

// One thread plays without pause and resets every 64 blocks, while this thread changes settings,
// loads files, switches modes and clears files for at least 1.5 s and at least 8 rounds; the
// output must stay finite and the display copy must never be empty.
TEST (CabThreading, ResponsesChangeWhileAnotherThreadProcesses)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;

    const auto folder = ovra::test::makeTemporaryFolder ("cabthreads");
    ASSERT_TRUE (folder.isDirectory());
    // A mono file of 3000 samples and a stereo file of 3500 samples, so loads alternate between
    // channel counts.
    std::array<juce::File, 2> files { folder.getChildFile ("mono.wav"), folder.getChildFile ("stereo.wav") };
    for (int i = 0; i < 2; ++i)
    {
        juce::AudioBuffer<float> ir (i + 1, 3000 + 500 * i);
        for (int ch = 0; ch < ir.getNumChannels(); ++ch)
        {
            const auto noise = test::whiteNoise (ir.getNumSamples(), 0.5f, (uint32_t) (3 + ch + i));
            for (int n = 0; n < ir.getNumSamples(); ++n)
                ir.setSample (ch, n, noise[(size_t) n] * std::exp (-n / 200.0f));
        }
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::FileOutputStream (files[(size_t) i]), rate, (unsigned) ir.getNumChannels(), 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }

    CabSimulator slot;
    slot.prepare (rate, block, 2);

    // Atomics shared with the audio thread: the stop signal, a block count and a flag that only
    // ever turns false.
    std::atomic<bool> running { true };
    std::atomic<int> blocksPlayed { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, block);
        const auto noise = test::whiteNoise (block, 0.25f);
        int count = 0;
        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, noise.data(), block);
            slot.process (buffer, block);
            // True on every 64th block.
            if ((++count & 63) == 0)
                slot.reset(); // as the engine does when a cabinet is switched back on
            for (int ch = 0; ch < 2; ++ch)
                if (! test::allFinite ({ buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block }))
                    finite.store (false);
            blocksPlayed.fetch_add (1);
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
    int round = 0;
    // Continues until the deadline has passed and at least 8 rounds are done.
    while (std::chrono::steady_clock::now() < deadline || round < 8)
    {
        CabSettings s;
        s.speaker = round % 4;
        s.mic = (round / 4) % 4;
        s.micPos = (float) (round % 10) * 0.1f;
        slot.setModel (s);
        EXPECT_TRUE (slot.loadIRFile (files[(size_t) (round % 2)]));
        // Rounds divisible by 3 play the simulation and the rest play the loaded file.
        slot.setUseIR (round % 3 != 0);
        // Rounds 4, 9, 14 and so on drop the file just loaded.
        if (round % 5 == 4)
            slot.clearIR();
        EXPECT_GT (slot.getDisplayIR().getNumSamples(), 0);
        ++round;
    }

    // The audio thread is stopped and joined before the folder it might read is deleted.
    running.store (false);
    audio.join();
    folder.deleteRecursively();

    EXPECT_TRUE (finite.load());
    // More than 100 blocks shows the audio thread really ran alongside the changes.
    EXPECT_GT (blocksPlayed.load(), 100);
}
