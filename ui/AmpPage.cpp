#include "ui/AmpPage.h"

#include "BinaryData.h"
#include "core/PluginProcessor.h"
#include "ui/ArtLayout.h"
#include "ui/RendererTarget.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <optional>
#include <utility>

#include <emmintrin.h>

namespace ovra::ui
{

namespace
{
    namespace layoutArt = art::amp;

    constexpr int numSegments = 24;

    // The page's design width: the meters are placed in design units, not artwork units.
    constexpr float designWidth = 1504.0f;

    float decibels (float level)
    {
        if (! (level > 0.0f))
            return -100.0f;
        return juce::jmax (-100.0f, 20.0f * std::log10 (level));
    }

    juce::String captionOf (size_t knob)
    {
        return juce::String (ampKnobTable[knob].name).toUpperCase();
    }

    juce::Colour segmentColour (int segment)
    {
        const auto segmentDb = (float) ((segment + 1) * 2 - 48);
        if (segmentDb > -3.0f)
            return juce::Colour (0xffff4d4d);
        if (segmentDb > -12.0f)
            return Theme::Colours::yellow;
        return Theme::Colours::green;
    }

    // A radial fill about (cx, cy) out to radius, with (position, alpha) stops in one colour.
    juce::ColourGradient radial (juce::Colour colour, float cx, float cy, float radius,
                                 std::initializer_list<std::pair<double, float>> stops)
    {
        juce::ColourGradient gradient;
        gradient.point1 = { cx, cy };
        gradient.point2 = { cx + radius, cy };
        gradient.isRadial = true;
        for (const auto& [position, alpha] : stops)
            gradient.addColour (position, colour.withAlpha (alpha));
        return gradient;
    }

    juce::Rectangle<float> ellipse (float cx, float cy, float halfWidth, float halfHeight)
    {
        return { cx - halfWidth, cy - halfHeight, 2.0f * halfWidth, 2.0f * halfHeight };
    }

    const auto auraColour = juce::Colour (0xffffa24a).interpolatedWith (juce::Colour (0xffffd9a0), 0.15f);
    const auto floorColour = Theme::Colours::accent.interpolatedWith (juce::Colours::white, 0.25f);
    // A valve's shade, glow and core.
    const juce::Colour valveShadeColour (0xff05070a), valveGlowColour (0xffffa24a), valveCoreColour (0xffffd9a0);
    constexpr float floorPeak = 0.11f; // the floor glow's alpha at its centre at full strength

    // A light that moves a tile by less than this many levels (of 255) since it was mixed waits, while
    // the light is moving; once it holds still, the smaller step lets every tile catch up.
    constexpr float visibleStep = 2.0f;
    constexpr float stillStep = 0.25f;
    constexpr float stillMotion = 0.05f; // page-wide levels per tick below which the light holds still

    // The colour's bytes in the order of an RGB image's pixel.
    std::array<int, 3> rgbBytes (juce::Colour colour)
    {
        juce::PixelRGB pixel;
        pixel.set (juce::PixelARGB (255, colour.getRed(), colour.getGreen(), colour.getBlue()));
        const auto* bytes = reinterpret_cast<const juce::uint8*> (&pixel);
        return { bytes[0], bytes[1], bytes[2] };
    }

    // An opaque colour's byte premultiplied by an alpha, to the nearest level.
    inline int premultiplied (int colour, int alpha)
    {
        const auto y = colour * alpha + 127; // (y + 1 + y / 256) / 256 is y / 255 for every y below 65535
        return (y + 1 + (y >> 8)) >> 8;
    }

    // One byte of the frame through each layer, in the renderer's own arithmetic for an image or a
    // colour laid over at an extra alpha of `e` (1 to 256): the unlit picture over the lit one, the
    // aura's premultiplied colour and alpha, the floor glow's colour at an alpha made from its mask.

    inline int offByte (int v, int o, int e, int keep) { return ((e * o) >> 8) + ((v * keep) >> 8); }
    inline int auraByte (int v, int colour, int alpha, int e) { return ((e * colour) >> 8) + ((v * (256 - ((e * alpha) >> 8))) >> 8); }
    inline int floorByte (int v, int mask, int strength, int colour)
    {
        const auto p = mask * strength;
        const auto alpha = (p >> 16) + ((p >> 15) & 1);
        return premultiplied (colour, alpha) + ((v * (256 - alpha)) >> 8);
    }

    // A tile keeps each of a pixel's three bytes in a plane of its own, and each mask in one plane, the
    // tile's pixels row by row in each: a mask's byte is then read once for all three of a pixel's,
    // and a colour is the same in every lane.
    constexpr int tileArea = AmpPage::tileSize * AmpPage::tileSize;

    // The layers of one paint over a tile; a null plane is a layer that is not mixed here.
    struct TileLayers
    {
        const juce::uint8 *off = nullptr, *auraAlpha = nullptr, *floor = nullptr;
    };

    // The colour premultiplied by an alpha in each lane, to the nearest level, as premultiplied() does.
    inline __m128i premultipliedLanes (__m128i colour, __m128i alpha)
    {
        const auto y = _mm_add_epi16 (_mm_mullo_epi16 (colour, alpha), _mm_set1_epi16 (127));
        return _mm_srli_epi16 (_mm_add_epi16 (_mm_add_epi16 (y, _mm_set1_epi16 (1)), _mm_srli_epi16 (y, 8)), 8);
    }

    // Sixteen bytes in two registers of 16-bit lanes.
    inline void load (const juce::uint8* at, __m128i (&to)[2])
    {
        const auto bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (at));
        to[0] = _mm_unpacklo_epi8 (bytes, _mm_setzero_si128());
        to[1] = _mm_unpackhi_epi8 (bytes, _mm_setzero_si128());
    }

    // The layers of one paint over whole tiles, its constants made once for the tiles of a run.
    class TileMixer
    {
    public:
        TileMixer (int offIn, int auraIn, int floorIn, const std::array<int, 3>& auraBytesIn, const std::array<int, 3>& floorBytesIn)
            : off (offIn), offKeep (256 - ((offIn * 255) >> 8)), aura (auraIn), floor (floorIn), auraBytes (auraBytesIn),
              floorBytes (floorBytesIn)
        {
        }

        // Mixes `tiles` tiles that follow each other in every plane.
        void operator() (const juce::uint8* base, TileLayers layers, juce::uint8* out, int tiles) const
        {
            const auto next = [] (const juce::uint8* plane, int step) { return plane == nullptr ? nullptr : plane + step; };
            for (int t = 0; t < tiles; ++t)
                tile ({ next (layers.off, 3 * tileArea * t), next (layers.auraAlpha, tileArea * t), next (layers.floor, tileArea * t) },
                      base + 3 * tileArea * t, out + 3 * tileArea * t);
        }

    private:
        void tile (TileLayers layers, const juce::uint8* base, juce::uint8* out) const
        {
            // Sixteen pixels at a time, in 16-bit lanes.
            static_assert (tileArea % 16 == 0);
            const auto offE = _mm_set1_epi16 ((short) off), offK = _mm_set1_epi16 ((short) offKeep);
            const auto auraE = _mm_set1_epi16 ((short) aura), floorQ = _mm_set1_epi16 ((short) floor);
            const auto all = _mm_set1_epi16 (256);
            const auto over = [] (__m128i v, __m128i t, __m128i keep) { return _mm_add_epi16 (t, _mm_srli_epi16 (_mm_mullo_epi16 (v, keep), 8)); };
            for (int i = 0; i < tileArea; i += 16)
            {
                __m128i a[2], auraKeep[2], floorAlpha[2], floorKeep[2];
                if (layers.auraAlpha != nullptr)
                {
                    load (layers.auraAlpha + i, a);
                    for (int h = 0; h < 2; ++h)
                        auraKeep[h] = _mm_sub_epi16 (all, _mm_srli_epi16 (_mm_mullo_epi16 (a[h], auraE), 8));
                }
                if (layers.floor != nullptr)
                {
                    __m128i f[2];
                    load (layers.floor + i, f);
                    for (int h = 0; h < 2; ++h)
                    {
                        floorAlpha[h] = _mm_add_epi16 (_mm_mulhi_epu16 (f[h], floorQ), _mm_srli_epi16 (_mm_mullo_epi16 (f[h], floorQ), 15));
                        floorKeep[h] = _mm_sub_epi16 (all, floorAlpha[h]);
                    }
                }
                for (int c = 0; c < 3; ++c)
                {
                    __m128i v[2];
                    load (base + c * tileArea + i, v);
                    if (layers.off != nullptr)
                    {
                        __m128i o[2];
                        load (layers.off + c * tileArea + i, o);
                        for (int h = 0; h < 2; ++h)
                            v[h] = over (v[h], _mm_srli_epi16 (_mm_mullo_epi16 (o[h], offE), 8), offK);
                    }
                    if (layers.auraAlpha != nullptr)
                    {
                        const auto colour = _mm_set1_epi16 ((short) auraBytes[(size_t) c]);
                        for (int h = 0; h < 2; ++h)
                            v[h] = over (v[h], _mm_srli_epi16 (_mm_mullo_epi16 (premultipliedLanes (colour, a[h]), auraE), 8), auraKeep[h]);
                    }
                    if (layers.floor != nullptr)
                    {
                        const auto colour = _mm_set1_epi16 ((short) floorBytes[(size_t) c]);
                        for (int h = 0; h < 2; ++h)
                            v[h] = over (v[h], premultipliedLanes (colour, floorAlpha[h]), floorKeep[h]);
                    }
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + c * tileArea + i), _mm_packus_epi16 (v[0], v[1]));
                }
            }
        }

        int off, offKeep, aura, floor;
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
            static_assert (tileArea % 16 == 0);
            const auto all = _mm_set1_epi16 (256);
            for (int i = 0; i < tileArea; i += 16)
            {
                __m128i a[3][2], keep[3][2];
                for (size_t layer = 0; layer < 3; ++layer)
                    if (alpha[layer] != nullptr)
                    {
                        load (alpha[layer] + i, a[layer]);
                        for (int h = 0; h < 2; ++h)
                            keep[layer][h] = _mm_sub_epi16 (all, _mm_srli_epi16 (_mm_mullo_epi16 (a[layer][h], _mm_set1_epi16 ((short) extra[layer])), 8));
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
                            v[h] = _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (premultipliedLanes (colour, a[layer][h]), e), 8),
                                                  _mm_srli_epi16 (_mm_mullo_epi16 (v[h], keep[layer][h]), 8));
                        // Each layer's result is a byte before the next is laid, as in the picture it was drawn into.
                        for (int h = 0; h < 2; ++h)
                            v[h] = _mm_min_epi16 (v[h], _mm_set1_epi16 (255));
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
AmpPage::AmpPage (OvraAudioProcessor& owner)
    : Page (owner, pageArtRects::amp, BinaryData::page_amp_jpg, BinaryData::page_amp_jpgSize),
      channelSwitch (*owner.valueTreeState.getParameter ("channel"))
{
    for (size_t i = 0; i < dials.size(); ++i)
    {
        const auto& knob = ampKnobTable[i];
        setupDial (dials[i], owner.valueTreeState, knob.id, knob.name, dialAttachments[i], *this);
        dials[i].caption = captionOf (i);
        dials[i].setDoubleClickReturnValue (true, knob.defaultValue, juce::ModifierKeys::altModifier);
        // The dial repaints itself; the page repaints only where its value bubble was and is.
        dials[i].onHoverChange = [this, i] (DialKnob&, bool) { repaintBubble (i); };
        dials[i].onValueChange = [this, i] { repaintBubble (i); };
    }

    addAndMakeVisible (channelSwitch);
    channelSwitch.onChange = [this] { repaint(); };
    // The switch blurs its lit label's glow whenever it paints; the aura under it repaints often.
    channelSwitch.setBufferedToImage (true);

    logo = loadImage (BinaryData::logo_png, BinaryData::logo_pngSize);

    embers.reserve (64);
}

AmpPage::~AmpPage() = default;

bool AmpPage::isBypassed() const
{
    return processor.rawParameters[(size_t) pBypass]->load (std::memory_order_relaxed) >= 0.5f;
}

juce::Rectangle<float> AmpPage::logoBounds() const
{
    const auto aspect = logo.isValid() ? (float) logo.getWidth() / (float) logo.getHeight() : 1.0f;
    const auto g = juce::jmin (layoutArt::logoMaxWidth / aspect, layoutArt::logoMaxHeight);
    const auto s = artScale();
    return juce::Rectangle<float> (g * aspect * s, g * s)
        .withCentre (artPoint (layoutArt::logoCentre.x, layoutArt::logoCentre.y));
}

//==============================================================================
void AmpPage::layout()
{
    for (size_t i = 0; i < dials.size(); ++i)
        placeAt (dials[i], layoutArt::knobX[i], layoutArt::knobY, layoutArt::knobSize);

    const auto panelTopLeft = artPoint (layoutArt::channelPanelTopLeft.x, layoutArt::channelPanelTopLeft.y);
    const auto panelBottomRight = artPoint (layoutArt::channelPanelBottomRight.x, layoutArt::channelPanelBottomRight.y);
    channelSwitch.setBounds (juce::roundToInt (panelTopLeft.x), juce::roundToInt (panelTopLeft.y),
                             juce::roundToInt (panelBottomRight.x - panelTopLeft.x),
                             juce::roundToInt (panelBottomRight.y - panelTopLeft.y));
    const auto origin = channelSwitch.getPosition().toFloat();
    for (size_t i = 0; i < 3; ++i)
    {
        const auto rows = layoutArt::channelSegmentY[i];
        channelSwitch.segmentRects[i] = juce::Rectangle<float> (artPoint (layoutArt::channelSegmentX.left, rows.top) - origin,
                                                                artPoint (layoutArt::channelSegmentX.right, rows.bottom) - origin);
        const auto barY = layoutArt::channelBarY[i];
        channelSwitch.segmentLines[i] = { artPoint (layoutArt::channelBarX.left, barY) - origin,
                                          artPoint (layoutArt::channelBarX.right, barY) - origin };
    }
    channelSwitch.labelX = artPoint (layoutArt::channelLabelX, 0.0f).x - origin.x;
    channelSwitch.repaint();

    // The frame and its planes follow the cache, at the next paint; the planes made from pictures are
    // decoded again then, at the new size.
    frame = std::vector<juce::uint8>();
    offPlane = auraMask = {};
    tilePlanes = {};
    tiles.clear();
    shownLogoGlow = shownLogoFlash = -1.0f;
    emberSprites = {};
    for (auto& ember : embers)
        ember.shown = {};

    logoGlow = {};
    if (logo.isValid())
    {
        const auto bounds = logoBounds();
        const auto pad = juce::roundToInt (bounds.getWidth() * 0.35f);
        const juce::Point<int> corner (juce::roundToInt (bounds.getX()) - pad, juce::roundToInt (bounds.getY()) - pad);
        const auto glowWidth = juce::jmax (0, juce::roundToInt (bounds.getWidth()) + 2 * pad);
        const auto glowHeight = juce::jmax (0, juce::roundToInt (bounds.getHeight()) + 2 * pad);
        const auto glow = Theme::renderGlow (
            { glowWidth, glowHeight },
            [&] (juce::Graphics& g) {
                g.drawImage (logo, bounds - corner.toFloat(), juce::RectanglePlacement::stretchToFit, true);
            },
            juce::jmax (2, juce::roundToInt (bounds.getWidth() * 0.05f)));
        // Kept in its colour, so a paint lays it as a picture rather than filling through its alpha.
        logoGlow = juce::Image (juce::Image::ARGB, glow.getWidth(), glow.getHeight(), true);
        juce::Graphics g (logoGlow);
        g.setColour (Theme::Colours::accent);
        g.drawImageAt (glow, 0, 0, true);
        logoGlowOrigin = corner;
    }
}

void AmpPage::loadPictures()
{
    // The planes at the cache's physical size; neither picture is kept whole.
    const auto cw = cache.getWidth();
    const auto ch = cache.getHeight();

    // The unlit amp decodes on a thread of its own meanwhile, as the page's picture does.
    auto ampOff = std::async ([cw, ch]
                              { return Theme::loadPicture (BinaryData::amp_off_jpg, BinaryData::amp_off_jpgSize, cw, ch); });

    // Bypasses the framework's image cache, which would keep the decode for seconds.
    const auto fullMask =
        makeAuraMask (juce::ImageFileFormat::loadFrom (BinaryData::aura_amp_png, (size_t) BinaryData::aura_amp_pngSize));
    auraMask = fullMask.isValid() ? Theme::rescaleImage (fullMask, cw, ch).convertedToFormat (juce::Image::SingleChannel)
                                  : juce::Image();

    const auto off = ampOff.get();
    offPlane = off.isValid() ? off.convertedToFormat (juce::Image::RGB) : juce::Image();
}

void AmpPage::paintStatic (juce::Graphics& g)
{
    const auto s = artScale();
    const auto font = Theme::font (30.0f * s, Theme::medium, 0.28f);
    g.setColour (Theme::Colours::text.withAlpha (0.92f));
    // Centred as the glow layer's captions, which lie under these.
    for (size_t i = 0; i < dials.size(); ++i)
        Theme::drawText (g, captionOf (i),
                         juce::Rectangle<float> (layoutArt::captionBoxWidth * s, layoutArt::captionBoxHeight * s)
                             .withCentre (artPoint (layoutArt::knobX[i], layoutArt::captionY)),
                         font, juce::Justification::centred);
}

//==============================================================================
AmpPage::LayerWeights AmpPage::layerWeights() const
{
    LayerWeights w;
    w.off = offAmount > 0.002f ? juce::jlimit (0.0f, 1.0f, offAmount) : 0.0f;
    w.caption = offAmount > 0.01f ? juce::jlimit (0.0f, 1.0f, offAmount * 0.8f) : 0.0f;
    w.aura = juce::jlimit (0.0f, 1.0f, auraLevel * 0.5f + (isBypassed() ? 0.04f : 0.09f) + onsetFlash * 0.12f);
    w.floor = lowGlow > 0.004f ? juce::jmin (1.0f, lowGlow) : 0.0f;
    w.shade = juce::jmax (0.0f, (1.0f - ampGlow) * 0.25f);
    w.glow = juce::jmax (0.0f, ampGlow);
    return w;
}

float AmpPage::tileChange (const Tile& tile, const LayerWeights& from, const LayerWeights& to) const
{
    if (from.off < 0.0f || to.off < 0.0f)
        return std::numeric_limits<float>::max();
    // How far the aura moves a pixel depends on what lies below it, which the unlit picture's and the
    // captions' weights choose; it is linear in them, so the larger of its two ends bounds the way.
    const auto auraUnder = [&tile] (const LayerWeights& w) {
        return (1.0f - w.off) * tile.auraLit + w.off * tile.auraOff + w.caption * tile.auraCaption;
    };
    return tile.off * std::abs (to.off - from.off) + tile.caption * std::abs (to.caption - from.caption)
           + juce::jmin (tile.aura, juce::jmax (auraUnder (from), auraUnder (to))) * std::abs (to.aura - from.aura)
           + tile.floor * std::abs (to.floor - from.floor) + tile.shade * std::abs (to.shade - from.shade)
           + tile.glow * std::abs (to.glow - from.glow);
}

void AmpPage::buildFrame (float scale)
{
    const auto cw = cache.getWidth();
    const auto ch = cache.getHeight();
    frameScale = scale;
    frameBounds = { cw, ch };
    const auto toFrame = juce::AffineTransform::scale ((float) cw / (float) juce::jmax (1, getWidth()),
                                                       (float) ch / (float) juce::jmax (1, getHeight()));
    const auto s = artScale();

    // The aura's alpha for each mask value, as its layer was drawn.
    {
        juce::Image ramp (juce::Image::SingleChannel, 256, 1, true);
        for (int m = 0; m < 256; ++m)
            ramp.setPixelAt (m, 0, juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) m));
        juce::Image layer (juce::Image::ARGB, 256, 1, true);
        {
            juce::Graphics g (layer);
            g.setColour (auraColour);
            g.drawImageAt (ramp, 0, 0, true);
        }
        for (int m = 0; m < 256; ++m)
            auraAlphaRamp[(size_t) m] = layer.getPixelAt (m, 0).getAlpha();
    }

    // The floor glow at full strength, its peak alpha stretched to the full byte for precision.
    juce::Image floorMask (juce::Image::SingleChannel, cw, ch, true);
    {
        juce::Graphics g (floorMask);
        g.addTransform (toFrame);
        const auto centre = artPoint (layoutArt::floorGlowCentre.x, layoutArt::floorGlowCentre.y);
        const auto radius = layoutArt::floorGlowRadius * s;
        g.addTransform (juce::AffineTransform::scale (1.0f, layoutArt::floorGlowHalfHeight / layoutArt::floorGlowRadius,
                                                      centre.x, centre.y));
        g.setGradientFill (radial (juce::Colours::white, centre.x, centre.y, radius,
                                   { { 0.0, 1.0f }, { 0.45, 0.05f / floorPeak }, { 1.0, 0.0f } }));
        g.fillEllipse (ellipse (centre.x, centre.y, radius, radius));
    }

    // The captions' glow (with their text) lies in one strip of rows across the page.
    {
        const auto font = Theme::font (30.0f * s, Theme::medium, 0.28f);
        const auto glowColour = Theme::Colours::accent.interpolatedWith (juce::Colours::white, 0.5f);
        const auto glowRadius = 6.0f * s;
        const auto reach = layoutArt::captionBoxHeight * s / 2.0f + 3.0f * glowRadius + 4.0f;
        const auto y = artPoint (0.0f, layoutArt::captionY).y;
        captionTop = juce::jlimit (0, ch, (int) std::floor ((y - reach) * toFrame.mat11));
        const auto bottom = juce::jlimit (captionTop, ch, (int) std::ceil ((y + reach) * toFrame.mat11));
        captionPlane = juce::Image (juce::Image::ARGB, cw, juce::jmax (1, bottom - captionTop), true);
        juce::Graphics g (captionPlane);
        g.addTransform (toFrame.translated (0.0f, (float) -captionTop));
        for (size_t i = 0; i < dials.size(); ++i)
            Theme::glowText (g, captionOf (i),
                             juce::Rectangle<float> (layoutArt::captionBoxWidth * s, layoutArt::captionBoxHeight * s)
                                 .withCentre (artPoint (layoutArt::knobX[i], layoutArt::captionY)),
                             font, juce::Justification::centred, Theme::Colours::text, glowColour, 0.35f, glowRadius);
    }

    // The logo's alpha resampled once to its drawn size, with its fraction of a pixel kept.
    logoPlane = {};
    if (logo.isValid())
    {
        const auto bounds = logoBounds().transformedBy (toFrame);
        logoPlaneArea = bounds.getSmallestIntegerContainer();
        logoPlane = juce::Image (juce::Image::SingleChannel, juce::jmax (1, logoPlaneArea.getWidth()),
                                 juce::jmax (1, logoPlaneArea.getHeight()), true);
        juce::Graphics g (logoPlane);
        g.setColour (juce::Colours::white);
        g.drawImage (logo, bounds - logoPlaneArea.getPosition().toFloat(), juce::RectanglePlacement::stretchToFit, true);
    }

    tileColumns = (cw + tileSize - 1) / tileSize;
    tileRows = (ch + tileSize - 1) / tileSize;

    // Each valve's shade, glow and core at full strength, at its place to the fraction of a pixel, over
    // the whole tiles it touches, tile by tile.
    const auto all = valves();
    for (size_t i = 0; i < all.size(); ++i)
    {
        auto& sprite = valveSprites[i];
        const auto area = valveArea (all[i]).toFloat().transformedBy (toFrame).getSmallestIntegerContainer().getIntersection ({ cw, ch });
        sprite.tiles = area.isEmpty() ? juce::Rectangle<int>()
                                      : juce::Rectangle<int>::leftTopRightBottom (area.getX() / tileSize, area.getY() / tileSize,
                                                                                  (area.getRight() + tileSize - 1) / tileSize,
                                                                                  (area.getBottom() + tileSize - 1) / tileSize);
        const auto pixels = sprite.tiles * tileSize;
        sprite.reaches.assign ((size_t) sprite.tiles.getWidth() * (size_t) sprite.tiles.getHeight(), 0);
        for (size_t part = 0; part < 3; ++part)
        {
            auto& alpha = sprite.alpha[part];
            alpha.clear();
            if (pixels.isEmpty())
                continue;
            juce::Image image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true);
            {
                juce::Graphics g (image);
                g.addTransform (toFrame.translated ((float) -pixels.getX(), (float) -pixels.getY()));
                drawValveGlow (g, all[i], 1.0f, 1.0f, (int) (shadePart << part));
            }
            alpha.assign ((size_t) (pixels.getWidth() * pixels.getHeight()), 0);
            const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < pixels.getHeight(); ++y)
                for (int x = 0; x < pixels.getWidth(); ++x)
                {
                    const auto at = spriteTile (sprite, (pixels.getX() + x) / tileSize, (pixels.getY() + y) / tileSize);
                    const auto a = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getAlpha();
                    alpha[at + tilePixel (x, y)] = a;
                    if (a != 0)
                        sprite.reaches[at / tileArea] |= (juce::uint8) (1 << part);
                }
        }
    }

    // How far each tile's pixels move per unit of each weight.
    tiles.assign ((size_t) (tileColumns * tileRows), Tile {});
    const juce::Image::BitmapData base (cache, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < ch; ++y)
    {
        auto* row = &tiles[(size_t) ((y / tileSize) * tileColumns)];
        const auto* b = base.getLinePointer (y);
        if (offPlane.isValid())
        {
            const juce::Image::BitmapData off (offPlane, 0, y, cw, 1, juce::Image::BitmapData::readOnly);
            const auto* o = off.getLinePointer (0);
            for (int x = 0; x < cw; ++x)
            {
                int most = 0;
                for (int c = 0; c < 3; ++c)
                    most = juce::jmax (most, std::abs ((int) o[x * off.pixelStride + c] - (int) b[x * base.pixelStride + c]));
                auto& tile = row[x / tileSize];
                tile.off = juce::jmax (tile.off, (float) most);
            }
        }
        if (auraMask.isValid())
        {
            // The aura moves a pixel by its mask times how far the picture below is from its colour;
            // below lies the lit or the unlit picture or a mix of the two, and a caption's glow over it.
            const auto auraBytes = rgbBytes (auraColour);
            const auto captionRow = y >= captionTop && y < captionTop + captionPlane.getHeight();
            const juce::Image::BitmapData aura (auraMask, 0, y, cw, 1, juce::Image::BitmapData::readOnly);
            std::optional<juce::Image::BitmapData> off, caption;
            if (offPlane.isValid())
                off.emplace (offPlane, 0, y, cw, 1, juce::Image::BitmapData::readOnly);
            if (captionRow)
                caption.emplace (captionPlane, 0, y - captionTop, cw, 1, juce::Image::BitmapData::readOnly);
            const auto* a = aura.getLinePointer (0);
            for (int x = 0; x < cw; ++x)
            {
                const auto mask = (float) a[x * aura.pixelStride] / 255.0f;
                if (mask <= 0.0f)
                    continue;
                int lit = 0, unlit = 0;
                for (int c = 0; c < 3; ++c)
                {
                    lit = juce::jmax (lit, std::abs (auraBytes[(size_t) c] - (int) b[x * base.pixelStride + c]));
                    if (off)
                        unlit = juce::jmax (unlit, std::abs (auraBytes[(size_t) c] - (int) off->getLinePointer (0)[x * off->pixelStride + c]));
                }
                auto& tile = row[x / tileSize];
                tile.auraLit = juce::jmax (tile.auraLit, mask * (float) lit);
                tile.auraOff = juce::jmax (tile.auraOff, mask * (float) unlit);
                if (caption && caption->getPixelPointer (x, 0)[juce::PixelARGB::indexA] != 0)
                    tile.auraCaption = juce::jmax (tile.auraCaption, mask * 255.0f);
                tile.aura = std::max ({ tile.aura, tile.auraLit, tile.auraOff, tile.auraCaption });
            }
        }
        {
            const juce::Image::BitmapData floor (floorMask, 0, y, cw, 1, juce::Image::BitmapData::readOnly);
            const auto* f = floor.getLinePointer (0);
            for (int x = 0; x < cw; ++x)
                row[x / tileSize].floor = juce::jmax (row[x / tileSize].floor, floorPeak * (float) f[x * floor.pixelStride]);
        }
        if (y >= captionTop && y < captionTop + captionPlane.getHeight())
        {
            const juce::Image::BitmapData caption (captionPlane, 0, y - captionTop, cw, 1, juce::Image::BitmapData::readOnly);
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
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& sprite = valveSprites[i];
        if (sprite.alpha[0].empty())
            continue;
        const auto pixels = sprite.tiles * tileSize;
        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            {
                const auto at = spriteTile (sprite, x / tileSize, y / tileSize) + tilePixel (x, y);
                auto& tile = tiles[(size_t) ((y / tileSize) * tileColumns + x / tileSize)];
                tile.shade = juce::jmax (tile.shade, (float) sprite.alpha[0][at]);
                tile.glow = juce::jmax (tile.glow, all[i].level * (float) (sprite.alpha[1][at] + sprite.alpha[2][at]));
            }
    }

    // The planes tile by tile, the aura's mask as its layer's alpha. The aura's colour is made from its
    // alpha as it is mixed, rather than read from memory.
    const auto tiled = [this, cw, ch] (const juce::Image& image, const juce::uint8* ramp) {
        std::vector<juce::uint8> planes;
        if (! image.isValid())
            return planes;
        const auto bytes = image.getFormat() == juce::Image::SingleChannel ? 1 : 3;
        planes.assign ((size_t) (tileColumns * tileRows * bytes * tileArea), 0);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
            {
                const auto* pixel = data.getPixelPointer (x, y);
                auto* at = planes.data() + (size_t) bytes * tileStart (x / tileSize, y / tileSize) + tilePixel (x, y);
                for (int c = 0; c < bytes; ++c)
                    at[c * tileArea] = ramp != nullptr ? ramp[pixel[c]] : pixel[c];
            }
        return planes;
    };
    tilePlanes = { tiled (cache, nullptr), tiled (offPlane, nullptr), tiled (auraMask, auraAlphaRamp.data()),
                   tiled (floorMask, nullptr) };
    offPlane = auraMask = {};
    frame.assign (tilePlanes.base.size(), 0);
    framePart = {};
}

AmpPage::Mix AmpPage::mixFor (const LayerWeights& w) const
{
    // The renderer's own arithmetic for an image laid over at an opacity. The gradients are made at
    // full strength and laid at the light's, where drawing them at the light's strength rounds their
    // alpha there: the frame and the layers drawn one by one may part by a level or two.
    const auto extraAlpha = [] (float opacity) { return (int) juce::Colour().withAlpha (opacity).getAlpha() + 1; };

    Mix mix;
    mix.weights = w;
    mix.off = ! tilePlanes.off.empty() && w.off > 0.0f ? extraAlpha (w.off) : 0;
    mix.caption = captionPlane.isValid() && w.caption > 0.0f ? extraAlpha (w.caption) : 0;
    mix.aura = ! tilePlanes.auraAlpha.empty() ? extraAlpha (w.aura) : 0;
    mix.floor = ! tilePlanes.floor.empty() && w.floor > 0.0f ? juce::roundToInt (w.floor * floorPeak * 65536.0f) : 0;
    mix.floorBytes = rgbBytes (floorColour);
    mix.auraBytes = rgbBytes (auraColour);
    // As the valves were drawn: not at all below a just visible strength.
    mix.shade = w.shade > 0.002f ? extraAlpha (w.shade) : 0;
    const auto all = valves();
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto v = juce::jmin (1.0f, w.glow * all[i].level);
        mix.valveGlow[i] = v > 0.002f ? extraAlpha (v) : 0;
    }
    return mix;
}

int AmpPage::layersOf (const Tile& tile, const Mix& mix)
{
    return (mix.off > 0 && tile.off > 0.0f ? 1 : 0) | (mix.aura > 0 && tile.aura > 0.0f ? 2 : 0)
           | (mix.floor > 0 && tile.floor > 0.0f ? 4 : 0) | (mix.caption > 0 && tile.caption > 0.0f ? 8 : 0)
           | (tile.shade > 0.0f || tile.glow > 0.0f ? 16 : 0);
}

void AmpPage::mixTiles (int firstColumn, int columns, int row, const Mix& mix)
{
    const auto& tile = tiles[(size_t) (row * tileColumns + firstColumn)];
    const auto layers = layersOf (tile, mix);
    for (int column = firstColumn; column < firstColumn + columns; ++column)
    {
        auto& t = tiles[(size_t) (row * tileColumns + column)];
        jassert (layersOf (t, mix) == layers);
        t.mixed = mix.weights;
        t.pending = false;
    }

    const auto area = juce::Rectangle<int> (firstColumn * tileSize, row * tileSize, columns * tileSize, tileSize)
                          .getIntersection (frameBounds);
    if (area.isEmpty())
        return;

    // The run's tiles lie one after the other in every plane, so they are mixed as one stretch.
    const auto start = tileStart (firstColumn, row);
    const auto planeAt = [start] (const std::vector<juce::uint8>& plane, bool used, size_t bytes) -> const juce::uint8* {
        return used ? plane.data() + bytes * start : nullptr;
    };
    const TileMixer mixer (mix.off, mix.aura, mix.floor, mix.auraBytes, mix.floorBytes);
    const TileLayers runLayers { planeAt (tilePlanes.off, (layers & 1) != 0, 3), planeAt (tilePlanes.auraAlpha, (layers & 2) != 0, 1),
                                 planeAt (tilePlanes.floor, (layers & 4) != 0, 1) };
    mixer (tilePlanes.base.data() + 3 * start, runLayers, frame.data() + 3 * start, columns);

    // The captions' glow lies between the unlit picture and the aura; where it shows (only while the amp
    // is dark, so rarely while playing) the rows it touches are mixed again in that order.
    const auto captionRows = withCaptionRows (area, (layers & 8) != 0);
    if (! captionRows.isEmpty())
    {
        const juce::Image::BitmapData caption (captionPlane, 0, captionRows.getStart() - captionTop, captionPlane.getWidth(),
                                               captionRows.getLength(), juce::Image::BitmapData::readOnly);
        const auto offKeep = 256 - ((mix.off * 255) >> 8);
        for (int column = firstColumn; column < firstColumn + columns; ++column)
        {
            const auto at = tileStart (column, row);
            const auto* b = tilePlanes.base.data() + 3 * at;
            const auto* off = (layers & 1) != 0 ? tilePlanes.off.data() + 3 * at : nullptr;
            const auto* auraAlpha = (layers & 2) != 0 ? tilePlanes.auraAlpha.data() + at : nullptr;
            const auto* floor = (layers & 4) != 0 ? tilePlanes.floor.data() + at : nullptr;
            auto* d = frame.data() + 3 * at;
            const auto x0 = column * tileSize, w = juce::jmin (tileSize, frameBounds.getWidth() - x0);
            for (int y = captionRows.getStart(); y < captionRows.getEnd(); ++y)
            {
                const auto* p = reinterpret_cast<const juce::PixelARGB*> (caption.getPixelPointer (x0, y - captionRows.getStart()));
                for (int x = 0; x < w; ++x)
                {
                    if (p[x].getAlpha() == 0)
                        continue;
                    juce::PixelRGB glow;
                    glow.set (p[x]);
                    const auto* gb = reinterpret_cast<const juce::uint8*> (&glow);
                    const auto keep = 256 - ((mix.caption * p[x].getAlpha()) >> 8);
                    const auto i = tilePixel (x0 + x, y);
                    for (int c = 0; c < 3; ++c)
                    {
                        const auto k = (size_t) (c * tileArea) + i;
                        int v = b[k];
                        if (off != nullptr)
                            v = offByte (v, off[k], mix.off, offKeep);
                        v = juce::jmin (255, ((mix.caption * gb[c]) >> 8) + ((v * keep) >> 8));
                        if (auraAlpha != nullptr)
                            v = auraByte (v, premultiplied (mix.auraBytes[(size_t) c], auraAlpha[i]), auraAlpha[i], mix.aura);
                        if (floor != nullptr)
                            v = floorByte (v, floor[i], mix.floor, mix.floorBytes[(size_t) c]);
                        d[k] = (juce::uint8) juce::jmin (255, v);
                    }
                }
            }
        }
    }

    // The valves lie over all of it, each shade, glow and core in turn, as they were drawn.
    const std::array<std::array<int, 3>, 3> valveColours { rgbBytes (valveShadeColour), rgbBytes (valveGlowColour),
                                                           rgbBytes (valveCoreColour) };
    const auto run = juce::Rectangle<int> (firstColumn, row, columns, 1);
    for (size_t i = 0; i < valveSprites.size(); ++i)
    {
        const auto& sprite = valveSprites[i];
        const auto part = sprite.tiles.getIntersection (run);
        if (part.isEmpty() || sprite.alpha[0].empty())
            continue;
        const ValveOver over (valveColours, { mix.shade, mix.valveGlow[i], mix.valveGlow[i] });
        for (int column = part.getX(); column < part.getRight(); ++column)
        {
            const auto at = spriteTile (sprite, column, row);
            std::array<const juce::uint8*, 3> alpha {};
            for (size_t layer = 0; layer < 3; ++layer)
                if (over.lays (layer) && (sprite.reaches[at / tileArea] & (1 << layer)) != 0)
                    alpha[layer] = sprite.alpha[layer].data() + at;
            if (alpha != std::array<const juce::uint8*, 3> {})
                over (frame.data() + 3 * tileStart (column, row), alpha);
        }
    }
}

size_t AmpPage::spriteTile (const ValveSprite& sprite, int column, int row)
{
    return (size_t) (((row - sprite.tiles.getY()) * sprite.tiles.getWidth() + column - sprite.tiles.getX()) * tileArea);
}

juce::Range<int> AmpPage::withCaptionRows (juce::Rectangle<int> area, bool captionShows) const
{
    if (! captionShows || ! captionPlane.isValid())
        return {};
    return juce::Range<int> (area.getY(), area.getBottom()).getIntersectionWith ({ captionTop, captionTop + captionPlane.getHeight() });
}

void AmpPage::paint (juce::Graphics& g)
{
    const auto scale = physicalScale (g);
    // The frame is built from the planes the cache's rebuild decodes, so one never comes without the other.
    if (frame.empty() || frameScale != scale || frameBounds != cache.getBounds())
        cache = {};
    if (updateCache (scale))
        buildFrame (scale);

    const auto clip = (g.getClipBounds().toFloat() * scale).getSmallestIntegerContainer().getIntersection (frameBounds);
    const auto placement = juce::AffineTransform::scale (1.0f / frameScale);
    const auto target = RendererTarget::of (g);
    const auto offset = target ? target->offsetOf (placement) : std::nullopt;
    // Drawn as a picture, the frame lands between whole pixels, and the renderer's resampling reads a
    // pixel beyond each one it fills: the frame is mixed a little past the repainted area, so that the
    // area's edge is resampled from what the frame shows there rather than from stale or unmixed pixels.
    const auto mixed = offset ? clip : clip.expanded (2).getIntersection (frameBounds);
    // Neighbouring tiles that mix the same layers are mixed as one run. Laid straight in, each strip of
    // tiles is laid as soon as it is mixed, while it is still in the cache.
    std::optional<Mix> mix;
    const auto endColumn = juce::jmin (tileColumns, (mixed.getRight() + tileSize - 1) / tileSize);
    for (int row = mixed.getY() / tileSize; row * tileSize < mixed.getBottom(); ++row)
    {
        for (int column = mixed.getX() / tileSize; column < endColumn;)
        {
            const auto* tile = &tiles[(size_t) (row * tileColumns)];
            if (! tile[column].pending)
            {
                ++column;
                continue;
            }
            if (! mix)
                mix = mixFor (layerWeights());
            const auto layers = layersOf (tile[column], *mix);
            auto end = column + 1;
            while (end < endColumn && tile[end].pending && layersOf (tile[end], *mix) == layers)
                ++end;
            mixTiles (column, end - column, row, *mix);
            column = end;
        }

        if (offset)
            target->lay (*offset, clip.getIntersection ({ 0, row * tileSize, frameBounds.getWidth(), tileSize }), tileSize,
                         RendererTarget::planar (tileArea), [this] (int x, int y) { return frameAt (x, y); });
    }

    if (! offset && ! mixed.isEmpty())
    {
        // Otherwise as one picture over the whole repainted area, as the renderer draws any picture:
        // pieces drawn one by one at a fraction of a pixel would each fade out at their own edges.
        if (! framePart.isValid())
            framePart = juce::Image (juce::Image::RGB, frameBounds.getWidth(), frameBounds.getHeight(), false);
        {
            const juce::Image::BitmapData part (framePart, juce::Image::BitmapData::writeOnly);
            for (int y = mixed.getY(); y < mixed.getBottom(); ++y)
                for (int x = mixed.getX(); x < mixed.getRight();)
                {
                    const auto n = juce::jmin (mixed.getRight(), (x / tileSize + 1) * tileSize) - x;
                    const auto* from = frameAt (x, y);
                    auto* to = part.getPixelPointer (x, y);
                    for (int i = 0; i < n; ++i)
                        for (int c = 0; c < 3; ++c)
                            to[part.pixelStride * i + c] = from[c * tileArea + i];
                    x += n;
                }
        }
        g.drawImageTransformed (framePart, placement);
    }
    paintDynamic (g);
}

void AmpPage::repaintChangedTiles()
{
    const auto now = layerWeights();
    const auto before = lastWeights;
    lastWeights = now;
    if (frame.empty() || tiles.empty())
        return;

    Tile page;
    for (const auto& tile : tiles)
    {
        page.off = juce::jmax (page.off, tile.off);
        page.caption = juce::jmax (page.caption, tile.caption);
        page.aura = juce::jmax (page.aura, tile.aura);
        page.auraLit = juce::jmax (page.auraLit, tile.auraLit);
        page.auraOff = juce::jmax (page.auraOff, tile.auraOff);
        page.auraCaption = juce::jmax (page.auraCaption, tile.auraCaption);
        page.shade = juce::jmax (page.shade, tile.shade);
        page.glow = juce::jmax (page.glow, tile.glow);
        page.floor = juce::jmax (page.floor, tile.floor);
    }
    const auto step = tileChange (page, before, now) < stillMotion ? stillStep : visibleStep;

    // Each row's changed tiles as runs, which bridge a gap of up to four tiles, and a run joined to one
    // from the rows above while that adds little area: the window system and the renderer pay for
    // every rectangle, more than for a few pixels, but a run across the whole page for changes at its
    // two edges (the aura's rim beside the dark faceplate) would pay for the amp between them.
    constexpr int bridgedGap = 4;
    const auto flush = [this] (const Band& band) {
        const auto physical = (band.area * tileSize).getIntersection (frameBounds);
        repaint ((physical.toFloat() / frameScale).getSmallestIntegerContainer());
    };
    const auto addRun = [this] (juce::Rectangle<int> run, int changed) {
        for (auto& band : bands)
        {
            const auto joined = band.area.getUnion (run);
            if (! band.grown && band.area.getX() < run.getRight() && run.getX() < band.area.getRight()
                && joined.getWidth() * joined.getHeight() * 4 <= (band.changed + changed) * 5)
            {
                band = { joined, band.changed + changed, true };
                return;
            }
        }
        bands.push_back ({ run, changed, true });
    };
    bands.clear();
    for (int row = 0; row < tileRows; ++row)
    {
        int first = -1, last = -1, changed = 0;
        for (int column = 0; column < tileColumns; ++column)
        {
            auto& tile = tiles[(size_t) (row * tileColumns + column)];
            const auto remix = ! tile.pending && tileChange (tile, tile.mixed, now) > step;
            if (! (std::exchange (tile.reshow, false) || remix))
                continue;
            tile.pending = tile.pending || remix;
            if (first >= 0 && column - last > bridgedGap + 1)
            {
                addRun ({ first, row, last - first + 1, 1 }, changed);
                first = -1;
                changed = 0;
            }
            if (first < 0)
                first = column;
            last = column;
            ++changed;
        }
        if (first >= 0)
            addRun ({ first, row, last - first + 1, 1 }, changed);

        // Bands that took no run in this row are done.
        for (auto band = bands.begin(); band != bands.end();)
        {
            if (band->grown)
            {
                band->grown = false;
                ++band;
                continue;
            }
            flush (*band);
            band = bands.erase (band);
        }
    }
    for (const auto& band : bands)
        flush (band);
    bands.clear();
}

void AmpPage::repaintOver (juce::Rectangle<int> area)
{
    if (tiles.empty() || frame.empty())
    {
        repaint (area);
        return;
    }
    const auto physical = (area.toFloat() * frameScale).getSmallestIntegerContainer().getIntersection (frameBounds);
    if (physical.isEmpty())
        return;
    for (int row = physical.getY() / tileSize; row <= (physical.getBottom() - 1) / tileSize; ++row)
        for (int column = physical.getX() / tileSize; column <= (physical.getRight() - 1) / tileSize; ++column)
            tiles[(size_t) (row * tileColumns + column)].reshow = true;
}

juce::Rectangle<int> AmpPage::valveArea (const Valve& valve) const
{
    const auto s = artScale();
    const auto centre = artPoint (valve.x, valve.y);
    return ellipse (centre.x, centre.y, 1.05f * valve.halfWidth * s, 1.05f * valve.halfHeight * s)
        .getSmallestIntegerContainer()
        .expanded (1);
}

juce::Rectangle<int> AmpPage::logoArea() const
{
    const auto bounds = logoBounds();
    const auto r = bounds.getWidth(); // the glow dot's largest radius
    auto area = ellipse (bounds.getCentreX(), bounds.getCentreY(), r, r).getUnion (bounds);
    if (logoGlow.isValid())
        area = area.getUnion (logoGlow.getBounds().toFloat() + logoGlowOrigin.toFloat());
    return area.getSmallestIntegerContainer().expanded (1);
}

juce::Rectangle<int> AmpPage::emberArea (const Ember& ember) const
{
    const auto p = artPoint (ember.x, ember.y);
    const auto r = 3.0f * ember.size * artScale();
    return ellipse (p.x, p.y, r, r).getSmallestIntegerContainer().expanded (1);
}

void AmpPage::repaintLights()
{
    // Levels (of 255) the brightest pixel moves per unit of the glow: the logo's dot at 0.22 of the glow
    // and at up to 0.5 of the flash. As with the tiles, the logo waits for a visible step while it
    // moves and catches up once it holds still.
    constexpr float logoGlowLevels = 0.22f * 255.0f, logoFlashLevels = 0.5f * 255.0f;
    const auto motion = logoGlowLevels * std::abs (ampGlow - tickGlow) + logoFlashLevels * std::abs (onsetFlash - tickFlash);
    tickGlow = ampGlow;
    tickFlash = onsetFlash;
    const auto step = motion < stillMotion ? stillStep : visibleStep;

    // A change of bypass needs nothing here: the editor repaints itself whole when it flips.
    if (logoGlowLevels * std::abs (ampGlow - shownLogoGlow) + logoFlashLevels * std::abs (onsetFlash - shownLogoFlash) > step)
    {
        shownLogoGlow = ampGlow;
        shownLogoFlash = onsetFlash;
        repaintOver (logoArea());
    }

    // Each ember where it was and where it is: they rise apart, and the rectangle around them all
    // would take in much of the amp between them.
    for (auto& ember : embers)
    {
        const auto now = emberArea (ember);
        const auto area = ember.shown.isEmpty() ? now : ember.shown.getUnion (now);
        repaintOver (area);
        ember.shown = now;
    }
}

//==============================================================================
void AmpPage::tick()
{
    const bool bypassed = isBypassed();
    const bool active = ! bypassed && ! processor.tunerOn.load (std::memory_order_relaxed);
    const auto& meters = processor.meters;

    const auto glowTarget = bypassed ? 0.0f
                                     : juce::jlimit (0.0f, 1.0f,
                                                     (decibels (meters.outputLevel.load (std::memory_order_relaxed)) + 42.0f) / 36.0f);
    ampGlow += (glowTarget - ampGlow) * (glowTarget > ampGlow ? 0.55f : 0.12f);

    const auto auraTarget = active ? ampGlow : 0.0f;
    auraLevel += (auraTarget - auraLevel) * (auraTarget > auraLevel ? 0.18f : 0.09f);
    if (auraLevel < 0.002f)
        auraLevel = 0.0f;

    const auto lowTarget = active ? juce::jlimit (0.0f, 1.0f,
                                                  (decibels (meters.outputLowLevel.load (std::memory_order_relaxed)) + 48.0f) / 36.0f)
                                  : 0.0f;
    lowGlow += (lowTarget - lowGlow) * (lowTarget > lowGlow ? 0.5f : 0.14f);
    if (lowGlow < 0.002f)
        lowGlow = 0.0f;

    // The first tick only learns the counter: onsets counted before the page existed are not flashed.
    const int onsets = processor.onsetDetector.onsetCounter.load (std::memory_order_relaxed);
    if (! onsetSeen)
    {
        lastOnsetCount = onsets;
        onsetSeen = true;
    }
    onsetFlash *= 0.86f;
    const bool onset = onsets != lastOnsetCount;
    lastOnsetCount = onsets;
    if (onset && active)
        onsetFlash = juce::jmax (onsetFlash, ampGlow * 0.45f + 0.55f);
    if (onsetFlash < 0.003f)
        onsetFlash = 0.0f;

    if (active)
    {
        if (ampGlow > 0.35f)
            spawnCredit += (ampGlow - 0.35f) * 1.4f;
        if (onset && ampGlow > 0.5f)
            spawnCredit += 2.0f;
    }
    // Owed embers beyond the cap are dropped, not deferred.
    while (spawnCredit >= 1.0f)
    {
        spawnCredit -= 1.0f;
        if ((int) embers.size() < maxEmbers)
            spawnEmber();
    }
    moveEmbers();

    // The held peak decays, but never below the level now playing: a steady tone would otherwise
    // make the meter drop and return on alternate ticks.
    auto follow = [] (float peak, float level) {
        const auto next = juce::jmax (level, peak * 0.88f);
        return next < 0.00001f ? 0.0f : next;
    };
    inPeak = follow (inPeak, meters.inputLevel.load (std::memory_order_relaxed));
    outPeak = follow (outPeak, bypassed ? 0.0f : meters.outputLevel.load (std::memory_order_relaxed));

    // A meter counts as moved only when what it draws changes: input noise far below the scale would
    // otherwise keep the whole page repainting while nothing visible moves.
    const std::array<MeterLook, 2> looks { meterLook (inPeak), meterLook (outPeak) };
    std::array<MeterChange, 2> meterChanges;
    for (size_t i = 0; i < 2; ++i)
    {
        meterChanges[i] = meterChange ((int) i, shownMeters[i], looks[i]);
        shownMeters[i] = looks[i];
    }

    const auto offTarget = std::pow (1.0f - ampGlow, 1.4f) * 0.92f;
    offAmount += (offTarget - offAmount) * (offAmount > offTarget ? 0.45f : 0.1f);

    repaintLights();
    for (const auto& change : meterChanges)
        for (const auto& area : change)
            if (! area.isEmpty())
                repaintOver (area);
    repaintChangedTiles();
}

AmpPage::MeterChange AmpPage::meterChange (int meter, const MeterLook& from, const MeterLook& to) const
{
    // Only the segments whose light changed (a level moves a few of them at a tick), and the readout.
    int lowest = numSegments, highest = -1;
    for (int i = 0; i < numSegments; ++i)
        if (from.fill[(size_t) i] != to.fill[(size_t) i] || from.halo[(size_t) i] != to.halo[(size_t) i])
        {
            lowest = juce::jmin (lowest, i);
            highest = i;
        }

    const auto whole = meterArea (meter);
    const auto k = (float) getWidth() / designWidth;
    const auto bottom = layoutArt::meterDesignBottom * k;
    const auto pitch = (bottom - layoutArt::meterDesignTop * k) / (float) numSegments;
    MeterChange change;
    if (highest >= 0)
    {
        // A segment's halo reaches a pixel above and below it, and is 12 units wide.
        const auto top = bottom - (float) (highest + 1) * pitch - 1.0f;
        const auto below = bottom - (float) lowest * pitch + 1.0f;
        const auto xc = k * layoutArt::meterDesignX[(size_t) meter];
        change[0] = juce::Rectangle<float> (xc - 6.0f * k, top, 12.0f * k, below - top)
                        .getSmallestIntegerContainer()
                        .expanded (1)
                        .getIntersection (whole);
    }
    if (from.readout != to.readout)
        change[1] = whole.withTop (juce::roundToInt (std::floor (bottom + 24.0f * k)) - 1);
    return change;
}

void AmpPage::spawnEmber()
{
    Ember ember {};
    const bool outer = random.nextFloat() < 0.3f;
    const auto base = outer ? layoutArt::outerGlowX[random.nextInt (2)] : layoutArt::valveX[random.nextInt (6)];
    const auto spread = outer ? 90.0f : 50.0f;
    ember.x = base + (random.nextFloat() - 0.5f) * spread;
    ember.y = random.nextFloat() * 50.0f + (outer ? 560.0f : 590.0f);
    ember.vx = (random.nextFloat() - 0.5f) * 0.8f;
    ember.vy = -(random.nextFloat() * 2.2f + 1.6f) * (ampGlow * 0.4f + 0.8f);
    ember.fade = 1.0f / (random.nextFloat() * 30.0f + 28.0f);
    ember.size = random.nextFloat() * 3.5f + 2.5f;
    ember.phase = random.nextFloat() * juce::MathConstants<float>::twoPi;
    ember.life = 1.0f;
    embers.push_back (ember);
}

void AmpPage::moveEmbers()
{
    for (auto& ember : embers)
    {
        ember.phase += 0.21f;
        ember.x += std::sin (ember.phase) * 0.55f + ember.vx;
        ember.y += ember.vy;
        ember.vy *= 0.992f;
        ember.life -= ember.fade;
    }
    embers.erase (std::remove_if (embers.begin(), embers.end(),
                                  [this] (const Ember& e) {
                                      const auto gone = e.life <= 0.0f || e.y < layoutArt::emberTopY;
                                      if (gone)
                                          repaintOver (e.shown);
                                      return gone;
                                  }),
                  embers.end());
}

//==============================================================================
void AmpPage::paintDynamic (juce::Graphics& g)
{
    const bool bypassed = isBypassed();

    // Only what the repainted area reaches is drawn, each within one rectangle of clip: every shape
    // costs its clipping to the repainted area, which may be many rectangles. The valves are in the frame.
    juce::Rectangle<int> emberRegion;
    for (const auto& ember : embers)
        emberRegion = emberRegion.getUnion (emberArea (ember));
    if (g.clipRegionIntersects (emberRegion))
        drawEmbers (g);

    if (logo.isValid() && g.clipRegionIntersects (logoArea()))
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (logoArea());
        const auto bounds = logoBounds();
        const auto dim = bypassed ? 0.35f : 1.0f;
        const auto accent = Theme::Colours::accent;
        drawGlowDot (g, bounds.getCentre(), (onsetFlash * 0.25f + 0.75f) * bounds.getWidth(), accent,
                     (ampGlow * 0.22f + 0.1f + onsetFlash * 0.25f) * dim);
        if (logoGlow.isValid())
        {
            const std::array<float, 2> opacities { juce::jmin (1.0f, (onsetFlash * 0.5f + 0.85f) * dim), dim * 0.5f };
            const auto target = RendererTarget::of (g);
            const auto at = target ? target->offsetOf (juce::AffineTransform::translation (logoGlowOrigin.toFloat())) : std::nullopt;
            for (const auto opacity : opacities)
            {
                if (at)
                {
                    target->blend (logoGlow, *at, opacity);
                    continue;
                }
                g.setOpacity (opacity);
                g.drawImageAt (logoGlow, logoGlowOrigin.x, logoGlowOrigin.y);
            }
        }
        g.setColour (accent.interpolatedWith (juce::Colours::white, onsetFlash * 0.4f + 0.35f).withAlpha (dim));
        if (logoPlane.isValid())
            g.drawImageTransformed (logoPlane,
                                    juce::AffineTransform::translation ((float) logoPlaneArea.getX(), (float) logoPlaneArea.getY())
                                        .scaled (1.0f / frameScale),
                                    true);
    }
}

void AmpPage::drawEmbers (juce::Graphics& g)
{
    const auto target = RendererTarget::of (g);
    for (const auto& ember : embers)
    {
        const auto fadeIn = juce::jmin (1.0f, (1.0f - ember.life) * 7.0f);
        const auto heightFade = juce::jlimit (0.0f, 1.0f, (ember.y - layoutArt::emberTopY) / 70.0f);
        const auto a = (std::sin (ember.phase * 2.3f) * 0.25f + 0.75f) * ember.life * fadeIn * heightFade;
        if (a <= 0.003f || ! g.clipRegionIntersects (emberArea (ember)))
            continue;
        const auto& sprite = emberSprite (ember.size);
        // The nearest whole pixel: half a pixel is lost in a glow that moves several a tick.
        const auto p = artPoint (ember.x, ember.y) * frameScale;
        const auto place = juce::AffineTransform::translation (std::round (p.x - sprite.centre), std::round (p.y - sprite.centre))
                               .scaled (1.0f / frameScale);
        if (const auto at = target ? target->offsetOf (place) : std::nullopt)
        {
            target->blend (sprite.glow, *at, a);
            target->blend (sprite.core, *at, a);
            continue;
        }
        g.setOpacity (a);
        g.drawImageTransformed (sprite.glow, place);
        g.drawImageTransformed (sprite.core, place);
    }
    g.setOpacity (1.0f);
}

const AmpPage::EmberSprite& AmpPage::emberSprite (float size)
{
    // Sizes an eighth of a unit apart look alike; each is drawn once at full strength for the frame's
    // pixels, its glow and its core each a picture, laid at the ember's strength.
    const auto bucket = (size_t) juce::jlimit (0, (int) emberSprites.size() - 1, juce::roundToInt ((size - 2.5f) * 8.0f));
    auto& sprite = emberSprites[bucket];
    if (sprite.glow.isValid() && sprite.scale == frameScale * artScale())
        return sprite;
    const auto d = (2.5f + (float) bucket / 8.0f) * artScale() * frameScale;
    const auto side = (int) std::ceil (6.0f * d) + 4;
    sprite.scale = frameScale * artScale();
    sprite.centre = (float) side / 2.0f;
    const auto c = sprite.centre;
    sprite.glow = juce::Image (juce::Image::ARGB, side, side, true);
    {
        juce::Graphics g (sprite.glow);
        g.setGradientFill (radial (juce::Colour (0xffffb66e), c, c, 3.0f * d, { { 0.0, 0.35f }, { 1.0, 0.0f } }));
        g.fillEllipse (ellipse (c, c, 3.0f * d, 3.0f * d));
    }
    sprite.core = juce::Image (juce::Image::ARGB, side, side, true);
    {
        juce::Graphics g (sprite.core);
        g.setColour (juce::Colour (0xffffe6c0).withAlpha (0.85f));
        g.fillEllipse (ellipse (c, c, d / 2.0f, d / 2.0f));
    }
    return sprite;
}

std::array<AmpPage::Valve, 8> AmpPage::valves()
{
    std::array<Valve, 8> all {};
    for (size_t i = 0; i < 6; ++i)
        all[i] = { layoutArt::valveX[i], layoutArt::valveY, layoutArt::valveHalfWidth, layoutArt::valveHalfHeight, 1.0f };
    for (size_t i = 0; i < 2; ++i)
        all[6 + i] = { layoutArt::outerGlowX[i], layoutArt::outerGlowY, layoutArt::outerGlowHalfWidth,
                       layoutArt::outerGlowHalfHeight, 0.8f };
    return all;
}

void AmpPage::drawValveGlow (juce::Graphics& g, const Valve& valve, float shade, float v, int parts) const
{
    const auto s = artScale();
    const auto centre = artPoint (valve.x, valve.y);
    const auto rx = valve.halfWidth * s;
    const auto ry = valve.halfHeight * s;

    if ((parts & shadePart) != 0)
    {
        g.setGradientFill (radial (valveShadeColour, centre.x, centre.y, 1.05f * rx,
                                   { { 0.0, shade }, { 0.6, shade * 0.8f }, { 1.0, 0.0f } }));
        g.fillEllipse (ellipse (centre.x, centre.y, 1.05f * rx, 1.05f * ry));
    }
    if ((parts & glowPart) != 0)
    {
        g.setGradientFill (radial (valveGlowColour, centre.x, centre.y, rx,
                                   { { 0.0, v * 0.85f }, { 0.35, v * 0.45f }, { 1.0, 0.0f } }));
        g.fillEllipse (ellipse (centre.x, centre.y, rx, ry));
    }
    if ((parts & corePart) != 0)
    {
        const auto coreY = centre.y + 18.0f * s;
        g.setGradientFill (radial (valveCoreColour, centre.x, coreY, 0.35f * rx, { { 0.0, v * 0.95f }, { 1.0, 0.0f } }));
        g.fillEllipse (ellipse (centre.x, coreY, 0.35f * rx, 0.35f * ry));
    }
}

//==============================================================================
AmpPage::MeterLook AmpPage::meterLook (float level)
{
    MeterLook look;
    const auto db = decibels (level);
    const auto lit = juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 48.0f) * (float) numSegments;
    for (int i = 0; i < numSegments; ++i)
    {
        const auto fill = juce::jlimit (0.0f, 1.0f, lit - (float) i);
        look.fill[(size_t) i] = juce::Colours::black.withAlpha (fill).getAlpha();
        look.halo[(size_t) i] = juce::Colours::black.withAlpha (fill * 0.25f).getAlpha();
    }
    // JUCE asserts on non-ASCII text in a plain char literal, so the infinity sign comes from UTF-8.
    look.readout = db > -60.0f ? juce::String (db, 1) : juce::String::fromUTF8 ("-\xe2\x88\x9e");
    return look;
}

juce::Rectangle<int> AmpPage::meterArea (int meter) const
{
    const auto k = (float) getWidth() / designWidth;
    const auto xc = k * layoutArt::meterDesignX[(size_t) meter];
    const auto top = layoutArt::meterDesignTop * k - 2.0f;
    const auto bottom = layoutArt::meterDesignBottom * k + 38.0f * k;
    return juce::Rectangle<float> (xc - 30.0f * k, top, 60.0f * k, bottom - top).getSmallestIntegerContainer().expanded (1);
}

void AmpPage::drawMeter (juce::Graphics& g, float designX, float level, const juce::String& name) const
{
    const auto k = (float) getWidth() / designWidth;
    const auto xc = k * designX;
    const auto bottom = layoutArt::meterDesignBottom * k;
    const auto pitch = (bottom - layoutArt::meterDesignTop * k) / (float) numSegments;
    const auto look = meterLook (level);
    const auto line = Theme::Colours::line.withAlpha (0.8f);

    // A tick repaints the few segments that changed; each drawn is a path of its own.
    for (int i = 0; i < numSegments; ++i)
    {
        const juce::Rectangle<float> segment (xc - 3.5f * k, bottom - (float) (i + 1) * pitch + 1.0f, 7.0f * k, pitch - 2.0f);
        if (! g.clipRegionIntersects (segment.expanded (3.0f * k, 2.0f).getSmallestIntegerContainer()))
            continue;
        g.setColour (line);
        g.fillRoundedRectangle (segment, 1.5f * k);
        if (look.fill[(size_t) i] == 0)
            continue;
        const auto colour = segmentColour (i);
        const auto halo = segment.withSizeKeepingCentre (juce::jmax (0.0f, segment.getWidth() + 5.0f * k),
                                                         juce::jmax (0.0f, segment.getHeight() + 2.0f));
        g.setColour (colour.withAlpha (look.halo[(size_t) i]));
        g.fillRoundedRectangle (halo, 2.5f * k);
        g.setColour (colour.withAlpha (look.fill[(size_t) i]));
        g.fillRoundedRectangle (segment, 1.5f * k);
    }

    if (! g.clipRegionIntersects (juce::Rectangle<float> (xc - 30.0f * k, bottom + 8.0f * k, 60.0f * k, 30.0f * k).getSmallestIntegerContainer()))
        return;
    g.setColour (Theme::Colours::textDim);
    g.setFont (Theme::font (10.0f * k, Theme::semiBold, 0.35f));
    g.drawText (name, juce::Rectangle<float> (xc - 30.0f * k, bottom + 8.0f * k, 60.0f * k, 16.0f * k),
                juce::Justification::centred, false);
    g.setFont (Theme::font (9.5f * k, Theme::medium, 0.1f));
    g.drawText (look.readout, juce::Rectangle<float> (xc - 30.0f * k, bottom + 24.0f * k, 60.0f * k, 14.0f * k),
                juce::Justification::centred, false);
}

juce::Rectangle<float> AmpPage::bubbleBounds (DialKnob& dial, const juce::String& text, const juce::Font& font) const
{
    const auto s = artScale();
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const auto w = glyphs.getBoundingBox (0, -1, true).getWidth() + 30.0f * s;
    const auto h = 38.0f * s;
    return juce::Rectangle<float> (w, h).withCentre (
        { dial.getBounds().toFloat().getCentreX(), dial.getBounds().toFloat().getCentreY() + 96.0f * s });
}

void AmpPage::repaintBubble (size_t knob)
{
    auto& dial = dials[knob];
    juce::Rectangle<int> area;
    if (dial.hover || dial.pressed)
        area = bubbleBounds (dial, dial.getTextFromValue (dial.getValue()), bubbleFont()).getSmallestIntegerContainer().expanded (2);
    const auto before = std::exchange (shownBubbles[knob], area);
    if (! before.isEmpty())
        repaint (before);
    if (! area.isEmpty() && area != before)
        repaint (area);
    // The hover ring's stroke reaches a pixel past the dial, which repaints only its bounds.
    if (area.isEmpty() != before.isEmpty())
        repaint (dial.getBounds().expanded (2));
}

juce::Font AmpPage::bubbleFont() const
{
    return Theme::font (24.0f * artScale(), Theme::semiBold, 0.15f);
}

void AmpPage::drawValueBubble (juce::Graphics& g, DialKnob& dial) const
{
    const auto s = artScale();
    const auto text = dial.getTextFromValue (dial.getValue());
    const auto font = bubbleFont();
    const auto h = 38.0f * s;
    const auto bubble = bubbleBounds (dial, text, font);

    g.setColour (juce::Colour (0xe0070a0e));
    g.fillRoundedRectangle (bubble, h / 2.0f);
    g.setColour (Theme::Colours::accent.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (bubble, h / 2.0f, 1.0f);
    g.setFont (font);
    g.setColour (Theme::Colours::glow);
    g.drawText (text, bubble, juce::Justification::centred, false);
}

void AmpPage::paintOverChildren (juce::Graphics& g)
{
    for (int i = 0; i < 2; ++i)
        if (g.clipRegionIntersects (meterArea (i)))
        {
            // One rectangle of clip for the meter's 24 segments is much cheaper than a repaint's many.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (meterArea (i));
            drawMeter (g, layoutArt::meterDesignX[(size_t) i], i == 0 ? inPeak : outPeak, i == 0 ? "IN" : "OUT");
        }

    for (auto& dial : dials)
        if (dial.hover || dial.pressed)
            drawValueBubble (g, dial);
}

} // namespace ovra::ui
