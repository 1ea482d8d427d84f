#pragma once

// The geometry a cabinet slot shares between its drawing and its mouse handling: where the enclosure,
// its speakers and the microphone sit in the two views, how a mouse position becomes a microphone
// position or distance, and the envelope of the impulse-response plot. Kept apart from the painting so
// the drag and the picture can never disagree, and so the maths can be checked without a window.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ovra::ui::cab
{

struct Enclosure
{
    float aspect;         // width / height of the front
    float heightFraction; // of the front view's height
    int columns, rows;
    bool openBack;
    float depthFraction;  // of the side view's width
};

inline constexpr std::array<Enclosure, 4> enclosures { {
    { 1.00f, 0.96f, 2, 2, false, 0.40f }, // 4x12 closed
    { 1.62f, 0.70f, 2, 1, false, 0.34f }, // 2x12 closed
    { 1.62f, 0.70f, 2, 1, true, 0.34f },  // 2x12 open
    { 1.08f, 0.78f, 1, 1, true, 0.34f },  // 1x12 open
} };

// The speaker, enclosure and microphone choices as drawn: the raw value rounded half away from zero and
// kept inside the four drawn models, whatever an automation lane sends.
inline int choiceIndex (float raw) noexcept
{
    if (! std::isfinite (raw))
        return raw > 0.0f ? 3 : 0;
    return (int) std::clamp (std::round (raw), 0.0f, 3.0f);
}

// The enclosure as seen from the front, in the coordinates of the view it is drawn in.
struct FrontGeometry
{
    juce::Rectangle<float> box;    // the enclosure's outline (L, T, W, H)
    juce::Rectangle<float> baffle; // the speaker area
    int columns = 1, rows = 1;
    float columnWidth = 0.0f, rowHeight = 0.0f, diameter = 0.0f;

    juce::Point<float> speakerCentre (int column, int row) const noexcept
    {
        return { baffle.getX() + ((float) column + 0.5f) * columnWidth, baffle.getY() + ((float) row + 0.5f) * rowHeight };
    }

    juce::Rectangle<float> speakerSquare (int column, int row) const noexcept
    {
        return juce::Rectangle<float> (diameter, diameter).withCentre (speakerCentre (column, row));
    }

    // The microphone sits over the speaker in the top row, last column.
    juce::Rectangle<float> mikedSpeaker() const noexcept { return speakerSquare (columns - 1, 0); }
};

inline FrontGeometry frontGeometry (juce::Rectangle<float> view, int enclosure) noexcept
{
    const auto& e = enclosures[(size_t) std::clamp (enclosure, 0, 3)];
    float h = view.getHeight() * e.heightFraction;
    float w = h * e.aspect;
    if (w > 0.96f * view.getWidth())
    {
        w = 0.96f * view.getWidth();
        h = w / e.aspect;
    }

    const float cx = view.getX() + view.getWidth() / 2.0f;
    const float cy = view.getY() + view.getHeight() / 2.0f + (enclosure == 0 ? 0.0f : 0.08f * view.getHeight());

    FrontGeometry g;
    g.box = { cx - w / 2.0f, cy - h / 2.0f, w, h };
    g.baffle = { g.box.getX() + 0.07f * w, g.box.getY() + 0.12f * h, 0.86f * w, 0.81f * h };
    g.columns = e.columns;
    g.rows = e.rows;
    g.columnWidth = g.baffle.getWidth() / (float) e.columns;
    g.rowHeight = g.baffle.getHeight() / (float) e.rows;
    g.diameter = 0.86f * std::min (g.columnWidth, g.rowHeight);
    return g;
}

//==============================================================================
// Microphone position: 0 % puts the capsule at 0.11 of the speaker's radius from its centre, 100 % at
// 0.89, always on the ray up and to the right.
inline float micOffset (juce::Rectangle<float> speaker, float positionPercent) noexcept
{
    const float r = speaker.getWidth() / 2.0f;
    return (positionPercent * 0.01f * 0.78f + 0.11f) * r;
}

inline juce::Point<float> micPoint (juce::Rectangle<float> speaker, float positionPercent) noexcept
{
    const float d = micOffset (speaker, positionPercent);
    const auto c = speaker.getCentre();
    return { c.x + 0.8f * d, c.y - 0.6f * d };
}

// Only the distance from the speaker's centre counts, not the direction.
inline float positionForPoint (juce::Rectangle<float> speaker, juce::Point<float> p) noexcept
{
    const float r = speaker.getWidth() / 2.0f;
    if (! (r > 0.0f))
        return 0.0f;
    const float q = speaker.getCentre().getDistanceFrom (p);
    return std::clamp ((q / r - 0.11f) / 0.78f * 100.0f, 0.0f, 100.0f);
}

//==============================================================================
// The side view: the enclosure stands at the right, its ruler runs from the baffle's 0 cm point (right)
// to the 30 cm mark (left). A deeper enclosure moves both the face and the 0 cm point.
struct SideGeometry
{
    float depth = 0.0f;
    float front = 0.0f;  // x of the baffle (x0)
    float zero = 0.0f;   // the ruler's 0 cm point (z)
    float thirty = 0.0f; // the ruler's 30 cm point (f)

    static float centimetres (float distanceValue) noexcept { return distanceValue * 0.29f + 1.0f; }

    float xForCentimetres (float cm) const noexcept { return zero + cm / 30.0f * (thirty - zero); }
    float xForDistance (float distanceValue) const noexcept { return xForCentimetres (centimetres (distanceValue)); }

    float distanceForX (float x) const noexcept
    {
        if (! (thirty != zero))
            return 0.0f;
        const float cm = std::clamp ((x - zero) * 30.0f / (thirty - zero), 1.0f, 30.0f);
        return (cm - 1.0f) / 29.0f * 100.0f;
    }
};

inline SideGeometry sideGeometry (juce::Rectangle<float> view, int enclosure, float scale) noexcept
{
    SideGeometry g;
    g.depth = view.getWidth() * enclosures[(size_t) std::clamp (enclosure, 0, 3)].depthFraction;
    g.front = view.getRight() - g.depth - 6.0f * scale;
    g.zero = g.front - 4.0f * scale;
    g.thirty = view.getX() + 12.0f * scale;
    return g;
}

//==============================================================================
// The plot's envelope: one level per column over the first 50 ms, in dB (-60..0) relative to the
// largest sample of that window. Every column reads at least one sample, so a window shorter than the
// plot repeats samples rather than leaving gaps.
inline std::vector<float> envelopeDb (const float* samples, int numSamples, double sampleRate, int columns)
{
    std::vector<float> levels;
    if (samples == nullptr || numSamples <= 0 || columns <= 0)
        return levels;

    const double window = sampleRate * 0.05;
    const int count = window >= (double) numSamples ? numSamples : std::max (1, (int) std::max (0.0, window));

    float peak = 1.0e-9f;
    for (int j = 0; j < count; ++j)
        peak = std::max (peak, std::abs (samples[j]));

    levels.reserve ((size_t) columns);
    for (int i = 0; i < columns; ++i)
    {
        const int j0 = (int) ((long long) count * i / columns);
        const int j1 = std::max (j0 + 1, (int) ((long long) count * (i + 1) / columns));
        float m = 0.0f;
        for (int j = j0; j < j1; ++j)
            m = std::max (m, std::abs (samples[j]));

        const float ratio = m / peak;
        levels.push_back (ratio > 0.0f ? std::clamp (20.0f * std::log10 (ratio), -60.0f, 0.0f) : -60.0f);
    }
    return levels;
}

// The plot's curve: one point per column of the plot rectangle, 0 dB at its top and -60 dB at its
// bottom. Empty when there is no response to show.
inline juce::Path responseCurve (juce::Rectangle<float> plot, const float* samples, int numSamples, double sampleRate)
{
    juce::Path curve;
    const auto levels = envelopeDb (samples, numSamples, sampleRate, std::max (2, (int) plot.getWidth()));
    for (size_t i = 0; i < levels.size(); ++i)
    {
        const juce::Point<float> point (plot.getX() + (float) i, plot.getBottom() - (levels[i] + 60.0f) * plot.getHeight() / 60.0f);
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    return curve;
}

} // namespace ovra::ui::cab
