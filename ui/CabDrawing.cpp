// How a cabinet slot draws its cabinet, the side view, the microphones and the impulse-response plot.

#include "core/PluginProcessor.h"
#include "ui/CabGeometry.h"
#include "ui/CabSlot.h"
#include "ui/Page.h"
#include "ui/Theme.h"

namespace ovra::ui
{

namespace
{
    using Theme::medium;

    namespace Colours = Theme::Colours;

    // The light tone of microphone outlines, grilles and cables, used at several alphas through
    // withByte.
    const juce::Colour micLine { 0xffe9eef2 };

    // Alpha is given as a byte, 0 to 255, to match the colour literals elsewhere.
    juce::Colour withByte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

    // The separator placed between the parts of the cabinet caption.
    juce::String middleDot() { return juce::String (juce::CharPointer_UTF8 ("   \xc2\xb7   ")); }

    // Rounded strokes get curved joins and round caps, for arcs and cables. The rest get mitered
    // joins and butt caps, so outlines keep sharp corners.
    void strokePath (juce::Graphics& g, const juce::Path& path, float thickness, bool rounded = false)
    {
        g.strokePath (path, juce::PathStrokeType (thickness, rounded ? juce::PathStrokeType::curved : juce::PathStrokeType::mitered,
                                                  rounded ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt));
    }

    // Proportions of one microphone model, each a multiple of the size passed to drawMicrophone.
    // The first two fields serve the front view and the last four the profile.
    struct MicModel
    {
        float frontRadius;      // round capsules; 0 for the ribbon
        float bodyWidth, bodyLength;
        float sideBodyLength, sideCapsuleWidth, sideCapsuleHeight, sideThickness;
    };

    // Indexed by the cabMic choice in drawMicrophone. Index 2 is drawn with rectangular capsules
    // in both views, so its frontRadius of 0 is never read.
    constexpr std::array<MicModel, 4> micModels { {
        { 0.42f, 0.525f, 3.6f, 3.0f, 0.8f, 0.8f, 0.55f },  // dynamic 57
        { 0.42f, 0.525f, 4.2f, 3.6f, 0.8f, 0.8f, 0.55f },  // dynamic 421
        { 0.0f, 0.625f, 3.6f, 3.0f, 0.8f, 0.8f, 0.55f },   // ribbon 121
        { 0.62f, 0.93f, 3.6f, 3.0f, 1.0f, 1.1f, 0.9f },    // condenser 87
    } };
} // namespace

//==============================================================================
void CabSlot::drawCabinet (juce::Graphics& g, juce::Rectangle<float> view)
{
    // s scales every stroke width and pixel offset. All placement comes from cab::frontGeometry
    // for the chosen cabinet.
    const float s = scale();
    const int e = choice (cabCabinet);
    const auto geo = cab::frontGeometry (view, e);
    const auto box = geo.box;
    const float L = box.getX(), T = box.getY(), W = box.getWidth(), H = box.getHeight();
    const auto accent = Colours::accent;

    // Layers are painted back to front, each over the last: glow, floor shadow, shell, halo and
    // outline, baffle edge, handle, corners, grille, logo, then speakers.
    drawGlowDot (g, box.getCentre(), 0.75f * W, accent, 0.06f);

    g.setColour (withByte (juce::Colours::black, 0x73));
    // A flat shadow 1.1 W wide and 0.08 H high, centred under the box and starting at 0.98 H, just
    // above its bottom edge.
    g.fillEllipse (L + W / 2.0f - 0.55f * W, T + 0.98f * H, 1.1f * W, 0.08f * H);

    g.setColour (juce::Colour (0xff0b1016));
    g.fillRoundedRectangle (box, 10.0f * s);
    g.setColour (withByte (accent, 0x2e));
    g.drawRoundedRectangle (box.expanded (3.0f * s), 13.0f * s, 4.0f * s);
    g.setColour (withByte (accent, 0xd9));
    g.drawRoundedRectangle (box, 10.0f * s, 1.6f * s);
    g.setColour (withByte (accent, 0x73));
    g.drawRoundedRectangle (geo.baffle, 5.0f * s, s);

    // The handle straddles the top edge: it is 10 s high from 8 s above the box, so 2 s overlaps.
    // Its background fill hides the outline beneath it.
    const juce::Rectangle<float> handle (L + W / 2.0f - 0.11f * W, T - 8.0f * s, 0.22f * W, 10.0f * s);
    g.setColour (Colours::background);
    g.fillRoundedRectangle (handle, 4.0f * s);
    g.setColour (accent.withAlpha (0.7f));
    g.drawRoundedRectangle (handle, 4.0f * s, 1.2f * s);

    // Corner guards are squares of 0.075 of the box's shorter side, set inside each corner. The
    // screw dot in each one reuses the outline colour set just before it.
    const float c = 0.075f * std::min (W, H);
    for (const auto& corner : { juce::Point<float> (L, T), juce::Point<float> (L + W - c, T), juce::Point<float> (L, T + H - c),
                                juce::Point<float> (L + W - c, T + H - c) })
    {
        const juce::Rectangle<float> square (corner.x, corner.y, c, c);
        g.setColour (juce::Colour (0xff141b24));
        g.fillRoundedRectangle (square, 0.3f * c);
        g.setColour (withByte (accent, 0xa6));
        g.drawRoundedRectangle (square, 0.3f * c, s);
        g.fillEllipse (juce::Rectangle<float> (2.2f * s, 2.2f * s).withCentre (square.getCentre()));
    }

    {
        // Clips the grille lines to the baffle's rounded shape. The saved state restores the clip
        // when the block ends, so later layers are not clipped.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path baffleShape;
        baffleShape.addRoundedRectangle (geo.baffle, 5.0f * s);
        g.reduceClipRegion (baffleShape);
        g.setColour (withByte (accent, 0x0f));
        const float top = geo.baffle.getY(), bottom = geo.baffle.getBottom();
        const float left = L + 0.07f * W, right = left + 0.86f * W;
        // The guard skips the loop when s is 0, since a step of 7 s would never move x. Lines
        // start 0.81 H left of the cloth so the diagonals also cover its left end.
        if (s > 0.0f)
            for (float x = left - 0.81f * H; x < right; x += 7.0f * s)
            {
                g.drawLine (x, bottom, x + 0.81f * H, top, 0.8f * s);
                g.drawLine (x, top, x + 0.81f * H, bottom, 0.8f * s);
            }
    }

    g.setColour (withByte (accent, 0xcc));
    g.setFont (Theme::font (11.0f * s, medium, 0.6f));
    g.drawText ("OVRA", juce::Rectangle<float> (L, T + 0.005f * H, W, 0.07f * H), juce::Justification::centred, false);

    // The miked speaker is found by position: the one whose centre lies within a pixel of
    // speakerBounds' centre is drawn at full strength, and the rest at k = 0.5.
    const auto miked = speakerBounds().getCentre();
    for (int row = 0; row < geo.rows; ++row)
        for (int column = 0; column < geo.columns; ++column)
        {
            const auto square = geo.speakerSquare (column, row);
            const auto centre = square.getCentre();
            const float D = geo.diameter;
            const bool isMiked = centre.getDistanceFrom (miked) < 1.0f;
            const float k = isMiked ? 1.0f : 0.5f;

            // A radial gradient from the centre to the rim at D/2, with stops at 0.82 and 0.9 that
            // darken and then lighten toward the surround.
            juce::ColourGradient cone (juce::Colour (0xff121a24), centre, juce::Colour (0xff06090d),
                                       centre.translated (D / 2.0f, 0.0f), true);
            cone.addColour (0.82, juce::Colour (0xff0a0f15));
            cone.addColour (0.9, juce::Colour (0xff17202b));
            g.setGradientFill (cone);
            g.fillEllipse (square);

            juce::Path highlight;
            // Angles run clockwise from twelve o'clock, so -2.2 to -0.6 radians lights an arc on
            // the left and upper left of the rim.
            highlight.addCentredArc (centre.x, centre.y, D / 2.0f, D / 2.0f, 0.0f, -2.2f, -0.6f, true);
            g.setColour (accent.withAlpha (0.15f + 0.55f * k));
            strokePath (g, highlight, 2.0f * s, true);

            g.setColour (accent.withAlpha (0.75f * k));
            g.drawEllipse (square, 1.4f * s);

            g.setColour (accent.withAlpha (0.35f * k));
            g.drawEllipse (square.reduced (0.06f * D), s);
            // Three cone rings sit at insets of 0.135, 0.21 and 0.285 D, between the surround at
            // 0.06 D and the dust cap at 0.39 D.
            for (int j = 1; j <= 3; ++j)
                g.drawEllipse (square.reduced ((0.06f + 0.075f * (float) j) * D), 0.6f * s);

            g.setColour (accent.withAlpha (0.8f * k));
            g.drawEllipse (square.reduced (0.39f * D), 1.2f * s);

            if (isMiked)
            {
                // The ring's radius is the offset that cab::micOffset derives from the
                // mic-position parameter, marking where the capsule sits on the miked cone.
                const float d = cab::micOffset (square, parameterValue (parameterID (cabMicPos)));
                g.setColour (withByte (Colours::glow, 0x38));
                g.drawEllipse (juce::Rectangle<float> (2.0f * d, 2.0f * d).withCentre (centre), 2.0f * s);
            }
        }

    // The speaker name and cabinet name come from their choices; an open-back enclosure adds a
    // third part. The text box starts 4 s above the view's bottom.
    auto caption = speakerNames()[choice (cabSpeaker)] + middleDot() + cabinetNames()[e];
    if (cab::enclosures[(size_t) e].openBack)
        caption << middleDot() << "OPEN BACK";
    g.setColour (Colours::textDim);
    g.setFont (Theme::font (11.0f * s, medium, 0.35f));
    g.drawText (caption, juce::Rectangle<float> (view.getX(), view.getBottom() - 4.0f * s, view.getWidth(), 18.0f * s),
                juce::Justification::centred, false);
}

//==============================================================================
void CabSlot::drawSideView (juce::Graphics& g, juce::Rectangle<float> view)
{
    const float s = scale();
    const int e = choice (cabCabinet);
    const auto side = cab::sideGeometry (view, e, s);
    const auto accent = Colours::accent;

    // The profile spans side.front to front + depth across, and 0.62 of the view's height starting
    // 12 per cent down.
    const float depth = side.depth, x0 = side.front, x1 = x0 + depth;
    const float h = 0.62f * view.getHeight();
    const float y0 = view.getY() + 0.12f * view.getHeight(), y1 = y0 + h;

    g.setColour (juce::Colour (0xff0b1016));
    g.fillRoundedRectangle (x0, y0, depth, h, 6.0f * s);

    g.setColour (withByte (accent, 0xcc));
    g.drawLine (x0, y0, x0, y1, 2.0f * s);
    g.drawLine (x0, y0, x1, y0, 1.2f * s);
    g.drawLine (x0, y1, x1, y1, 1.2f * s);
    // An open back shows as a dashed rear edge with 4 s dashes and gaps. The guard skips it when s
    // is 0 and the dashes would have no length.
    if (cab::enclosures[(size_t) e].openBack)
    {
        const float dashes[] { 4.0f * s, 4.0f * s };
        if (s > 0.0f)
            g.drawDashedLine ({ x1, y0, x1, y1 }, dashes, 2, s);
    }
    else
    {
        g.drawLine (x1, y0, x1, y1, 1.2f * s);
    }

    g.setColour (withByte (accent, 0x73));
    // The speaker in profile: a cone narrowing from the baffle to 0.42 of the depth, between 8 and
    // 52 per cent of the height, with a magnet block 0.14 depth deep behind it.
    juce::Path profile;
    profile.startNewSubPath (x0 + 3.0f * s, y0 + 0.08f * h);
    profile.lineTo (x0 + 0.42f * depth, y0 + 0.24f * h);
    profile.lineTo (x0 + 0.42f * depth, y0 + 0.36f * h);
    profile.lineTo (x0 + 3.0f * s, y0 + 0.52f * h);
    strokePath (g, profile, s);
    g.drawRect (juce::Rectangle<float> (x0 + 0.42f * depth, y0 + 0.24f * h, 0.14f * depth, 0.12f * h), s);

    // A ruler 26 s below the cabinet, from side.thirty to side.zero. It has a tick every 5 cm;
    // every 10 cm the tick is longer and labelled.
    const float y = y1 + 26.0f * s;
    const float z = side.zero, f = side.thirty;
    g.setColour (withByte (Colours::textDim, 0x99));
    g.drawLine (f, y, z, y, s);
    g.setFont (Theme::font (9.5f * s, medium, 0.2f));
    for (int cm = 0; cm <= 30; cm += 5)
    {
        const float x = side.xForCentimetres ((float) cm);
        g.drawLine (x, y - (cm % 10 == 0 ? 5.0f : 3.0f) * s, x, y, s);
        if (cm % 10 == 0)
            g.drawText (juce::String (cm), juce::Rectangle<float> (x - 15.0f * s, y + 4.0f * s, 30.0f * s, 14.0f * s),
                        juce::Justification::centred, false);
    }
    g.drawText ("CM", juce::Rectangle<float> (f - 19.0f * s, y - 19.0f * s, 30.0f * s, 14.0f * s),
                juce::Justification::centredLeft, false);

    // x comes from the distance parameter. The 5.2 s left shift is half of a 0.8 S capsule at S =
    // 13 s, so for those models the capsule's front sits on x.
    const float x = side.xForDistance (parameterValue (parameterID (cabMicDist)));
    drawMicrophone (g, { x - 5.2f * s, y0 + 0.3f * h }, 13.0f * s, true);

    g.setColour (withByte (Colours::glow, 0xcc));
    // The glow line starts 13 s below the microphone's centre and drops to the ruler, pointing at
    // the distance read off it.
    g.drawLine (x, y0 + 0.3f * h + 13.0f * s, x, y, 0.8f * s);

    g.setColour (Colours::textDim);
    g.setFont (Theme::font (10.0f * s, medium, 0.35f));
    g.drawText ("SIDE VIEW", juce::Rectangle<float> (view.getX(), view.getY(), view.getWidth(), 16.0f * s),
                juce::Justification::centredRight, false);
}

//==============================================================================
void CabSlot::drawMicrophone (juce::Graphics& g, juce::Point<float> p, float size, bool side)
{
    const float s = scale(), S = size;
    const int m = choice (cabMic);
    const auto& model = micModels[(size_t) m];

    // The glow brightens from 0.18 to 0.35 while the slot is hovered or a drag is under way.
    drawGlowDot (g, p, 1.6f * S, Colours::accent, hovering || dragMode != 0 ? 0.35f : 0.18f);

    if (! side)
    {
        // The body hangs from the capsule down and to the right.
        const float bw = model.bodyWidth * S, length = model.bodyLength * S;
        juce::Path body;
        body.addRoundedRectangle (-bw / 2.0f, 0.0f, bw, length, 0.35f * bw);
        // The body is built hanging straight down from the origin, then rotated by -0.62 rad and
        // moved to p. The same rotation of (0, length) gives its far end, where the cable starts.
        body.applyTransform (juce::AffineTransform::rotation (-0.62f).translated (p));
        g.setColour (juce::Colour (0xff0d1219));
        g.fillPath (body);
        g.setColour (withByte (micLine, 0xcc));
        strokePath (g, body, 1.4f * s);

        const auto end = p + juce::Point<float> (std::sin (0.62f), std::cos (0.62f)) * length;
        juce::Path cable;
        cable.startNewSubPath (end);
        cable.cubicTo (end + juce::Point<float> (1.2f * S, 0.4f * S), end + juce::Point<float> (0.6f * S, 2.2f * S),
                       end + juce::Point<float> (2.2f * S, 3.0f * S));
        g.setColour (withByte (micLine, 0x59));
        strokePath (g, cable, 1.2f * s);

        juce::Path capsule;
        // Model 2 gets a 0.65 by 1.1 S rounded rectangle with five horizontal slats. The others
        // get a circle of frontRadius with a 5 by 5 grille spaced a third of the radius apart.
        if (m == 2)
            capsule.addRoundedRectangle (juce::Rectangle<float> (0.65f * S, 1.1f * S).withCentre (p), 0.125f * S);
        else
            capsule.addEllipse (juce::Rectangle<float> (2.0f * model.frontRadius * S, 2.0f * model.frontRadius * S).withCentre (p));
        // Drawn after the body, so the capsule covers the body's top end at p.
        g.setColour (withByte (Colours::background, 0xeb));
        g.fillPath (capsule);
        g.setColour (micLine);
        strokePath (g, capsule, 1.4f * s);

        g.setColour (withByte (micLine, 0x59));
        if (m == 2)
        {
            for (int i = -2; i <= 2; ++i)
            {
                const float y = p.y + (float) i * 0.175f * S;
                g.drawLine (p.x - 0.225f * S, y, p.x + 0.225f * S, y, 0.8f * s);
            }
        }
        else
        {
            const float r = model.frontRadius * S;
            for (int i = -2; i <= 2; ++i)
            {
                const float o = 0.33f * (float) i * r;
                g.drawLine (p.x + o, p.y - 0.8f * r, p.x + o, p.y + 0.8f * r, 0.6f * s);
                g.drawLine (p.x - 0.8f * r, p.y + o, p.x + 0.8f * r, p.y + o, 0.6f * s);
            }
        }

        g.setColour (Colours::glow);
        g.fillEllipse (juce::Rectangle<float> (3.0f * s, 3.0f * s).withCentre (p));
        return;
    }

    // In profile, pointing right at the baffle.
    const float length = model.sideBodyLength * S, t = model.sideThickness * S;
    const juce::Rectangle<float> body (p.x - length, p.y - t / 2.0f, length, t);
    g.setColour (withByte (Colours::background, 0xe6));
    g.fillRoundedRectangle (body, 0.3f * t);
    g.setColour (withByte (micLine, 0xe6));
    g.drawRoundedRectangle (body, 0.3f * t, 1.4f * s);

    const auto capsuleBounds = juce::Rectangle<float> (model.sideCapsuleWidth * S, model.sideCapsuleHeight * S).withCentre (p);
    juce::Path capsule;
    if (m == 2)
        capsule.addRoundedRectangle (capsuleBounds, 0.15f * S);
    else
        capsule.addEllipse (capsuleBounds);
    g.setColour (Colours::background);
    g.fillPath (capsule);
    g.setColour (micLine);
    strokePath (g, capsule, 1.4f * s);

    const juce::Point<float> back (p.x - length, p.y);
    juce::Path cable;
    cable.startNewSubPath (back);
    cable.cubicTo (back + juce::Point<float> (-1.5f * S, 0.0f), back + juce::Point<float> (-0.5f * S, 3.0f * S),
                   back + juce::Point<float> (-2.4f * S, 4.0f * S));
    g.setColour (withByte (micLine, 0x66));
    strokePath (g, cable, s);
}

//==============================================================================
void CabSlot::drawIRPlot (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float s = scale();
    // Inset 20 s at the sides and 40 s at top and bottom, with sizes clamped to zero for small
    // areas. The frame sits 10 s outside the plot.
    const juce::Rectangle<float> plot (area.getX() + 20.0f * s, area.getY() + 40.0f * s, std::max (area.getWidth() - 40.0f * s, 0.0f),
                                       std::max (area.getHeight() - 80.0f * s, 0.0f));

    g.setColour (Colours::line);
    g.drawRoundedRectangle (plot.expanded (10.0f * s), 8.0f * s, 1.0f);

    {
        // Taken under the simulator's display lock, freed when this block ends.
        auto& cab = processor.getCab (slotIndex);
        const auto response = cab.getDisplayIR();
        const double rate = cab.getDisplaySampleRate();
        // A response with no channels counts as empty: responseCurve gets a null pointer and n =
        // 0. Only a non-empty curve is drawn.
        const int n = response.getNumChannels() > 0 ? response.getNumSamples() : 0;
        const auto curve = cab::responseCurve (plot, n > 0 ? response.getReadPointer (0) : nullptr, n, rate);
        if (! curve.isEmpty())
        {
            // A wide faint stroke under a thin full-strength one gives the curve a glow.
            g.setColour (withByte (Colours::accent, 0x40));
            strokePath (g, curve, 4.0f * s);
            g.setColour (Colours::accent);
            strokePath (g, curve, 1.3f * s);
        }
    }

    g.setColour (Colours::textDim);
    g.setFont (Theme::font (10.0f * s, medium, 0.35f));
    g.drawText ("IMPULSE RESPONSE  -  FIRST 50 MS",
                juce::Rectangle<float> (plot.getX(), area.getY() + 6.0f * s, plot.getWidth(), 16.0f * s),
                juce::Justification::centredLeft, false);

    // plotNameLine supplies both the text and the colour. Text too wide for the plot is shortened
    // with an ellipsis.
    const auto line = plotNameLine();
    g.setColour (line.colour);
    g.setFont (Theme::font (13.0f * s, medium, 0.2f));
    g.drawText (line.text, juce::Rectangle<float> (plot.getX(), area.getBottom() - 26.0f * s, plot.getWidth(), 20.0f * s),
                juce::Justification::centred, true);
}

} // namespace ovra::ui
