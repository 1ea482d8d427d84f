#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ovra
{

struct FactoryPresetValue
{
    juce::String id;
    float value; // plain value in the parameter's own units; choices as index, switches as 0 or 1
};

struct FactoryPreset
{
    juce::String name;
    std::vector<FactoryPresetValue> values;
};

// The nine presets shipped with the plug-in, in the order they head the preset list.
const std::vector<FactoryPreset>& getFactoryPresets();

} // namespace ovra
