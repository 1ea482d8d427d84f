#pragma once

// Keeps JUCE's message manager alive for the whole test run: processors start timers and hosted
// plug-ins need a message thread. No display is needed.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace ovra::test
{

class JuceEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

inline const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());

} // namespace ovra::test
