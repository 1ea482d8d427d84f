#pragma once

#include "engine/Biquad.h"
#include "engine/DelayLine.h"
#include "engine/DspHelpers.h"
#include "engine/LinearRamp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ovra
{

// One spring: a modulated delay whose feedback runs through a dispersive allpass chain (the
// chirp of a real spring, where high frequencies travel faster), damping, a DC blocker and tanh.
struct SpringLine
{
    static constexpr int numAllpasses = 18;

    DelayLine line;
    double baseDelay = 1500.0; // samples
    float feedback = 0.85f;
    std::array<float, numAllpasses> allpass {};
    double dampingCoefficient = 0.0, dampingState = 0.0;
    double dcCoefficient = 0.0, dcInput = 0.0, dcOutput = 0.0;
    SineLfo lfo;
    float lastOutput = 0.0f;
};

// Two springs fed in opposite polarity and cross-mixed into left and right. Adds into its outputs.
class SpringReverb final
{
public:
    void prepare (double newSampleRate, int /*maxBlockSize*/ = 0)
    {
        sampleRate = newSampleRate;

        struct Settings
        {
            double delaySeconds, lfoRate;
        };
        constexpr Settings settings[2] = { { 0.0337, 0.73 }, { 0.0413, 0.91 } };

        for (size_t s = 0; s < springs.size(); ++s)
        {
            auto& spring = springs[s];
            spring.baseDelay = settings[s].delaySeconds * sampleRate;
            // 60 dB of decay in 2.1 s, one pass of the loop every base delay.
            spring.feedback = (float) std::pow (10.0, -3.0 * settings[s].delaySeconds / 2.1);
            spring.line.resize (std::max (4, (int) (0.004 * sampleRate + spring.baseDelay) + 8));
            spring.dampingCoefficient = onePoleCoefficient (sampleRate, 4200.0);
            spring.dcCoefficient = onePoleCoefficient (sampleRate, 140.0);
            spring.lfo.setIncrement (detail::twoPi * settings[s].lfoRate / sampleRate);
        }

        designHighPass (inputHighPass.coeffs, sampleRate, 220.0, 0.7071);
        designLowPass (inputLowPass.coeffs, sampleRate, 4500.0, 0.7071);

        // Keeps the dispersion's chirp at a similar length in milliseconds at higher rates.
        allpassCoefficient = (float) -std::clamp (0.6 * std::pow (sampleRate / 48000.0, 0.25), 0.3, 0.85);

        level.setTime (sampleRate, 0.08);
        reset();
    }

    // The LFO phases keep running.
    void reset() noexcept
    {
        for (auto& spring : springs)
        {
            spring.line.clear();
            spring.allpass.fill (0.0f);
            spring.dampingState = 0.0;
            spring.dcInput = 0.0;
            spring.dcOutput = 0.0;
            spring.lastOutput = 0.0f;
        }
        inputHighPass.reset();
        inputLowPass.reset();
        level.snap();
    }

    void setLevel (bool on, float newLevel) noexcept { level.setTarget (on ? std::clamp (newLevel, 0.0f, 1.0f) : 0.0f); }

    bool isActive() const noexcept { return level.isActive(); }
    bool isSilent() const noexcept { return level.current <= 0.0f && level.target <= 0.0f; }

    int getLineLength (int spring) const noexcept { return springs[(size_t) spring].line.size(); }
    float getAllpassCoefficient() const noexcept { return allpassCoefficient; }

    // Adds the springs into the outputs; dryRight and outRight may each be null (mono).
    void process (const float* dryLeft, const float* dryRight, float* outLeft, float* outRight, int numSamples) noexcept
    {
        if (! level.isActive())
            return;

        const double depth = 0.0012 * sampleRate; // +-1.2 ms of wobble

        for (int n = 0; n < numSamples; ++n)
        {
            const float x = dryRight != nullptr ? (dryLeft[n] + dryRight[n]) * 0.5f : dryLeft[n];
            const float u = inputLowPass.processSample (inputHighPass.processSample (x));

            float v0 = readSpring (springs[0], depth);
            float v1 = readSpring (springs[1], depth);

            // Both chains in one loop: the springs are independent, so their serial stages overlap.
            const float a = allpassCoefficient;
            for (size_t k = 0; k < (size_t) SpringLine::numAllpasses; ++k)
            {
                float& z0 = springs[0].allpass[k];
                float& z1 = springs[1].allpass[k];
                const float y0 = a * v0 + z0;
                const float y1 = a * v1 + z1;
                z0 = v0 - a * y0;
                z1 = v1 - a * y1;
                v0 = y0;
                v1 = y1;
            }

            const float o0 = writeSpring (springs[0], v0, u);
            const float o1 = writeSpring (springs[1], v1, -u);

            const float g = 0.55f * level.tick();
            if (outRight != nullptr)
            {
                outLeft[n] += g * (0.85f * o0 + 0.15f * o1);
                outRight[n] += g * (0.15f * o0 + 0.85f * o1);
            }
            else
            {
                outLeft[n] += g * 0.5f * (o0 + o1);
            }
        }

        // Faded out: clear the tail so the next fade-in starts from silence.
        if (isSilent())
            reset();
    }

private:
    static float readSpring (SpringLine& spring, double depth) noexcept
    {
        const double s = spring.lfo.value();
        spring.lfo.advance();

        // Read before this sample's write: the delay stays within baseDelay +- 1.2 ms, inside the
        // 1..length-1 linear-read window, since the line holds 4 ms more than the base delay.
        return spring.line.readLinear (spring.baseDelay + s * depth);
    }

    // Damping, DC blocking and the saturated write back into the line, after the dispersion.
    static float writeSpring (SpringLine& spring, float dispersed, float drive) noexcept
    {
        spring.dampingState = dispersed + (spring.dampingState - dispersed) * spring.dampingCoefficient;

        const double d = (float) spring.dampingState;
        const double out = spring.dcCoefficient * (spring.dcOutput + d - spring.dcInput);
        spring.dcInput = d;
        spring.dcOutput = out;
        spring.lastOutput = (float) out;

        spring.line.push (std::tanh (drive + spring.feedback * spring.lastOutput));
        return spring.lastOutput;
    }

    double sampleRate = 48000.0;
    std::array<SpringLine, 2> springs;
    Biquad inputHighPass, inputLowPass;
    float allpassCoefficient = -0.6f;
    LinearRamp level;
};

} // namespace ovra
