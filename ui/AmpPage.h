#pragma once

#include "ui/AmpFrame.h"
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
//
// The lights that cover the whole amp (the unlit picture, the caption glow, the aura and the floor
// glow) and the valves' glows are mixed into one picture, the frame (AmpFrame), kept at the physical
// pixel size between paints and cut into tiles. A tick has mixed again and repainted only the tiles its
// light moved by two levels (of 255) since they were mixed, or by a quarter level once the light holds
// still. The embers, logo and meters repaint the tiles they lie over, with those, so that a tick asks
// for a few large rectangles. Where the graphics are the software renderer's, the frame, the embers and
// the logo's glow are laid straight into the window's picture (RendererTarget).
class AmpPage final : public Page
{
public:
    explicit AmpPage (OvraAudioProcessor& processor);
    ~AmpPage() override;

    void tick() override;
    void layout() override;
    void loadPictures() override;
    void paint (juce::Graphics&) override;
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
        juce::Rectangle<int> shown {}; // where it was drawn, in the page's pixels; empty until then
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

    // How strongly each light mixed into the frame shows.
    AmpFrame::Lights lights() const;

    std::array<DialKnob, 6> dials;
    ChannelSwitch channelSwitch;

private:
    // A valve window's glow: where it is, and how bright it is beside the valves.
    struct Valve
    {
        float x, y, halfWidth, halfHeight, level;
    };
    static std::array<Valve, 8> valves();
    static constexpr int shadePart = 1, glowPart = 2, corePart = 4;

    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> dialAttachments;
    juce::Image logo, logoGlow;
    juce::Point<int> logoGlowOrigin;

    // The unlit picture and the aura's mask at the frame's size, decoded when the cache is rebuilt and
    // kept until the frame is made from them.
    juce::Image unlitPicture, auraMask;
    AmpFrame frame;
    std::vector<juce::uint8> reshow; // for each of the frame's tiles: to be repainted as it is, for a light drawn over it
    juce::Image logoPlane; // the logo's alpha at its drawn size, over the rectangle logoPlaneArea
    juce::Rectangle<int> logoPlaneArea;

    // Changed tiles gathered into rectangles to repaint, in tiles.
    struct Band
    {
        juce::Rectangle<int> area;
        int changed = 0; // tiles in it that changed
        bool grown = false; // took a run in the row being gathered
    };
    std::vector<Band> bands;
    AmpFrame::Lights lastLights;
    float shownLogoGlow = -1.0f, shownLogoFlash = -1.0f;
    float tickGlow = 0.0f, tickFlash = 0.0f; // as at the last tick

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
    std::array<MeterLook, 2> shownMeters; // what the IN and OUT meters showed at the last tick

    bool isBypassed() const;
    void buildFrame (float scale);
    void repaintChangedTiles();
    // Repaints the tiles an area over the frame touches, with those mixed again at this tick: the
    // window system and the renderer pay for every rectangle, and the embers and logo lie over the
    // tiles that change most.
    void repaintOver (juce::Rectangle<int> area);
    void repaintLights();
    juce::Rectangle<int> valveArea (const Valve&) const;
    juce::Rectangle<int> logoArea() const;
    juce::Rectangle<int> emberArea (const Ember&) const;
    void spawnEmber();
    void moveEmbers();
    juce::Rectangle<float> logoBounds() const;
    juce::Rectangle<int> meterArea (int meter) const;
    // What of a meter must repaint for it to show `to` after `from`: the segments that changed and the
    // readout, each empty when nothing of it visibly moved.
    using MeterChange = std::array<juce::Rectangle<int>, 2>;
    MeterChange meterChange (int meter, const MeterLook& from, const MeterLook& to) const;
    void drawMeter (juce::Graphics&, float designX, float level, const juce::String& name) const;
    void drawValveGlow (juce::Graphics&, const Valve&, float shade, float glow, int parts) const;
    void drawValueBubble (juce::Graphics&, DialKnob&) const;
    juce::Rectangle<float> bubbleBounds (DialKnob&, const juce::String& text, const juce::Font&) const;
    juce::Font bubbleFont() const;
    void repaintBubble (size_t knob);
    std::array<juce::Rectangle<int>, 6> shownBubbles; // where each dial's value bubble was drawn
    void drawEmbers (juce::Graphics&);
    struct EmberSprite
    {
        juce::Image glow, core; // at full strength, in the frame's pixels
        float centre = 0.0f, scale = 0.0f;
    };
    std::array<EmberSprite, 29> emberSprites; // by size, an eighth of a unit apart from 2.5 to 6
    const EmberSprite& emberSprite (float size);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpPage)
};

} // namespace ovra::ui
