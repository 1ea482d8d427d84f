// The small pictures: the knob, the LED dial's base and pointer, the tape reel, the fader cap, the logo
// and the five tab icons. Pictures that turn (knob, pointer, reel) keep their shading round the centre,
// so a turned copy still looks lit from above.

#include "Parts.h"
#include "Pictures.h"

namespace ovra::artgen
{
namespace
{
    // Every object picture starts fully transparent, because the true argument clears it, so only
    // painted pixels carry alpha. The software image type keeps the pixels in memory, where the
    // encoders in Main read them.
    Image newImage (int w, int h) { return Image (Image::ARGB, w, h, true, juce::SoftwareImageType()); }

    // The knob is painted from the outside in: fluted skirt, cone body, chrome ring, machined cap,
    // then the pointer. Each later layer covers the middle of the one before, so the radii shrink
    // around the centre (192, 192) of the 384-pixel square: skirt up to 184, body 150, cap 108,
    // hub 12.
    Image renderKnob()
    {
        auto image = newImage (384, 384);
        Graphics g (image);
        const Point<float> c (192.0f, 192.0f);
        // fluted skirt
        Path skirt;
        // The outline takes 8 points per flute, 320 segments in all. i runs to 320 inclusive, so
        // the last point lands back on the first at a = 2π before the path is closed.
        const int flutes = 40;
        for (int i = 0; i <= flutes * 8; ++i)
        {
            const auto a = (float) i / (float) (flutes * 8) * 2.0f * pi;
            // Angles run clockwise from 12 o'clock: x uses sin, and y subtracts cos because y
            // grows downward. The radius swings between 179 and 184. At a = 0, cos(40a) = 1 gives
            // 184 − 5 = 179, a notch; half a flute later cos = −1 gives the full 184.
            const auto r = 184.0f - 5.0f * (0.5f + 0.5f * std::cos (a * (float) flutes));
            const Point<float> p (c.x + std::sin (a) * r, c.y - std::cos (a) * r);
            if (i == 0)
                skirt.startNewSubPath (p);
            else
                skirt.lineTo (p);
        }
        skirt.closeSubPath();
        auto skirtFill = radial (Colour (0xff2a2c30), c, Colour (0xff0a0b0c), 186.0f);
        skirtFill.addColour (0.85, Colour (0xff1c1e21));
        fill (g, skirt, skirtFill);
        for (int i = 0; i < flutes; ++i)
        {
            // The grooves are offset by half a flute, so cos(40a) = −1 and each groove runs down
            // the middle of a lobe, where the skirt reaches 184. A groove starts at the body's 150
            // edge and stops at 181, 3 pixels short of the outline.
            const auto a = ((float) i + 0.5f) / (float) flutes * 2.0f * pi;
            Path groove;
            groove.startNewSubPath (c.x + std::sin (a) * 150.0f, c.y - std::cos (a) * 150.0f);
            groove.lineTo (c.x + std::sin (a) * 181.0f, c.y - std::cos (a) * 181.0f);
            stroke (g, groove, 3.0f, Colour (0x70000000));
        }
        stroke (g, skirt, 2.0f, Colour (0xff000000));
        // knob body: a shallow cone, darker at its foot, with a soft rim light all round
        const auto body = circle (c, 150.0f);
        // With the gradient running out to 150, the added stops fall near 108 (the cap's edge),
        // 129 and 140. A light band therefore rings the body between its dark middle and its dark
        // foot. Because the gradient is radial, it looks the same at any turn.
        auto cone = radial (Colour (0xff0e0f11), c, Colour (0xff0b0c0d), 150.0f);
        cone.addColour (0.72, Colour (0xff1a1c1f));
        cone.addColour (0.86, Colour (0xff34373c));
        cone.addColour (0.93, Colour (0xff202226));
        fill (g, body, cone);
        // These two rings sit just outside the 108-pixel cap. The strokes at 148 and 152 straddle
        // the body's 150 edge: a faint light line inside it and a dark one outside.
        stroke (g, circle (c, 112.0f), 5.0f, Colour (0xff8a939b)); // chrome ring at the cap's foot
        stroke (g, circle (c, 114.5f), 1.5f, Colour (0xffd9e0e6));
        stroke (g, circle (c, 148.0f), 3.0f, Colour (0x30ffffff));
        stroke (g, circle (c, 152.0f), 3.0f, Colour (0xc0000000));
        // machined aluminium cap
        const auto cap = circle (c, 108.0f);
        fill (g, cap, radial (Colour (0xffb9c1c8), c, Colour (0xff6c747c), 108.0f));
        // Draws 44 concentric hairlines from radius 8 to 8 + 43 × 2.3 ≈ 106.9, just inside the
        // cap's 108 edge, alternating faint light and faint dark. Concentric rings keep the
        // machining unchanged when the picture turns.
        for (int i = 0; i < 44; ++i)
        {
            const auto r = 8.0f + (float) i * 2.3f;
            stroke (g, circle (c, r), 0.9f, (i % 2 == 0 ? Colour (0x18ffffff) : Colour (0x14000000)));
        }
        stroke (g, cap, 3.0f, Colour (0xff2b2f33));
        stroke (g, circle (c, 104.0f), 2.0f, Colour (0x50ffffff));
        fill (g, circle (c, 12.0f), radial (Colour (0xff8d959d), c, Colour (0xff4d545b), 12.0f));
        // the pointer: an inlaid white line across the skirt and the cap
        Path pointer;
        // The pointer is drawn straight up from the centre, so the picture's turn sets where it
        // points. It spans y 22 to 92, that is radius 170 down to 100: from the skirt, across the
        // body and 8 pixels onto the cap.
        pointer.addRoundedRectangle (c.x - 7.0f, c.y - 170.0f, 14.0f, 70.0f, 7.0f);
        fill (g, pointer, Colour (0xfff4f7fa));
        Path inset;
        // A dark slot from y 94 to 154 (radius 98 to 38) continues the pointer's line inside the
        // cap.
        inset.addRoundedRectangle (c.x - 4.0f, c.y - 98.0f, 8.0f, 60.0f, 4.0f);
        fill (g, inset, Colour (0xff1c1f22));
        return image;
    }

    // Paints only the fixed parts of the LED dial: the tick ring and the face. The centre of the
    // 400-pixel square is at 200, so ledInnerRadius and ledOuterRadius, multiplied by 200, are
    // fractions of the picture's half width.
    Image renderLedBase()
    {
        auto image = newImage (400, 400);
        Graphics g (image);
        const Point<float> c (200.0f, 200.0f);
        // dark ring carrying the LED ticks
        fill (g, circle (c, 198.0f), linear (Colour (0xff1c2229), { 0, 2 }, Colour (0xff050608), { 0, 398 }));
        fill (g, circle (c, 194.0f), Colour (0xff07090c));
        stroke (g, circle (c, 197.0f), 2.0f, linear (Colour (0x50ffffff), { 0, 2 }, Colour (0x10ffffff), { 0, 398 }));
        // Each angle in degrees is turned into radians and measured clockwise from 12 o'clock, as
        // on the knob.
        for (const auto degrees : ui::art::dial::ledAngles)
        {
            const auto a = degrees * pi / 180.0f;
            const auto inner = 200.0f * ui::art::dial::ledInnerRadius, outer = 200.0f * ui::art::dial::ledOuterRadius;
            Path tick;
            tick.startNewSubPath (c.x + std::sin (a) * inner, c.y - std::cos (a) * inner);
            tick.lineTo (c.x + std::sin (a) * outer, c.y - std::cos (a) * outer);
            // Strokes one line three times, each narrower and brighter: 7 px near black, 4.2 px
            // dark, 1.6 px lighter. Together they read as an unlit LED set in a recess.
            stroke (g, tick, 7.0f, Colour (0xff020304));
            stroke (g, tick, 4.2f, Colour (0xff253039));
            stroke (g, tick, 1.6f, Colour (0xff3b4a57));
        }
        // the dial face: a dark anodised cap with a machined top, lit from above
        const auto face = circle (c, 160.0f);
        // The shadow disc is 2 pixels wider than the face and 6 pixels lower, so only a dark
        // crescent shows, below the face.
        fill (g, circle (c.translated (0, 6), 162.0f), Colour (0x90000000));
        // The gradient runs from y 40 to y 360, the face's top and bottom edges (200 ∓ 160), so
        // its ends line up with the disc.
        auto faceFill = linear (Colour (0xff3a424b), { 0, 40 }, Colour (0xff0d1013), { 0, 360 });
        faceFill.addColour (0.5, Colour (0xff1b2026));
        fill (g, face, faceFill);
        stroke (g, face, 3.0f, linear (Colour (0x90ffffff), { 0, 40 }, Colour (0x10ffffff), { 0, 360 }));
        const auto top = circle (c, 132.0f);
        auto topFill = linear (Colour (0xff2a3038), { 0, 68 }, Colour (0xff111418), { 0, 332 });
        fill (g, top, topFill);
        // Draws 56 rings from radius 6 to 6 + 55 × 2.3 = 132.5, ending at the 132-pixel top's
        // edge.
        for (int i = 0; i < 56; ++i)
            stroke (g, circle (c, 6.0f + (float) i * 2.3f), 0.9f, (i % 2 == 0 ? Colour (0x12ffffff) : Colour (0x16000000)));
        stroke (g, top, 2.0f, Colour (0xaa000000));
        stroke (g, circle (c, 130.0f), 1.5f, linear (Colour (0x10ffffff), { 0, 68 }, Colour (0x40ffffff), { 0, 332 }));
        // a broad specular sweep from the light above
        fill (g, face, ColourGradient (Colour (0x26ffffff), c.translated (-60, -150), Colour (0x00ffffff), c.translated (0, -10), false));
        return image;
    }

    // The blade points straight up. Its base lies 22 to 28 pixels above the centre (200, 200), and
    // its tip at y 50 is at radius 150, inside the base picture's 160-pixel face.
    Image renderLedPointer()
    {
        auto image = newImage (400, 400);
        Graphics g (image);
        // a tapered blade from near the centre out to the face's edge, with a lit tip
        Path blade;
        blade.startNewSubPath (191.0f, 172.0f);
        blade.lineTo (195.5f, 58.0f);
        blade.quadraticTo (200.0f, 50.0f, 204.5f, 58.0f);
        blade.lineTo (209.0f, 172.0f);
        blade.quadraticTo (200.0f, 178.0f, 191.0f, 172.0f);
        blade.closeSubPath();
        // The whole blade is filled first as a translucent dark shadow. The metal is then a copy
        // scaled to 80% across and 98.5% along about (200, 110), so a dark rim of the shadow stays
        // visible on both sides.
        fill (g, blade, Colour (0xa0000000));
        Path face (blade);
        face.applyTransform (juce::AffineTransform::scale (0.8f, 0.985f, 200.0f, 110.0f));
        // The gradient runs across the blade from x 191 to 209. Dark edges, with a bright stop at
        // 0.45 and a lighter grey at 0.55, form a ridge just left of the middle.
        auto metal = linear (Colour (0xff8d9aa6), { 191.0f, 0 }, Colour (0xff6b7885), { 209.0f, 0 });
        metal.addColour (0.45, Colour (0xfff5f9fc));
        metal.addColour (0.55, Colour (0xffc4ced7));
        fill (g, face, metal);
        // A white streak from y 60 to 94 lights the end of the blade near its tip.
        fill (g, rect ({ 197.0f, 60.0f, 6.0f, 34.0f }, 3.0f), Colour (0xffffffff));
        return image;
    }

    // The reel is drawn back to front: tape pack, then a flange with windows cut out of it, then
    // the hub. The flange is a disc of radius 250 centred at 256 in the 512-pixel square.
    Image renderReel()
    {
        auto image = newImage (512, 512);
        Graphics g (image);
        const Point<float> c (256.0f, 256.0f);
        const auto flangeR = 250.0f;
        // tape pack seen through the flange's windows
        fill (g, ring (c, 214.0f, 64.0f), radial (Colour (0xff3a2416), c, Colour (0xff5a3a24), 214.0f));
        // Draws 60 rings from 66 to 66 + 59 × 2.45 ≈ 210.6, inside the pack. Every third one is a
        // warm highlight and the rest are dark, like wound layers of tape.
        for (int i = 0; i < 60; ++i)
            stroke (g, circle (c, 66.0f + (float) i * 2.45f), 0.8f, (i % 3 == 0 ? Colour (0x20ffd0a0) : Colour (0x18000000)));
        // flange with three windows
        Path flange = circle (c, flangeR);
        Path windows;
        for (int i = 0; i < 3; ++i)
        {
            // Each window spans a third of a turn less 0.64 rad, which leaves a 0.64 rad spoke
            // between windows; window 0 runs from 0.32 to about 1.77 rad. The inner arc at radius
            // 84 is 0.12 rad narrower at each end and runs backwards, so one closed outline forms
            // a tapering window.
            const auto a0 = (float) i * 2.0f * pi / 3.0f + 0.32f, a1 = a0 + 2.0f * pi / 3.0f - 0.64f;
            windows.addCentredArc (c.x, c.y, 228.0f, 228.0f, 0.0f, a0, a1, true);
            windows.addCentredArc (c.x, c.y, 84.0f, 84.0f, 0.0f, a1 - 0.12f, a0 + 0.12f, false);
            windows.closeSubPath();
        }
        flange.addPath (windows);
        flange.addEllipse (c.x - 20.0f, c.y - 20.0f, 40.0f, 40.0f); // the bore
        // Even-odd filling turns the window outlines and the bore, which lie inside the disc, into
        // holes in it. The tape pack painted earlier shows through them.
        flange.setUsingNonZeroWinding (false);
        auto metal = radial (Colour (0xffc4ccd3), c, Colour (0xff737c85), flangeR);
        metal.addColour (0.6, Colour (0xffa7b0b8));
        metal.addColour (0.93, Colour (0xffd7dee4));
        fill (g, flange, metal);
        // The clip keeps the 90 machining rings (radius 30 to about 248) on the metal, out of the
        // windows and the bore. restoreState lifts it again before the outlines are drawn.
        g.saveState();
        g.reduceClipRegion (flange);
        for (int i = 0; i < 90; ++i)
            stroke (g, circle (c, 30.0f + (float) i * 2.45f), 0.8f, (i % 2 == 0 ? Colour (0x14ffffff) : Colour (0x14000000)));
        g.restoreState();
        stroke (g, windows, 2.5f, Colour (0xa0000000));
        stroke (g, circle (c, flangeR - 1.5f), 3.0f, Colour (0xa0202428));
        stroke (g, circle (c, flangeR - 9.0f), 1.5f, Colour (0x40ffffff));
        // hub with three drive slots; its bore is open so the fixed spindle shows through
        auto hub = ring (c, 62.0f, 20.0f);
        // The hub's inner radius of 20 matches the flange's 40-pixel bore, so the hole runs
        // straight through the reel.
        fill (g, hub, radial (Colour (0xff2b3035), c, Colour (0xff15181b), 62.0f));
        stroke (g, circle (c, 62.0f), 2.0f, Colour (0x60ffffff));
        for (int i = 0; i < 3; ++i)
        {
            // The three slots sit 22 pixels out at 0, 120 and 240 degrees. With radius 7 they
            // reach in to 15, past the bore's edge at 20, so each one cuts into the opening.
            const auto a = (float) i * 2.0f * pi / 3.0f;
            const Point<float> p (c.x + std::sin (a) * 22.0f, c.y - std::cos (a) * 22.0f);
            fill (g, circle (p, 7.0f), Colour (0xff0b0c0e));
        }
        for (int i = 0; i < 3; ++i)
        {
            // Three studs at radius 42 are turned 60 degrees from the slots, and each gets a small
            // radial highlight.
            const auto a = (float) i * 2.0f * pi / 3.0f + pi / 3.0f;
            fill (g, circle ({ c.x + std::sin (a) * 42.0f, c.y - std::cos (a) * 42.0f }, 5.0f), radial (Colour (0xffd7dee4), { c.x + std::sin (a) * 42.0f, c.y - std::cos (a) * 42.0f }, Colour (0xff4c545c), 6.0f));
        }
        return image;
    }

    // The cap picture is 200 × 273, with the body inset 10 at the sides and 8 at the top and
    // bottom. The side gradient runs dark, light in the middle, dark again across the width, so
    // the cap looks rounded from left to right.
    Image renderFaderCap()
    {
        auto image = newImage (200, 273);
        Graphics g (image);
        const Rectangle<float> body (10.0f, 8.0f, 180.0f, 257.0f);
        const auto shape = rect (body, 22.0f);
        auto sides = linear (Colour (0xff1b1f23), body.getTopLeft(), Colour (0xff1b1f23), body.getTopRight());
        sides.addColour (0.5, Colour (0xff3a4148));
        fill (g, shape, sides);
        // the finger dish: ridged top face, lit from above
        const auto top = body.reduced (14.0f, 16.0f);
        const auto topShape = rect (top, 14.0f);
        fill (g, topShape, linear (Colour (0xff5b646d), top.getTopLeft(), Colour (0xff22272c), top.getBottomLeft()));
        // Draws 15 ridges from y 36 to 36 + 14 × 14.8 ≈ 243, inside the top face (y 24 to 249).
        // Each ridge is a 2 px light line over a 3 px dark one.
        for (int i = 0; i < 15; ++i)
        {
            const auto y = top.getY() + 12.0f + (float) i * 14.8f;
            g.setColour (Colour (0x40ffffff));
            g.fillRect (Rectangle<float> (top.getX() + 8.0f, y, top.getWidth() - 16.0f, 2.0f));
            g.setColour (Colour (0x70000000));
            g.fillRect (Rectangle<float> (top.getX() + 8.0f, y + 2.0f, top.getWidth() - 16.0f, 3.0f));
        }
        // index line at the cap's centre: the gain it marks
        const auto mid = body.getCentreY();
        // The body's centre is at y 8 + 257 / 2 = 136.5. A dark bar 12 tall, reaching 4 past the
        // top face on each side, carries a 6 px white line.
        fill (g, rect ({ top.getX() - 4.0f, mid - 6.0f, top.getWidth() + 8.0f, 12.0f }, 3.0f), Colour (0xff0c0e10));
        fill (g, rect ({ top.getX(), mid - 3.0f, top.getWidth(), 6.0f }, 3.0f), Colour (0xfff2f6f9));
        stroke (g, topShape, 2.0f, Colour (0x90000000));
        stroke (g, shape, 2.0f, Colour (0xff050607));
        stroke (g, rect (body.reduced (2.0f), 20.0f), 1.5f, linear (Colour (0x60ffffff), body.getTopLeft(), Colour (0x00ffffff), body.getBottomLeft()));
        return image;
    }

    // Logo and icons: white shapes whose alpha is all that counts.
    Image renderLogo()
    {
        // The logo is painted in white around the centre (256, 235).
        auto image = newImage (512, 470);
        Graphics g (image);
        g.setColour (juce::Colours::white);
        const Point<float> c (256.0f, 235.0f);
        // an open ring, broken at the bottom where a wave leaves it
        Path ringPath;
        // Arc angles run clockwise from 12 o'clock, so π is the bottom. Going from π + 0.42 to 3π
        // − 0.42 covers the full turn except 0.42 rad either side of the bottom, a gap about 168
        // pixels long at radius 200.
        ringPath.addCentredArc (c.x, c.y, 200.0f, 200.0f, 0.0f, pi + 0.42f, 3.0f * pi - 0.42f, true);
        g.strokePath (ringPath, PathStrokeType (40.0f, PathStrokeType::curved, PathStrokeType::rounded));
        Path inner;
        // The inner arc runs from −2.2 to 2.2 rad through the top, which leaves about 1.88 rad
        // open at the bottom.
        inner.addCentredArc (c.x, c.y, 142.0f, 142.0f, 0.0f, -2.2f, 2.2f, true);
        g.strokePath (inner, PathStrokeType (20.0f, PathStrokeType::curved, PathStrokeType::rounded));
        // the wave: a rising swell that flares into a peak
        Path wave;
        // The wave has 121 points from x 106 to 406. The envelope sin(πt) is zero at both ends, so
        // the wave starts and ends on y 265, and sin(3πt) gives three half cycles. For example, t
        // = 1/6 gives y = 265 − 82 × 0.5 = 224, and t = 0.5 gives 265 + 82 = 347.
        for (int i = 0; i <= 120; ++i)
        {
            const auto t = (float) i / 120.0f;
            const auto x = c.x - 150.0f + t * 300.0f;
            const auto envelope = std::sin (t * pi);
            const auto y = c.y + 30.0f - std::sin (t * pi * 3.0f) * 82.0f * envelope;
            if (i == 0)
                wave.startNewSubPath (x, y);
            else
                wave.lineTo (x, y);
        }
        g.strokePath (wave, PathStrokeType (30.0f, PathStrokeType::curved, PathStrokeType::rounded));
        Path stem;
        // The stem runs from y 410 to 467, through the ring's gap, which is centred on the ring's
        // bottom at y 435.
        stem.startNewSubPath (c.x, c.y + 175.0f);
        stem.lineTo (c.x, c.y + 232.0f);
        g.strokePath (stem, PathStrokeType (30.0f, PathStrokeType::curved, PathStrokeType::rounded));
        // A dot of radius 20 is centred 150 pixels above the centre, inside the ring.
        g.fillEllipse (c.x - 20.0f, c.y - 150.0f, 40.0f, 40.0f);
        return image;
    }

    // Each icon is a 256-pixel square painted in white. The lambda gets a 14-pixel round-capped
    // stroke to use; icon_post and icon_eq ignore it and set their own widths.
    Image icon (const std::function<void (Graphics&, PathStrokeType)>& draw)
    {
        auto image = newImage (256, 256);
        Graphics g (image);
        g.setColour (juce::Colours::white);
        draw (g, PathStrokeType (14.0f, PathStrokeType::curved, PathStrokeType::rounded));
        return image;
    }

    void renderIcons (PictureSet& out)
    {
        out.add ("icon_pre.png", icon ([] (Graphics& g, PathStrokeType s)
        {
            g.strokePath (rect ({ 58.0f, 22.0f, 140.0f, 212.0f }, 22.0f), s);
            g.strokePath (circle ({ 128.0f, 80.0f }, 26.0f), s);
            g.fillPath (circle ({ 128.0f, 176.0f }, 30.0f));
            g.fillRect (Rectangle<float> (70.0f, 124.0f, 116.0f, 8.0f));
            Path j;
            j.addRoundedRectangle (38.0f, 56.0f, 20.0f, 30.0f, 5.0f);
            j.addRoundedRectangle (198.0f, 56.0f, 20.0f, 30.0f, 5.0f);
            g.fillPath (j);
        }));
        out.add ("icon_amp.png", icon ([] (Graphics& g, PathStrokeType s)
        {
            Path envelope;
            envelope.startNewSubPath (80.0f, 182.0f);
            envelope.lineTo (80.0f, 86.0f);
            envelope.cubicTo (80.0f, 20.0f, 176.0f, 20.0f, 176.0f, 86.0f);
            envelope.lineTo (176.0f, 182.0f);
            g.strokePath (envelope, s);
            g.fillRoundedRectangle (64.0f, 180.0f, 128.0f, 30.0f, 8.0f);
            for (const auto x : { 92.0f, 128.0f, 164.0f })
                g.fillRoundedRectangle (x - 5.0f, 208.0f, 10.0f, 30.0f, 4.0f);
            g.fillRoundedRectangle (104.0f, 88.0f, 48.0f, 70.0f, 6.0f);
            Path heater;
            heater.startNewSubPath (128.0f, 60.0f);
            heater.lineTo (128.0f, 88.0f);
            g.strokePath (heater, PathStrokeType (8.0f, PathStrokeType::curved, PathStrokeType::rounded));
        }));
        out.add ("icon_cab.png", icon ([] (Graphics& g, PathStrokeType s)
        {
            g.strokePath (rect ({ 28.0f, 28.0f, 200.0f, 200.0f }, 18.0f), s);
            for (const auto x : { 86.0f, 170.0f })
                for (const auto y : { 86.0f, 170.0f })
                {
                    // Draws four speakers in a 2 × 2 grid at 86 and 170. Each is a 10-pixel
                    // outline ring of radius 34 with a filled centre of radius 11.
                    g.strokePath (circle ({ x, y }, 34.0f), PathStrokeType (10.0f));
                    g.fillPath (circle ({ x, y }, 11.0f));
                }
        }));
        out.add ("icon_post.png", icon ([] (Graphics& g, PathStrokeType s)
        {
            // Draws three waves, each one full sine period across x 30 to 226. Going down the icon
            // they sit at y 70, 128 and 186, with amplitudes 34, 24 and 14 and strokes 14, 12 and
            // 10 pixels wide.
            for (int k = 0; k < 3; ++k)
            {
                Path wave;
                const auto amplitude = 34.0f - (float) k * 10.0f;
                const auto y0 = 70.0f + (float) k * 58.0f;
                for (int i = 0; i <= 80; ++i)
                {
                    const auto t = (float) i / 80.0f;
                    const auto x = 30.0f + t * 196.0f;
                    const auto y = y0 - std::sin (t * pi * 2.0f) * amplitude;
                    if (i == 0)
                        wave.startNewSubPath (x, y);
                    else
                        wave.lineTo (x, y);
                }
                g.strokePath (wave, PathStrokeType (14.0f - (float) k * 2.0f, PathStrokeType::curved, PathStrokeType::rounded));
            }
            juce::ignoreUnused (s);
        }));
        out.add ("icon_eq.png", icon ([] (Graphics& g, PathStrokeType s)
        {
            // Three fader tracks stand at x 64, 128 and 192. Their 52 × 36 caps are centred at y
            // 150, 82 and 124, so the caps sit at different heights.
            const float xs[] { 64.0f, 128.0f, 192.0f }, ys[] { 150.0f, 82.0f, 124.0f };
            for (int i = 0; i < 3; ++i)
            {
                Path track;
                track.startNewSubPath (xs[i], 26.0f);
                track.lineTo (xs[i], 230.0f);
                g.strokePath (track, PathStrokeType (10.0f, PathStrokeType::curved, PathStrokeType::rounded));
                g.fillRoundedRectangle (xs[i] - 26.0f, ys[i] - 18.0f, 52.0f, 36.0f, 9.0f);
            }
            juce::ignoreUnused (s);
        }));
    }
} // namespace

// Each picture goes into the set under its file name. Main picks the encoder by extension, so
// these .png pictures keep their alpha.
void renderObjects (PictureSet& out)
{
    out.add ("ovra_dial.png", renderKnob());
    out.add ("ovra_dial2_base.png", renderLedBase());
    out.add ("ovra_dial2_pointer.png", renderLedPointer());
    out.add ("reel.png", renderReel());
    out.add ("eq_fader.png", renderFaderCap());
    out.add ("logo.png", renderLogo());
    renderIcons (out);
}

} // namespace ovra::artgen
