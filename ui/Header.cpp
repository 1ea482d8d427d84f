#include "ui/Header.h"

#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "ui/Theme.h"

namespace ovra::ui
{

Header::Header (OvraAudioProcessor& processorToUse)
    : processor (processorToUse),
      bypassAttachment (*processorToUse.valueTreeState.getParameter ("bypass"),
                        [this] (float value)
                        {
                            bypassed = value >= 0.5f;
                            repaint();
                        })
{
    bypassAttachment.sendInitialUpdate();
    presetButton.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (presetButton);
    setOpaque (true);
}

Header::~Header() = default;

void Header::resized()
{
    const auto s = (float) getHeight() / 64.0f;
    presetButton.setBounds (juce::roundToInt (614.0f * s), juce::roundToInt (14.0f * s), juce::roundToInt (372.0f * s),
                            juce::roundToInt (36.0f * s));
}

void Header::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = h / 64.0f;
    g.setGradientFill (juce::ColourGradient::vertical (Theme::Colours::panel, 0.0f, Theme::Colours::background, h));
    g.fillAll();

    Theme::glowText (g, "OVRA", { 28.0f * s, 12.0f * s, 200.0f * s, 40.0f * s }, Theme::font (27.0f * s, Theme::light, 0.55f),
                     juce::Justification::centredLeft, Theme::Colours::glow, Theme::Colours::accent, 0.9f, 7.0f * s);

    auto name = processor.presetManager->currentName.toUpperCase();
    if (processor.presetManager->isModified())
        name << " *";
    Theme::glowText (g, name, presetButton.getBounds().toFloat(), Theme::font (14.0f * s, Theme::medium, 0.22f),
                     juce::Justification::centred, Theme::Colours::text, Theme::Colours::accent, 0.25f, 5.0f * s);

    g.setColour (bypassed ? Theme::Colours::textDim : Theme::Colours::accent);
    g.drawEllipse (juce::Rectangle<float> (22.0f * s, 22.0f * s).withCentre ({ 1554.0f * s, 32.0f * s }), 1.8f * s);

    auto line = juce::ColourGradient::horizontal (Theme::Colours::accent.withAlpha ((juce::uint8) 0), 0.0f,
                                                  Theme::Colours::accent.withAlpha ((juce::uint8) 0), w);
    line.addColour (0.5, Theme::Colours::accent.withAlpha ((juce::uint8) 102));
    g.setGradientFill (line);
    g.fillRect (0.0f, h - 1.0f, w, 1.0f);
}

} // namespace ovra::ui
