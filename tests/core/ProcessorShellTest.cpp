#include "core/PluginProcessor.h"
#include "support/JuceEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Set = juce::AudioChannelSet;

TEST (ProcessorShell, AcceptsMonoOrStereoEachWay)
{
    OvraAudioProcessor processor;
    struct Case
    {
        Set input, output;
        bool accepted;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), true },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::createLCR(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.input.getDescription() + " -> " + c.output.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted);
    }

    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noInput));
}

TEST (ProcessorShell, IdentityProgramsTailAndBypass)
{
    OvraAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "OVRA AMP");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (7), "Default");
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Other");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");

    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 8.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.editorPage, 1);

    auto* bypass = dynamic_cast<juce::RangedAudioParameter*> (processor.getBypassParameter());
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), "bypass");

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

// Until a host attaches its run loop, the plug-in's timer runs on a thread of its own while the host
// creates and destroys instances on its UI thread, and the framework's wrapper releases an instance
// under the message manager's lock. Here the test's main thread dispatches the timer (hurried to every
// millisecond, so a tick is always due) and a second thread plays the host: it destroys each instance,
// as the wrapper does, once the timer has been seen to run for it.
TEST (ProcessorShell, DestroyingWhileTheTimerIsDueIsSafe)
{
    std::atomic<int> destroyed { 0 };
    std::thread host ([&]
    {
        for (int i = 0; i < 20; ++i)
        {
            auto processor = std::make_unique<OvraAudioProcessor>();
            processor->startTimer (1);
            auto& cab = processor->getCab (0);
            const auto before = cab.getDisplayVersion();
            auto* speaker = processor->valueTreeState.getParameter ("speaker");
            speaker->setValueNotifyingHost (speaker->getValue() < 0.5f ? 1.0f : 0.0f);
            while (cab.getDisplayVersion() == before) // the timer brings the new speaker to the slot
                std::this_thread::yield();
            {
                const juce::MessageManagerLock lock;
                processor.reset();
            }
            destroyed.fetch_add (1);
        }
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    host.join();
    EXPECT_EQ (destroyed.load(), 20);
}
} // namespace
