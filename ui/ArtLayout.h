#pragma once

// Where things sit on the page pictures, in artwork units. The pages place their controls from these
// tables and the artwork generator (tools/artgen) paints the pictures from the same tables, so a knob
// seat in a picture and the knob drawn over it can never drift apart.
//
// A page shows the artwork window described by its ArtFrame; a picture of 3200 x 1328 pixels covers
// exactly that window: picture pixel = ((x + xOffset) / width * 3200, (y - top) / height * 1328).

namespace ovra::ui
{
struct ArtFrame
{
    float top = 0.0f;     // artwork y at the page's top edge
    float height = 1.0f;  // artwork height spread over the page's height
    float xOffset = 0.0f; // added to an artwork x before scaling
    float width = 1.0f;   // artwork width spread over the page's width
};

namespace pageArtRects
{
    inline constexpr ArtFrame pre { 180.0f, 1700.0f, 512.0f, 4096.0f };
    inline constexpr ArtFrame amp { 190.0f, 1320.0f, 54.0f, 3180.0f };
    inline constexpr ArtFrame cab = amp; // the CAB page has no picture; it keeps the AMP page's frame
    inline constexpr ArtFrame post { 60.0f, 1800.0f, 633.0f, 4338.0f };
    inline constexpr ArtFrame eq { 0.0f, 2126.0f, 787.0f, 5124.0f };
} // namespace pageArtRects

// Every page picture is this many pixels; its aspect ratio matches a page's design size 1504 x 624.
inline constexpr int artPictureWidth = 3200;
inline constexpr int artPictureHeight = 1328;

// ---------------------------------------------------------------------------------------------
// Artwork positions, in artwork units of each page's frame.

struct ArtPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

// A round thing (knob, dial, foot switch, reel): its centre and its diameter.
struct ArtDisc
{
    float x = 0.0f;
    float y = 0.0f;
    float size = 0.0f;
};

// A horizontal stretch of the artwork, from left to right.
struct ArtSpan
{
    float left = 0.0f;
    float right = 0.0f;
};

// A vertical stretch of the artwork, from top to bottom.
struct ArtRows
{
    float top = 0.0f;
    float bottom = 0.0f;
};

// A rectangle given by its centre and its size.
struct ArtBox
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

namespace art::dial
{
    // The LED dial's base picture carries 25 unlit ticks at these angles (degrees clockwise from straight
    // up), between these fractions of its radius; the dial lights the same ticks over it.
    inline constexpr float ledAngles[] { 0.0f, 12.8f, 23.5f, 35.2f, 47.0f, 57.5f, 68.5f, 79.2f, 89.2f, 99.8f, 110.2f, 120.5f, 130.0f,
                                         -130.2f, -121.0f, -110.8f, -100.2f, -89.8f, -79.8f, -69.0f, -58.0f, -47.0f, -35.5f, -23.5f, -12.5f };
    inline constexpr float ledInnerRadius = 0.8825f;
    inline constexpr float ledOuterRadius = 0.9325f;
} // namespace art::dial

namespace art::pre
{
    struct Pedal
    {
        ArtDisc dial;
        ArtDisc footSwitch;
        ArtSpan offSpan;     // the strip covered by the pedal's unlit picture
        float titleX;        // both titles are centred on this x
        ArtPoint dialLabel;  // the "AMOUNT" caption
    };

    inline constexpr Pedal overdrive { { 961.0f, 698.0f, 236.0f }, { 960.0f, 1456.0f, 280.6f }, { 480.0f, 1440.0f }, 958.0f, { 961.0f, 864.0f } };
    inline constexpr Pedal vowel { { 2101.0f, 696.0f, 236.0f }, { 2108.0f, 1454.0f, 280.6f }, { 1632.0f, 2592.0f }, 2106.0f, { 2101.0f, 862.0f } };

    inline constexpr float productTitleY = 1163.0f; // "OVRA"
    inline constexpr float nameTitleY = 1248.0f;    // "OVERDRIVE", "VOWEL"
    inline constexpr float dialLabelSize = 27.0f;

    // The foot switch's LED glow and the press and hover marks drawn over the switch.
    inline constexpr float footGlowRadius = 231.8f;
    inline constexpr float footPressedDiameter = 170.8f;
    inline constexpr float footHoverDiameter = 258.64f;

    // The vowel pedal's light window: two flat glows that follow the pedal's position.
    inline constexpr ArtPoint vowelLights[] { { 1912.0f, 1008.0f }, { 2298.0f, 1008.0f } };
    inline constexpr float vowelLightRadius = 110.0f;
    inline constexpr float vowelLightFlatten = 0.22f; // vertical squash of the light's ellipse
} // namespace art::pre

namespace art::amp
{
    // In the amp's knob order: gain, bass, mid, treble, presence, master.
    inline constexpr float knobX[] { 938.3f, 1175.0f, 1410.3f, 1644.5f, 1877.9f, 2112.5f };
    inline constexpr float knobY = 879.1f;
    inline constexpr float knobSize = 118.0f;
    inline constexpr float captionY = 809.0f;
    inline constexpr float captionBoxWidth = 220.0f;
    inline constexpr float captionBoxHeight = 44.0f;

    // The valve windows: glow centres and the half-sizes of each glow.
    inline constexpr float valveX[] { 1000.0f, 1168.0f, 1334.0f, 1732.0f, 1896.0f, 2060.0f };
    inline constexpr float valveY = 650.0f;
    inline constexpr float valveHalfWidth = 62.0f;
    inline constexpr float valveHalfHeight = 118.0f;

    // The two larger glows at the cabinet's sides.
    inline constexpr float outerGlowX[] { 770.0f, 2290.0f };
    inline constexpr float outerGlowY = 630.0f;
    inline constexpr float outerGlowHalfWidth = 120.0f;
    inline constexpr float outerGlowHalfHeight = 150.0f;

    // The channel switch's panel (corners) and its three segments CLEAN, RHYTHM, LEAD from the top.
    inline constexpr ArtPoint channelPanelTopLeft { 2270.0f, 776.0f };
    inline constexpr ArtPoint channelPanelBottomRight { 2560.0f, 948.0f };
    inline constexpr ArtSpan channelSegmentX { 2296.0f, 2540.0f };
    inline constexpr ArtRows channelSegmentY[] { { 791.0f, 837.0f }, { 839.0f, 885.0f }, { 885.0f, 931.0f } };
    inline constexpr ArtSpan channelBarX { 2306.0f, 2338.0f };
    inline constexpr float channelBarY[] { 814.0f, 862.0f, 908.0f };
    inline constexpr float channelLabelX = 2350.0f;

    // The logo on the amp's face: at most this wide and high, centred here.
    inline constexpr ArtPoint logoCentre { 1532.0f, 516.0f };
    inline constexpr float logoMaxWidth = 140.0f;
    inline constexpr float logoMaxHeight = 120.0f;

    // The glow on the floor under the amp (a flat ellipse).
    inline constexpr ArtPoint floorGlowCentre { 1536.0f, 1300.0f };
    inline constexpr float floorGlowRadius = 760.0f;
    inline constexpr float floorGlowHalfHeight = 520.0f;

    // Embers fade out before they rise above this line.
    inline constexpr float emberTopY = 425.0f;

    // The IN and OUT meters stand at the page's edges, in page design units (1504 x 624), not in
    // artwork units: the picture keeps these columns dark.
    inline constexpr float meterDesignX[] { 44.0f, 1460.0f };
    inline constexpr float meterDesignTop = 150.0f;
    inline constexpr float meterDesignBottom = 470.0f;
} // namespace art::amp

namespace art::post
{
    struct Dial
    {
        ArtDisc disc;
        ArtPoint label;
    };

    inline constexpr Dial reverbMix { { 797.0f, 755.0f, 214.0f }, { 798.0f, 900.0f } };
    inline constexpr Dial spring { { 590.0f, 1134.0f, 178.0f }, { 590.0f, 1238.0f } };
    inline constexpr Dial room { { 1005.0f, 1134.0f, 178.0f }, { 1005.0f, 1238.0f } };
    inline constexpr Dial delayTime { { 1916.0f, 1134.0f, 178.0f }, { 1916.0f, 1238.0f } };
    inline constexpr Dial feedback { { 2263.0f, 1134.0f, 178.0f }, { 2263.0f, 1238.0f } };
    inline constexpr Dial delayMix { { 2620.0f, 1134.0f, 178.0f }, { 2620.0f, 1238.0f } };
    inline constexpr float dialLabelSize = 31.0f;

    inline constexpr ArtDisc reverbSwitch { 798.0f, 1508.0f, 303.6f };
    inline constexpr ArtDisc delaySwitch { 2253.0f, 1506.0f, 303.6f };
    inline constexpr float footGlowRadius = 250.8f;
    inline constexpr float footPressedDiameter = 184.8f;
    inline constexpr float footHoverDiameter = 279.84f;

    inline constexpr ArtBox syncSwitch { 2277.0f, 1008.0f, 820.0f, 96.0f };

    // The strips covered by the units' unlit pictures, and the x of each unit's titles.
    inline constexpr ArtSpan reverbSpan { 110.0f, 1490.0f };
    inline constexpr ArtSpan tapeSpan { 1582.0f, 2962.0f };
    inline constexpr float reverbTitleX = 797.0f;
    inline constexpr float tapeTitleX = 2277.0f;
    inline constexpr float productTitleY = 350.0f; // "OVRA"
    inline constexpr float nameTitleY = 430.0f;    // "REVERB", "TAPE DELAY"

    // The tape reels: centre and radius. The reel picture is drawn reelImageScale x radius wide.
    struct Reel
    {
        float x;
        float y;
        float radius;
    };
    inline constexpr Reel reels[] { { 1944.8f, 697.2f, 180.0f }, { 2594.7f, 698.0f, 179.0f } };
    inline constexpr float reelImageScale = 2.04f;
} // namespace art::post

namespace art::eq
{
    // The faders' component bounds (corners), their columns (bands 31 Hz to 16 kHz) and their travel:
    // +12 dB at the top, 0 dB in the middle, -12 dB at the bottom.
    inline constexpr ArtPoint faderAreaTopLeft { 520.0f, 470.0f };
    inline constexpr ArtPoint faderAreaBottomRight { 3020.0f, 1460.0f };
    inline constexpr float faderColumnX[] { 665.0f, 908.0f, 1154.0f, 1394.0f, 1639.0f, 1902.0f, 2149.0f, 2393.0f, 2639.0f, 2879.0f };
    inline constexpr float faderTopY = 640.0f;
    inline constexpr float faderBottomY = 1290.0f;
    inline constexpr float faderCentreY = (faderTopY + faderBottomY) * 0.5f;

    inline constexpr ArtDisc lowShelf { 760.0f, 1915.0f, 205.0f };
    inline constexpr ArtDisc highShelf { 2790.0f, 1915.0f, 205.0f };
    inline constexpr float dialLabelY = 2072.0f;
    inline constexpr float dialLabelSize = 31.0f;

    // The round EQ on/off button (drawn by the page) and its state text.
    inline constexpr ArtDisc eqSwitch { 1535.0f, 1915.0f, 249.6f };
    inline constexpr float eqButtonRadius = 104.0f;
    inline constexpr ArtBox stateText { 1535.0f, 2072.0f, 400.0f, 44.0f };

    inline constexpr ArtBox positionSwitch { 2075.0f, 1915.0f, 640.0f, 110.0f };

    // The soft glow above the faders (an ellipse squashed to 0.38 of its width).
    inline constexpr ArtPoint fadersGlowCentre { 1775.0f, 965.0f };
    inline constexpr float fadersGlowRadius = 1300.0f;
    inline constexpr float fadersGlowFlatten = 0.38f;
} // namespace art::eq

} // namespace ovra::ui
