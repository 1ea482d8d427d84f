#include "ui/Footer.h"

#include "ui/Theme.h"

namespace ovra::ui
{

Footer::Footer (OvraAudioProcessor& processorToUse) : processor (processorToUse)
{
    setOpaque (true);
}

Footer::~Footer() = default;

void Footer::tick() {}

void Footer::paint (juce::Graphics& g)
{
    g.fillAll (Theme::Colours::background);
    g.setColour (Theme::Colours::line);
    g.fillRect (0, 0, getWidth(), 1);
}

} // namespace ovra::ui
