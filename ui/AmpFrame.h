#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace ovra::ui
{

// The AMP page's lights mixed into one picture, the frame, kept at the physical pixel size between
// paints: the page's picture with the unlit picture, the captions' glow, the aura, the floor glow and
// the valves' shade, glow and core laid over it in turn, as the software renderer would lay them.
//
// The frame is cut into tiles of 32 x 32 pixels. A tile is mixed again only when the page asks for it
// (after its lights moved by a visible step since it was mixed) and the next paint reaches it. Each of
// a tile's pixel bytes lies in a plane of its own, the tile's pixels row by row, and a run of tiles is
// one stretch of memory in each plane: a paint mixes short runs of tiles scattered over the page, whose
// rows in a picture would lie a page width apart, and a mask's byte (a plane of one) meets all three
// of a pixel's. Where the graphics are the software renderer's, the frame is laid straight into the
// window's picture (RendererTarget), each strip of tiles as soon as it is mixed.
class AmpFrame
{
public:
    static constexpr int tileSize = 32;
    static constexpr size_t maxValves = 8;

    // How strongly each light shows, 0 to 1; negative for one never mixed.
    struct Lights
    {
        float unlit = -1.0f, caption = -1.0f, aura = -1.0f, floor = -1.0f;
        float shade = -1.0f, glow = -1.0f; // the valves' shade, and the amp's glow that lights them
    };

    // What the lights are made from, at the frame's size in physical pixels.
    struct Layers
    {
        juce::Image lit; // the page's own picture, under every light
        juce::Image unlit; // RGB; none for a page without one
        juce::Image auraMask; // one channel
        juce::Colour auraColour;
        juce::Image floorMask; // one channel: the floor glow at full strength, its peak at 255
        juce::Colour floorColour;
        float floorPeak = 0.0f; // the floor glow's alpha at its peak at full strength
        juce::Image captions; // ARGB, the rows from captionTop down
        int captionTop = 0;
        std::array<juce::Colour, 3> valveColours; // shade, glow, core

        // A valve's glow: the area its layers may reach, how bright it is beside the others, and a
        // drawing of one of its layers (0 shade, 1 glow, 2 core) at full strength, in frame pixels.
        struct Valve
        {
            juce::Rectangle<int> area;
            float level = 1.0f;
            std::function<void (juce::Graphics&, int layer)> draw;
        };
        std::vector<Valve> valves;
    };

    // Makes the frame's planes from the layers, for a page drawn at `scale` physical pixels per pixel.
    // Every tile is to be mixed at its next paint.
    void build (Layers, float scale);
    void clear();
    bool isEmpty() const { return frame.empty(); }
    juce::Rectangle<int> bounds() const { return frameBounds; }
    float scale() const { return frameScale; }
    int columns() const { return tileColumns; }
    int rows() const { return tileRows; }

    // Levels (of 255) a tile's brightest pixel would move from what it holds to the lights `to`; 0
    // while it is to be mixed anyway.
    float movedSinceMixed (int column, int row, const Lights& to) const;
    // The most any tile's brightest pixel moves between two lights.
    float pageMotion (const Lights& from, const Lights& to) const;
    // Has the tile mixed again at the next paint that reaches it.
    void remix (int column, int row);

    // Mixes the tiles within `area` (in the frame's pixels) that are to be mixed, at the lights
    // given, and lays the area into the graphics, whose space the frame covers at its scale.
    void paint (juce::Graphics&, juce::Rectangle<int> area, const Lights&);

private:
    struct Tile
    {
        // How many levels (of 255) the tile's brightest pixel moves per unit of each light.
        float unlit = 0.0f, caption = 0.0f, aura = 0.0f, floor = 0.0f;
        // The aura's part over the lit picture, over the unlit one and over the captions' glow.
        float auraLit = 0.0f, auraUnlit = 0.0f, auraCaption = 0.0f;
        float shade = 0.0f, glow = 0.0f; // the valves'
        Lights mixed; // what the frame holds for this tile
        bool pending = true; // to be mixed at the next paint that reaches it
    };
    static float change (const Tile&, const Lights& from, const Lights& to);

    // The layers a tile mixes, as bits.
    enum LayerBit
    {
        unlitLayer = 1,
        auraLayer = 2,
        floorLayer = 4,
        captionLayer = 8,
        valveLayers = 16
    };

    // One paint's lights as the integers the mixing applies.
    struct Mix
    {
        Lights lights;
        int unlit = 0, caption = 0, aura = 0; // the renderer's extra alpha, 1 to 256, or 0 for none
        int shade = 0;
        std::array<int, maxValves> valveGlow {}; // each valve's glow and core, whose brightness differs
        int floor = 0; // the floor glow's alpha per mask level, in 65536ths
    };
    Mix mixFor (const Lights&) const;
    int layersOf (const Tile&, const Mix&) const;
    // Mixes a run of tiles in one row that mix the same layers.
    // Mixes the tiles of a row between two columns that are to be mixed, making the mix when first needed.
    void mixRow (int row, int firstColumn, int endColumn, std::optional<Mix>&, const Lights&);
    void mixTiles (int firstColumn, int columns, int row, const Mix&);
    void mixCaptionRows (int firstColumn, int columns, int row, int layers, const Mix&);
    void mixValves (int firstColumn, int columns, int row, const Mix&);

    // Where a tile starts in a plane of one byte a pixel.
    size_t tileStart (int column, int row) const { return (size_t) ((row * tileColumns + column) * tileSize * tileSize); }
    // Where a pixel lies within its tile's plane.
    static size_t tilePixel (int x, int y) { return (size_t) ((y % tileSize) * tileSize + x % tileSize); }
    // The first byte of a pixel of the frame; its others follow a tile's area apart.
    juce::uint8* frameAt (int x, int y) { return frame.data() + 3 * tileStart (x / tileSize, y / tileSize) + tilePixel (x, y); }

    // The lit and unlit pictures, the aura's layer alpha and the floor glow's mask, tile by tile.
    struct
    {
        std::vector<juce::uint8> lit, unlit, auraAlpha, floor;
    } planes;
    std::vector<juce::uint8> frame; // laid out likewise; only the mixing writes it
    juce::Rectangle<int> frameBounds;
    float frameScale = 0.0f;
    juce::Image framePart; // a copy as a picture, for graphics it cannot be laid straight into
    juce::Image captions;
    int captionTop = 0;
    std::array<int, 3> auraBytes {}, floorBytes {}; // the colours in the frame's byte order
    std::array<std::array<int, 3>, 3> valveBytes {};
    float floorPeak = 0.0f;

    // A valve's layers at full strength as their alpha over the whole tiles they touch, tile by tile.
    struct ValveSprite
    {
        juce::Rectangle<int> tiles; // in tiles
        float level = 1.0f;
        std::array<std::vector<juce::uint8>, 3> alpha;
        std::vector<juce::uint8> reaches; // for each tile, a bit for each layer whose alpha is not all 0 there
        size_t tileAt (int column, int row) const; // where a tile starts in its planes
    };
    std::vector<ValveSprite> valves;

    std::vector<Tile> tiles;
    int tileColumns = 0, tileRows = 0;
};

} // namespace ovra::ui
