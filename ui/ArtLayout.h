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

} // namespace ovra::ui
