#pragma once

// The one look of every editor class: palette, the four embedded typefaces, glowing text and the
// glow and image helpers. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ovra::ui::Theme
{
namespace Colours
{
    inline const juce::Colour background { 0xff06080b };
    inline const juce::Colour panel { 0xff0a0e13 };
    inline const juce::Colour text { 0xffdde5ec };
    inline const juce::Colour textDim { 0xff7d8994 };
    inline const juce::Colour line { 0xff1f2833 };
    inline const juce::Colour accent { 0xff6fd3ff };
    inline const juce::Colour glow { 0xffbfeeff };

    // The amp channels' colours in channel order (CLEAN, RHYTHM, LEAD), picked by channel index.
    inline const juce::Colour channels[] { juce::Colour (0xff5dff9a), juce::Colour (0xffffe14d), juce::Colour (0xffff8a2a) };
    inline const juce::Colour& green = channels[0];
    inline const juce::Colour& yellow = channels[1];
    inline const juce::Colour& orange = channels[2];

    inline const juce::Colour amber { 0xffffb46a };
} // namespace Colours

// Index into the four Montserrat weights; any other value is clamped into this range.
using FontWeight = int;
enum : FontWeight
{
    light = 0,
    regular = 1,
    medium = 2,
    semiBold = 3
};

// Keeps the process's one font cache (the four typefaces) alive for as long as it exists. The cache
// itself stays private to the theme; every holder, and every font call, shares the same one, and
// it goes away with the last holder.
class FontCacheHolder final
{
public:
    FontCacheHolder();
    ~FontCacheHolder();

private:
    struct Pointer;
    std::unique_ptr<Pointer> pointer;

    JUCE_DECLARE_NON_COPYABLE (FontCacheHolder)
};

juce::Font font (float height, FontWeight weight, float extraKerning = 0.0f);
juce::Typeface::Ptr typeface (FontWeight weight);

// The space JUCE adds after every letter of a spaced-out font, the last one included.
float trailingSpace (const juce::Font& font);

// JUCE counts the space after the last letter too, so spaced-out text centred in an area would sit half
// a space left of its centre. This is the area to hand JUCE so that the letters themselves are centred
// in `area`; any other justification keeps the area as it is.
juce::Rectangle<float> centredForSpacing (juce::Rectangle<float> area, const juce::Font& font, juce::Justification justification);

// Text in the current colour, centred by its letters as above; with `ellipsis` a text whose letters do
// not fit the area's width is shortened to end in an ellipsis.
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
               juce::Justification justification, bool ellipsis = false);

// `text` when its letters fit `width` in `font`, else its longest start that fits once ended by an ellipsis.
juce::String fitWithEllipsis (const juce::String& text, const juce::Font& font, float width);

void glowText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
               juce::Justification justification, juce::Colour textColour, juce::Colour glowColour, float glowAlpha,
               float glowRadius);

// A blurred single-channel image of whatever `draw` paints into an image of `size` (x and y unused).
juce::Image renderGlow (juce::Rectangle<int> size, std::function<void (juce::Graphics&)> draw, int radius);

// Three box passes each way over a single-channel image, ends clamped: close to a Gaussian, at a
// cost that does not grow with the radius.
void boxBlur (juce::Image& image, int radius);

void drawGlowImage (juce::Graphics& g, const juce::Image& glow, juce::Rectangle<float> area, juce::Colour colour);

// Halvings first, then one final step: large artwork keeps its detail when shrunk a long way.
juce::Image rescaleImage (const juce::Image& image, int width, int height);

// An embedded picture reduced to exactly width x height (each at least 1), or a null image when the
// data is null or does not decode. Nothing of the decode is kept or shared: the framework's image
// cache, which would hold a full-size decode for seconds after its last user, is bypassed, and a JPEG
// is decoded straight at the smallest of libjpeg's scales (1/8, 1/4, 1/2, 1) that still covers the
// target, so a page picture costs a fraction of its full decode in time and memory. Any thread.
juce::Image loadPicture (const void* data, int size, int width, int height);

// A closed hand for what the user drags, drawn here: on Linux JUCE decodes its own dragging hand from
// GIF data, and 7.0.5's GIF reader indexes outside its table doing so. The cursor's hotspot is the
// middle of the palm.
juce::Image grabbingHandImage();
juce::MouseCursor grabbingHandCursor();
inline const juce::Point<int> grabbingHandHotspot { 12, 15 };

} // namespace ovra::ui::Theme
