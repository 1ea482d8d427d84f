/*
 * Checks the tone stack filter against independent calculations. A netlist nodal solve at z =
 * e^{jw} gives the exact gain of the discretised circuit, and the DFT of each impulse response
 * must land within 0.1 dB of it across part sets, rates and knob settings. Further tests check
 * that the knobs raise gain in the expected bands, that corner settings stay finite and lose
 * energy, that invertMatrix5 pivots past zero diagonals, and that the per-sample filter form
 * tracks a five-node solve built from the stack's own coefficients.
 */
#include "engine/ToneStack.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace
{

using Complex = std::complex<double>;
// Ground is -1 so the stamping loop skips it, and the driven input is 5, which also serves as the
// right-hand-side column of the 5x6 augmented matrix.
constexpr int ground = -1, inputNode = 5;

// One two-terminal branch between nodes a and b, holding its complex admittance at the frequency
// being evaluated.
struct Element
{
    int a, b;
    Complex admittance;
};

// Exact frequency response of the discretised circuit, built from a netlist by admittance stamps.
// Trapezoidal capacitors are the bilinear map s = 2 fs (z - 1) / (z + 1), evaluated on z = e^{jw}.
double referenceGainDb (const ovra::ToneStackParts& parts, double treble, double mid, double bass,
                        double sampleRate, double frequency)
{
    const Complex z = std::polar (1.0, 2.0 * ovra::test::pi * frequency / sampleRate);
    const Complex s = 2.0 * sampleRate * (z - 1.0) / (z + 1.0);
    // Each knob-scaled resistance is clamped to at least 10 ohm. A pot section at an end stop,
    // such as treble = 1 making (1 - treble) * r1 zero, then gives a large finite admittance
    // instead of a division by zero.
    auto resistor = [] (double ohms) { return Complex (1.0 / std::max (10.0, ohms), 0.0); };

    // The last branch, 1e-6 S from node 1 to ground, is a 1 Mohm load on the output node, whose
    // voltage is the returned gain.
    const std::vector<Element> netlist {
        { inputNode, 0, s * parts.c1 },
        { 0, 1, resistor ((1.0 - treble) * parts.r1) },
        { 1, 2, resistor (treble * parts.r1) },
        { 2, 3, s * parts.c2 },
        { inputNode, 3, Complex (1.0 / parts.r4, 0.0) },
        { 3, 4, s * parts.c3 },
        { 2, 4, resistor (bass * parts.r2) },
        { 4, ground, resistor (mid * parts.r3) },
        { 1, ground, Complex (1e-6, 0.0) },
    };

    // Unknowns are nodes 0..4; the input node is held at 1 V and moves to the right-hand side.
    Complex m[5][6] {};
    // Every branch is stamped from both ends. Each end that is neither ground nor the input adds
    // the admittance to its diagonal and subtracts it from the other end's column. When the other
    // end is the input, the known 1 V times the admittance goes to column 5 instead.
    for (const auto& e : netlist)
    {
        for (const auto& [self, other] : { std::pair { e.a, e.b }, std::pair { e.b, e.a } })
        {
            if (self < 0 || self == inputNode)
                continue;
            m[self][self] += e.admittance;
            if (other == inputNode)
                m[self][5] += e.admittance;
            else if (other >= 0)
                m[self][other] -= e.admittance;
        }
    }

    // Gauss-Jordan elimination with partial pivoting: each column takes the row with the largest
    // magnitude as pivot, then clears that column from every other row, leaving a diagonal system.
    for (int c = 0; c < 5; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < 5; ++r)
            if (std::abs (m[r][c]) > std::abs (m[pivot][c]))
                pivot = r;
        std::swap (m[c], m[pivot]);
        for (int r = 0; r < 5; ++r)
            if (r != c)
            {
                const Complex f = m[r][c] / m[c][c];
                for (int k = c; k < 6; ++k)
                    m[r][k] -= f * m[c][k];
            }
    }
    // With the matrix diagonal, node 1's voltage is its right-hand side over its pivot; since the
    // input is 1 V, that ratio is the gain.
    return ovra::test::toDb (std::abs (m[1][5] / m[1][1]));
}

ovra::ToneStack makeStack (const ovra::ToneStackParts& parts, double sampleRate, double treble, double mid, double bass)
{
    ovra::ToneStack stack;
    stack.setParts (parts);
    stack.setPositions (treble, mid, bass);
    stack.prepare (sampleRate, 512);
    return stack;
}

// The DFT of an impulse response is the frequency response; amplitudeAt gives 2 |DFT| / N.
double responseDb (const std::vector<float>& impulseResponse, double frequency, double sampleRate)
{
    // Multiplying by N/2 undoes amplitudeAt's 2/N scaling, leaving |DFT|, which for a unit impulse
    // equals the filter gain.
    const double n = (double) impulseResponse.size();
    return ovra::test::toDb (0.5 * n * ovra::test::amplitudeAt (impulseResponse, frequency, sampleRate));
}

struct KnobCase
{
    double treble, mid, bass;
};

const ovra::ToneStackParts cleanParts { 2.5e-10, 2e-08, 2e-08, 250000.0, 1e6, 25000.0, 56000.0 };
const ovra::ToneStackParts leadParts { 4.7e-10, 2.2e-08, 2.2e-08, 250000.0, 1e6, 25000.0, 47000.0 };

} // namespace

TEST (ToneStack, ImpulseResponseMatchesNodalAnalysisOfTheCircuit)
{
    const std::array<KnobCase, 7> knobs { {
        { 0.5, 0.5, 0.5 },
        { 0.6, 0.6, std::exp (-0.5 * 3.4) },
        { 1.0, 0.0, 1.0 },
        { 0.0, 1.0, 0.0 },
        { 0.2, 0.8, std::exp (-3.4) },
        { 1.0, 1.0, 1.0 },
        { 0.0, 0.0, 0.0 },
    } };
    const std::array<double, 9> frequencies { 40.0, 100.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 7000.0, 10000.0 };

    // The reference is evaluated at the same sample rate as the filter, so the bilinear frequency
    // warping is identical on both sides.
    for (const auto& [parts, sampleRate] : { std::pair { cleanParts, 768000.0 }, std::pair { leadParts, 705600.0 },
                                             std::pair { leadParts, 96000.0 } })
    {
        for (const auto& k : knobs)
        {
            SCOPED_TRACE (testing::Message() << "rate " << sampleRate << " treble " << k.treble << " mid " << k.mid
                                             << " bass " << k.bass);
            auto stack = makeStack (parts, sampleRate, k.treble, k.mid, k.bass);
            // Long enough for the slowest corner (1 Mohm with 22 nF) to die out completely.
            auto response = ovra::test::impulse ((int) (0.4 * sampleRate));
            stack.process (response.data(), (int) response.size());
            ASSERT_TRUE (ovra::test::allFinite (response));

            for (double f : frequencies)
            {
                const double expected = referenceGainDb (parts, k.treble, k.mid, k.bass, sampleRate, f);
                EXPECT_NEAR (responseDb (response, f, sampleRate), expected, 0.1) << f << " Hz";
            }
        }
    }
}

TEST (ToneStack, KnobsShapeTheResponseTheWayAGuitarAmpDoes)
{
    const double rate = 768000.0;
    // Builds a fresh stack for each setting and reads its gain at one frequency from a 0.3 s
    // impulse response.
    auto gainAt = [&] (double treble, double mid, double bass, double f)
    {
        auto stack = makeStack (leadParts, rate, treble, mid, bass);
        auto response = ovra::test::impulse ((int) (0.3 * rate));
        stack.process (response.data(), (int) response.size());
        return responseDb (response, f, rate);
    };

    // Bass positions are written as exp(-0.5 * 3.4) for noonBass and exp(-3.4) for the low end,
    // the same forms the nodal test uses.
    const double noonBass = std::exp (-0.5 * 3.4);
    // Treble at 1 versus 0 must lift 5 kHz by over 10 dB. Bass at 1 versus exp(-3.4) must lift 80
    // Hz by over 5 dB. Mid at 1 versus 0 must lift 700 Hz by over 5 dB.
    EXPECT_GT (gainAt (1.0, 0.5, noonBass, 5000.0), gainAt (0.0, 0.5, noonBass, 5000.0) + 10.0);
    EXPECT_GT (gainAt (0.5, 0.5, 1.0, 80.0), gainAt (0.5, 0.5, std::exp (-3.4), 80.0) + 5.0);
    EXPECT_GT (gainAt (0.5, 1.0, noonBass, 700.0), gainAt (0.5, 0.0, noonBass, 700.0) + 5.0);
}

TEST (ToneStack, KnobExtremesStayFiniteAndPassive)
{
    const auto noise = ovra::test::whiteNoise (48000, 1.0f, 7);
    for (double treble : { 0.0, 1.0 })
        for (double mid : { 0.0, 1.0 })
            for (double bass : { 0.0, 1.0 })
            {
                SCOPED_TRACE (testing::Message() << treble << " " << mid << " " << bass);
                auto stack = makeStack (leadParts, 768000.0, treble, mid, bass);
                auto out = noise;
                stack.process (out.data(), (int) out.size());
                ASSERT_TRUE (ovra::test::allFinite (out));
                // A passive network cannot add energy.
                EXPECT_LT (ovra::test::rms (out), ovra::test::rms (noise));
            }
}

TEST (ToneStack, InvertMatrix5PivotsAroundZeroDiagonal)
{
    // Every diagonal entry is zero, so inverting without row exchanges would divide by zero at the
    // first step. The check multiplies the result back and requires the identity to within 1e-12.
    const double m[5][5] = {
        { 0.0, 2.0, 0.0, 1.0, 0.0 },
        { 3.0, 0.0, 1.0, 0.0, 0.0 },
        { 0.0, 1.0, 0.0, 0.0, 4.0 },
        { 1.0, 0.0, 5.0, 0.0, 1.0 },
        { 0.0, 0.0, 1.0, 2.0, 0.0 },
    };
    double inv[5][5];
    ovra::invertMatrix5 (m, inv);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < 5; ++k)
                sum += m[r][k] * inv[k][c];
            EXPECT_NEAR (sum, r == c ? 1.0 : 0.0, 1e-12) << r << "," << c;
        }
}

// The filter form must play as solving the five node voltages every sample did (that solve is
// kept here as the reference), at the amp's oversampled rates for 44.1, 48 and 96 kHz, with
// knob changes between runs.
TEST (ToneStack, FilterFormMatchesTheNodeSolve)
{
    // Reproduces the stack's output by solving the node voltages directly. s1..s3 are the
    // trapezoidal history terms of the three capacitors, and inverse, w and g1..g3 are read from
    // the stack under test, so coefficients recomputed by update() reach both sides.
    struct NodeSolve
    {
        const ovra::ToneStack& stack;
        double s1 = 0.0, s2 = 0.0, s3 = 0.0;

        float process (float x)
        {
            // Each history term enters as a current with opposite signs at its capacitor's two
            // ends. s1 appears only at node 0 because that capacitor's other end is the driven
            // input; s2 sits between nodes 2 and 3, and s3 between nodes 3 and 4.
            const double in = x, i0 = -s1, i2 = -s2, i3 = s2 + s3, i4 = -s3;
            double v[5];
            for (int i = 0; i < 5; ++i)
                v[i] = (stack.w[i] * in + stack.inverse[i][0] * i0)
                       + (stack.inverse[i][2] * i2 + (stack.inverse[i][3] * i3 + stack.inverse[i][4] * i4));
            // Trapezoidal update: the new history is 2 g times the capacitor's present voltage
            // minus the old history.
            s1 = 2.0 * stack.g1 * (in - v[0]) - s1;
            s2 = 2.0 * stack.g2 * (v[3] - v[2]) - s2;
            s3 = 2.0 * stack.g3 * (v[3] - v[4]) - s3;
            return (float) v[1];
        }
    };

    for (const double rate : { 44100.0 * 16.0, 48000.0 * 16.0, 96000.0 * 8.0 })
        for (const auto& parts : { cleanParts, leadParts })
        {
            SCOPED_TRACE (rate);
            auto stack = makeStack (parts, rate, 0.5, 0.5, 0.5);
            // The reference keeps its own capacitor states, and these carry across knob changes
            // just as the stack's do.
            NodeSolve reference { stack };
            double worst = 0.0, power = 0.0;
            int count = 0;
            for (const auto& k : { KnobCase { 0.6, 0.6, 0.2 }, KnobCase { 1.0, 0.0, 1.0 }, KnobCase { 0.0, 1.0, 0.0 },
                                   KnobCase { 0.3, 0.9, 0.05 } })
            {
                stack.setPositions (k.treble, k.mid, k.bass);
                stack.update();
                const auto input = ovra::test::chirp (30.0, 20000.0, rate, (int) (0.1 * rate), 0.8f);
                for (const float x : input)
                {
                    const float expected = reference.process (x);
                    const float y = stack.processSample (x);
                    worst = std::max (worst, (double) std::abs (y - expected));
                    power += (double) expected * expected;
                    ++count;
                }
            }
            // The worst sample error over all four chirps, relative to the reference RMS, must
            // stay below -100 dB.
            EXPECT_LT (ovra::test::toDb (worst / std::sqrt (power / count)), -100.0);
        }
}
