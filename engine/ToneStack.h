#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

namespace ovra
{

// Gauss-Jordan elimination with partial pivoting on [matrix | identity]. There is no zero-pivot
// test: the tone stack keeps every resistor section at 10 ohms or more and leaks node 1 to ground,
// so its node matrix is never singular.
inline void invertMatrix5 (const double (&matrix)[5][5], double (&result)[5][5]) noexcept
{
    double a[5][10];
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
        {
            a[r][c] = matrix[r][c];
            a[r][c + 5] = r == c ? 1.0 : 0.0;
        }

    for (int c = 0; c < 5; ++c)
    {
        int pivotRow = c;
        for (int r = c + 1; r < 5; ++r)
            if (std::abs (a[r][c]) > std::abs (a[pivotRow][c]))
                pivotRow = r;

        if (pivotRow != c)
            for (int k = 0; k < 10; ++k)
                std::swap (a[c][k], a[pivotRow][k]);

        const double pivot = a[c][c];
        for (int k = 0; k < 10; ++k)
            a[c][k] /= pivot;

        for (int r = 0; r < 5; ++r)
        {
            if (r == c)
                continue;
            const double factor = a[r][c];
            for (int k = 0; k < 10; ++k)
                a[r][k] -= factor * a[c][k];
        }
    }

    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            result[r][c] = a[r][c + 5];
}

// Capacitors in farads, resistors in ohms: treble, bass and mid capacitors, then the treble, bass
// and mid potentiometers and the slope resistor.
struct ToneStackParts
{
    double c1 = 2.5e-10, c2 = 2e-8, c3 = 2e-8;
    double r1 = 250000.0, r2 = 1e6, r3 = 25000.0, r4 = 56000.0;
};

// The passive treble/bass/mid network of a guitar amp as a five-node circuit. Each capacitor is
// its trapezoidal companion (conductance 2 fs C plus a history current), so the network is a
// constant linear system whose inverse is rebuilt only when a part, a knob or the rate changes.
//
// Nodes: 0 between C1 and the treble pot, 1 the treble wiper (output), 2 the bottom of the treble
// pot, 3 the junction of C2, C3 and the slope resistor, 4 the top of the mid pot.
class ToneStack final
{
public:
    ToneStackParts parts;
    double sampleRate = 48000.0;
    // Potentiometer positions 0..1; bass arrives already tapered by its owner.
    double treble = 0.5, mid = 0.5, bass = 0.5;
    bool dirty = true;

    double g1 = 0.0, g2 = 0.0, g3 = 0.0;
    double inverse[5][5] {};
    double w[5] {};
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;

    void prepare (double newSampleRate, int /*maxBlockSize*/) noexcept
    {
        setSampleRate (newSampleRate);
        update();
        reset();
    }

    void reset() noexcept { s1 = s2 = s3 = 0.0; }

    void setParts (const ToneStackParts& newParts) noexcept
    {
        parts = newParts;
        dirty = true;
    }

    void setSampleRate (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        dirty = true;
    }

    void setPositions (double newTreble, double newMid, double newBass) noexcept
    {
        treble = newTreble;
        mid = newMid;
        bass = newBass;
        dirty = true;
    }

    void update() noexcept
    {
        if (! dirty)
            return;
        dirty = false;

        g1 = 2.0 * sampleRate * parts.c1;
        g2 = 2.0 * sampleRate * parts.c2;
        g3 = 2.0 * sampleRate * parts.c3;

        // A pot at its end still has a few ohms of track and wiper contact.
        constexpr double minimumSection = 10.0;
        constexpr double leakage = 1e-6;
        const double gu = 1.0 / std::max (minimumSection, (1.0 - treble) * parts.r1);
        const double gl = 1.0 / std::max (minimumSection, treble * parts.r1);
        const double gb = 1.0 / std::max (minimumSection, bass * parts.r2);
        const double gm = 1.0 / std::max (minimumSection, mid * parts.r3);
        const double gs = 1.0 / parts.r4;

        const double matrix[5][5] = {
            { g1 + gu, -gu, 0.0, 0.0, 0.0 },
            { -gu, gu + gl + leakage, -gl, 0.0, 0.0 },
            { 0.0, -gl, gl + g2 + gb, -g2, -gb },
            { 0.0, 0.0, -g2, gs + g2 + g3, -g3 },
            { 0.0, 0.0, -gb, -g3, gm + g3 + gb },
        };
        invertMatrix5 (matrix, inverse);

        // The input drives node 0 through C1 and node 3 through the slope resistor.
        for (int i = 0; i < 5; ++i)
            w[i] = g1 * inverse[i][0] + gs * inverse[i][3];
    }

    inline float processSample (float x) noexcept
    {
        const double in = x;
        // History currents injected per node; node 1 has no capacitor, so its entry is zero.
        const double i0 = -s1, i2 = -s2, i3 = s2 + s3, i4 = -s3;

        double v[5];
        for (int i = 0; i < 5; ++i)
            v[i] = (w[i] * in + inverse[i][0] * i0) + (inverse[i][2] * i2 + (inverse[i][3] * i3 + inverse[i][4] * i4));

        s1 = 2.0 * g1 * (in - v[0]) - s1;
        s2 = 2.0 * g2 * (v[3] - v[2]) - s2;
        s3 = 2.0 * g3 * (v[3] - v[4]) - s3;
        return (float) v[1];
    }

    // In place, each output sample times `gain`.
    void process (float* data, int numSamples, float gain = 1.0f) noexcept
    {
        // A local copy keeps the 30 coefficients and 3 states in registers across the loop.
        ToneStack local = *this;
        for (int n = 0; n < numSamples; ++n)
            data[n] = local.processSample (data[n]) * gain;
        s1 = local.s1;
        s2 = local.s2;
        s3 = local.s3;
    }
};

} // namespace ovra
