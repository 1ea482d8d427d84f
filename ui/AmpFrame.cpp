#include "ui/AmpFrame.h"

#include "ui/RendererBlend.h"
#include "ui/RendererTarget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace ovra::ui
{
namespace
{
    constexpr int tileArea = AmpFrame::tileSize * AmpFrame::tileSize;
    static_assert (tileArea % 16 == 0);

    // The colour's bytes in the order of an RGB image's pixel.
    std::array<int, 3> rgbBytes (juce::Colour colour)
    {
        juce::PixelRGB pixel;
        pixel.set (juce::PixelARGB (255, colour.getRed(), colour.getGreen(), colour.getBlue()));
        const auto* bytes = reinterpret_cast<const juce::uint8*> (&pixel);
        return { bytes[0], bytes[1], bytes[2] };
    }

    // The floor glow's alpha for a mask byte at a strength in 65536ths, to the nearest level.
    inline int floorAlpha (int mask, int strength)
    {
        const auto p = mask * strength;
        return (p >> 16) + ((p >> 15) & 1);
    }

    // The layers of one paint over a tile; a null plane is a layer that is not mixed here.
    struct TileLayers
    {
        const juce::uint8 *unlit = nullptr, *auraAlpha = nullptr, *floor = nullptr;
    };

    // The lights that cover the whole page over whole tiles, sixteen pixels at a time in 16-bit lanes,
    // their constants made once for the tiles of a run: the unlit picture over the lit one, the aura's
    // colour at an alpha from its plane, the floor glow's colour at an alpha made from its mask.
    class TileMixer
    {
    public:
        TileMixer (int unlitIn, int auraIn, int floorIn, const std::array<int, 3>& auraBytesIn, const std::array<int, 3>& floorBytesIn)
            : unlit (unlitIn), unlitKeep (blend::keep (255, unlitIn)), aura (auraIn), floor (floorIn), auraBytes (auraBytesIn),
              floorBytes (floorBytesIn)
        {
        }

        // Mixes `tiles` tiles that follow each other in every plane.
        void operator() (const juce::uint8* lit, TileLayers layers, juce::uint8* out, int tiles) const
        {
            const auto next = [] (const juce::uint8* plane, int step) { return plane == nullptr ? nullptr : plane + step; };
            for (int t = 0; t < tiles; ++t)
                tile ({ next (layers.unlit, 3 * tileArea * t), next (layers.auraAlpha, tileArea * t), next (layers.floor, tileArea * t) },
                      lit + 3 * tileArea * t, out + 3 * tileArea * t);
        }

    private:
        void tile (TileLayers layers, const juce::uint8* lit, juce::uint8* out) const
        {
            using namespace blend::lanes;
            const auto unlitE = _mm_set1_epi16 ((short) unlit), unlitK = _mm_set1_epi16 ((short) unlitKeep);
            const auto auraE = _mm_set1_epi16 ((short) aura), floorQ = _mm_set1_epi16 ((short) floor);
            const auto all = _mm_set1_epi16 (256);
            for (int i = 0; i < tileArea; i += 16)
            {
                __m128i a[2], auraKeep[2], floorA[2], floorKeep[2];
                if (layers.auraAlpha != nullptr)
                {
                    load (layers.auraAlpha + i, a);
                    for (int h = 0; h < 2; ++h)
                        auraKeep[h] = keep (a[h], auraE);
                }
                if (layers.floor != nullptr)
                {
                    __m128i f[2];
                    load (layers.floor + i, f);
                    for (int h = 0; h < 2; ++h)
                    {
                        // floorAlpha() in each lane.
                        floorA[h] = _mm_add_epi16 (_mm_mulhi_epu16 (f[h], floorQ), _mm_srli_epi16 (_mm_mullo_epi16 (f[h], floorQ), 15));
                        floorKeep[h] = _mm_sub_epi16 (all, floorA[h]);
                    }
                }
                for (int c = 0; c < 3; ++c)
                {
                    __m128i v[2];
                    load (lit + c * tileArea + i, v);
                    if (layers.unlit != nullptr)
                    {
                        __m128i o[2];
                        load (layers.unlit + c * tileArea + i, o);
                        for (int h = 0; h < 2; ++h)
                            v[h] = over (v[h], atExtra (o[h], unlitE), unlitK);
                    }
                    if (layers.auraAlpha != nullptr)
                    {
                        const auto colour = _mm_set1_epi16 ((short) auraBytes[(size_t) c]);
                        for (int h = 0; h < 2; ++h)
                            v[h] = over (v[h], atExtra (premultiplied (colour, a[h]), auraE), auraKeep[h]);
                    }
                    if (layers.floor != nullptr)
                    {
                        const auto colour = _mm_set1_epi16 ((short) floorBytes[(size_t) c]);
                        for (int h = 0; h < 2; ++h)
                            v[h] = over (v[h], premultiplied (colour, floorA[h]), floorKeep[h]);
                    }
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + c * tileArea + i), _mm_packus_epi16 (v[0], v[1]));
                }
            }
        }

        int unlit, unlitKeep, aura, floor;
        std::array<int, 3> auraBytes, floorBytes;
    };

    // A valve's shade, glow and core, each of one opaque colour laid at an extra alpha (1 to 256, or 0
    // for a layer not laid) from its alpha, in turn, as the renderer lays an image of that colour.
    class ValveOver
    {
    public:
        ValveOver (const std::array<std::array<int, 3>, 3>& coloursIn, const std::array<int, 3>& extraIn)
            : colours (coloursIn), extra (extraIn)
        {
        }

        bool lays (size_t layer) const { return extra[layer] != 0; }

        // Over a tile's pixels, from each layer's alpha in the tile's plane; a null alpha is a layer
        // that does not reach the tile.
        void operator() (juce::uint8* out, const std::array<const juce::uint8*, 3>& alpha) const
        {
            using namespace blend::lanes;
            for (int i = 0; i < tileArea; i += 16)
            {
                __m128i a[3][2], kept[3][2];
                for (size_t layer = 0; layer < 3; ++layer)
                    if (alpha[layer] != nullptr)
                    {
                        load (alpha[layer] + i, a[layer]);
                        for (int h = 0; h < 2; ++h)
                            kept[layer][h] = keep (a[layer][h], _mm_set1_epi16 ((short) extra[layer]));
                    }
                for (int c = 0; c < 3; ++c)
                {
                    auto* d = out + c * tileArea + i;
                    __m128i v[2];
                    load (d, v);
                    for (size_t layer = 0; layer < 3; ++layer)
                    {
                        if (alpha[layer] == nullptr)
                            continue;
                        const auto e = _mm_set1_epi16 ((short) extra[layer]);
                        const auto colour = _mm_set1_epi16 ((short) colours[layer][(size_t) c]);
                        for (int h = 0; h < 2; ++h)
                            // Each layer's result is a byte before the next is laid, as in the picture it was drawn into.
                            v[h] = _mm_min_epi16 (over (v[h], atExtra (premultiplied (colour, a[layer][h]), e), kept[layer][h]),
                                                  _mm_set1_epi16 (255));
                    }
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (d), _mm_packus_epi16 (v[0], v[1]));
                }
            }
        }

    private:
        std::array<std::array<int, 3>, 3> colours;
        std::array<int, 3> extra;
    };
} // namespace

//==============================================================================
void AmpFrame::clear()
{
    planes = {};
    frame = std::vector<juce::uint8>();
    tiles.clear();
    valves.clear();
    captions = framePart = {};
    tileColumns = tileRows = 0;
}

void AmpFrame::build (Layers layers, float scale)
{
    jassert (layers.lit.isValid() && layers.valves.size() <= maxValves);
    const auto cw = layers.lit.getWidth();
    const auto ch = layers.lit.getHeight();
    frameScale = scale;
    frameBounds = { cw, ch };
    tileColumns = (cw + tileSize - 1) / tileSize;
    tileRows = (ch + tileSize - 1) / tileSize;
    captions = layers.captions;
    captionTop = layers.captionTop;
    floorPeak = layers.floorPeak;
    auraBytes = rgbBytes (layers.auraColour);
    floorBytes = rgbBytes (layers.floorColour);
    for (size_t i = 0; i < 3; ++i)
        valveBytes[i] = rgbBytes (layers.valveColours[i]);

    // The aura's layer alpha for each mask value, as the renderer fills its colour through the mask.
    std::array<juce::uint8, 256> auraAlphaRamp {};
    {
        juce::Image ramp (juce::Image::SingleChannel, 256, 1, true);
        for (int m = 0; m < 256; ++m)
            ramp.setPixelAt (m, 0, juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) m));
        juce::Image layer (juce::Image::ARGB, 256, 1, true);
        {
            juce::Graphics g (layer);
            g.setColour (layers.auraColour);
            g.drawImageAt (ramp, 0, 0, true);
        }
        for (int m = 0; m < 256; ++m)
            auraAlphaRamp[(size_t) m] = layer.getPixelAt (m, 0).getAlpha();
    }

    // Each valve's shade, glow and core at full strength, at its place to the fraction of a pixel, over
    // the whole tiles it touches, tile by tile.
    valves.assign (layers.valves.size(), {});
    for (size_t i = 0; i < valves.size(); ++i)
    {
        auto& sprite = valves[i];
        const auto& valve = layers.valves[i];
        sprite.level = valve.level;
        const auto area = valve.area.getIntersection (frameBounds);
        sprite.tiles = area.isEmpty() ? juce::Rectangle<int>()
                                      : juce::Rectangle<int>::leftTopRightBottom (area.getX() / tileSize, area.getY() / tileSize,
                                                                                  (area.getRight() + tileSize - 1) / tileSize,
                                                                                  (area.getBottom() + tileSize - 1) / tileSize);
        const auto pixels = sprite.tiles * tileSize;
        sprite.reaches.assign ((size_t) sprite.tiles.getWidth() * (size_t) sprite.tiles.getHeight(), 0);
        if (pixels.isEmpty())
            continue;
        for (size_t part = 0; part < 3; ++part)
        {
            juce::Image image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true);
            {
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::translation ((float) -pixels.getX(), (float) -pixels.getY()));
                valve.draw (g, (int) part);
            }
            auto& alpha = sprite.alpha[part];
            alpha.assign ((size_t) (pixels.getWidth() * pixels.getHeight()), 0);
            const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < pixels.getHeight(); ++y)
                for (int x = 0; x < pixels.getWidth(); ++x)
                {
                    const auto at = sprite.tileAt ((pixels.getX() + x) / tileSize, (pixels.getY() + y) / tileSize);
                    const auto a = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getAlpha();
                    alpha[at + tilePixel (x, y)] = a;
                    if (a != 0)
                        sprite.reaches[at / tileArea] |= (juce::uint8) (1 << part);
                }
        }
    }

    // How far each tile's pixels move per unit of each light.
    tiles.assign ((size_t) (tileColumns * tileRows), Tile {});
    const juce::Image::BitmapData lit (layers.lit, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < ch; ++y)
    {
        auto* row = &tiles[(size_t) ((y / tileSize) * tileColumns)];
        const auto* b = lit.getLinePointer (y);
        if (layers.unlit.isValid())
        {
            const juce::Image::BitmapData unlit (layers.unlit, 0, y, cw, 1, juce::Image::BitmapData::readOnly);
            const auto* o = unlit.getLinePointer (0);
            for (int x = 0; x < cw; ++x)
            {
                int most = 0;
                for (int c = 0; c < 3; ++c)
                    most = juce::jmax (most, std::abs ((int) o[x * unlit.pixelStride + c] - (int) b[x * lit.pixelStride + c]));
                auto& tile = row[x / tileSize];
                tile.unlit = juce::jmax (tile.unlit, (float) most);
            }
        }
        const auto captionRow = captions.isValid() && y >= captionTop && y < captionTop + captions.getHeight();
        if (layers.auraMask.isValid())
        {
            // The aura moves a pixel by its mask times how far the picture below is from its colour;
            // below lies the lit or the unlit picture or a mix of the two, and a caption's glow over it.
            const juce::Image::BitmapData aura (layers.auraMask, 0, y, cw, 1, juce::Image::BitmapData::readOnly);
            std::optional<juce::Image::BitmapData> unlit, caption;
            if (layers.unlit.isValid())
                unlit.emplace (layers.unlit, 0, y, cw, 1, juce::Image::BitmapData::readOnly);
            if (captionRow)
                caption.emplace (captions, 0, y - captionTop, cw, 1, juce::Image::BitmapData::readOnly);
            const auto* a = aura.getLinePointer (0);
            for (int x = 0; x < cw; ++x)
            {
                const auto mask = (float) a[x * aura.pixelStride] / 255.0f;
                if (mask <= 0.0f)
                    continue;
                int fromLit = 0, fromUnlit = 0;
                for (int c = 0; c < 3; ++c)
                {
                    fromLit = juce::jmax (fromLit, std::abs (auraBytes[(size_t) c] - (int) b[x * lit.pixelStride + c]));
                    if (unlit)
                        fromUnlit = juce::jmax (fromUnlit, std::abs (auraBytes[(size_t) c] - (int) unlit->getLinePointer (0)[x * unlit->pixelStride + c]));
                }
                auto& tile = row[x / tileSize];
                tile.auraLit = juce::jmax (tile.auraLit, mask * (float) fromLit);
                tile.auraUnlit = juce::jmax (tile.auraUnlit, mask * (float) fromUnlit);
                if (caption && caption->getPixelPointer (x, 0)[juce::PixelARGB::indexA] != 0)
                    tile.auraCaption = juce::jmax (tile.auraCaption, mask * 255.0f);
                tile.aura = std::max ({ tile.aura, tile.auraLit, tile.auraUnlit, tile.auraCaption });
            }
        }
        if (layers.floorMask.isValid())
        {
            const juce::Image::BitmapData floor (layers.floorMask, 0, y, cw, 1, juce::Image::BitmapData::readOnly);
            const auto* f = floor.getLinePointer (0);
            for (int x = 0; x < cw; ++x)
                row[x / tileSize].floor = juce::jmax (row[x / tileSize].floor, floorPeak * (float) f[x * floor.pixelStride]);
        }
        if (captionRow)
        {
            const juce::Image::BitmapData caption (captions, 0, y - captionTop, cw, 1, juce::Image::BitmapData::readOnly);
            for (int x = 0; x < cw; ++x)
            {
                const auto* p = caption.getPixelPointer (x, 0);
                int most = 0;
                for (int c = 0; c < 4; ++c)
                    most = juce::jmax (most, (int) p[c]);
                row[x / tileSize].caption = juce::jmax (row[x / tileSize].caption, (float) most);
            }
        }
    }

    // A valve moves a pixel by at most its alpha: its shade per unit of the shade, its glow and core
    // per unit of the amp's glow times the valve's brightness.
    for (const auto& sprite : valves)
    {
        if (sprite.alpha[0].empty())
            continue;
        const auto pixels = sprite.tiles * tileSize;
        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            {
                const auto at = sprite.tileAt (x / tileSize, y / tileSize) + tilePixel (x, y);
                auto& tile = tiles[(size_t) ((y / tileSize) * tileColumns + x / tileSize)];
                tile.shade = juce::jmax (tile.shade, (float) sprite.alpha[0][at]);
                tile.glow = juce::jmax (tile.glow, sprite.level * (float) (sprite.alpha[1][at] + sprite.alpha[2][at]));
            }
    }

    // The planes tile by tile, the aura's mask as its layer's alpha. The aura's colour is made from its
    // alpha as it is mixed, rather than read from memory.
    const auto tiled = [this, cw, ch] (const juce::Image& image, const juce::uint8* ramp) {
        std::vector<juce::uint8> plane;
        if (! image.isValid())
            return plane;
        const auto bytes = image.getFormat() == juce::Image::SingleChannel ? 1 : 3;
        plane.assign ((size_t) (tileColumns * tileRows * bytes * tileArea), 0);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
            {
                const auto* pixel = data.getPixelPointer (x, y);
                auto* at = plane.data() + (size_t) bytes * tileStart (x / tileSize, y / tileSize) + tilePixel (x, y);
                for (int c = 0; c < bytes; ++c)
                    at[c * tileArea] = ramp != nullptr ? ramp[pixel[c]] : pixel[c];
            }
        return plane;
    };
    planes = { tiled (layers.lit, nullptr), tiled (layers.unlit, nullptr), tiled (layers.auraMask, auraAlphaRamp.data()),
               tiled (layers.floorMask, nullptr) };
    frame.assign (planes.lit.size(), 0);
    framePart = {};
}

size_t AmpFrame::ValveSprite::tileAt (int column, int row) const
{
    return (size_t) (((row - tiles.getY()) * tiles.getWidth() + column - tiles.getX()) * tileArea);
}

//==============================================================================
float AmpFrame::change (const Tile& tile, const Lights& from, const Lights& to)
{
    if (from.unlit < 0.0f || to.unlit < 0.0f)
        return std::numeric_limits<float>::max();
    // How far the aura moves a pixel depends on what lies below it, which the unlit picture's and the
    // captions' lights choose; it is linear in them, so the larger of its two ends bounds the way.
    const auto auraUnder = [&tile] (const Lights& w) {
        return (1.0f - w.unlit) * tile.auraLit + w.unlit * tile.auraUnlit + w.caption * tile.auraCaption;
    };
    return tile.unlit * std::abs (to.unlit - from.unlit) + tile.caption * std::abs (to.caption - from.caption)
           + juce::jmin (tile.aura, juce::jmax (auraUnder (from), auraUnder (to))) * std::abs (to.aura - from.aura)
           + tile.floor * std::abs (to.floor - from.floor) + tile.shade * std::abs (to.shade - from.shade)
           + tile.glow * std::abs (to.glow - from.glow);
}

float AmpFrame::movedSinceMixed (int column, int row, const Lights& to) const
{
    const auto& tile = tiles[(size_t) (row * tileColumns + column)];
    return tile.pending ? 0.0f : change (tile, tile.mixed, to);
}

float AmpFrame::pageMotion (const Lights& from, const Lights& to) const
{
    Tile page;
    for (const auto& tile : tiles)
    {
        page.unlit = juce::jmax (page.unlit, tile.unlit);
        page.caption = juce::jmax (page.caption, tile.caption);
        page.aura = juce::jmax (page.aura, tile.aura);
        page.auraLit = juce::jmax (page.auraLit, tile.auraLit);
        page.auraUnlit = juce::jmax (page.auraUnlit, tile.auraUnlit);
        page.auraCaption = juce::jmax (page.auraCaption, tile.auraCaption);
        page.shade = juce::jmax (page.shade, tile.shade);
        page.glow = juce::jmax (page.glow, tile.glow);
        page.floor = juce::jmax (page.floor, tile.floor);
    }
    return change (page, from, to);
}

void AmpFrame::remix (int column, int row)
{
    tiles[(size_t) (row * tileColumns + column)].pending = true;
}

//==============================================================================
AmpFrame::Mix AmpFrame::mixFor (const Lights& w) const
{
    // The renderer's own arithmetic for an image laid over at an opacity. The gradients are made at
    // full strength and laid at the light's, where drawing them at the light's strength rounds their
    // alpha there: the frame and the layers drawn one by one may part by a level or two.
    Mix mix;
    mix.lights = w;
    mix.unlit = ! planes.unlit.empty() && w.unlit > 0.0f ? blend::extraAlpha (w.unlit) : 0;
    mix.caption = captions.isValid() && w.caption > 0.0f ? blend::extraAlpha (w.caption) : 0;
    mix.aura = ! planes.auraAlpha.empty() ? blend::extraAlpha (w.aura) : 0;
    mix.floor = ! planes.floor.empty() && w.floor > 0.0f ? juce::roundToInt (w.floor * floorPeak * 65536.0f) : 0;
    // As the valves were drawn: not at all below a just visible strength.
    mix.shade = w.shade > 0.002f ? blend::extraAlpha (w.shade) : 0;
    for (size_t i = 0; i < valves.size(); ++i)
    {
        const auto v = juce::jmin (1.0f, w.glow * valves[i].level);
        mix.valveGlow[i] = v > 0.002f ? blend::extraAlpha (v) : 0;
    }
    return mix;
}

int AmpFrame::layersOf (const Tile& tile, const Mix& mix) const
{
    return (mix.unlit > 0 && tile.unlit > 0.0f ? unlitLayer : 0) | (mix.aura > 0 && tile.aura > 0.0f ? auraLayer : 0)
           | (mix.floor > 0 && tile.floor > 0.0f ? floorLayer : 0) | (mix.caption > 0 && tile.caption > 0.0f ? captionLayer : 0)
           | (tile.shade > 0.0f || tile.glow > 0.0f ? valveLayers : 0);
}

void AmpFrame::mixTiles (int firstColumn, int columns, int row, const Mix& mix)
{
    const auto layers = layersOf (tiles[(size_t) (row * tileColumns + firstColumn)], mix);
    for (int column = firstColumn; column < firstColumn + columns; ++column)
    {
        auto& t = tiles[(size_t) (row * tileColumns + column)];
        jassert (layersOf (t, mix) == layers);
        t.mixed = mix.lights;
        t.pending = false;
    }

    // The run's tiles lie one after the other in every plane, so they are mixed as one stretch.
    const auto start = tileStart (firstColumn, row);
    const auto planeAt = [start] (const std::vector<juce::uint8>& plane, bool used, size_t bytes) -> const juce::uint8* {
        return used ? plane.data() + bytes * start : nullptr;
    };
    const TileMixer mixer (mix.unlit, mix.aura, mix.floor, auraBytes, floorBytes);
    const TileLayers runLayers { planeAt (planes.unlit, (layers & unlitLayer) != 0, 3), planeAt (planes.auraAlpha, (layers & auraLayer) != 0, 1),
                                 planeAt (planes.floor, (layers & floorLayer) != 0, 1) };
    mixer (planes.lit.data() + 3 * start, runLayers, frame.data() + 3 * start, columns);

    if ((layers & captionLayer) != 0)
        mixCaptionRows (firstColumn, columns, row, layers, mix);
    mixValves (firstColumn, columns, row, mix);
}

void AmpFrame::mixCaptionRows (int firstColumn, int columns, int row, int layers, const Mix& mix)
{
    // The captions' glow lies between the unlit picture and the aura; where it shows (only while the amp
    // is dark, so rarely while playing) the rows it touches are mixed again in that order.
    const auto rows = juce::Range<int> (row * tileSize, juce::jmin ((row + 1) * tileSize, frameBounds.getHeight()))
                          .getIntersectionWith ({ captionTop, captionTop + captions.getHeight() });
    if (rows.isEmpty())
        return;
    const juce::Image::BitmapData caption (captions, 0, rows.getStart() - captionTop, captions.getWidth(), rows.getLength(),
                                           juce::Image::BitmapData::readOnly);
    const auto unlitKeep = blend::keep (255, mix.unlit);
    for (int column = firstColumn; column < firstColumn + columns; ++column)
    {
        const auto at = tileStart (column, row);
        const auto* lit = planes.lit.data() + 3 * at;
        const auto* unlit = (layers & unlitLayer) != 0 ? planes.unlit.data() + 3 * at : nullptr;
        const auto* auraAlpha = (layers & auraLayer) != 0 ? planes.auraAlpha.data() + at : nullptr;
        const auto* floor = (layers & floorLayer) != 0 ? planes.floor.data() + at : nullptr;
        auto* d = frame.data() + 3 * at;
        const auto x0 = column * tileSize, w = juce::jmin (tileSize, frameBounds.getWidth() - x0);
        for (int y = rows.getStart(); y < rows.getEnd(); ++y)
        {
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (caption.getPixelPointer (x0, y - rows.getStart()));
            for (int x = 0; x < w; ++x)
            {
                if (p[x].getAlpha() == 0)
                    continue;
                juce::PixelRGB glow;
                glow.set (p[x]);
                const auto* glowBytes = reinterpret_cast<const juce::uint8*> (&glow);
                const auto captionKeep = blend::keep (p[x].getAlpha(), mix.caption);
                const auto i = tilePixel (x0 + x, y);
                for (int c = 0; c < 3; ++c)
                {
                    const auto k = (size_t) (c * tileArea) + i;
                    int v = lit[k];
                    if (unlit != nullptr)
                        v = blend::over (v, unlit[k], mix.unlit, unlitKeep);
                    v = juce::jmin (255, blend::over (v, glowBytes[c], mix.caption, captionKeep));
                    if (auraAlpha != nullptr)
                        v = blend::over (v, blend::premultiplied (auraBytes[(size_t) c], auraAlpha[i]), mix.aura,
                                         blend::keep (auraAlpha[i], mix.aura));
                    if (floor != nullptr)
                    {
                        const auto alpha = floorAlpha (floor[i], mix.floor);
                        v = blend::over (v, blend::premultiplied (floorBytes[(size_t) c], alpha), 256, 256 - alpha);
                    }
                    d[k] = (juce::uint8) juce::jmin (255, v);
                }
            }
        }
    }
}

void AmpFrame::mixValves (int firstColumn, int columns, int row, const Mix& mix)
{
    // The valves lie over all of it, each shade, glow and core in turn, as they were drawn.
    const auto run = juce::Rectangle<int> (firstColumn, row, columns, 1);
    for (size_t i = 0; i < valves.size(); ++i)
    {
        const auto& sprite = valves[i];
        const auto part = sprite.tiles.getIntersection (run);
        if (part.isEmpty() || sprite.alpha[0].empty())
            continue;
        const ValveOver over (valveBytes, { mix.shade, mix.valveGlow[i], mix.valveGlow[i] });
        for (int column = part.getX(); column < part.getRight(); ++column)
        {
            const auto at = sprite.tileAt (column, row);
            std::array<const juce::uint8*, 3> alpha {};
            for (size_t layer = 0; layer < 3; ++layer)
                if (over.lays (layer) && (sprite.reaches[at / tileArea] & (1 << layer)) != 0)
                    alpha[layer] = sprite.alpha[layer].data() + at;
            if (alpha != std::array<const juce::uint8*, 3> {})
                over (frame.data() + 3 * tileStart (column, row), alpha);
        }
    }
}

//==============================================================================
void AmpFrame::mixRow (int row, int firstColumn, int endColumn, std::optional<Mix>& mix, const Lights& lights)
{
    // Neighbouring tiles that mix the same layers are mixed as one run.
    const auto* tile = &tiles[(size_t) (row * tileColumns)];
    for (int column = firstColumn; column < endColumn;)
    {
        if (! tile[column].pending)
        {
            ++column;
            continue;
        }
        if (! mix)
            mix = mixFor (lights);
        const auto layers = layersOf (tile[column], *mix);
        auto end = column + 1;
        while (end < endColumn && tile[end].pending && layersOf (tile[end], *mix) == layers)
            ++end;
        mixTiles (column, end - column, row, *mix);
        column = end;
    }
}


void AmpFrame::paint (juce::Graphics& g, juce::Rectangle<int> area, const Lights& lights)
{
    const auto clip = area.getIntersection (frameBounds);
    const auto placement = juce::AffineTransform::scale (1.0f / frameScale);
    const auto target = RendererTarget::of (g);
    const auto offset = target ? target->offsetOf (placement) : std::nullopt;
    std::optional<Mix> mix;

    if (offset)
    {
        // A page moved onto whole pixels covers a partial pixel beyond the frame at an edge (its last
        // row and column, or its first where it moved right or down): there the frame's edge pixels are
        // laid again, so that nothing stale or dark shows between the page and its neighbours.
        const auto w = frameBounds.getWidth(), h = frameBounds.getHeight();
        const auto shown = area.getIntersection (frameBounds.expanded (1));
        if (shown.isEmpty() || w == 0 || h == 0)
            return;
        const auto mixed = juce::Rectangle<int>::leftTopRightBottom (juce::jlimit (0, w - 1, shown.getX()), juce::jlimit (0, h - 1, shown.getY()),
                                                                     juce::jlimit (1, w, shown.getRight()), juce::jlimit (1, h, shown.getBottom()));
        const auto inside = [this, h] (int x, int y) { return frameAt (x, juce::jlimit (0, h - 1, y)); };
        const auto edge = [this, w, h] (int x, int y) { return frameAt (juce::jlimit (0, w - 1, x), juce::jlimit (0, h - 1, y)); };
        // Laid straight in, each strip of tiles is laid as soon as it is mixed, while it is still in the cache.
        const auto endColumn = (mixed.getRight() + tileSize - 1) / tileSize;
        for (int row = mixed.getY() / tileSize; row * tileSize < mixed.getBottom(); ++row)
        {
            mixRow (row, mixed.getX() / tileSize, endColumn, mix, lights);
            const auto top = row == 0 ? -1 : row * tileSize;
            const auto bottom = row == tileRows - 1 ? h + 1 : (row + 1) * tileSize;
            const auto strip = shown.getIntersection (juce::Rectangle<int>::leftTopRightBottom (-1, top, w + 1, bottom));
            target->lay (*offset, strip.withLeft (juce::jmax (0, strip.getX())).withRight (juce::jmin (w, strip.getRight())), tileSize,
                         RendererTarget::planar (tileArea), inside);
            for (const auto x : { -1, w })
                if (strip.getX() <= x && x < strip.getRight())
                    target->lay (*offset, strip.withX (x).withWidth (1), 1, RendererTarget::planar (tileArea), edge);
        }
        return;
    }

    // Drawn as a picture, the frame lands between whole pixels, and the renderer's resampling reads a
    // pixel beyond each one it fills: the frame is mixed a little past the repainted area, so that the
    // area's edge is resampled from what the frame shows there rather than from stale or unmixed pixels.
    // Repaints often come as bands far apart (the meters at both edges of the page): where the clip's
    // rectangles are known, only they are mixed and copied, not the whole box around them.
    const auto box = clip.expanded (2).getIntersection (frameBounds);
    juce::RectangleList<int> parts;
    if (target)
    {
        for (const auto& r : target->clipIn (placement))
            parts.add (r.expanded (2).getIntersection (box));
    }
    else
    {
        parts.add (box);
    }
    if (parts.isEmpty())
        return;

    juce::RectangleList<int> tileParts;
    for (const auto& r : parts)
        tileParts.add (juce::Rectangle<int>::leftTopRightBottom (r.getX() / tileSize, r.getY() / tileSize,
                                                                 (r.getRight() + tileSize - 1) / tileSize,
                                                                 (r.getBottom() + tileSize - 1) / tileSize));
    for (const auto& t : tileParts)
        for (int row = t.getY(); row < t.getBottom(); ++row)
            mixRow (row, t.getX(), t.getRight(), mix, lights);

    // Then as one picture over the whole repainted area, as the renderer draws any picture: pieces
    // drawn one by one at a fraction of a pixel would each fade out at their own edges.
    if (! framePart.isValid())
        framePart = juce::Image (juce::Image::RGB, frameBounds.getWidth(), frameBounds.getHeight(), false);
    {
        const juce::Image::BitmapData part (framePart, juce::Image::BitmapData::writeOnly);
        jassert (part.pixelStride == 3);
        for (const auto& r : parts)
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight();)
                {
                    const auto n = juce::jmin (r.getRight(), (x / tileSize + 1) * tileSize) - x;
                    RendererTarget::interleave (frameAt (x, y), tileArea, part.getPixelPointer (x, y), n);
                    x += n;
                }
    }
    g.drawImageTransformed (framePart, placement);
}

} // namespace ovra::ui
