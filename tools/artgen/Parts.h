/*
 * Draws reusable hardware for generated artwork: per-pixel surface textures and vector parts
 * painted onto a juce Graphics context. Each texture function passes shadePixels a lambda that
 * returns a value near 1.0, offset by noise terms from fbm, valueNoise and random01, with the
 * total swing scaled by strength. Each texture turns the caller's seed into the shadePixels seed
 * as seed * 8 plus its own offset (1 to 4), so one seed gives a different pattern per material.
 * The parts stack shadows, gradient fills and strokes in painting order, sized from a radius or
 * diameter, and the `light` factor scales the brightness of their lit colours.
 */
#pragma once

// Pieces of hardware shared by several pictures: materials, knob seats, stomp switches, screws, jacks.

#include "ArtKit.h"

namespace ovra::artgen
{
// Used by stompSwitch for its lit ring, the halo round it and the tint on the dome.
inline const Colour accent { 0xff6fd3ff };
inline const Colour warm { 0xffffa24a };

// Typefaces for engraved legends, loaded from the project's own font files.
juce::Font legendFont (float height, bool semiBold = false);

// Dark textured vinyl covering with a fine pebbled grain, lit from above.
inline void tolex (Image& canvas, const Path& shape, uint32_t seed, float strength = 1.0f)
{
    shadePixels (canvas, shape, seed * 8u + 1u, [=] (int x, int y)
    {
        const auto fx = (float) x, fy = (float) y;
        const auto h = fbm (fx * 0.22f, fy * 0.22f, seed, 3);
        // Samples the same noise one pixel to the right and one up, so h2 - h acts as a slope.
        // Weighted by 2.6, it makes the grain read as raised bumps rather than flat blotches.
        const auto h2 = fbm ((fx + 1.0f) * 0.22f, (fy - 1.0f) * 0.22f, seed, 3);
        const auto speck = random01 (x, y, seed + 7u);
        // Subtracting 0.5 centres the tone and speck terms, so they brighten and darken about
        // equally around 1.0.
        return 1.0f + strength * ((h2 - h) * 2.6f + (h - 0.5f) * 0.35f + (speck - 0.5f) * 0.12f);
    });
}

// Brushed metal: fine streaks along x.
inline void brushed (Image& canvas, const Path& shape, uint32_t seed, float strength = 1.0f)
{
    shadePixels (canvas, shape, seed * 8u + 2u, [=] (int x, int y)
    {
        // Along y the scale is 0.9 and along x it is 0.004, so the noise changes 225 times faster
        // from row to row than along a row, which draws long horizontal streaks.
        const auto streak = valueNoise ((float) x * 0.004f, (float) y * 0.9f, seed) - 0.5f;
        // Integer division keeps the speckle constant over three-pixel runs: x = 0, 1 and 2 all
        // sample cell 0, which stretches the fine grain along x as well.
        const auto fine = random01 (x / 3, y, seed + 3u) - 0.5f;
        const auto cloud = fbm ((float) x * 0.004f, (float) y * 0.01f, seed + 9u, 2) - 0.5f;
        return 1.0f + strength * (streak * 0.22f + fine * 0.06f + cloud * 0.12f);
    });
}

// Powder coat or anodised finish: a soft mottle and a fine speckle.
inline void coated (Image& canvas, const Path& shape, uint32_t seed, float strength = 1.0f)
{
    shadePixels (canvas, shape, seed * 8u + 3u, [=] (int x, int y)
    {
        const auto mottle = fbm ((float) x * 0.012f, (float) y * 0.012f, seed, 3) - 0.5f;
        const auto speck = random01 (x, y, seed + 5u) - 0.5f;
        return 1.0f + strength * (mottle * 0.18f + speck * 0.10f);
    });
}

// Woven grille cloth.
inline void weave (Image& canvas, const Path& shape, uint32_t seed, float pitch, float strength = 1.0f)
{
    shadePixels (canvas, shape, seed * 8u + 4u, [=] (int x, int y)
    {
        // u and v run along the two diagonals, one unit per `pitch` pixels, so the threads lie at
        // 45 degrees.
        const auto u = ((float) x + (float) y) / pitch, v = ((float) x - (float) y) / pitch;
        const auto warp = std::sin (u * pi * 2.0f), weft = std::sin (v * pi * 2.0f);
        // At each pixel the thread with the larger sine magnitude wins, which gives an
        // over-and-under look. Mapping it from -1..1 to 0..1 lets the next lines centre it again.
        const auto thread = 0.5f + 0.5f * (std::abs (warp) > std::abs (weft) ? warp : weft);
        const auto fibre = random01 (x, y, seed) - 0.5f;
        const auto cloud = fbm ((float) x * 0.01f, (float) y * 0.01f, seed + 1u, 2) - 0.5f;
        return 1.0f + strength * ((thread - 0.5f) * 0.55f + fibre * 0.15f + cloud * 0.2f);
    });
}

// Draws a round screw head of radius r at c, with a cross slot turned by `angle` in radians.
inline void screw (Graphics& g, Point<float> c, float r, float angle)
{
    dropShadow (g, circle (c, r), r * 0.15f, r * 0.3f, juce::jmax (1, (int) (r * 0.25f)), 0.7f);
    fill (g, circle (c, r), radial (Colour (0xffb9c2cc), c.translated (-r * 0.35f, -r * 0.4f), Colour (0xff3a4148), r * 1.5f));
    stroke (g, circle (c, r), juce::jmax (1.0f, r * 0.08f), Colour (0x99000000));
    Path slot;
    // The slot bars are built around the origin, so the rotation spins them about their own centre
    // before the translation moves them to c.
    slot.addRectangle (-r * 0.75f, -r * 0.13f, r * 1.5f, r * 0.26f);
    slot.addRectangle (-r * 0.13f, -r * 0.75f, r * 0.26f, r * 1.5f);
    g.setColour (Colour (0xff15191d));
    // Saving and restoring the state keeps the slot's transform from reaching later drawing.
    g.saveState();
    g.addTransform (juce::AffineTransform::rotation (angle).translated (c));
    g.fillPath (slot);
    g.restoreState();
}

// Scale ticks around a knob: `count` ticks over the 270 degree arc, majors at both ends and the middle.
// Ticks closer than `clearTop` degrees to straight up are left out, where a caption sits close above.
inline void knobScale (Graphics& g, Point<float> c, float inner, float outer, int count, Colour colour, float clearTop = 0.0f)
{
    for (int i = 0; i < count; ++i)
    {
        // t runs from 0 to 1 across the ticks. This needs count of at least 2, or the divisor is
        // zero.
        const auto t = (float) i / (float) (count - 1);
        // With count 11, ticks fall every 27 degrees: -135, -108, ..., 0, ..., 135.
        const auto degrees = -135.0f + 270.0f * t;
        // With count 11 and clearTop 10, only the 0-degree tick is dropped.
        if (std::abs (degrees) < clearTop)
            continue;
        const auto a = degrees * pi / 180.0f;
        // The middle major lands on 0 degrees only for odd counts. With count 10, i = 5 gives t =
        // 5/9 and 15 degrees.
        const bool major = i == 0 || i == count - 1 || i == count / 2;
        // Majors start 35% of the tick length further in, so they are longer than minors.
        const auto r1 = major ? inner - (outer - inner) * 0.35f : inner;
        Path tick;
        // Using sin for x and minus cos for y puts 0 degrees straight up, with angles growing
        // clockwise on screen.
        tick.startNewSubPath (c.x + std::sin (a) * r1, c.y - std::cos (a) * r1);
        tick.lineTo (c.x + std::sin (a) * outer, c.y - std::cos (a) * outer);
        stroke (g, tick, major ? (outer - inner) * 0.32f : (outer - inner) * 0.2f, colour.withMultipliedAlpha (major ? 1.0f : 0.7f));
    }
}

// The recessed seat a knob or LED dial stands in: a dark well with a machined collar.
inline void knobSeat (Graphics& g, Point<float> c, float r, float light)
{
    // The collar shadow is shifted upward (negative y) by 0.04r.
    dropShadow (g, ring (c, r * 1.22f, r * 1.0f), 0.0f, -r * 0.04f, juce::jmax (2, (int) (r * 0.05f)), 0.35f);
    fill (g, circle (c, r * 1.14f), linear (Colour (0xff2a3038).withMultipliedBrightness (light), c.translated (0, -r * 1.14f), Colour (0xff0b0d10), c.translated (0, r * 1.14f)));
    fill (g, circle (c, r * 1.07f), linear (Colour (0xff050608), c.translated (0, -r), Colour (0xff1c2127).withMultipliedBrightness (light), c.translated (0, r)));
    const auto inner = circle (c, r * 1.07f);
    g.saveState();
    // Clipped to the well, a blurred ring centred 0.08r lower darkens the well's rim. At the top
    // the ring reaches 0.08r inside the well, while at the bottom only its blur reaches in, so the
    // top of the well is shaded more heavily.
    g.reduceClipRegion (inner);
    const auto shade = softMask (Rectangle<float> (c.x - r * 1.5f, c.y - r * 1.5f, r * 3.0f, r * 3.0f).getSmallestIntegerContainer(), juce::jmax (2, (int) (r * 0.12f)),
                                 [&] (Graphics& m) { m.fillPath (ring (c.translated (0, r * 0.08f), r * 1.6f, r * 1.07f)); });
    paintMask (g, shade, juce::Colours::black.withAlpha (0.85f));
    g.restoreState();
    stroke (g, circle (c, r * 1.14f), juce::jmax (1.0f, r * 0.02f), linear (Colour (0x55ffffff).withMultipliedAlpha (light), c.translated (0, -r), Colour (0x22ffffff), c.translated (0, r)));
}

// A chrome stomp switch with its lit ring. `diameter` is the switch's hit area.
inline void stompSwitch (Graphics& g, Point<float> c, float diameter, bool lit, float light)
{
    const auto r = diameter * 0.5f;
    if (lit) // the ring's light on the surface round it
        fill (g, circle (c, r * 1.5f), radial (accent.withAlpha (0.16f), c, accent.withAlpha (0.0f), r * 1.5f));
    // mounting plate: a brushed ring with a soft shadow
    dropShadow (g, circle (c, r * 0.98f), 0.0f, r * 0.08f, (int) (r * 0.1f), 0.8f);
    fill (g, circle (c, r * 0.98f), linear (Colour (0xff3b434c).withMultipliedBrightness (light), c.translated (0, -r), Colour (0xff0e1114), c.translated (0, r)));
    stroke (g, circle (c, r * 0.98f), r * 0.015f, Colour (0x40ffffff).withMultipliedAlpha (light));
    // light ring: a translucent diffuser around the switch
    const auto ringPath = ring (c, r * 0.9f, r * 0.76f);
    if (lit)
    {
        glow (g, ringPath, accent.withAlpha (0.55f), (int) (r * 0.08f));
        fill (g, ringPath, radial (Colour (0xffc8f2ff), c, accent.withAlpha (0.9f), r * 0.9f));
        // This layer runs from transparent at the top-left to bright at the bottom-right, over the
        // radial fill.
        auto hot = ColourGradient (accent.withAlpha (0.0f), c.translated (-r, -r), accent.brighter (0.6f).withAlpha (0.6f), c.translated (r, r), false);
        fill (g, ringPath, hot);
    }
    else
    {
        fill (g, ringPath, linear (Colour (0xff1a2630).withMultipliedBrightness (light), c.translated (0, -r), Colour (0xff0a1016), c.translated (0, r)));
    }
    // Dark lines mark the band's outer and inner edges.
    stroke (g, circle (c, r * 0.9f), r * 0.012f, Colour (0x66000000));
    stroke (g, circle (c, r * 0.76f), r * 0.02f, Colour (0xaa000000));
    // hex nut
    Path hex;
    for (int i = 0; i < 6; ++i)
    {
        // Starting at 30 degrees and stepping 60 puts vertices at 90 and 270 degrees, so the nut
        // points up and down and has flat vertical sides.
        const auto a = pi / 6.0f + (float) i * pi / 3.0f;
        const Point<float> p (c.x + std::cos (a) * r * 0.7f, c.y + std::sin (a) * r * 0.7f);
        if (i == 0)
            hex.startNewSubPath (p);
        else
            hex.lineTo (p);
    }
    hex.closeSubPath();
    dropShadow (g, hex, 0.0f, r * 0.05f, (int) (r * 0.05f), 0.8f);
    auto chrome = linear (Colour (0xffe8eef3).withMultipliedBrightness (light), c.translated (-r * 0.5f, -r * 0.7f), Colour (0xff2b3036), c.translated (r * 0.5f, r * 0.7f));
    // Extra stops give banded reflections. The 0.75 stop is not scaled by light, so the dark band
    // stays dark at any level.
    chrome.addColour (0.35, Colour (0xff8a949e).withMultipliedBrightness (light));
    chrome.addColour (0.55, Colour (0xffd7dee4).withMultipliedBrightness (light));
    chrome.addColour (0.75, Colour (0xff4b535b));
    fill (g, hex, chrome);
    stroke (g, hex, r * 0.015f, Colour (0x88000000));
    // chrome plunger with a knurled rim and a domed cap
    const auto cap = circle (c, r * 0.5f);
    dropShadow (g, cap, 0.0f, r * 0.06f, (int) (r * 0.06f), 0.9f);
    auto rim = radial (Colour (0xfff3f7fa).withMultipliedBrightness (light), c.translated (-r * 0.2f, -r * 0.25f), Colour (0xff30363c), r * 0.75f);
    rim.addColour (0.5, Colour (0xffa7b1ba).withMultipliedBrightness (light));
    fill (g, cap, rim);
    // Seventy-two strokes, 5 degrees apart, cross the cap's edge from 0.43r to 0.5r.
    for (int i = 0; i < 72; ++i)
    {
        const auto a = (float) i * pi * 2.0f / 72.0f;
        Path k;
        k.startNewSubPath (c.x + std::cos (a) * r * 0.43f, c.y + std::sin (a) * r * 0.43f);
        k.lineTo (c.x + std::cos (a) * r * 0.5f, c.y + std::sin (a) * r * 0.5f);
        stroke (g, k, r * 0.012f, Colour (0x55000000));
    }
    // The dome is smaller than the 0.5r cap, which leaves the knurled band showing round it.
    const auto dome = circle (c, r * 0.4f);
    auto domeFill = radial (Colour (0xffffffff).withMultipliedBrightness (light), c.translated (-r * 0.13f, -r * 0.16f), Colour (0xff262b30), r * 0.55f);
    domeFill.addColour (0.25, Colour (0xffc9d2da).withMultipliedBrightness (light));
    domeFill.addColour (0.7, Colour (0xff59626b));
    fill (g, dome, domeFill);
    stroke (g, dome, r * 0.015f, Colour (0x99000000));
    if (lit) // the ring's light caught on the chrome
        fill (g, dome, radial (accent.withAlpha (0.0f), c, accent.withAlpha (0.28f), r * 0.4f));
    // A small highlight sits near the dome gradient's focus at (-0.14r, -0.17r).
    fill (g, circle (c.translated (-r * 0.14f, -r * 0.17f), r * 0.09f), radial (Colour (0xe0ffffff), c.translated (-r * 0.14f, -r * 0.17f), Colour (0x00ffffff), r * 0.09f));
}

// A jack socket seen from above on a pedal's top edge.
inline void jack (Graphics& g, Point<float> c, float r, float light)
{
    // Layers from back to front: shadow, nut of radius r, dark hole of 0.62r, centre pin of 0.28r.
    // `light` scales only the nut's highlight and the pin.
    dropShadow (g, circle (c, r), 0.0f, r * 0.2f, (int) (r * 0.2f), 0.7f);
    auto nut = radial (Colour (0xffd0d7dd).withMultipliedBrightness (light), c.translated (-r * 0.3f, -r * 0.3f), Colour (0xff2d3338), r * 1.3f);
    fill (g, circle (c, r), nut);
    fill (g, circle (c, r * 0.62f), Colour (0xff0a0b0d));
    fill (g, circle (c, r * 0.28f), Colour (0xff5a6168).withMultipliedBrightness (light));
}

} // namespace ovra::artgen
