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
//
// The lights that cover the whole amp (the unlit picture, the caption glow, the aura and the floor
// glow) and the valves' glows are mixed into one picture, the frame, kept at the physical pixel size
// between paints. The frame is cut into tiles; a tick has mixed again and repainted only the tiles its
// light moved by two levels (of 255) since they were mixed, or by a quarter level once the light holds
// still. The embers, logo and meters repaint the tiles they lie over, with those, so that a tick asks
// for a few large rectangles. Where the graphics are the software renderer's, the frame, the embers and
// the logo's glow are laid straight into the window's picture (RendererTarget), each strip of the frame
// as soon as it is mixed.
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

    // How strongly each light mixed into the frame shows, 0 to 1.
    struct LayerWeights
    {
        float off = -1.0f, caption = -1.0f, aura = -1.0f, floor = -1.0f; // negative: never mixed
        float shade = -1.0f, glow = -1.0f; // the valves' shade and the amp's glow, which lights them
    };
    LayerWeights layerWeights() const;

    // The frame's tiles, in physical pixels.
    static constexpr int tileSize = 32;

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

    // What the frame is mixed from, at its physical size: the unlit picture, the aura's mask and the
    // captions' glow in a strip across the page. The unlit picture and the aura's mask are decoded
    // straight to this size when the cache is rebuilt, and last until they are laid out tile by tile.
    juce::Image offPlane, captionPlane;
    juce::Image auraMask;
    // The lit and unlit pictures, the aura's alpha and the floor glow's mask, tile by tile: a paint
    // mixes short runs of tiles scattered over the page, whose rows in a picture lie a page width
    // apart, and a run of tiles is one stretch of memory in each. Within a tile, each of a pixel's
    // three bytes lies in a plane of its own, the tile's pixels row by row, so that a mask's byte (a
    // plane of one) meets all three of a pixel's.
    struct
    {
        std::vector<juce::uint8> base, off, auraAlpha, floor;
    } tilePlanes;
    // The frame, laid out likewise; only the mixing writes it.
    std::vector<juce::uint8> frame;
    juce::Rectangle<int> frameBounds; // its size in pixels
    juce::Image framePart; // a copy as a picture, for graphics it cannot be laid straight into
    // Where a tile starts in a plane of one byte a pixel.
    size_t tileStart (int column, int row) const { return (size_t) ((row * tileColumns + column) * tileSize * tileSize); }
    // Where a pixel lies within its tile's plane.
    static size_t tilePixel (int x, int y) { return (size_t) ((y % tileSize) * tileSize + x % tileSize); }
    // The first byte of a pixel of the frame; its others follow a tile's area apart.
    juce::uint8* frameAt (int x, int y) { return frame.data() + 3 * tileStart (x / tileSize, y / tileSize) + tilePixel (x, y); }
    int captionTop = 0;
    float frameScale = 0.0f;
    // A valve's glow at full strength, mixed into the frame over the other lights: its shade, glow and
    // core, each of one colour, as its alpha over the tiles it touches, tile by tile like the planes.
    struct ValveSprite
    {
        juce::Rectangle<int> tiles; // in tiles
        std::array<std::vector<juce::uint8>, 3> alpha;
        std::vector<juce::uint8> reaches; // for each tile, a bit for each layer whose alpha is not all 0 there
    };
    static size_t spriteTile (const ValveSprite&, int column, int row); // where a tile starts in its planes
    std::array<ValveSprite, 8> valveSprites;
    std::array<juce::uint8, 256> auraAlphaRamp {}; // the aura's layer alpha for each mask value
    juce::Image logoPlane; // the logo's alpha at its drawn size, over the rectangle logoPlaneArea
    juce::Rectangle<int> logoPlaneArea;

    struct Tile
    {
        // How many levels (of 255) the tile's brightest pixel moves per unit of each weight.
        float off = 0.0f, caption = 0.0f, aura = 0.0f, floor = 0.0f;
        // The aura's part over the lit picture, over the unlit one and over the captions' glow.
        float auraLit = 0.0f, auraOff = 0.0f, auraCaption = 0.0f;
        float shade = 0.0f, glow = 0.0f; // the valves'
        LayerWeights mixed; // what the frame holds for this tile
        bool pending = true; // to be mixed again at the next paint
        bool reshow = false; // to be repainted as it is, for a light drawn over it
    };
    std::vector<Tile> tiles;
    // Changed tiles gathered into rectangles to repaint, in tiles.
    struct Band
    {
        juce::Rectangle<int> area;
        int changed = 0; // tiles in it that changed
        bool grown = false; // took a run in the row being gathered
    };
    std::vector<Band> bands;
    int tileColumns = 0, tileRows = 0;
    LayerWeights lastWeights;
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
    // One paint's weights as the integers the mixing applies.
    struct Mix
    {
        LayerWeights weights;
        int off = 0, caption = 0, aura = 0; // the renderer's extra alpha, 1 to 256, or 0 for none
        int shade = 0;
        std::array<int, 8> valveGlow {}; // each valve's glow and core, whose brightness differs
        int floor = 0; // the floor glow's alpha per mask level, in 65536ths
        std::array<int, 3> floorBytes {}; // its colour in the frame's byte order
        std::array<int, 3> auraBytes {}; // the aura's, likewise
    };
    Mix mixFor (const LayerWeights&) const;
    // The layers a tile mixes in a paint, as bits.
    static int layersOf (const Tile&, const Mix&);
    // Mixes a run of tiles in one row that mix the same layers.
    void mixTiles (int firstColumn, int columns, int row, const Mix&);
    juce::Range<int> withCaptionRows (juce::Rectangle<int> area, bool captionShows) const;
    void repaintChangedTiles();
    // Repaints the tiles an area over the frame touches, with those mixed again at this tick: the
    // window system and the renderer pay for every rectangle, and the embers and logo lie over the
    // tiles that change most.
    void repaintOver (juce::Rectangle<int> area);
    void repaintLights();
    float tileChange (const Tile&, const LayerWeights& from, const LayerWeights& to) const;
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
