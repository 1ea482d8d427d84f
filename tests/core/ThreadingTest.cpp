// The audio thread runs while the message thread and the host's other threads do their work.
// Meant for ThreadSanitizer: each case is bounded in time and only has to finish cleanly with
// sane audio; the sanitizer reports any race.

#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "support/JuceEnvironment.h"
#include "support/TemporaryHome.h"
#include "support/Signals.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

class ThreadingTest : public ::testing::Test
{
protected:
    ovra::test::TemporaryHome home; // first, so nothing resolves the real HOME

    void SetUp() override
    {
        processor = std::make_unique<OvraAudioProcessor>();
        processor->prepareToPlay (48000.0, 256);
    }

    void TearDown() override
    {
        stopAudio();
        processor.reset();
    }

    // Runs processBlock on its own thread, as a host's audio callback does, until stopped.
    void startAudio()
    {
        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> block (2, 256);
            juce::MidiBuffer midi;
            const auto noise = ovra::test::whiteNoise (256 * 64, 0.3f, 5);
            for (size_t round = 0; running.load(); ++round)
            {
                const auto offset = (round % 64) * 256;
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, noise.data() + offset, 256);
                processor->processBlock (block, midi);
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < 256; ++n)
                        if (! std::isfinite (block.getSample (c, n)) || std::abs (block.getSample (c, n)) > 8.0f)
                            badSamples.fetch_add (1);
                blocks.fetch_add (1);
            }
        });
    }

    void stopAudio()
    {
        running = false;
        if (audio.joinable())
            audio.join();
    }

    template <typename Work>
    void forAbout (double seconds, Work&& work)
    {
        const auto end = Clock::now() + std::chrono::duration<double> (seconds);
        for (int i = 0; Clock::now() < end; ++i)
            work (i);
    }

    void expectAudioRanCleanly()
    {
        stopAudio();
        EXPECT_GT (blocks.load(), 10);
        EXPECT_EQ (badSamples.load(), 0);
    }

    juce::File writeWav (const juce::String& name, int length)
    {
        auto file = home.getFile().getChildFile (name);
        juce::AudioBuffer<float> ir (2, length);
        const auto noise = ovra::test::whiteNoise (length, 0.8f, 3);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < length; ++n)
                ir.setSample (c, n, noise[(size_t) n] * std::exp (-(float) n / 300.0f));
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
        {
            stream.release();
            writer->writeFromAudioSampleBuffer (ir, 0, length);
        }
        return file;
    }

    std::unique_ptr<OvraAudioProcessor> processor;
    std::thread audio;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, badSamples { 0 };
};

TEST_F (ThreadingTest, ResponsesLoadAndClearWhileAudioRuns)
{
    const juce::File files[] = { writeWav ("short.wav", 2000), writeWav ("long.wav", 24000) };
    startAudio();
    forAbout (1.5, [&] (int i)
    {
        const int slot = i % 2;
        switch (i % 4)
        {
            case 0:
            case 1: EXPECT_TRUE (processor->loadIR (slot, files[(i / 4) % 2])); break;
            case 2: processor->clearIR (slot); break;
            default: processor->syncCabSettings(); break;
        }
        (void) processor->getCab (slot).getDisplayIR();
    });
    expectAudioRanCleanly();
}

TEST_F (ThreadingTest, ParametersChangeFromAnotherThreadWhileAudioRuns)
{
    startAudio();
    std::atomic<bool> busy { true };
    // One thread plays the host's automation, the message thread its timer and a preset load.
    std::thread automation ([&]
    {
        juce::Random random (11);
        const auto parameters = processor->getParameters();
        while (busy.load())
        {
            auto* parameter = parameters[random.nextInt (parameters.size())];
            if (parameter != processor->getBypassParameter())
                parameter->setValueNotifyingHost (random.nextFloat());
        }
    });
    forAbout (1.5, [&] (int i)
    {
        processor->syncCabSettings();
        if (i % 50 == 0)
            processor->presetManager->loadPreset ((i / 50) % 9);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    busy = false;
    automation.join();
    expectAudioRanCleanly();
}

TEST_F (ThreadingTest, StateIsSavedAndRestoredWhileAudioRuns)
{
    startAudio();
    juce::MemoryBlock reference;
    processor->getStateInformation (reference);
    forAbout (1.5, [&] (int i)
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        EXPECT_GT (block.getSize(), 100u);
        if (i % 10 == 0)
            processor->setStateInformation (reference.getData(), (int) reference.getSize());
    });
    expectAudioRanCleanly();
}
// Until a host attaches its run loop, the plug-in's timer runs on a thread of its own while the host
// prepares, restores and changes cabinet settings from its UI thread, with no audio running. Here
// the test's main thread plays the timer's thread (its dispatch loop runs the timer, hurried to
// every millisecond) and a second thread plays the host.
TEST_F (ThreadingTest, TimerRacesTheHostsPreparationStateAndCabinetCalls)
{
    const juce::File files[] = { writeWav ("a.wav", 3000), writeWav ("b.wav", 9000) };
    juce::MemoryBlock reference;
    processor->getStateInformation (reference);
    processor->startTimer (1);

    std::atomic<int> rounds { 0 };
    std::thread host ([&]
    {
        auto& state = processor->valueTreeState;
        const char* settings[] = { "speaker", "mic", "micPos", "cabinet2", "micDist2", "cabMode", "cabMode2" };
        juce::Random random (17);
        const auto end = Clock::now() + std::chrono::milliseconds (1500);
        for (int i = 0; Clock::now() < end; ++i)
        {
            auto* parameter = state.getParameter (settings[i % 7]);
            parameter->setValueNotifyingHost (random.nextFloat());
            switch (i % 6)
            {
                case 0: processor->prepareToPlay (i % 12 == 0 ? 44100.0 : 48000.0, 128 << (i % 3)); break;
                case 1: processor->setStateInformation (reference.getData(), (int) reference.getSize()); break;
                case 2: processor->loadIR (i % 2, files[(i / 6) % 2]); break;
                case 3: processor->clearIR (i % 2); break;
                case 4: { juce::MemoryBlock block; processor->getStateInformation (block); } break;
                default: (void) processor->getIRName (i % 2); break;
            }
            rounds.fetch_add (1);
        }
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    host.join();
    processor->stopTimer();

    EXPECT_GT (rounds.load(), 12);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    const auto noise = ovra::test::whiteNoise (256, 0.3f, 9);
    for (int c = 0; c < 2; ++c)
        block.copyFrom (c, 0, noise.data(), 256);
    processor->processBlock (block, midi);
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (ovra::test::allFinite ({ block.getReadPointer (c), block.getReadPointer (c) + 256 }));
}

// VST3 asks hosts to restore states on the UI thread, but some use a thread of their own, with the
// editor open. The test's main thread plays the UI thread: the editor's timer, the preset field's
// paint and the preset bar's steps and rescans, while a second thread restores states that name a
// factory preset, a user preset and a name the list does not hold.
TEST_F (ThreadingTest, EditorFollowsThePresetWhileTheHostRestoresStatesOnItsOwnThread)
{
    auto& presets = *processor->presetManager;
    const auto stateNaming = [this, &presets] (const juce::String& name)
    {
        presets.setCurrentPresetName (name);
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    };
    ASSERT_TRUE (presets.savePreset ("Mine"));
    const juce::MemoryBlock states[] = { stateNaming ("Kinda country"), stateNaming ("Mine"), stateNaming ("From a project") };

    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());
    auto* editor = dynamic_cast<OvraAudioProcessorEditor*> (created.get());
    ASSERT_NE (editor, nullptr);
    auto& field = editor->header.presetButton;

    std::atomic<bool> busy { true };
    std::atomic<int> restores { 0 };
    std::thread host ([&]
    {
        for (int i = 0; busy.load(); ++i)
        {
            const auto& state = states[i % 3];
            processor->setStateInformation (state.getData(), (int) state.getSize());
            restores.fetch_add (1);
        }
    });

    int ticks = 0;
    forAbout (1.5, [&] (int i)
    {
        editor->timerCallback();
        (void) field.createComponentSnapshot (field.getLocalBounds());
        if (i % 10 == 5)
            editor->header.nextButton.onClick();
        if (i % 10 == 9)
            presets.refresh();
        ++ticks;
    });
    busy = false;
    host.join();

    EXPECT_GT (restores.load(), 10);
    EXPECT_GT (ticks, 10);

    // With the host done, the next tick is not skipped and catches up with the last restore.
    editor->timerCallback();
    EXPECT_EQ (editor->header.lastChangeCounter, presets.changeCounter);
}

// The same with the CAB page showing: its ticks and paints read whether each slot holds and plays a
// loaded response while the host's restores load, switch and clear them.
TEST_F (ThreadingTest, CabPageFollowsTheSlotsWhileTheHostRestoresStatesOnItsOwnThread)
{
    const auto ir = writeWav ("room.wav", 3000);
    juce::MemoryBlock states[3];
    processor->getStateInformation (states[0]); // no responses
    ASSERT_TRUE (processor->loadIR (0, ir));
    ASSERT_TRUE (processor->loadIR (1, ir));
    processor->getStateInformation (states[1]); // both loaded and played
    processor->valueTreeState.getParameter ("cabMode")->setValueNotifyingHost (0.0f);
    processor->getStateInformation (states[2]); // loaded, slot A back on its simulation
    processor->clearIR (0);
    processor->clearIR (1);

    processor->editorPage = 2;
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());
    auto* editor = dynamic_cast<OvraAudioProcessorEditor*> (created.get());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (editor->cabPage != nullptr && editor->cabPage->isVisible());

    std::atomic<bool> busy { true };
    std::atomic<int> restores { 0 };
    std::thread host ([&]
    {
        for (int i = 0; busy.load(); ++i)
        {
            const auto& state = states[i % 3];
            processor->setStateInformation (state.getData(), (int) state.getSize());
            restores.fetch_add (1);
            std::this_thread::yield(); // the lock favours no one: let the page in between restores
        }
    });

    // Counted rather than timed: under the sanitizer a restore with its responses takes long.
    for (int ticks = 0; ticks < 20 || restores.load() < 20; ++ticks)
    {
        for (auto* slot : { &editor->cabPage->slotA, &editor->cabPage->slotB })
        {
            slot->tick();
            (void) slot->irLine();
            (void) slot->plotNameLine();
        }
        (void) editor->cabPage->createComponentSnapshot (editor->cabPage->getLocalBounds().withSizeKeepingCentre (400, 200));
    }
    busy = false;
    host.join();
}

} // namespace
