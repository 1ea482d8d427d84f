#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class OvraAudioProcessor;

namespace ovra
{

class PresetManager final
{
public:
    explicit PresetManager (OvraAudioProcessor& owner) : processor (owner) {}

private:
    OvraAudioProcessor& processor;
};

} // namespace ovra
