/*
 * Provides the drawing pieces of the artwork generator. Mapper turns artwork units into picture
 * pixels. The hash, random01, valueNoise and fbm functions give seed-driven noise that shade
 * callbacks can sample. softMask blurs a white drawing into a single-channel mask, which
 * dropShadow and glow tint onto the canvas. shadeFactors keeps per-pixel brightness factors in a
 * function-local static map by key, and shadeCanvas and shadePixels multiply them into the canvas,
 * so one key must always stand for one shade function: a second call with the same key and area
 * reuses the stored factors whatever `shade` is passed.
 */
#pragma once

// Painting helpers of the artwork generator: picture-pixel mapping, deterministic noise, soft masks
// (shadows and glows) and per-pixel material textures. Everything here is deterministic: the same
// calls give the same pixels on every run, so the generated files can be checked for reproduction.

#include "ui/ArtLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

namespace ovra::artgen
{
using juce::Colour;
using juce::ColourGradient;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::PathStrokeType;
using juce::Point;
using juce::Rectangle;

inline constexpr float pi = juce::MathConstants<float>::pi;

// Maps a page's artwork units onto picture pixels.
struct Mapper
{
    ui::ArtFrame frame;
    float width = (float) ui::artPictureWidth;
    float height = (float) ui::artPictureHeight;

    Point<float> operator() (float x, float y) const
    {
        // Each axis scales on its own: x is shifted by frame.xOffset and scaled across
        // frame.width, and y is measured from frame.top and scaled by frame.height. For example,
        // with frame width 100, picture width 1600 and offset 0, x = 10 maps to 160 pixels.
        return { (x + frame.xOffset) / frame.width * width, (y - frame.top) / frame.height * height };
    }
    Point<float> operator() (ui::ArtPoint p) const { return (*this) (p.x, p.y); }
    float px (float x) const { return (x + frame.xOffset) / frame.width * width; }
    float py (float y) const { return (y - frame.top) / frame.height * height; }
    // Only the horizontal scale is used, so a length laid along y matches py only when both axes
    // scale alike.
    float len (float artLength) const { return artLength / frame.width * width; } // pixels per unit across
};

// ---------------------------------------------------------------------------------------------
// Noise

inline uint32_t hash (int x, int y, uint32_t seed)
{
    // Mixes seed, x and y by multiplying with odd constants and XOR, then scrambles with shift-xor
    // and multiply steps; equal inputs always give the same 32 bits.
    auto h = seed * 0x9e3779b9u ^ (uint32_t) x * 0x85ebca6bu ^ (uint32_t) y * 0xc2b2ae35u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Keeps the top 24 bits and scales them by 2^-24, so the result lies in [0, 1) and never reaches
// 1.
inline float random01 (int x, int y, uint32_t seed) { return (float) (hash (x, y, seed) >> 8) * (1.0f / 16777216.0f); }

// Smooth value noise in 0..1 with one lattice cell per unit.
inline float valueNoise (float x, float y, uint32_t seed)
{
    const auto x0 = (int) std::floor (x), y0 = (int) std::floor (y);
    auto fx = x - (float) x0, fy = y - (float) y0;
    // Smoothstep fade (3f² − 2f³) gives zero slope at lattice points, so cell borders show no
    // creases.
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    const auto a = random01 (x0, y0, seed), b = random01 (x0 + 1, y0, seed);
    const auto c = random01 (x0, y0 + 1, seed), d = random01 (x0 + 1, y0 + 1, seed);
    // Bilinear blend of the four corner values: first along x on rows y0 and y0 + 1, then between
    // those two along y.
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

inline float fbm (float x, float y, uint32_t seed, int octaves)
{
    float sum = 0.0f, amplitude = 0.5f, norm = 0.0f;
    for (int i = 0; i < octaves; ++i)
    {
        // Each octave uses the seed offset by 101 per step, so it reads different lattice values;
        // the 2.03 frequency step keeps octave lattices from lining up exactly.
        sum += valueNoise (x, y, seed + (uint32_t) i * 101u) * amplitude;
        norm += amplitude;
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    // Dividing by the summed amplitudes keeps the result in 0..1; octaves must be at least 1, or
    // norm stays zero.
    return sum / norm;
}

// ---------------------------------------------------------------------------------------------
// Masks: single-channel images the size of the canvas region they cover.

inline void boxBlur (Image& image, int radius)
{
    if (radius <= 0 || ! image.isValid())
        return;
    const int w = image.getWidth(), h = image.getHeight();
    // Two float buffers take turns as source and destination of the horizontal and vertical
    // passes.
    std::vector<float> a ((size_t) (w * h)), b ((size_t) (w * h));
    {
        Image::BitmapData data (image, Image::BitmapData::readOnly);
        // Reads the first byte of each pixel, which is the whole value for the single-channel
        // masks this is used on.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                a[(size_t) (y * w + x)] = (float) *data.getPixelPointer (x, y);
    }
    const float norm = 1.0f / (float) (2 * radius + 1);
    // A running-sum box filter over `count` lines of `length` samples: `stride` moves between
    // lines, `step` between samples in a line, and indices outside the line clamp to its end
    // samples, so each output costs the same whatever the radius.
    auto pass = [&] (const std::vector<float>& src, std::vector<float>& dst, int count, int length, int stride, int step)
    {
        for (int line = 0; line < count; ++line)
        {
            const auto* s = src.data() + line * stride;
            auto* d = dst.data() + line * stride;
            auto at = [&] (int i) { return s[juce::jlimit (0, length - 1, i) * step]; };
            float sum = 0.0f;
            for (int i = -radius; i <= radius; ++i)
                sum += at (i);
            for (int i = 0; i < length; ++i)
            {
                d[i * step] = sum * norm;
                // Slides the window by adding the sample entering at i + radius + 1 and dropping
                // the one leaving at i − radius.
                sum += at (i + radius + 1) - at (i - radius);
            }
        }
    };
    // Three box passes per axis approximate a Gaussian; together they spread a pixel up to 3 ×
    // radius away.
    for (int i = 0; i < 3; ++i)
    {
        // First h rows of w samples (stride w, step 1), then w columns of h samples (stride 1,
        // step w); the result ends back in `a`.
        pass (a, b, h, w, w, 1);
        pass (b, a, w, h, 1, w);
    }
    Image::BitmapData data (image, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *data.getPixelPointer (x, y) = (uint8_t) juce::jlimit (0, 255, juce::roundToInt (a[(size_t) (y * w + x)]));
}

// A soft mask of whatever `draw` paints (in canvas coordinates) within `area`, blurred by `radius`.
struct SoftMask
{
    Image image;
    Point<int> origin;
};

inline SoftMask softMask (Rectangle<int> area, int radius, const std::function<void (Graphics&)>& draw)
{
    // Grown by three radii because the three blur passes reach that far; a smaller area would cut
    // off the soft edge. jmax (1, …) keeps the image valid when the area is empty.
    area = area.expanded (radius * 3);
    SoftMask mask { Image (Image::SingleChannel, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true, juce::SoftwareImageType()), area.getPosition() };
    {
        Graphics g (mask.image);
        // Shifts drawing so `draw` can work in canvas coordinates while the mask starts at the
        // area's corner.
        g.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
        g.setColour (juce::Colours::white);
        draw (g);
    }
    boxBlur (mask.image, radius);
    return mask;
}

inline void paintMask (Graphics& g, const SoftMask& mask, Colour colour, Point<float> offset = {})
{
    g.setColour (colour);
    // With its last argument true, drawImageAt fills with the current colour and uses the mask as
    // alpha; the offset is rounded to whole pixels.
    g.drawImageAt (mask.image, mask.origin.x + juce::roundToInt (offset.x), mask.origin.y + juce::roundToInt (offset.y), true);
}

inline void dropShadow (Graphics& g, const Path& shape, float dx, float dy, int radius, float alpha)
{
    // `alpha` caps the shadow's darkness; dx and dy move it away from the shape.
    const auto mask = softMask (shape.getBounds().getSmallestIntegerContainer(), radius, [&] (Graphics& m) { m.fillPath (shape); });
    paintMask (g, mask, juce::Colours::black.withAlpha (alpha), { dx, dy });
}

inline void glow (Graphics& g, const Path& shape, Colour colour, int radius)
{
    const auto mask = softMask (shape.getBounds().getSmallestIntegerContainer(), radius, [&] (Graphics& m) { m.fillPath (shape); });
    paintMask (g, mask, colour);
}

// ---------------------------------------------------------------------------------------------
// Per-pixel materials: `shade` gives a brightness factor for a pixel (1 leaves it unchanged), applied
// inside `shape` with antialiased edges.

// The lit and unlit versions of a page share their materials, so a texture's factors are kept by its
// seed and area and computed once.
struct ShadeCache
{
    Rectangle<int> area;
    std::vector<float> factors;
};

inline const std::vector<float>& shadeFactors (uint32_t key, Rectangle<int> area, const std::function<float (int, int)>& shade)
{
    static std::map<uint32_t, ShadeCache> cache;
    // A new key creates an empty entry, so its empty factors trigger the computation; a different
    // area recomputes and replaces the stored factors.
    auto& entry = cache[key];
    if (entry.area != area || entry.factors.empty())
    {
        entry.area = area;
        entry.factors.resize ((size_t) (area.getWidth() * area.getHeight()));
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                entry.factors[(size_t) (y * area.getWidth() + x)] = shade (x + area.getX(), y + area.getY());
    }
    return entry.factors;
}

// The same over the whole canvas, where no mask is needed.
inline void shadeCanvas (Image& canvas, uint32_t key, const std::function<float (int, int)>& shade)
{
    const auto area = canvas.getBounds();
    const auto& factors = shadeFactors (key, area, shade);
    Image::BitmapData data (canvas, Image::BitmapData::readWrite);
    const bool hasAlpha = canvas.getFormat() == Image::ARGB;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto factor = factors[(size_t) (y * area.getWidth() + x)];
            auto* p = data.getPixelPointer (x, y);
            // For ARGB (premultiplied) colour is clamped to the pixel's alpha, so brightening
            // cannot exceed it; RGB pixels clamp at 255.
            const int limit = hasAlpha ? p[3] : 255;
            for (int c = 0; c < 3; ++c)
                p[c] = (uint8_t) juce::jlimit (0, limit, (int) ((float) p[c] * factor + 0.5f));
        }
}

inline void shadePixels (Image& canvas, const Path& shape, uint32_t key, const std::function<float (int, int)>& shade)
{
    // One extra pixel around the bounds takes in antialiased edge pixels; the intersection keeps
    // indices inside the canvas.
    const auto area = shape.getBounds().getSmallestIntegerContainer().expanded (1).getIntersection (canvas.getBounds());
    if (area.isEmpty())
        return;
    const auto& factors = shadeFactors (key, area, shade);
    Image mask (Image::SingleChannel, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        Graphics m (mask);
        m.setColour (juce::Colours::white);
        m.fillPath (shape, juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
    }
    Image::BitmapData maskData (mask, Image::BitmapData::readOnly);
    Image::BitmapData data (canvas, Image::BitmapData::readWrite);
    const bool hasAlpha = canvas.getFormat() == Image::ARGB;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto weight = (float) *maskData.getPixelPointer (x, y) * (1.0f / 255.0f);
            if (weight <= 0.0f)
                continue;
            const int cx = x + area.getX(), cy = y + area.getY();
            // The factor is blended toward 1 by mask coverage: a factor of 1.4 at weight 0.5 gives
            // 1.2, and uncovered pixels were skipped above.
            const auto factor = 1.0f + (factors[(size_t) (y * area.getWidth() + x)] - 1.0f) * weight;
            auto* p = data.getPixelPointer (cx, cy);
            const int limit = hasAlpha ? p[3] : 255; // premultiplied: colour never above alpha
            for (int c = 0; c < 3; ++c)
                p[c] = (uint8_t) juce::jlimit (0, limit, (int) ((float) p[c] * factor + 0.5f));
        }
}

inline Path rect (Rectangle<float> r, float corner = 0.0f)
{
    Path p;
    if (corner > 0.0f)
        p.addRoundedRectangle (r, corner);
    else
        p.addRectangle (r);
    return p;
}

inline Path circle (Point<float> c, float radius)
{
    Path p;
    p.addEllipse (c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f);
    return p;
}

inline Path ring (Point<float> c, float outer, float inner)
{
    auto p = circle (c, outer);
    p.addEllipse (c.x - inner, c.y - inner, inner * 2.0f, inner * 2.0f);
    // Even-odd filling makes the inner ellipse a hole.
    p.setUsingNonZeroWinding (false);
    return p;
}

inline ColourGradient linear (Colour a, Point<float> pa, Colour b, Point<float> pb) { return ColourGradient (a, pa, b, pb, false); }
inline ColourGradient radial (Colour a, Point<float> centre, Colour b, float radius)
{
    // The second point lies `radius` to the right of the centre, and its distance from the centre
    // sets the radial gradient's radius.
    return ColourGradient (a, centre, b, centre.translated (radius, 0.0f), true);
}

inline void fill (Graphics& g, const Path& p, const ColourGradient& gradient)
{
    g.setGradientFill (gradient);
    g.fillPath (p);
}

inline void fill (Graphics& g, const Path& p, Colour c)
{
    g.setColour (c);
    g.fillPath (p);
}

inline void stroke (Graphics& g, const Path& p, float thickness, const ColourGradient& gradient)
{
    g.setGradientFill (gradient);
    g.strokePath (p, PathStrokeType (thickness, PathStrokeType::curved, PathStrokeType::rounded));
}

inline void stroke (Graphics& g, const Path& p, float thickness, Colour c)
{
    g.setColour (c);
    g.strokePath (p, PathStrokeType (thickness, PathStrokeType::curved, PathStrokeType::rounded));
}

// A rim light: a light edge at the top fading to a dark edge at the bottom.
inline void bevel (Graphics& g, const Path& p, float thickness, float lightAlpha, float darkAlpha)
{
    const auto b = p.getBounds();
    auto gradient = linear (juce::Colours::white.withAlpha (lightAlpha), b.getTopLeft(), juce::Colours::black.withAlpha (darkAlpha), b.getBottomLeft());
    // The middle stops keep the band from 45% to 60% nearly clear, so only the top and bottom
    // edges show.
    gradient.addColour (0.45, juce::Colours::white.withAlpha (lightAlpha * 0.15f));
    gradient.addColour (0.6, juce::Colours::black.withAlpha (darkAlpha * 0.2f));
    g.saveState();
    // Clipping to the path before a stroke of double thickness leaves only the inner half, a rim
    // of `thickness` inside the shape.
    g.reduceClipRegion (p);
    stroke (g, p, thickness * 2.0f, gradient);
    g.restoreState();
}

} // namespace ovra::artgen
