// The geometry shared by the cabinet drawing and the microphone drag, and the plot's envelope.

#include "ui/CabGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace ovra::ui::cab;

const juce::Rectangle<float> frontView { 20.0f, 64.0f, 420.0f, 316.0f };
const juce::Rectangle<float> sideView { 456.0f, 64.0f, 244.0f, 316.0f };

TEST (CabGeometry, MikedSpeakerIsTopRowLastColumnAndInsideTheBaffle)
{
    for (int e = 0; e < 4; ++e)
    {
        SCOPED_TRACE (e);
        const auto g = frontGeometry (frontView, e);
        EXPECT_LE (g.box.getWidth(), 0.96f * frontView.getWidth() + 1.0e-3f);
        EXPECT_TRUE (frontView.contains (g.box.getCentre()));
        const auto miked = g.mikedSpeaker();
        EXPECT_TRUE (g.baffle.contains (miked));
        // No other speaker lies further right or higher up.
        for (int c = 0; c < g.columns; ++c)
            for (int r = 0; r < g.rows; ++r)
            {
                EXPECT_LE (g.speakerCentre (c, r).x, miked.getCentreX() + 1.0e-3f);
                EXPECT_GE (g.speakerCentre (c, r).y, miked.getCentreY() - 1.0e-3f);
            }
    }
    // The 4x12 is square and centred; the others sit lower, by 8 % of the view.
    EXPECT_NEAR (frontGeometry (frontView, 0).box.getCentreY(), frontView.getCentreY(), 1.0e-3f);
    EXPECT_NEAR (frontGeometry (frontView, 3).box.getCentreY(), frontView.getCentreY() + 0.08f * 316.0f, 1.0e-3f);
    EXPECT_EQ (frontGeometry (frontView, 0).columns * frontGeometry (frontView, 0).rows, 4);
    EXPECT_EQ (frontGeometry (frontView, 3).columns * frontGeometry (frontView, 3).rows, 1);
}

TEST (CabGeometry, PositionDependsOnlyOnTheDistanceFromTheSpeakerCentre)
{
    for (int e = 0; e < 4; ++e)
    {
        SCOPED_TRACE (e);
        const auto speaker = frontGeometry (frontView, e).mikedSpeaker();
        const auto centre = speaker.getCentre();
        const float r = speaker.getWidth() / 2.0f;
        const auto at = [&] (float radius, float angle) {
            return centre + juce::Point<float> (radius * std::cos (angle), radius * std::sin (angle));
        };

        EXPECT_EQ (positionForPoint (speaker, centre), 0.0f);
        EXPECT_NEAR (positionForPoint (speaker, at (0.89f * r, 0.3f)), 100.0f, 1.0e-3f);
        EXPECT_EQ (positionForPoint (speaker, at (3.0f * r, 2.0f)), 100.0f);
        EXPECT_EQ (positionForPoint (speaker, at (0.05f * r, 1.0f)), 0.0f);

        for (float angle : { 0.0f, 1.0f, 2.5f, 4.0f, 5.5f })
            EXPECT_NEAR (positionForPoint (speaker, at (0.5f * r, angle)), (0.5f - 0.11f) / 0.78f * 100.0f, 1.0e-3f);

        // The drawn microphone lies on the up-right ray, where a click would put it.
        for (float position : { 0.0f, 37.5f, 100.0f })
        {
            const auto p = micPoint (speaker, position);
            EXPECT_GT (p.x, centre.x);
            EXPECT_LT (p.y, centre.y);
            EXPECT_NEAR ((p.y - centre.y) / (p.x - centre.x), -0.75f, 1.0e-3f);
            EXPECT_NEAR (positionForPoint (speaker, p), position, 1.0e-2f);
        }
    }
}

TEST (CabGeometry, SideViewRulerMovesWithTheEnclosureDepth)
{
    for (float scale : { 1.0f, 1.5f })
        for (int e = 0; e < 4; ++e)
        {
            SCOPED_TRACE (juce::String (e) + " at " + juce::String (scale));
            const auto view = sideView * scale;
            const auto g = sideGeometry (view, e, scale);
            EXPECT_NEAR (g.depth, view.getWidth() * (e == 0 ? 0.40f : 0.34f), 1.0e-3f);
            EXPECT_NEAR (g.front + g.depth + 6.0f * scale, view.getRight(), 1.0e-3f);
            EXPECT_NEAR (g.xForDistance (0.0f), g.xForCentimetres (1.0f), 1.0e-4f);
            EXPECT_NEAR (g.xForDistance (100.0f), g.thirty, 1.0e-3f);

            // Right of the 0 cm point is the 1 cm minimum; left of the 30 cm mark the maximum.
            EXPECT_EQ (g.distanceForX (g.zero + 1.0f), 0.0f);
            EXPECT_EQ (g.distanceForX (view.getRight() + 50.0f), 0.0f);
            EXPECT_EQ (g.distanceForX (g.thirty - 1.0f), 100.0f);
            EXPECT_EQ (g.distanceForX (-500.0f), 100.0f);

            for (float value : { 0.0f, 25.0f, 62.0f, 100.0f })
                EXPECT_NEAR (g.distanceForX (g.xForDistance (value)), value, 1.0e-2f);
        }

    // The deeper 4x12 pushes its face and the 0 cm point to the left.
    EXPECT_LT (sideGeometry (sideView, 0, 1.0f).zero, sideGeometry (sideView, 1, 1.0f).zero);
}

TEST (CabGeometry, ChoicesOutsideTheDrawnModelsAreClamped)
{
    struct Case { float raw; int index; };
    for (const auto& c : std::vector<Case> { { -2.0f, 0 }, { 0.49f, 0 }, { 0.5f, 1 }, { 2.5f, 3 }, { 7.0f, 3 },
                                             { NAN, 0 }, { INFINITY, 3 }, { -INFINITY, 0 } })
        EXPECT_EQ (choiceIndex (c.raw), c.index) << c.raw;
}

//==============================================================================
TEST (CabGeometry, CurveOfSilenceLiesAlongTheBottomAndNoResponseHasNone)
{
    const juce::Rectangle<float> plot { 40.0f, 104.0f, 640.0f, 236.0f };
    const std::vector<float> silence (4800, 0.0f);
    const auto flat = responseCurve (plot, silence.data(), (int) silence.size(), 48000.0);
    EXPECT_EQ (flat.getBounds(), juce::Rectangle<float> (40.0f, 340.0f, 639.0f, 0.0f));

    EXPECT_TRUE (responseCurve (plot, silence.data(), 0, 48000.0).isEmpty());
    EXPECT_TRUE (responseCurve (plot, nullptr, 0, 48000.0).isEmpty());

    // A plot squeezed to nothing still gets two points.
    const std::vector<float> click { 1.0f, 0.0f };
    EXPECT_EQ (envelopeDb (click.data(), 2, 48000.0, 2), (std::vector<float> { 0.0f, -60.0f }));
    EXPECT_FALSE (responseCurve ({ 0.0f, 0.0f, 0.0f, 0.0f }, click.data(), 2, 48000.0).isEmpty());
}

TEST (CabGeometry, EnvelopeIgnoresEverythingAfterTheFirst50ms)
{
    // A decaying response with a much louder click at 80 ms: the window's own peak is the reference.
    std::vector<float> ir (48000, 0.0f);
    for (int i = 0; i < 2400; ++i)
        ir[(size_t) i] = 0.5f * std::exp (-(float) i / 300.0f);
    ir[3840] = 4.0f;

    const auto levels = envelopeDb (ir.data(), (int) ir.size(), 48000.0, 640);
    ASSERT_EQ (levels.size(), 640u);
    EXPECT_EQ (levels.front(), 0.0f);
    // 2400 samples over 640 columns: column 320 starts at sample 1200, 4 time constants down (-34.7 dB).
    EXPECT_NEAR (levels[320], 20.0f * std::log10 (std::exp (-1200.0f / 300.0f)), 0.2f);
    // The last column is eight time constants down (-69 dB), below the floor.
    EXPECT_EQ (levels.back(), -60.0f);
}

TEST (CabGeometry, ShortWindowRepeatsSamplesAcrossColumns)
{
    // Ten samples for 40 columns: every column reads one sample, four columns per sample.
    std::vector<float> ir { 1.0f, 0.5f, 0.25f, 0.1f, 0.01f, 0.001f, 0.0f, -0.5f, 0.0f, 0.0f };
    const auto levels = envelopeDb (ir.data(), (int) ir.size(), 48000.0, 40);
    ASSERT_EQ (levels.size(), 40u);
    for (int i = 0; i < 40; ++i)
    {
        const float m = std::abs (ir[(size_t) (i / 4)]);
        const float expected = m > 0.0f ? std::max (-60.0f, 20.0f * std::log10 (m)) : -60.0f;
        EXPECT_NEAR (levels[(size_t) i], expected, 1.0e-4f) << i;
    }
}
} // namespace
