// The four page pictures, each rendered lit or unlit from the shared artwork positions.

#include "Pictures.h"
#include "Parts.h"

namespace ovra::artgen
{
namespace
{
    // Every page and its unlit render share this one size, which lets renderPages cut strips at
    // fixed pixel columns. The aura's 1600 × 664 mask, drawn at half scale, covers 3200 × 1328 of
    // these pixels.
    Image newCanvas() { return Image (Image::ARGB, ui::artPictureWidth, ui::artPictureHeight, true, juce::SoftwareImageType()); }

    // The dark room every unit stands in: a soft pool of light from above, a textured floor and a vignette.
    void backdrop (Graphics& g, Image& canvas, Point<float> spot, float spotRadius, uint32_t seed)
    {
        // The flat fill uses the same colour the pool gradient ends in, so past the spot's radius
        // the two agree. The gradient is then laid over the whole canvas, with a middle stop at
        // half its radius.
        g.fillAll (Colour (0xff06080b));
        auto pool = radial (Colour (0xff1b232c), spot, Colour (0xff06080b), spotRadius);
        pool.addColour (0.5, Colour (0xff10161c));
        g.setGradientFill (pool);
        g.fillRect (canvas.getBounds());
        // The seed passed on is seed × 8 + 5, so the page seeds 3, 5, 7 and 11 become 29, 45, 61
        // and 93. The lambda returns a value around 1 for each pixel. Its slow cloud samples x at
        // 0.003 and y at 0.006, so the blotches are twice as wide as tall, and per-pixel grain
        // adds about a quarter of the cloud's weight. Both renders of a page pass the same seed,
        // so the lit and unlit rooms come out the same.
        shadeCanvas (canvas, seed * 8u + 5u, [=] (int x, int y)
        {
            const auto cloud = fbm ((float) x * 0.003f, (float) y * 0.006f, seed, 3) - 0.5f;
            const auto grain = random01 (x, y, seed + 1u) - 0.5f;
            return 1.0f + cloud * 0.5f + grain * 0.12f;
        });
    }

    // The gradient is circular: clear out to 0.55 of its radius, then reaching alpha strength at
    // 0.62 of the canvas width from the centre. On a 3200-wide canvas that radius is 1984, so the
    // darkening starts about 1091 pixels from the centre, measured across.
    void vignette (Graphics& g, Image& canvas, float strength)
    {
        const auto b = canvas.getBounds().toFloat();
        auto v = ColourGradient (juce::Colours::black.withAlpha (0.0f), b.getCentre(), juce::Colours::black.withAlpha (strength), b.getCentre().translated (b.getWidth() * 0.62f, 0), true);
        v.addColour (0.55, juce::Colours::black.withAlpha (0.0f));
        g.setGradientFill (v);
        g.saveState();
        // Squashes the circle vertically about the centre by height / width × 1.6. For 3200 × 1328
        // that factor is 0.664, so the clear zone reaches about 1091 pixels across but only about
        // 725 up and down.
        g.addTransform (juce::AffineTransform::scale (1.0f, b.getHeight() / b.getWidth() * 1.6f, b.getCentreX(), b.getCentreY()));
        // The fill rectangle is transformed as well, so at the canvas's own height it would shrink
        // to two thirds of it. Expanding it by the full height above and below makes it three
        // times as tall, which keeps the top and bottom rows covered.
        g.fillRect (b.expanded (0, b.getHeight()));
        g.restoreState();
    }

    // A pedal or effect unit's enclosure: shadow, coloured coated body, bevels and corner screws.
    void enclosure (Graphics& g, Image& canvas, Rectangle<float> body, Colour top, Colour bottom, float light, uint32_t seed)
    {
        // Every size scales with the body's width, so the same code fits the 584-pixel PRE-FX
        // pedals and the 890-pixel POST-FX units; for 584 the corner radius is 0.075 × 584 ≈ 44.
        // The order matters: shadows first, then the front wall, then the top face over it, then
        // the light, the edges and the screws.
        const auto corner = body.getWidth() * 0.075f;
        const auto shape = rect (body, corner);
        // First comes a broad shadow, offset 3% of the height downward (about 32 pixels for a
        // 1062-tall body) and blurred by 3.5% of the width. A tight contact shadow follows
        // underneath.
        dropShadow (g, shape, 0.0f, body.getHeight() * 0.03f, (int) (body.getWidth() * 0.035f), 0.85f);
        dropShadow (g, shape, 0.0f, body.getHeight() * 0.008f, (int) (body.getWidth() * 0.008f), 0.7f);
        // the enclosure's front wall, seen below its top face
        const auto depth = body.getWidth() * 0.024f;
        // The wall is the same rounded shape moved down by 2.4% of the width, 14 pixels for 584.
        // The top face painted next covers all of it except that strip along the bottom.
        const auto wall = rect (body.translated (0, depth), corner);
        fill (g, wall, linear (bottom.withMultipliedBrightness (0.7f), body.getTopLeft(), bottom.withMultipliedBrightness (0.45f), body.getBottomLeft().translated (0, depth)));
        coated (canvas, wall, seed + 2u, 0.8f);
        stroke (g, wall, 1.5f, Colour (0xdd000000));
        // light scales the top colour. Lit (1) keeps it as it is; the unlit 0.55 that every caller
        // passes gives × 0.8875 at the top and × 0.865 at the 0.12 stop. The bottom colour never
        // changes.
        auto base = linear (top.withMultipliedBrightness (0.75f + 0.25f * light), body.getTopLeft(), bottom, body.getBottomLeft());
        base.addColour (0.12, top.withMultipliedBrightness (0.7f + 0.3f * light));
        fill (g, shape, base);
        coated (canvas, shape, seed, 1.0f);
        // the overhead light falls on the upper face
        auto sheen = radial (juce::Colours::white.withAlpha (0.10f * light), { body.getCentreX(), body.getY() + body.getHeight() * 0.2f }, juce::Colours::white.withAlpha (0.0f), body.getWidth() * 0.9f);
        // The sheen is centred a fifth of the way down the body and spreads to 0.9 of its width.
        // Its alpha, 0.10 × light, drops to 0.055 when unlit.
        fill (g, shape, sheen);
        // a rounded edge: bright rim at the top, shaded sides
        bevel (g, shape, body.getWidth() * 0.012f, 0.35f * (0.5f + 0.5f * light), 0.6f);
        // Two linear gradients darken the body, one from the left edge and one from the right,
        // each fading to nothing 8% of the width inward. The clip keeps both inside the rounded
        // outline.
        auto sides = linear (juce::Colours::black.withAlpha (0.35f), body.getTopLeft(), juce::Colours::black.withAlpha (0.0f), body.getTopLeft().translated (body.getWidth() * 0.08f, 0));
        g.saveState();
        g.reduceClipRegion (shape);
        fill (g, shape, sides);
        fill (g, shape, linear (juce::Colours::black.withAlpha (0.35f), body.getTopRight(), juce::Colours::black.withAlpha (0.0f), body.getTopRight().translated (-body.getWidth() * 0.08f, 0)));
        g.restoreState();
        stroke (g, shape, 1.5f, Colour (0xcc000000));
        // The screws sit 5.5% of the width in from each corner, 32 pixels for a 584-wide body, and
        // their size is 1.4% of the width.
        const auto inset = body.getWidth() * 0.055f;
        const Point<float> screws[] { body.getTopLeft().translated (inset, inset), body.getTopRight().translated (-inset, inset),
                                      body.getBottomLeft().translated (inset, -inset), body.getBottomRight().translated (-inset, -inset) };
        for (int i = 0; i < 4; ++i)
            screw (g, screws[i], body.getWidth() * 0.014f, 0.3f + (float) i * 0.7f);
    }

    // Chrome letters standing on a panel, with their shadow.
    void chromeScript (Graphics& g, const juce::String& text, Point<float> centre, float height, float light)
    {
        // Lays the text out at the origin, turns it into one path, then moves the path so its
        // bounding box is centred on centre. The position therefore follows the glyphs' real
        // outline rather than the font's line box.
        auto f = legendFont (height, false);
        f.setExtraKerningFactor (0.55f);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (f, text, 0.0f, 0.0f);
        Path letters;
        glyphs.createPath (letters);
        const auto lb = letters.getBounds();
        letters.applyTransform (juce::AffineTransform::translation (centre.x - lb.getCentreX(), centre.y - lb.getCentreY()));
        // The shadow falls 9% of the height below the letters, blurred by 8% of it but never less
        // than 2 pixels. For 46-pixel letters that is about 4 pixels down with a blur of 3.
        dropShadow (g, letters, 0, height * 0.09f, juce::jmax (2, (int) (height * 0.08f)), 0.9f);
        const auto half = lb.getHeight() * 0.5f;
        // The gradient spans the letters' own height. Stops at 0.48 and 0.52 put a sharp step from
        // light to darker grey across their middle. Only the light colours are multiplied by
        // light; the dark ones stay as they are.
        auto chromeText = linear (Colour (0xfff4f8fb).withMultipliedBrightness (light), { 0, centre.y - half }, Colour (0xff59626b), { 0, centre.y + half });
        chromeText.addColour (0.48, Colour (0xffb9c3cc).withMultipliedBrightness (light));
        chromeText.addColour (0.52, Colour (0xff6e7882));
        fill (g, letters, chromeText);
        stroke (g, letters, 1.0f, Colour (0x80000000));
    }

    // An engraved panel line (a thin dark groove with a light lower lip).
    void groove (Graphics& g, const Path& p, float thickness, float light)
    {
        // The light lip is stroked first, moved down by exactly its thickness, so it lies just
        // under the dark line and touches it. The lip's alpha scales with light; the dark line's
        // alpha does not.
        g.setColour (juce::Colours::white.withAlpha (0.07f * light));
        g.strokePath (p, PathStrokeType (thickness), juce::AffineTransform::translation (0, thickness));
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.strokePath (p, PathStrokeType (thickness));
    }

    // Draws the text twice in an 800 × (2 × height) box centred on centre. First comes a shadow
    // 1.5 px lower at 60% of the colour's alpha, then the text itself. Because the shadow follows
    // the colour's alpha, a legend dimmed for the unlit page also gets a fainter shadow.
    void legend (Graphics& g, const juce::String& text, Point<float> centre, float height, Colour colour, float kerning = 0.15f, bool semiBold = false)
    {
        auto f = legendFont (height, semiBold);
        f.setExtraKerningFactor (kerning);
        g.setFont (f);
        g.setColour (juce::Colours::black.withAlpha (colour.getFloatAlpha() * 0.6f));
        const Rectangle<float> box (centre.x - 400.0f, centre.y - height, 800.0f, height * 2.0f);
        g.drawText (text, box.translated (0, 1.5f), juce::Justification::centred, false);
        g.setColour (colour);
        g.drawText (text, box, juce::Justification::centred, false);
    }

    // The seat of an LED dial drawn by the page (its own picture carries the ticks and the face).
    void ledDialSeat (Graphics& g, Point<float> c, float diameter, float light)
    {
        // Every size is a fraction of the dial's radius r. The lit rim band runs from the black
        // well at 1.02 r out to 1.08 r, which is 6 pixels on a 200-pixel dial, and the shadow disc
        // at 1.06 r lies beneath it. The rim stroke stays at least 1 pixel wide however small the
        // dial is.
        const auto r = diameter * 0.5f;
        dropShadow (g, circle (c, r * 1.06f), 0.0f, r * 0.05f, (int) (r * 0.06f), 0.6f);
        fill (g, circle (c, r * 1.08f), linear (Colour (0xff2c333b).withMultipliedBrightness (light), c.translated (0, -r), Colour (0xff07090b), c.translated (0, r)));
        fill (g, circle (c, r * 1.02f), Colour (0xff050608));
        stroke (g, circle (c, r * 1.08f), juce::jmax (1.0f, r * 0.012f), Colour (0x40ffffff).withMultipliedAlpha (light));
    }

    // The board the pedals stand on: dark hook-and-loop fabric with a fine nap.
    void pedalboard (Graphics& g, Image& canvas)
    {
        // The board runs from −60 to 3260 across and from −60 to 1290 down. Its rounded 40-pixel
        // corners therefore lie left and right of a 3200-wide canvas and never show. The rail from
        // 1262 to 1328 covers the board's lower edge.
        const Rectangle<float> board (-60.0f, -60.0f, 3320.0f, 1350.0f); // wider than the picture: it fills it
        const auto shape = rect (board, 40.0f);
        fill (g, shape, linear (Colour (0xff1a1e23), board.getTopLeft(), Colour (0xff0c0e11), board.getBottomLeft()));
        // The texture uses fixed seeds (1614, 201, 203 and 205) rather than the page's seed.
        // PRE-FX and POST-FX therefore get the same board, and each page's lit and unlit renders
        // match under the off strips. The fibre noise samples x at 0.35 and y at 0.08, so its
        // streaks run about four times longer down than across.
        shadeCanvas (canvas, 201u * 8u + 6u, [] (int x, int y)
        {
            const auto nap = random01 (x, y, 201u) - 0.5f;
            const auto fibre = valueNoise ((float) x * 0.35f, (float) y * 0.08f, 203u) - 0.5f;
            const auto cloud = fbm ((float) x * 0.006f, (float) y * 0.006f, 205u, 2) - 0.5f;
            return 1.0f + nap * 0.35f + fibre * 0.25f + cloud * 0.3f;
        });
        bevel (g, shape, 8.0f, 0.15f, 0.6f);
        // an aluminium rail along the board's front edge
        const Rectangle<float> railRect (board.getX(), 1262.0f, board.getWidth(), 66.0f);
        auto railFill = linear (Colour (0xff6c757d), railRect.getTopLeft(), Colour (0xff121518), railRect.getBottomLeft());
        railFill.addColour (0.15, Colour (0xff3b4248));
        fill (g, rect (railRect), railFill);
        brushed (canvas, rect (railRect), 207u, 0.8f);
    }

    // A patch cable: a rubber jacket along a curve.
    void cable (Graphics& g, Point<float> a, Point<float> c1, Point<float> c2, Point<float> b)
    {
        // The cable is built in layers: a blurred shadow 14 pixels lower, a 24-pixel near-black
        // outline, a 14-pixel core and a 4-pixel highlight moved 4 pixels up and left, toward the
        // light above.
        Path p;
        p.startNewSubPath (a);
        p.cubicTo (c1, c2, b);
        // The shadow is stroked 26 wide, 2 more than the jacket, into a mask built on the curve's
        // whole-pixel bounding box.
        const auto shadow = softMask (p.getBounds().getSmallestIntegerContainer(), 10, [&] (Graphics& m) { m.strokePath (p, PathStrokeType (26.0f)); });
        paintMask (g, shadow, juce::Colours::black.withAlpha (0.7f), { 0, 14 });
        stroke (g, p, 24.0f, Colour (0xff0b0c0e));
        stroke (g, p, 14.0f, Colour (0xff1f2226));
        g.setColour (Colour (0x30ffffff));
        g.strokePath (p, PathStrokeType (4.0f, PathStrokeType::curved, PathStrokeType::rounded), juce::AffineTransform::translation (-4.0f, -4.0f));
    }

    // A right-angle jack plug seen from above, pushed into a pedal's top edge.
    void plug (Graphics& g, Point<float> c, float light)
    {
        // The metal body is 60 × 64 around c, from c.y − 30 to c.y + 34. A dark collar 34 tall
        // stands above it and ends 26 above c. Callers put c 40 above a unit's top edge, at the
        // same points where the cables end, so each cable end is hidden under its plug.
        const Rectangle<float> body (c.x - 30.0f, c.y - 30.0f, 60.0f, 64.0f);
        dropShadow (g, rect (body, 10.0f), 0, 10, 10, 0.8f);
        // A horizontal gradient with its highlight at 0.3 of the width, left of centre, makes the
        // body look round. Only the highlight dims with light.
        auto metal = linear (Colour (0xff2d3238), body.getTopLeft(), Colour (0xff2d3238), body.getTopRight());
        metal.addColour (0.3, Colour (0xffd5dce2).withMultipliedBrightness (light));
        metal.addColour (0.55, Colour (0xff7b848d));
        fill (g, rect (body, 10.0f), metal);
        g.setColour (Colour (0x40000000));
        for (int i = 0; i < 5; ++i)
            g.fillRect (Rectangle<float> (body.getX() + 2.0f, body.getY() + 10.0f + (float) i * 8.0f, body.getWidth() - 4.0f, 2.0f).toNearestInt().toFloat());
        fill (g, rect ({ c.x - 16.0f, c.y - 60.0f, 32.0f, 34.0f }, 8.0f), Colour (0xff15171a));
    }

    // ---------------------------------------------------------------------------------------------
    // PRE-FX: two stomp boxes.

    void drawPedal (Graphics& g, Image& canvas, const Mapper& m, const ui::art::pre::Pedal& pedal, bool vowel, bool lit)
    {
        // Unlit units use 0.55 of their light for every tone that depends on lit. The POST-FX, amp
        // and EQ code uses the same value.
        const float light = lit ? 1.0f : 0.55f;
        const auto dial = m (pedal.dial.x, pedal.dial.y);
        const auto foot = m (pedal.footSwitch.x, pedal.footSwitch.y);
        const auto cx = m.px (pedal.titleX);
        const auto halfWidth = 292.0f;
        // The body is 584 wide, centred on the pedal's title x, and fixed from y 150 to 1212. The
        // inlay, band and vent positions below are fixed y values inside it.
        const Rectangle<float> body (cx - halfWidth, 150.0f, halfWidth * 2.0f, 1062.0f);
        const auto top = vowel ? Colour (0xff2b2440) : Colour (0xff1d3148);
        const auto bottom = vowel ? Colour (0xff110e1b) : Colour (0xff0b141f);
        // plugged jacks on the top edge, drawn first so the body overlaps their bases
        for (const auto jx : { body.getX() + 110.0f, body.getRight() - 110.0f })
            plug (g, { jx, body.getY() - 40.0f }, light);
        // Each pedal gets its own seed for the enclosure and another for its inlay (17/21 for the
        // overdrive, 41/45 for the vowel pedal), so the two coatings differ.
        enclosure (g, canvas, body, top, bottom, light, vowel ? 41u : 17u);
        // a raised face plate inside the rim
        const auto face = body.reduced (26.0f, 26.0f);
        // The face plate is marked only by an engraved groove 26 pixels inside the rim. Its corner
        // radius is 6% of its width, about 32 pixels.
        groove (g, rect (face, face.getWidth() * 0.06f), 2.0f, light);
        // a brushed inlay plate around the dial
        {
            // The inlay runs from y 196 to 696, 52 pixels in from each side. The overdrive's vent
            // slots (y 612 to 682) fall on it.
            const Rectangle<float> inlay (body.getX() + 52.0f, 196.0f, body.getWidth() - 104.0f, 500.0f);
            const auto inlayShape = rect (inlay, 26.0f);
            fill (g, inlayShape, linear (top.brighter (0.25f).withMultipliedBrightness (0.7f + 0.3f * light), inlay.getTopLeft(), top.withMultipliedBrightness (0.6f), inlay.getBottomLeft()));
            brushed (canvas, inlayShape, vowel ? 45u : 21u, 1.3f);
            fill (g, inlayShape, radial (juce::Colours::white.withAlpha (0.08f * light), { inlay.getCentreX(), inlay.getY() }, juce::Colours::transparentWhite, inlay.getWidth() * 0.8f));
            bevel (g, inlayShape, 3.0f, 0.35f * light, 0.7f);
            stroke (g, inlayShape, 1.5f, Colour (0xaa000000));
        }
        // a wide stripe behind the titles that the page draws over
        const Rectangle<float> band (body.getX() + 26.0f, 712.0f, body.getWidth() - 52.0f, 172.0f);
        fill (g, rect (band), linear (Colour (0x55000000), band.getTopLeft(), Colour (0x33000000), band.getBottomLeft()));
        g.setColour (juce::Colours::white.withAlpha (0.08f * light));
        g.fillRect (band.withHeight (1.5f));
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRect (band.withY (band.getBottom() - 1.5f).withHeight (1.5f));
        // The edge lines are purple on the vowel pedal and the shared accent colour on the
        // overdrive, at 0.55 alpha when lit and 0.18 when unlit.
        const auto edgeLine = (vowel ? Colour (0xffb48cff) : accent).withAlpha (lit ? 0.55f : 0.18f);
        g.setColour (edgeLine);
        g.fillRect (Rectangle<float> (band.getX() + 40.0f, band.getY() + 6.0f, band.getWidth() - 80.0f, 2.0f));
        g.fillRect (Rectangle<float> (band.getX() + 40.0f, band.getBottom() - 8.0f, band.getWidth() - 80.0f, 2.0f));
        // dial seat with its scale, and the legends at its ends
        ledDialSeat (g, dial, m.len (pedal.dial.size), light);
        // rr is the dial's radius. The scale's 11 ticks run between 1.16 and 1.26 of it, outside
        // the seat's rim, which ends at 1.08.
        const auto rr = m.len (pedal.dial.size) * 0.5f;
        knobScale (g, dial, rr * 1.16f, rr * 1.26f, 11, Colour (0xffc9d4de).withAlpha (0.55f * light));
        // MIN and MAX sit 1.3 radii to the left and right of the dial and 0.98 radii below its
        // centre.
        legend (g, "MIN", dial.translated (-rr * 1.3f, rr * 0.98f), 22.0f, Colour (0xff9aa7b3).withAlpha (0.7f * light));
        legend (g, "MAX", dial.translated (rr * 1.3f, rr * 0.98f), 22.0f, Colour (0xff9aa7b3).withAlpha (0.7f * light));
        if (vowel)
        {
            // the light window: a smoked diffuser the page lights from behind
            const auto y = m.py (ui::art::pre::vowelLights[0].y);
            // The window stretches from 70 pixels left of the first vowel light to 70 pixels right
            // of the second. It is 52 tall with a corner radius of 26, so its ends are full
            // semicircles. Its bezel adds 8 pixels all round.
            const auto x0 = m.px (ui::art::pre::vowelLights[0].x) - 70.0f, x1 = m.px (ui::art::pre::vowelLights[1].x) + 70.0f;
            const auto window = rect ({ x0, y - 26.0f, x1 - x0, 52.0f }, 26.0f);
            fill (g, rect ({ x0 - 8.0f, y - 34.0f, x1 - x0 + 16.0f, 68.0f }, 34.0f), linear (Colour (0xff050608), { 0, y - 34.0f }, Colour (0xff3a4250).withMultipliedBrightness (light), { 0, y + 34.0f }));
            fill (g, window, linear (Colour (0xff0c0a14), { 0, y - 26.0f }, Colour (0xff1a1628), { 0, y + 26.0f }));
            if (lit)
                fill (g, window, radial (Colour (0x40b48cff), { (x0 + x1) * 0.5f, y }, Colour (0x00b48cff), (x1 - x0) * 0.5f));
            // Adds vertical diffuser ribs every 9 pixels, starting 20 pixels inside the left end
            // and stopping before the last 12 pixels on the right.
            for (float x = x0 + 20.0f; x < x1 - 12.0f; x += 9.0f)
            {
                g.setColour (juce::Colours::white.withAlpha (0.035f));
                g.fillRect (Rectangle<float> (x, y - 22.0f, 1.5f, 44.0f));
            }
            fill (g, rect ({ x0 + 18.0f, y - 22.0f, x1 - x0 - 36.0f, 10.0f }, 5.0f), Colour (0x18ffffff));
        }
        else
        {
            // vent slots over the drive section
            for (int i = 0; i < 9; ++i)
            {
                // Draws nine slots 40 apart, from cx − 160 to cx + 160, each 12 × 70 starting at y
                // 612. When lit, an orange glow fills their lower part, y 650 to 678.
                const auto x = cx - 160.0f + (float) i * 40.0f;
                const auto slot = rect ({ x - 6.0f, 612.0f, 12.0f, 70.0f }, 6.0f);
                fill (g, slot, linear (Colour (0xff020304), { 0, 612.0f }, Colour (0xff15202c).withMultipliedBrightness (light), { 0, 682.0f }));
                if (lit)
                    fill (g, rect ({ x - 3.0f, 650.0f, 6.0f, 28.0f }, 3.0f), Colour (0x30ff8a2a));
            }
        }
        stompSwitch (g, foot, m.len (pedal.footSwitch.size), lit, light);
    }

    // Renders one full PRE-FX page. renderPages calls it once lit and once unlit. The room, board
    // and cables are drawn the same way both times; only drawPedal uses lit.
    Image renderPre (bool lit)
    {
        auto canvas = newCanvas();
        Graphics g (canvas);
        const Mapper m { ui::pageArtRects::pre };
        // The room and the board stay as lit when a pedal is off: its unlit strip is laid over this page
        // and must meet it without a seam at the strip's edges.
        backdrop (g, canvas, { 1600.0f, 300.0f }, 1900.0f, 3u);
        pedalboard (g, canvas);
        // patch cables: from the top of the frame into each pedal's jacks, and one between the pedals
        const auto od = m.px (ui::art::pre::overdrive.titleX), vw = m.px (ui::art::pre::vowel.titleX);
        // Every cable end is at cx ∓ 182, y 110, the plug centres that drawPedal works out from
        // the 584-wide body. The first and last cables rise to y −200, above the top of the
        // canvas. The middle one links the two pedals in a loop above the top edge, with both
        // control points at y −120.
        cable (g, { od - 182.0f, 110.0f }, { od - 260.0f, -80.0f }, { od - 300.0f, -40.0f }, { od - 330.0f, -200.0f });
        cable (g, { od + 182.0f, 110.0f }, { od + 230.0f, -120.0f }, { vw - 240.0f, -120.0f }, { vw - 182.0f, 110.0f });
        cable (g, { vw + 182.0f, 110.0f }, { vw + 260.0f, -80.0f }, { vw + 300.0f, -40.0f }, { vw + 330.0f, -200.0f });
        // The pedals come after the cables, so the plugs cover the cable ends. The vignette goes
        // on last over everything, in the unlit render as well, so the cut strips carry the same
        // darkening at the same columns.
        drawPedal (g, canvas, m, ui::art::pre::overdrive, false, lit);
        drawPedal (g, canvas, m, ui::art::pre::vowel, true, lit);
        vignette (g, canvas, 0.65f);
        return canvas;
    }

    // ---------------------------------------------------------------------------------------------
    // POST-FX: spring reverb and tape echo.

    void springWindow (Graphics& g, Rectangle<float> w, bool lit, float light)
    {
        // The tank window is built in layers: a bezel 8 pixels wider all round, dark blue glass,
        // an accent glow when lit, two coils, a glass reflection and a thin outline.
        const auto shape = rect (w, 14.0f);
        fill (g, rect (w.expanded (8.0f), 20.0f), linear (Colour (0xff040506), w.getTopLeft(), Colour (0xff3a434d).withMultipliedBrightness (light), w.getBottomLeft()));
        fill (g, shape, linear (Colour (0xff081018), w.getTopLeft(), Colour (0xff0d1a24), w.getBottomLeft()));
        if (lit)
            fill (g, shape, radial (accent.withAlpha (0.35f), w.getCentre(), accent.withAlpha (0.0f), w.getHeight() * 0.6f));
        g.saveState();
        g.reduceClipRegion (shape);
        for (int s = 0; s < 2; ++s)
        {
            // The coils stand at 30% and 70% of the width, which is 36 and 84 pixels into the
            // 120-wide windows.
            const auto x = w.getX() + w.getWidth() * (0.3f + 0.4f * (float) s);
            Path coil;
            for (float y = w.getY() + 10.0f; y < w.getBottom() - 10.0f; y += 2.0f)
            {
                // Each coil zigzags 13 pixels to either side with a period of 2π / 0.55 ≈ 11.4
                // pixels. It has one point every 2 pixels, from 10 below the window's top to 10
                // above its bottom.
                const auto px = x + std::sin (y * 0.55f) * 13.0f;
                // y starts at exactly this value, so the float comparison is true only for the
                // first point, which opens the path.
                if (y == w.getY() + 10.0f)
                    coil.startNewSubPath (px, y);
                else
                    coil.lineTo (px, y);
            }
            // A 3-pixel dark stroke under a 1.6-pixel light one gives the wire a dark edge. The
            // wire is light blue when lit and grey when unlit.
            stroke (g, coil, 3.0f, Colour (0xff0a0c0e));
            stroke (g, coil, 1.6f, (lit ? Colour (0xffb6e8ff) : Colour (0xff5d6872)).withAlpha (0.9f));
        }
        g.restoreState();
        // glass reflection
        fill (g, rect ({ w.getX() + 6.0f, w.getY() + 6.0f, w.getWidth() * 0.25f, w.getHeight() - 12.0f }, 8.0f), Colour (0x10ffffff));
        stroke (g, shape, 1.5f, Colour (0x80000000));
    }

    // A recessed band behind the titles the page draws, with two accent hairlines.
    void titleBand (Graphics& g, Rectangle<float> band, Colour line, bool lit, float light)
    {
        // This band has its dark hairline on top and its light one at the bottom, the reverse of
        // the band in drawPedal, so it reads as a recess lit from above. The accent lines start 50
        // in from each end, 8 pixels below the top and 10 above the bottom.
        fill (g, rect (band), linear (Colour (0x60000000), band.getTopLeft(), Colour (0x38000000), band.getBottomLeft()));
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRect (band.withHeight (2.0f));
        g.setColour (juce::Colours::white.withAlpha (0.07f * light));
        g.fillRect (band.withY (band.getBottom() - 1.5f).withHeight (1.5f));
        g.setColour (line.withAlpha (lit ? 0.55f : 0.18f));
        g.fillRect (Rectangle<float> (band.getX() + 50.0f, band.getY() + 8.0f, band.getWidth() - 100.0f, 2.0f));
        g.fillRect (Rectangle<float> (band.getX() + 50.0f, band.getBottom() - 10.0f, band.getWidth() - 100.0f, 2.0f));
    }

    // A POST-FX pedal's housing centred at cx: the two cable plugs on top, the enclosure, its groove
    // and the title band.
    Rectangle<float> postPedal (Graphics& g, Image& canvas, float cx, Colour top, Colour bottom, uint32_t seed, Colour titleAccent,
                                bool lit, float light)
    {
        // The body is 890 wide, centred on cx, and fixed from y 112 to 1240. Its plugs at body x +
        // 140 and right − 140 are at cx ∓ 305, 40 above the top at y 72, which is where
        // renderPost's cables end. The body is returned so the caller can lay its inlay or deck
        // out from it.
        const Rectangle<float> body (cx - 445.0f, 112.0f, 890.0f, 1128.0f);
        for (const auto jx : { body.getX() + 140.0f, body.getRight() - 140.0f })
            plug (g, { jx, body.getY() - 40.0f }, light);
        enclosure (g, canvas, body, top, bottom, light, seed);
        groove (g, rect (body.reduced (28.0f), 40.0f), 2.0f, light);
        // The title band runs from y 138 to 298, 90 pixels in from each side of the body.
        titleBand (g, { body.getX() + 90.0f, 138.0f, body.getWidth() - 180.0f, 160.0f }, titleAccent, lit, light);
        return body;
    }

    void drawReverb (Graphics& g, Image& canvas, const Mapper& m, bool lit)
    {
        namespace p = ui::art::post;
        const float light = lit ? 1.0f : 0.55f;
        // cx comes from the layout's reverbTitleX through m. The body is built around it, with the
        // brushed inlay inside it from y 318 to 658.
        const auto cx = m.px (p::reverbTitleX);
        const auto body = postPedal (g, canvas, cx, Colour (0xff1f2a33), Colour (0xff0a0f14), 61u, accent, lit, light);
        const auto mix = m (p::reverbMix.disc.x, p::reverbMix.disc.y);
        // mixR is the mix dial's radius, and the tank windows are placed relative to the dial's
        // centre.
        const auto mixR = m.len (p::reverbMix.disc.size) * 0.5f;
        {
            // a brushed plate carrying the tank windows and the mix dial
            const Rectangle<float> inlay (body.getX() + 52.0f, 318.0f, body.getWidth() - 104.0f, 340.0f);
            const auto inlayShape = rect (inlay, 22.0f);
            fill (g, inlayShape, linear (Colour (0xff4a5866).withMultipliedBrightness (0.7f + 0.3f * light), inlay.getTopLeft(), Colour (0xff1c232b), inlay.getBottomLeft()));
            brushed (canvas, inlayShape, 63u, 1.3f);
            fill (g, inlayShape, radial (juce::Colours::white.withAlpha (0.08f * light), { inlay.getCentreX(), inlay.getY() }, juce::Colours::transparentWhite, inlay.getWidth() * 0.8f));
            bevel (g, inlayShape, 3.0f, 0.35f * light, 0.7f);
            stroke (g, inlayShape, 1.5f, Colour (0xaa000000));
        }
        // Two 120 × 220 tank windows are centred on the dial's height. One spans 370 to 250 pixels
        // left of the dial's centre, the other 250 to 370 pixels to its right.
        springWindow (g, { mix.x - 370.0f, mix.y - 110.0f, 120.0f, 220.0f }, lit, light);
        springWindow (g, { mix.x + 250.0f, mix.y - 110.0f, 120.0f, 220.0f }, lit, light);
        ledDialSeat (g, mix, mixR * 2.0f, light);
        knobScale (g, mix, mixR * 1.16f, mixR * 1.27f, 11, Colour (0xffc9d4de).withAlpha (0.5f * light));
        // The spring and room dials each get a seat and an 11-tick scale. Their scale runs a
        // little wider than the mix dial's (1.17 to 1.29 radii against 1.16 to 1.27) and is
        // fainter.
        for (const auto& d : { p::spring, p::room })
        {
            const auto c = m (d.disc.x, d.disc.y);
            const auto r = m.len (d.disc.size) * 0.5f;
            ledDialSeat (g, c, r * 2.0f, light);
            knobScale (g, c, r * 1.17f, r * 1.29f, 11, Colour (0xffc9d4de).withAlpha (0.45f * light));
        }
        stompSwitch (g, m (p::reverbSwitch.x, p::reverbSwitch.y), m.len (p::reverbSwitch.size), lit, light);
    }

    void drawTape (Graphics& g, Image& canvas, const Mapper& m, bool lit)
    {
        namespace p = ui::art::post;
        const float light = lit ? 1.0f : 0.55f;
        const auto cx = m.px (p::tapeTitleX);
        // The tape unit gets a brown enclosure, orange title lines and seed 73.
        const auto body = postPedal (g, canvas, cx, Colour (0xff3a2f24), Colour (0xff120d09), 73u, Colour (0xffffb46a), lit, light);
        // the transport deck: a recessed brushed plate under the reels
        const auto r0 = m (p::reels[0].x, p::reels[0].y), r1 = m (p::reels[1].x, p::reels[1].y);
        const auto reelR = m.len (p::reels[0].radius);
        const auto deckTop = 310.0f;
        // The deck is fixed at y 310 to 652, 40 pixels in from the body's sides. The reel centres
        // and radius above come from the layout through m.
        const Rectangle<float> deck (body.getX() + 40.0f, deckTop, body.getWidth() - 80.0f, 652.0f - deckTop);
        const auto deckShape = rect (deck, 30.0f);
        fill (g, deckShape, linear (Colour (0xff5b6168).withMultipliedBrightness (light), deck.getTopLeft(), Colour (0xff1e2226), deck.getBottomLeft()));
        brushed (canvas, deckShape, 77u, 1.2f);
        stroke (g, deckShape, 3.0f, Colour (0xaa000000));
        bevel (g, deckShape, 6.0f, 0.0f, 0.7f);
        // tape path: from the left reel down round the heads and up to the right reel
        const auto headY = 622.0f;
        // The tape leaves each reel at 0.55 of its radius down and outward, about 0.78 of the
        // radius from the reel's centre along the diagonal. It then runs along y 632, 10 below
        // headY, between the two guide rollers.
        Path tape;
        tape.startNewSubPath (r0.x - reelR * 0.55f, r0.y + reelR * 0.55f);
        tape.lineTo (r0.x - 20.0f, headY + 10.0f);
        tape.lineTo (r1.x + 20.0f, headY + 10.0f);
        tape.lineTo (r1.x + reelR * 0.55f, r1.y + reelR * 0.55f);
        // The tape is a 7-pixel dark brown strip with a 2-pixel translucent tan line down its
        // middle.
        stroke (g, tape, 7.0f, Colour (0xff2a1a10));
        stroke (g, tape, 2.0f, Colour (0x50c08a5a));
        // guide rollers and the head block
        for (const auto& gp : { Point<float> (r0.x - 20.0f, headY + 10.0f), Point<float> (r1.x + 20.0f, headY + 10.0f) })
        {
            // The rollers sit at the tape's two corners: radius 16, with a 5-pixel dark axle and a
            // highlight offset 5 pixels up and left.
            dropShadow (g, circle (gp, 16.0f), 0, 4, 5, 0.7f);
            fill (g, circle (gp, 16.0f), radial (Colour (0xffe7edf2).withMultipliedBrightness (light), gp.translated (-5, -5), Colour (0xff3b4249), 22.0f));
            fill (g, circle (gp, 5.0f), Colour (0xff101214));
        }
        // Draws three heads, each 70 × 28 and 95 apart, from cx − 130 to cx + 130, so the group is
        // centred on cx. Their y range, 614 to 642, straddles the tape's run at 632. Each has a
        // dark gap 6 wide down its middle.
        for (int i = 0; i < 3; ++i)
        {
            const Rectangle<float> head (cx - 130.0f + (float) i * 95.0f, headY - 8.0f, 70.0f, 28.0f);
            dropShadow (g, rect (head, 6.0f), 0, 5, 6, 0.8f);
            auto chrome = linear (Colour (0xffdfe6ec).withMultipliedBrightness (light), head.getTopLeft(), Colour (0xff2f353b), head.getBottomLeft());
            chrome.addColour (0.5, Colour (0xff7e8891));
            fill (g, rect (head, 6.0f), chrome);
            fill (g, rect ({ head.getCentreX() - 3.0f, head.getY() + 2.0f, 6.0f, head.getHeight() - 4.0f }, 2.0f), Colour (0xff15181b));
        }
        // reel seats: a shadowed well and the spindle that the turning reel shows at its hub
        for (const auto& reel : p::reels)
        {
            const auto c = m (reel.x, reel.y);
            // The seat's parts are fractions of r: the well is 1.02 r, the hub shadow 0.2 r, the
            // spindle 0.075 r, and three pins of 0.018 r sit on the spindle's rim. If the
            // 512-pixel reel picture is drawn 2r across, its 20-pixel bore is 20 / 256 ≈ 0.078 r,
            // just wider than this spindle.
            const auto r = m.len (reel.radius) * p::reelImageScale * 0.5f;
            fill (g, circle (c, r * 1.02f), radial (Colour (0xff050607), c, Colour (0xff14171a), r * 1.02f));
            stroke (g, circle (c, r * 1.02f), 2.0f, Colour (0x40ffffff).withMultipliedAlpha (light));
            fill (g, circle (c, r * 0.2f), radial (Colour (0xff2c3136), c, Colour (0xff0c0e10), r * 0.2f));
            const auto spindle = circle (c, r * 0.075f);
            dropShadow (g, spindle, 0, 4, 5, 0.8f);
            fill (g, spindle, radial (Colour (0xfff2f6f9).withMultipliedBrightness (light), c.translated (-4, -5), Colour (0xff3d444b), r * 0.1f));
            for (int k = 0; k < 3; ++k)
            {
                const auto a = (float) k * 2.0f * pi / 3.0f;
                fill (g, circle (c.translated (std::sin (a) * r * 0.075f, -std::cos (a) * r * 0.075f), r * 0.018f), Colour (0xffc9d1d8).withMultipliedBrightness (light));
            }
        }
        // dials of the lower row
        for (const auto& d : { p::delayTime, p::feedback, p::delayMix })
        {
            const auto c = m (d.disc.x, d.disc.y);
            const auto r = m.len (d.disc.size) * 0.5f;
            ledDialSeat (g, c, r * 2.0f, light); // no printed scale: the sync slide sits just above this row
        }
        stompSwitch (g, m (p::delaySwitch.x, p::delaySwitch.y), m.len (p::delaySwitch.size), lit, light);
    }

    Image renderPost (bool lit)
    {
        // Follows the same order as renderPre: room, board, cables, units, vignette. Seed 5 and a
        // light spot at y 250 make its room differ from PRE-FX.
        auto canvas = newCanvas();
        Graphics g (canvas);
        const Mapper m { ui::pageArtRects::post };
        // As on PRE-FX: only the units change with their switches, never the room or the board.
        backdrop (g, canvas, { 1600.0f, 250.0f }, 1900.0f, 5u);
        pedalboard (g, canvas);
        const auto rv = m.px (ui::art::post::reverbTitleX), tp = m.px (ui::art::post::tapeTitleX);
        // Every cable end is at cx ∓ 305, y 72, the plug centres from postPedal. The middle cable
        // links the reverb to the tape unit over the top edge.
        cable (g, { rv - 305.0f, 72.0f }, { rv - 380.0f, -80.0f }, { rv - 420.0f, -40.0f }, { rv - 460.0f, -200.0f });
        cable (g, { rv + 305.0f, 72.0f }, { rv + 360.0f, -120.0f }, { tp - 360.0f, -120.0f }, { tp - 305.0f, 72.0f });
        cable (g, { tp + 305.0f, 72.0f }, { tp + 380.0f, -80.0f }, { tp + 420.0f, -40.0f }, { tp + 460.0f, -200.0f });
        // The tape unit is drawn after the reverb, so wherever their shadows or bodies meet, the
        // tape unit covers the reverb.
        drawReverb (g, canvas, m, lit);
        drawTape (g, canvas, m, lit);
        vignette (g, canvas, 0.65f);
        return canvas;
    }

    // ---------------------------------------------------------------------------------------------
    // AMP: a combo with valve windows, a control panel and a grille.

    void valveWindow (Graphics& g, Point<float> c, float halfWidth, float halfHeight, bool lit, float light)
    {
        // The window is the valve's rectangle with corners of 0.9 × halfWidth, so it is nearly a
        // capsule. The bezel behind it is 10 pixels wider all round, and everything of the valve
        // is clipped to the window.
        const Rectangle<float> w (c.x - halfWidth, c.y - halfHeight, halfWidth * 2.0f, halfHeight * 2.0f);
        const auto shape = rect (w, halfWidth * 0.9f);
        fill (g, rect (w.expanded (10.0f), halfWidth), linear (Colour (0xff020303), w.getTopLeft(), Colour (0xff4a4f55).withMultipliedBrightness (light), w.getBottomLeft()));
        fill (g, shape, Colour (0xff07080a));
        g.saveState();
        g.reduceClipRegion (shape);
        // the valve: a glass envelope with plates, a getter flash at the top and a glowing heater
        const auto gx = c.x, top = w.getY() + 26.0f, bottom = w.getBottom() - 14.0f;
        // The glass starts 26 below the window's top and ends 14 above its bottom, and it is 1.24
        // half-widths wide.
        const Rectangle<float> glass (gx - halfWidth * 0.62f, top, halfWidth * 1.24f, bottom - top);
        if (lit)
            fill (g, shape, radial (warm.withAlpha (0.55f), c.translated (0, halfHeight * 0.15f), warm.withAlpha (0.0f), halfHeight * 0.9f));
        fill (g, rect (glass, halfWidth * 0.6f), linear (Colour (0x30c8d0d8), glass.getTopLeft(), Colour (0x10c8d0d8), glass.getBottomLeft()));
        fill (g, rect ({ glass.getX() + 3.0f, glass.getY() + 4.0f, glass.getWidth() - 6.0f, 30.0f }, 14.0f), Colour (0xc0181c22)); // getter
        // The plate starts 52 below the glass top and takes 55% of the glass height. Dark lines
        // every 12 pixels, from 10 below its top, give it ribs.
        const Rectangle<float> plate (gx - halfWidth * 0.42f, top + 52.0f, halfWidth * 0.84f, (bottom - top) * 0.55f);
        auto plateFill = linear (Colour (0xff2b3036), plate.getTopLeft(), Colour (0xff5d646b).withMultipliedBrightness (light), plate.getTopRight());
        plateFill.addColour (0.5, Colour (0xff1a1d21));
        fill (g, rect (plate, 4.0f), plateFill);
        for (float y = plate.getY() + 10.0f; y < plate.getBottom(); y += 12.0f)
        {
            g.setColour (Colour (0x50000000));
            g.fillRect (Rectangle<float> (plate.getX(), y, plate.getWidth(), 2.0f));
        }
        // The heater is 8 wide and reaches 6 pixels past each end of the plate. When lit it gets a
        // glow and a pale-to-orange fill; unlit, a dull brown.
        const Rectangle<float> heater (gx - 4.0f, plate.getY() - 6.0f, 8.0f, plate.getHeight() + 12.0f);
        if (lit)
        {
            glow (g, rect (heater, 4.0f), Colour (0xffff7a1a).withAlpha (0.9f), 9);
            fill (g, rect (heater, 4.0f), linear (Colour (0xffffe0b0), heater.getTopLeft(), Colour (0xffff9a40), heater.getBottomLeft()));
        }
        else
            fill (g, rect (heater, 4.0f), Colour (0xff2a1a12));
        fill (g, rect ({ gx - halfWidth * 0.5f, bottom - 22.0f, halfWidth, 22.0f }, 4.0f), Colour (0xff15120f)); // base
        // glass highlights
        fill (g, rect ({ glass.getX() + 6.0f, glass.getY() + 20.0f, 7.0f, glass.getHeight() - 60.0f }, 3.5f), Colour (0x40ffffff));
        fill (g, rect ({ glass.getRight() - 12.0f, glass.getY() + 40.0f, 3.0f, glass.getHeight() - 110.0f }, 1.5f), Colour (0x20ffffff));
        // restoreState lifts the window clip so the bezel stroke can reach outside the window's
        // edge.
        g.restoreState();
        // a metal bezel with a shaded inner edge
        stroke (g, shape, 5.0f, linear (Colour (0xff9aa3ac).withMultipliedBrightness (light), w.getTopLeft(), Colour (0xff1b1f23), w.getBottomLeft()));
        bevel (g, shape, 12.0f, 0.0f, 0.8f);
    }

    // The amp's cabinet, the dark grille panel behind its valves and its control panel, in picture pixels:
    // the amp is drawn on them and its aura keeps to them.
    const Rectangle<float> ampCabinet (480.0f, 120.0f, 2260.0f, 960.0f);

    // Returns the grille panel: the cabinet less its 34-pixel piping inset and 40 more, which
    // gives x 554 to 2666 and y 194 to 644. drawAmp paints this panel and renderAura lays haze
    // over it, and both read this one rectangle.
    Rectangle<float> ampUpperPanel()
    {
        const auto inner = ampCabinet.reduced (34.0f);
        return { inner.getX() + 40.0f, inner.getY() + 40.0f, inner.getWidth() - 80.0f, 450.0f };
    }

    // Has the same x and width as the upper panel. It starts 60 pixels above the layout's
    // captionY, mapped through m, and is 250 tall. Because drawAmp and renderAura both use it, the
    // dark area in the aura matches the painted panel.
    Rectangle<float> ampControlPanel (const Mapper& m)
    {
        const auto inner = ampCabinet.reduced (34.0f);
        return { inner.getX() + 40.0f, m.py (ui::art::amp::captionY) - 60.0f, inner.getWidth() - 80.0f, 250.0f };
    }

    // Paints the combo in layers: floor shadows and feet, the cabinet and its covering, piping,
    // corner protectors, the upper grille with its vents and valve windows, the logo badge, the
    // control panel with knobs, jack and pilot, the channel inset, the lower grille and finally
    // the handle. light scales the highlights, as on the other pages.
    void drawAmp (Graphics& g, Image& canvas, const Mapper& m, bool lit)
    {
        namespace a = ui::art::amp;
        const float light = lit ? 1.0f : 0.55f;
        const auto cab = ampCabinet;
        const auto cabShape = rect (cab, 46.0f);
        // contact shadow on the floor
        dropShadow (g, rect ({ cab.getX() + 20.0f, cab.getBottom() - 40.0f, cab.getWidth() - 40.0f, 70.0f }, 30.0f), 0, 20, 30, 0.95f);
        // A dark pad lies under the cabinet's bottom 40 pixels, and the whole cabinet's shadow is
        // cast 30 pixels lower.
        dropShadow (g, cabShape, 0, 30, 40, 0.7f);
        // feet
        for (const auto fx : { cab.getX() + 120.0f, cab.getRight() - 120.0f })
        {
            // The feet at x 600 and 2620 run from y 1070 to 1104. The cabinet drawn next covers
            // their top 10 pixels, so 24 pixels show below its bottom at 1080.
            const auto foot = rect ({ fx - 55.0f, cab.getBottom() - 10.0f, 110.0f, 34.0f }, 10.0f);
            fill (g, foot, linear (Colour (0xff202326), { 0, cab.getBottom() }, Colour (0xff050607), { 0, cab.getBottom() + 30.0f }));
        }
        fill (g, cabShape, linear (Colour (0xff1d1d1f).withMultipliedBrightness (0.8f + 0.2f * light), cab.getTopLeft(), Colour (0xff0b0b0c), cab.getBottomLeft()));
        tolex (canvas, cabShape, 91u, 1.0f);
        fill (g, cabShape, radial (juce::Colours::white.withAlpha (0.07f * light), { cab.getCentreX(), cab.getY() }, juce::Colours::white.withAlpha (0.0f), cab.getWidth() * 0.6f));
        bevel (g, cabShape, 10.0f, 0.25f * light, 0.7f);
        stroke (g, cabShape, 2.0f, Colour (0xff000000));
        // piping around the front
        const auto inner = cab.reduced (34.0f);
        // The piping is a 5-pixel line running from light to dark around the cabinet, 34 pixels
        // in; the panels are measured from this inset.
        stroke (g, rect (inner, 24.0f), 5.0f, linear (Colour (0xffbfc7cf).withMultipliedBrightness (light), inner.getTopLeft(), Colour (0xff2c3137), inner.getBottomLeft()));
        // corner protectors
        for (int i = 0; i < 4; ++i)
        {
            // Bit 0 of i picks the right side and bit 1 picks the bottom, so i = 0 to 3 gives top
            // left, top right, bottom left, bottom right.
            const bool right = (i & 1) != 0, bottom = (i & 2) != 0;
            const Point<float> corner (right ? cab.getRight() : cab.getX(), bottom ? cab.getBottom() : cab.getY());
            Path cp;
            // A full disc of radius 80 is drawn around the corner point. The clip to the cabinet
            // keeps only the quarter that lies inside it. The light spot and the screw are moved
            // 20 and 40 pixels in toward the cabinet.
            cp.addPieSegment (corner.x - 80.0f, corner.y - 80.0f, 160.0f, 160.0f, 0.0f, 2.0f * pi, 0.0f);
            // The state is saved and restored for each corner, so each clip applies only to its
            // own protector.
            g.saveState();
            g.reduceClipRegion (cabShape);
            fill (g, cp, radial (Colour (0xffd6dde3).withMultipliedBrightness (light), corner.translated (right ? -20.0f : 20.0f, bottom ? -20.0f : 20.0f), Colour (0xff262b30), 90.0f));
            stroke (g, cp, 2.0f, Colour (0xaa000000));
            screw (g, corner.translated (right ? -40.0f : 40.0f, bottom ? -40.0f : 40.0f), 8.0f, (float) i);
            g.restoreState();
        }
        // upper panel: dark grille behind the valves, with the side vents that glow
        const auto upper = ampUpperPanel();
        const auto upperShape = rect (upper, 18.0f);
        fill (g, upperShape, linear (Colour (0xff121214), upper.getTopLeft(), Colour (0xff0a0a0b), upper.getBottomLeft()));
        weave (canvas, upperShape, 95u, 7.0f, 0.9f);
        // When lit, a warm glow at each side vent spreads 2.2 vent half-widths over the grille
        // before the vents themselves are drawn.
        if (lit)
            for (const auto ox : a::outerGlowX)
                fill (g, upperShape, radial (warm.withAlpha (0.22f), m (ox, a::outerGlowY), warm.withAlpha (0.0f), m.len (a::outerGlowHalfWidth) * 2.2f));
        for (const auto ox : a::outerGlowX)
        {
            // vent slats the output valves' heat leaves through, lit from behind
            const auto c = m (ox, a::outerGlowY);
            // The vent frame is 2.3 half-widths across and 1.9 half-heights tall, around the
            // layout's glow point.
            const auto hw = m.len (a::outerGlowHalfWidth), hh = m.len (a::outerGlowHalfHeight);
            const Rectangle<float> vent (c.x - hw * 1.15f, c.y - hh * 0.95f, hw * 2.3f, hh * 1.9f);
            fill (g, rect (vent.expanded (10.0f), 16.0f), linear (Colour (0xff030304), vent.getTopLeft(), Colour (0xff26292d).withMultipliedBrightness (light), vent.getBottomLeft()));
            for (int i = 0; i < 7; ++i)
            {
                // Seven slats are centred at (i + 0.5) / 7 of the vent's width, each 22 wide and
                // inset 8 pixels at the top and bottom.
                const auto x = vent.getX() + vent.getWidth() * ((float) i + 0.5f) / 7.0f;
                const auto slat = rect ({ x - 11.0f, vent.getY() + 8.0f, 22.0f, vent.getHeight() - 16.0f }, 11.0f);
                fill (g, slat, Colour (0xff040404));
                if (lit)
                {
                    // When lit, each slat takes its part of one warm gradient centred 30% of the
                    // half height below the vent's centre, so the slats look lit by a single
                    // source behind them.
                    auto heat = radial (warm.withAlpha (0.75f), c.translated (0, hh * 0.3f), warm.withAlpha (0.0f), hw * 1.4f);
                    heat.addColour (0.4, Colour (0xffff7a1a).withAlpha (0.35f));
                    fill (g, slat, heat);
                }
                // Each slat's outline runs from dark at the top to a faint light edge at the
                // bottom, and that light edge dims with light.
                stroke (g, slat, 2.0f, linear (Colour (0xc0000000), slat.getBounds().getTopLeft(), Colour (0x30ffffff).withMultipliedAlpha (light), slat.getBounds().getBottomLeft()));
            }
            const auto frame = rect (vent, 16.0f);
            bevel (g, frame, 12.0f, 0.0f, 0.8f);
            stroke (g, frame, 5.0f, linear (Colour (0xff9aa3ac).withMultipliedBrightness (light), vent.getTopLeft(), Colour (0xff1b1f23), vent.getBottomLeft()));
        }
        bevel (g, upperShape, 14.0f, 0.0f, 0.85f);
        stroke (g, upperShape, 3.0f, Colour (0xff000000));
        // The valve windows come after the vents and the grille. They are 12% wider and 5% taller
        // than the layout's valve half sizes.
        for (const auto vx : a::valveX)
            valveWindow (g, m (vx, a::valveY), m.len (a::valveHalfWidth) * 1.12f, m.len (a::valveHalfHeight) * 1.05f, lit, light);
        // logo badge between the two valve groups: a chrome bezel around a dark enamel disc
        const auto logoC = m (a::logoCentre);
        // The badge's radius is 0.82 of the layout's logo width. The chrome bezel adds 12 pixels
        // around it, and its diagonal gradient makes the upper-left edge bright.
        const auto badgeR = m.len (a::logoMaxWidth) * 0.82f;
        dropShadow (g, circle (logoC, badgeR + 12.0f), 0, 8, 12, 0.9f);
        auto bezel = linear (Colour (0xffe9eff4).withMultipliedBrightness (light), logoC.translated (-badgeR, -badgeR), Colour (0xff272c31), logoC.translated (badgeR, badgeR));
        bezel.addColour (0.4, Colour (0xff8b959f).withMultipliedBrightness (light));
        bezel.addColour (0.55, Colour (0xffcfd7de).withMultipliedBrightness (light));
        fill (g, circle (logoC, badgeR + 12.0f), bezel);
        fill (g, circle (logoC, badgeR), radial (Colour (0xff1a1f25), logoC.translated (0, -badgeR * 0.4f), Colour (0xff07090b), badgeR * 1.3f));
        bevel (g, circle (logoC, badgeR), 6.0f, 0.0f, 0.9f);
        // A faint gloss runs from the badge's upper-left corner to its centre.
        fill (g, circle (logoC, badgeR), ColourGradient (Colour (0x18ffffff), logoC.translated (-badgeR, -badgeR), Colour (0x00ffffff), logoC, false));
        // control panel: a brushed-metal strip with the knob seats
        const auto panel = ampControlPanel (m);
        const auto panelShape = rect (panel, 14.0f);
        dropShadow (g, panelShape, 0, 6, 10, 0.9f);
        auto metal = linear (Colour (0xff3d434a).withMultipliedBrightness (light), panel.getTopLeft(), Colour (0xff1a1d21), panel.getBottomLeft());
        metal.addColour (0.15, Colour (0xff4d545b).withMultipliedBrightness (light));
        fill (g, panelShape, metal);
        brushed (canvas, panelShape, 99u, 1.1f);
        bevel (g, panelShape, 4.0f, 0.5f * light, 0.8f);
        stroke (g, panelShape, 2.0f, Colour (0xff000000));
        // The knob positions come from the layout. Each knob gets a seat and an 11-tick scale
        // between 1.22 and 1.36 of its radius.
        for (const auto kx : a::knobX)
        {
            const auto c = m (kx, a::knobY);
            const auto r = m.len (a::knobSize) * 0.5f;
            knobSeat (g, c, r, light);
            knobScale (g, c, r * 1.22f, r * 1.36f, 11, Colour (0xffdfe6ec).withAlpha (0.6f * light), 60.0f); // the caption sits above
        }
        // input jack and pilot light on the left of the panel
        const Point<float> jackC (panel.getX() + 110.0f, m.py (a::knobY));
        // The jack sits 110 pixels right of the panel's left edge (x 664) and the pilot 250 pixels
        // right (x 804), both on the knobs' row. Their semi-bold captions are 64 pixels above
        // them.
        jack (g, jackC, 26.0f, light);
        legend (g, "INPUT", jackC.translated (0, -64.0f), 24.0f, Colour (0xffc9d2da).withAlpha (0.75f * light), 0.3f, true);
        const Point<float> pilot (panel.getX() + 250.0f, m.py (a::knobY));
        fill (g, circle (pilot, 22.0f), radial (Colour (0xff7a808a), pilot.translated (-6, -6), Colour (0xff202428), 26.0f));
        // When lit, the pilot gets a warm glow and an orange lamp with a pale centre; unlit, a
        // dark red lens.
        if (lit)
        {
            glow (g, circle (pilot, 16.0f), warm.withAlpha (0.9f), 10);
            fill (g, circle (pilot, 15.0f), radial (Colour (0xffffe6c0), pilot.translated (-3, -4), Colour (0xffff6a1a), 18.0f));
        }
        else
            fill (g, circle (pilot, 15.0f), radial (Colour (0xff5a2a18), pilot.translated (-3, -4), Colour (0xff200c06), 18.0f));
        legend (g, "POWER", pilot.translated (0, -64.0f), 24.0f, Colour (0xffc9d2da).withAlpha (0.75f * light), 0.3f, true);
        // channel panel: a dark inset behind the switch the page draws
        const auto tl = m (a::channelPanelTopLeft), br = m (a::channelPanelBottomRight);
        // The channel inset spans the layout's two corners, mapped through m.
        const auto chan = rect (Rectangle<float> (tl, br), 12.0f);
        fill (g, chan, linear (Colour (0xff07090b), tl, Colour (0xff121519), { tl.x, br.y }));
        bevel (g, chan, 5.0f, 0.0f, 0.9f);
        stroke (g, chan, 1.5f, Colour (0x30ffffff).withMultipliedAlpha (light));
        // lower grille with the speakers' shadows behind the cloth
        const Rectangle<float> grille (inner.getX() + 40.0f, panel.getBottom() + 26.0f, inner.getWidth() - 80.0f, inner.getBottom() - panel.getBottom() - 66.0f);
        // The grille starts 26 pixels below the control panel and ends 40 above the piping's
        // inset, at y 1006. renderAura ends its 80% dark area at the same y (1080 − 74).
        const auto grilleShape = rect (grille, 18.0f);
        fill (g, grilleShape, linear (Colour (0xff2a2b2d).withMultipliedBrightness (light), grille.getTopLeft(), Colour (0xff161718), grille.getBottomLeft()));
        weave (canvas, grilleShape, 101u, 9.0f, 1.0f);
        // Inside the grille clip, two blurred rings of radii 250 and 110, at x 1130 and 2090 and
        // 60 pixels below the grille's centre, darken the cloth.
        g.saveState();
        g.reduceClipRegion (grilleShape);
        for (const auto sx : { cab.getCentreX() - 480.0f, cab.getCentreX() + 480.0f })
            paintMask (g, softMask (Rectangle<int> ((int) sx - 200, (int) grille.getY(), 400, (int) grille.getHeight() + 200), 30,
                                    [&] (Graphics& mg) { mg.fillPath (ring ({ sx, grille.getCentreY() + 60.0f }, 250.0f, 110.0f)); }),
                       juce::Colours::black.withAlpha (0.4f));
        // A light fade 60 pixels tall runs along the grille's top, still inside the clip.
        fill (g, grilleShape, linear (juce::Colours::white.withAlpha (0.05f * light), grille.getTopLeft(), juce::Colours::transparentWhite, grille.getTopLeft().translated (0, 60.0f)));
        g.restoreState();
        // The chrome script is centred on the grille, drawn after the clip is lifted so its shadow
        // is not cut off.
        chromeScript (g, "OVRA", { grille.getCentreX(), grille.getCentreY() - 4.0f }, 64.0f, light);
        bevel (g, grilleShape, 14.0f, 0.0f, 0.85f);
        stroke (g, grilleShape, 3.0f, Colour (0xff000000));
        // handle strap on top
        const auto handle = rect ({ cab.getCentreX() - 260.0f, cab.getY() - 36.0f, 520.0f, 46.0f }, 22.0f);
        // The strap spans x 1350 to 1870 and y 84 to 130, standing on the cabinet's top at 120.
        // Its end caps at x 1320 and 1900 overlap the strap's ends.
        dropShadow (g, handle, 0, 10, 12, 0.8f);
        fill (g, handle, linear (Colour (0xff2b2b2d), { 0, cab.getY() - 36.0f }, Colour (0xff0b0b0c), { 0, cab.getY() + 10.0f }));
        tolex (canvas, handle, 103u, 0.8f);
        bevel (g, handle, 4.0f, 0.3f * light, 0.6f);
        for (const auto hx : { cab.getCentreX() - 290.0f, cab.getCentreX() + 290.0f })
        {
            const auto cap = rect ({ hx - 38.0f, cab.getY() - 30.0f, 76.0f, 36.0f }, 8.0f);
            fill (g, cap, linear (Colour (0xffd1d8de).withMultipliedBrightness (light), { 0, cab.getY() - 30.0f }, Colour (0xff2c3136), { 0, cab.getY() + 6.0f }));
        }
    }

    Image renderAmp (bool lit)
    {
        // The amp's lit and unlit renders are both kept as whole pages, not strips. Seed 7 is
        // used, and the light spot is at x 1610, the cabinet's centre (480 + 2260 / 2).
        auto canvas = newCanvas();
        Graphics g (canvas);
        const Mapper m { ui::pageArtRects::amp };
        // The room keeps its light when the amp is off; only the amp and the warm sheen it throws on the floor dim.
        backdrop (g, canvas, { 1610.0f, 500.0f }, 1700.0f, 7u);
        // the floor: a dark stage with a faint sheen where the amp stands
        const Rectangle<float> floor (0, 1060.0f, 3200.0f, 268.0f);
        // The floor runs from y 1060 to 1328, across 3200 pixels, beneath the cabinet's bottom at
        // 1080. Its warm sheen keeps 40% of its alpha when unlit.
        fill (g, rect (floor), linear (Colour (0xff0d1116), floor.getTopLeft(), Colour (0xff05070a), floor.getBottomLeft()));
        fill (g, rect (floor), radial (Colour (0x30ffd8b0).withMultipliedAlpha (lit ? 1.0f : 0.4f), { 1610.0f, 1090.0f }, Colour (0x00000000), 1300.0f));
        drawAmp (g, canvas, m, lit);
        // the meters at both edges stay dark
        for (const auto mx : ui::art::amp::meterDesignX)
        {
            // The meters' x values are on a 1504-wide scale and are stretched to 3200 pixels, so x
            // = 752 becomes 1600. Each meter gets a dark radial shade 160 wide from y 250 to 1200.
            const auto x = mx / 1504.0f * 3200.0f;
            fill (g, rect ({ x - 80.0f, 250.0f, 160.0f, 950.0f }, 40.0f), radial (Colour (0x80000000), { x, 700.0f }, Colour (0x00000000), 500.0f));
        }
        vignette (g, canvas, 0.75f);
        return canvas;
    }

    // ---------------------------------------------------------------------------------------------
    // EQ: a studio graphic equaliser.

    Image renderEq (bool lit)
    {
        namespace e = ui::art::eq;
        // The EQ page is a single front panel on the room's backdrop, with seed 11 and no
        // pedalboard. Lit and unlit are both kept as whole pages.
        auto canvas = newCanvas();
        Graphics g (canvas);
        const Mapper m { ui::pageArtRects::eq };
        const float light = lit ? 1.0f : 0.55f;
        backdrop (g, canvas, { 1600.0f, 300.0f }, 1900.0f, 11u); // the room keeps its light when the unit is off
        // the unit's front panel with rack ears
        const Rectangle<float> face (470.0f, 90.0f, 2260.0f, 1238.0f + 20.0f);
        // The face spans x 470 to 2730 and y 90 to 1348.
        const auto faceShape = rect (face, 26.0f);
        dropShadow (g, faceShape, 0, 24, 34, 0.9f);
        auto metal = linear (Colour (0xff2c3239).withMultipliedBrightness (0.75f + 0.25f * light), face.getTopLeft(), Colour (0xff13171b), face.getBottomLeft());
        metal.addColour (0.08, Colour (0xff394048).withMultipliedBrightness (0.7f + 0.3f * light));
        fill (g, faceShape, metal);
        brushed (canvas, faceShape, 111u, 1.0f);
        bevel (g, faceShape, 6.0f, 0.45f * light, 0.8f);
        stroke (g, faceShape, 2.0f, Colour (0xff000000));
        // Cuts four ear slots at x 530 and 2670 and y 210 and 1168, each 32 × 60 with a screw in
        // it. The screw's last argument, ex × 0.01 + ey × 0.02, is different for each slot: 9.5 at
        // the top left.
        for (const auto ex : { face.getX() + 60.0f, face.getRight() - 60.0f })
            for (const auto ey : { face.getY() + 120.0f, face.getBottom() - 180.0f })
            {
                const auto hole = rect ({ ex - 16.0f, ey - 30.0f, 32.0f, 60.0f }, 16.0f);
                fill (g, hole, Colour (0xff030405));
                bevel (g, hole, 4.0f, 0.0f, 0.9f);
                screw (g, { ex, ey }, 12.0f, ex * 0.01f + ey * 0.02f);
            }
        // The brand script and the unit's name sit at the top left and top right, both at y 178.
        chromeScript (g, "OVRA", { 790.0f, 178.0f }, 46.0f, light);
        legend (g, "TEN BAND GRAPHIC EQUALISER", { 2260.0f, 178.0f }, 26.0f, Colour (0xffaab8c4).withAlpha (0.75f * light), 0.45f, true);
        // the fader field: a dark recessed screen
        const auto tl = m (e::faderAreaTopLeft), br = m (e::faderAreaBottomRight);
        // The recessed field extends the layout's fader area by 90 pixels left and right, 70 above
        // and 40 below.
        const Rectangle<float> field (tl.x - 90.0f, tl.y - 70.0f, br.x - tl.x + 180.0f, br.y - tl.y + 110.0f);
        const auto fieldShape = rect (field, 22.0f);
        fill (g, fieldShape, linear (Colour (0xff050709), field.getTopLeft(), Colour (0xff0b1016), field.getBottomLeft()));
        if (lit)
            fill (g, fieldShape, radial (accent.withAlpha (0.08f), field.getCentre(), accent.withAlpha (0.0f), field.getWidth() * 0.5f));
        coated (canvas, fieldShape, 113u, 0.6f);
        bevel (g, fieldShape, 14.0f, 0.0f, 0.9f);
        stroke (g, fieldShape, 2.0f, Colour (0x30ffffff).withMultipliedAlpha (light));
        const auto top = m.py (e::faderTopY), bottom = m.py (e::faderBottomY);
        const auto left = m.px (e::faderColumnX[0]), right = m.px (e::faderColumnX[9]);
        // Ten fader columns have nine gaps between the first and the last, so spacing is the step
        // from one column to the next when the columns are evenly spaced.
        const auto spacing = (right - left) / 9.0f;
        // dB grid: +12, +6, 0, -6, -12
        for (int i = 0; i <= 8; ++i)
        {
            const auto y = top + (bottom - top) * (float) i / 8.0f;
            const bool major = i % 4 == 0;
            const bool zero = i == 4;
            g.setColour ((zero ? accent : Colour (0xff8a9aa8)).withAlpha ((zero ? 0.35f : (major ? 0.22f : 0.09f)) * light));
            g.fillRect (Rectangle<float> (left - spacing * 0.55f, y - (major ? 1.0f : 0.5f), right - left + spacing * 0.9f, major ? 2.0f : 1.0f));
        }
        const juce::String dbText[] { "+12", "+6", "0", "-6", "-12" };
        for (int i = 0; i < 5; ++i)
        {
            const auto y = top + (bottom - top) * (float) i / 4.0f;
            legend (g, dbText[i], { left - spacing * 0.95f, y }, 27.0f, Colour (0xffaab8c4).withAlpha (0.8f * light), 0.1f, true);
            legend (g, dbText[i], { right + spacing * 0.8f, y }, 27.0f, Colour (0xffaab8c4).withAlpha (0.8f * light), 0.1f, true);
        }
        // fader slots
        const juce::String bands[] { "31", "63", "125", "250", "500", "1K", "2K", "4K", "8K", "16K" };
        for (int i = 0; i < 10; ++i)
        {
            const auto x = m.px (e::faderColumnX[i]);
            // Each slot is 14 wide and reaches 36 pixels past the top and bottom lines. A lighter
            // 4-pixel track runs inside it, stopping 8 pixels from its ends.
            const Rectangle<float> slot (x - 7.0f, top - 36.0f, 14.0f, bottom - top + 72.0f);
            fill (g, rect (slot.expanded (4.0f), 9.0f), linear (Colour (0xff000000), slot.getTopLeft(), Colour (0xff2a3139).withMultipliedBrightness (light), slot.getTopRight()));
            fill (g, rect (slot, 7.0f), Colour (0xff010101));
            fill (g, rect ({ x - 2.0f, slot.getY() + 8.0f, 4.0f, slot.getHeight() - 16.0f }, 2.0f), Colour (0xff1a1f24));
            // The ticks on both sides start 22 pixels from the slot's centre. They are 18 long on
            // the major lines and 10 on the others, and brighter on the 0 dB line, t = 4.
            for (int t = 0; t <= 8; ++t)
            {
                const auto y = top + (bottom - top) * (float) t / 8.0f;
                const auto len = t % 4 == 0 ? 18.0f : 10.0f;
                g.setColour (Colour (0xffb8c6d2).withAlpha ((t == 4 ? 0.75f : 0.45f) * light));
                g.fillRect (Rectangle<float> (x - 22.0f - len, y - 1.0f, len, 2.0f));
                g.fillRect (Rectangle<float> (x + 22.0f, y - 1.0f, len, 2.0f));
            }
            // The band labels sit 92 pixels below the lowest line. Hz goes under the right dB
            // column and dB above the left one.
            legend (g, bands[i], { x, bottom + 92.0f }, 30.0f, Colour (0xffc3d0db).withAlpha (0.85f * light), 0.12f, true);
        }
        legend (g, "Hz", { right + spacing * 0.8f, bottom + 92.0f }, 26.0f, Colour (0xff8796a3).withAlpha (0.8f * light), 0.05f, true);
        legend (g, "dB", { left - spacing * 0.95f, top - 50.0f }, 26.0f, Colour (0xff8796a3).withAlpha (0.8f * light), 0.05f, true);
        // the lower row: shelf seats, the button's well and the position slide's bed
        const auto rowY = m.py (e::lowShelf.y);
        // A groove crosses the field 130 pixels above the lower row's y, which is taken from the
        // low shelf.
        Path divider;
        divider.startNewSubPath (field.getX(), rowY - 130.0f);
        divider.lineTo (field.getRight(), rowY - 130.0f);
        groove (g, divider, 2.0f, light);
        for (const auto& d : { e::lowShelf, e::highShelf })
        {
            const auto c = m (d.x, d.y);
            const auto r = m.len (d.size) * 0.5f;
            ledDialSeat (g, c, r * 2.0f, light);
            knobScale (g, c, r * 1.17f, r * 1.3f, 11, Colour (0xffc9d4de).withAlpha (0.45f * light));
        }
        const auto button = m (e::eqSwitch.x, e::eqSwitch.y);
        const auto br2 = m.len (e::eqButtonRadius);
        // The button's well is 1.35 times the layout's button radius.
        fill (g, circle (button, br2 * 1.35f), radial (Colour (0xff050608), button, Colour (0xff1c2228).withMultipliedBrightness (light), br2 * 1.35f));
        bevel (g, circle (button, br2 * 1.35f), 3.0f, 0.0f, 0.8f);
        stroke (g, circle (button, br2 * 1.35f), 1.5f, Colour (0x30ffffff).withMultipliedAlpha (light));
        const auto slide = m (e::positionSwitch.x, e::positionSwitch.y);
        // The slide's bed is the layout's switch size plus 14 pixels on each side and 10 above and
        // below. Its corner is half its height, so its ends are round.
        const Rectangle<float> bed (slide.x - m.len (e::positionSwitch.width) * 0.5f - 14.0f, slide.y - m.len (e::positionSwitch.height) * 0.5f - 10.0f,
                                    m.len (e::positionSwitch.width) + 28.0f, m.len (e::positionSwitch.height) + 20.0f);
        fill (g, rect (bed, bed.getHeight() * 0.5f), Colour (0x40000000));
        bevel (g, rect (bed, bed.getHeight() * 0.5f), 2.0f, 0.0f, 0.5f);
        vignette (g, canvas, 0.6f);
        return canvas;
    }

    // Where the amp glows when it is played: bright halos round the valve windows and the side vents, a
    // warm haze over the grille behind them, a faint rim light hugging the cabinet and a spill on the floor
    // below it. The control panel, the knobs and the channel panel stay dark, so the page's tint never
    // washes out their captions. Painted at half size, the size of the mask.
    Image renderAura()
    {
        namespace a = ui::art::amp;
        // The aura shares the amp page's layout, cabinet and panel rectangles, so every glow and
        // dark area lands on the shapes drawAmp paints.
        const Mapper m { ui::pageArtRects::amp };
        // The mask is half the page in each direction. Every layer draws in page pixels under a
        // 0.5 scale, so the shapes line up with drawAmp's.
        constexpr int w = 1600, h = 664;
        const auto cab = ampCabinet;
        const auto upper = ampUpperPanel();
        const auto panel = ampControlPanel (m);
        // layer paints one white shape set into a fresh single-channel image and blurs it by
        // radius mask pixels, which is twice that in page pixels. It returns the coverage as
        // floats from 0 to 1, stored row by row at index y × w + x.
        auto layer = [&] (int radius, const std::function<void (Graphics&)>& draw)
        {
            Image im (Image::SingleChannel, w, h, true, juce::SoftwareImageType());
            {
                // The Graphics lives inside its own braces, so it is gone before the image is
                // blurred and read.
                Graphics g (im);
                g.addTransform (juce::AffineTransform::scale (0.5f));
                g.setColour (juce::Colours::white);
                draw (g);
            }
            boxBlur (im, radius);
            std::vector<float> values ((size_t) (w * h));
            const Image::BitmapData data (im, Image::BitmapData::readOnly);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    values[(size_t) (y * w + x)] = (float) *data.getPixelPointer (x, y) / 255.0f;
            return values;
        };
        // a light's glow: brightest at its heart, fading out well past the window or vent it shines through
        auto spot = [] (Graphics& g, Point<float> c, float rx, float ry, float peak)
        {
            // This is a circular gradient of radius rx, from peak at c down to nothing, with 72%
            // of peak at 0.4 and 30% at 0.7. The transform then squeezes it vertically to ry about
            // c, so the circle 2 rx across becomes an ellipse rx by ry.
            auto gradient = ColourGradient (juce::Colours::white.withAlpha (peak), c, juce::Colours::white.withAlpha (0.0f), c.translated (rx, 0), true);
            gradient.addColour (0.4, juce::Colours::white.withAlpha (peak * 0.72f));
            gradient.addColour (0.7, juce::Colours::white.withAlpha (peak * 0.3f));
            g.saveState();
            g.addTransform (juce::AffineTransform::scale (1.0f, ry / rx, c.x, c.y));
            g.setGradientFill (gradient);
            g.fillEllipse (Rectangle<float> (rx * 2.0f, rx * 2.0f).withCentre (c));
            g.restoreState();
        };
        // The spots sit 18 pixels below each valve's centre and 30 below each vent's. reach scales
        // both half sizes, and the vertical size is cut further, to 0.8 for valves and 0.85 for
        // vents.
        auto lights = [&] (Graphics& g, float reach, float peak)
        {
            for (const auto vx : a::valveX)
                spot (g, m (vx, a::valveY).translated (0, 18.0f), m.len (a::valveHalfWidth) * reach, m.len (a::valveHalfHeight) * reach * 0.8f, peak);
            for (const auto ox : a::outerGlowX)
                spot (g, m (ox, a::outerGlowY).translated (0, 30.0f), m.len (a::outerGlowHalfWidth) * reach, m.len (a::outerGlowHalfHeight) * reach * 0.85f, peak);
        };
        // The core layer holds tight spots at reach 1.7, blurred by 6. The halo layer holds the
        // same lights at reach 2.6, blurred by 24.
        const auto core = layer (6, [&] (Graphics& g) { lights (g, 1.7f, 1.0f); });
        const auto halo = layer (24, [&] (Graphics& g) { lights (g, 2.6f, 1.0f); });
        // The haze covers the whole upper grille panel.
        const auto haze = layer (18, [&] (Graphics& g) { g.fillRoundedRectangle (upper, 18.0f); });
        // The rim is a 24-pixel stroke around the cabinet grown by 8, blurred by 20. body is the
        // cabinet itself, barely blurred; it is used only to weaken the rim and the floor spill
        // where they fall on the cabinet.
        const auto rim = layer (20, [&] (Graphics& g) { g.strokePath (rect (cab.expanded (8.0f), 54.0f), PathStrokeType (24.0f)); });
        const auto body = layer (2, [&] (Graphics& g) { g.fillPath (rect (cab, 46.0f)); });
        // The floor spill is an ellipse 120 pixels in from each side of the cabinet, from 30 above
        // the cabinet's bottom down to 150 below that, with a heavy blur.
        const auto floor = layer (40, [&] (Graphics& g)
        {
            g.fillEllipse (cab.getX() + 120.0f, cab.getBottom() - 30.0f, cab.getWidth() - 240.0f, 150.0f);
        });
        // dark marks what must stay unlit: the panel grown by 4, the channel inset grown by 12,
        // and knob discs of 1.45 radii, all in full white.
        const auto dark = layer (6, [&] (Graphics& g)
        {
            g.fillRoundedRectangle (panel.expanded (4.0f), 16.0f);
            g.fillRoundedRectangle (Rectangle<float> (m (a::channelPanelTopLeft), m (a::channelPanelBottomRight)).expanded (12.0f), 14.0f);
            for (const auto kx : a::knobX)
            {
                const auto r = m.len (a::knobSize) * 0.5f * 1.45f;
                g.fillEllipse (Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (m (kx, a::knobY)));
            }
            // the lower grille and its lettering take only a trace of the light
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            // This area runs from the panel's bottom down to the cabinet's bottom − 74 = 1006, the
            // grille's bottom edge. At 0.8 it leaves 20% of the glow there.
            g.fillRoundedRectangle ({ panel.getX(), panel.getBottom(), panel.getWidth(), cab.getBottom() - 74.0f - panel.getBottom() }, 18.0f);
        });
        Image aura (Image::SingleChannel, w, h, true, juce::SoftwareImageType());
        Image::BitmapData out (aura, Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto i = (size_t) (y * w + x);
                // the lights add up like light does: each one brightens what the others leave dark
                auto unlit = (1.0f - 0.92f * core[i]) * (1.0f - 0.45f * halo[i]) * (1.0f - 0.22f * haze[i]);
                // With core = 1 alone the first product is 0.08, so v = 0.92. Adding halo = 1
                // gives 0.08 × 0.55 = 0.044 and v ≈ 0.956, so overlapping lights approach 1
                // without reaching it. Over the cabinet, body = 1 cuts the rim's 0.55 to 0.165,
                // and the floor term vanishes.
                unlit *= 1.0f - 0.55f * rim[i] * (1.0f - 0.7f * body[i]); // the rim falls mostly on the backdrop
                unlit *= 1.0f - 0.5f * floor[i] * (1.0f - body[i]);        // and the spill on the floor in front
                // dark multiplies the result last, so under the control panel (dark = 1) v is 0
                // whatever the lights give.
                const auto v = (1.0f - unlit) * (1.0f - dark[i]);
                *out.getPixelPointer (x, y) = (uint8_t) juce::jlimit (0, 255, juce::roundToInt (v * 255.0f));
            }
        return aura;
    }

    // Copies columns x0 to x1 of a page into a strip as tall as the page. The source is drawn
    // shifted left by x0, so its column x0 lands on the strip's column 0 and the rest falls
    // outside. Because it is cut from a full render, the strip keeps the same backdrop, board and
    // vignette as the lit page at those columns.
    Image cut (const Image& source, int x0, int x1)
    {
        auto strip = Image (Image::ARGB, x1 - x0, source.getHeight(), true, juce::SoftwareImageType());
        Graphics g (strip);
        g.drawImageAt (source, -x0, 0);
        return strip;
    }
} // namespace

// PRE-FX and POST-FX are each rendered twice. The lit page is kept whole, and from the unlit one
// only each unit's columns are kept: 750 wide around the 584-pixel pedals and 1018 wide around the
// 890-pixel units. The amp and EQ keep both renders whole, and the aura is painted once, with no
// lit argument.
void renderPages (PictureSet& out)
{
    {
        // Both renders use the same seeds and positions, so outside the pedals the strips match
        // page_pre.jpg.
        const auto lit = renderPre (true), unlit = renderPre (false);
        out.add ("page_pre.jpg", lit);
        out.add ("pre_off_od.jpg", cut (unlit, 775, 1525));
        out.add ("pre_off_vowel.jpg", cut (unlit, 1675, 2425));
    }
    {
        const auto lit = renderPost (true), unlit = renderPost (false);
        out.add ("page_post.jpg", lit);
        out.add ("post_off_rev.jpg", cut (unlit, 548, 1566));
        out.add ("post_off_tape.jpg", cut (unlit, 1634, 2652));
    }
    out.add ("page_amp.jpg", renderAmp (true));
    out.add ("amp_off.jpg", renderAmp (false));
    // The aura is a single-channel image, so encode writes it as an 8-bit grey PNG.
    out.add ("aura_amp.png", renderAura());
    out.add ("page_eq.jpg", renderEq (true));
    out.add ("eq_off.jpg", renderEq (false));
}

} // namespace ovra::artgen
