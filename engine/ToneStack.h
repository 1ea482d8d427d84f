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
// constant linear system whose inverse, and the filter derived from it, are rebuilt only when a
// part, a knob or the rate changes.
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
    // Between knob changes the network is a third-order linear filter in its three capacitor
    // history currents: s' = A s + b x and y = c s + d x. Running it in that form costs 16
    // multiply-adds per sample instead of solving for all five node voltages.
    double stateA[3][3] {}, stateB[3] {}, outputC[3] {}, outputD = 0.0;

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

        // Node voltages as v = w x + a s: the history currents enter node 0 as -s1, node 2 as
        // -s2, node 3 as s2 + s3 and node 4 as -s3 (node 1 has no capacitor).
        double a[5][3];
        for (int i = 0; i < 5; ++i)
        {
            a[i][0] = -inverse[i][0];
            a[i][1] = inverse[i][3] - inverse[i][2];
            a[i][2] = inverse[i][3] - inverse[i][4];
        }
        // The trapezoidal updates: s1' = 2 g1 (x - v0) - s1, s2' = 2 g2 (v3 - v2) - s2,
        // s3' = 2 g3 (v3 - v4) - s3.
        for (int j = 0; j < 3; ++j)
        {
            stateA[0][j] = -2.0 * g1 * a[0][j] - (j == 0 ? 1.0 : 0.0);
            stateA[1][j] = 2.0 * g2 * (a[3][j] - a[2][j]) - (j == 1 ? 1.0 : 0.0);
            stateA[2][j] = 2.0 * g3 * (a[3][j] - a[4][j]) - (j == 2 ? 1.0 : 0.0);
            outputC[j] = a[1][j];
        }
        stateB[0] = 2.0 * g1 * (1.0 - w[0]);
        stateB[1] = 2.0 * g2 * (w[3] - w[2]);
        stateB[2] = 2.0 * g3 * (w[3] - w[4]);
        outputD = w[1];
    }

    inline float processSample (float x) noexcept
    {
        const double in = x;
        const double y = outputD * in + (outputC[0] * s1 + outputC[1] * s2 + outputC[2] * s3);
        const double n1 = stateB[0] * in + (stateA[0][0] * s1 + stateA[0][1] * s2 + stateA[0][2] * s3);
        const double n2 = stateB[1] * in + (stateA[1][0] * s1 + stateA[1][1] * s2 + stateA[1][2] * s3);
        const double n3 = stateB[2] * in + (stateA[2][0] * s1 + stateA[2][1] * s2 + stateA[2][2] * s3);
        s1 = n1;
        s2 = n2;
        s3 = n3;
        return (float) y;
    }

    // In place, each output sample times `gain`.
    void process (float* data, int numSamples, float gain = 1.0f) noexcept
    {
        // A local copy keeps the 16 coefficients and 3 states in registers across the loop.
        ToneStack local = *this;
        for (int n = 0; n < numSamples; ++n)
            data[n] = local.processSample (data[n]) * gain;
        s1 = local.s1;
        s2 = local.s2;
        s3 = local.s3;
    }
};

} // namespace ovra
