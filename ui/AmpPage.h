#pragma once

#include "ui/Dials.h"
#include "ui/Page.h"
#include "ui/Switches.h"

#include <array>
#include <memory>
#include <vector>

namespace ovra::ui
{

// The amplifier's page: six knobs and the channel switch over a picture of the amp, and a live amp that
// follows the sound. It looks switched off in silence, lights up with the output level, its valves
// glow, the floor glows with the bass, note onsets flash it, embers rise while it plays hard, and the
// IN and OUT meters stand at its edges. The editor ticks it on every timer tick, also while hidden.
class AmpPage final : public Page
{
public:
    explicit AmpPage (OvraAudioProcessor& processor);
    ~AmpPage() override;

    void tick() override;
    void layout() override;
    void loadPictures() override;
    void paintStatic (juce::Graphics&) override;
    void paintDynamic (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    // One rising particle, in artwork units.
    struct Ember
    {
        float x, y;
        float vx, vy; // per tick; negative vy rises
        float life, fade;
        float size;  // core diameter
        float phase; // sway and twinkle, radians
    };

    // What one meter shows: the alpha of each segment and of its halo, and the readout.
    struct MeterLook
    {
        std::array<juce::uint8, 24> fill {};
        std::array<juce::uint8, 24> halo {};
        juce::String readout;

        bool operator== (const MeterLook& other) const
        {
            return fill == other.fill && halo == other.halo && readout == other.readout;
        }
        bool operator!= (const MeterLook& other) const { return ! operator== (other); }
    };

    static MeterLook meterLook (float level);
    static constexpr int maxEmbers = 40;

    std::array<DialKnob, 6> dials;
    ChannelSwitch channelSwitch;

private:
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> dialAttachments;
    juce::Image auraLayer; // with ampOffLayer, made from the pictures while the page is shown
    juce::Image logo, logoGlow;
    juce::Point<int> logoGlowOrigin;
    juce::Image ampOffLayer;
    juce::Image captionGlowLayer;

public:
    // The animation state, starting dark and switched off.
    float offAmount = 1.0f;
    float ampGlow = 0.0f;
    float auraLevel = 0.0f;
    float lowGlow = 0.0f;
    float onsetFlash = 0.0f;
    float inPeak = 0.0f, outPeak = 0.0f;
    int lastOnsetCount = 0;
    bool onsetSeen = false;
    std::vector<Ember> embers;

private:
    juce::Random random { 114820 }; // every page starts the same sequence
    float spawnCredit = 0.0f;
    bool wasAnimating = true;
    std::array<MeterLook, 2> shownMeters; // what the IN and OUT meters showed at the last tick

    bool isBypassed() const;
    void spawnEmber();
    void moveEmbers();
    juce::Rectangle<float> logoBounds() const;
    juce::Rectangle<int> meterArea (int meter) const;
    void drawMeter (juce::Graphics&, float designX, float level, const juce::String& name) const;
    void drawValveGlow (juce::Graphics&, float x, float y, float halfWidth, float halfHeight, float level) const;
    void drawValueBubble (juce::Graphics&, DialKnob&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpPage)
};

} // namespace ovra::ui
