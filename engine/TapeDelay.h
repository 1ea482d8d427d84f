#pragma once

#include "engine/Biquad.h"
#include "engine/DelayLine.h"
#include "engine/DspHelpers.h"
#include "engine/LinearRamp.h"

#include <algorithm>
#include <cmath>

namespace ovra
{

// Ping-pong tape echo. Two lines read at one gliding, gently modulated time feed each other
// through a DC blocker, a 4200 Hz low-pass and a soft clipper, so the echoes alternate between
// left and right and darken and saturate as they repeat. The input enters the left line only.
class TapeDelay final
{
public:
    static constexpr double maxFeedback = 0.9;

    void prepare (double newSampleRate, int /*maxBlockSize*/ = 0)
    {
        sampleRate = newSampleRate;
        const int length = (int) (size_t) (4.2 * sampleRate) + 16;
        lineA.resize (length);
        lineB.resize (length);

        wow.setIncrement (detail::twoPi * 0.55 / sampleRate);
        flutter.setIncrement (detail::twoPi * 6.3 / sampleRate);
        drift.setIncrement (detail::twoPi * 0.13 / sampleRate);

        glideCoefficient = std::exp (-1.0 / (0.22 * sampleRate));

        designLowPass (lowPassA.coeffs, sampleRate, 4200.0, 0.6);
        lowPassB.coeffs = lowPassA.coeffs;
        dcBlockerA.pole = dcBlockerB.pole = onePoleCoefficient (sampleRate, 140.0);

        wetRamp.setTime (sampleRate, 0.05);
        inputRamp.setTime (sampleRate, 0.02);
        reset();
    }

    // timeMs is the delay time; feedback and mix are 0..1.
    void setParameters (bool on, float timeMs, float newFeedback, float mix) noexcept
    {
        // A non-finite time keeps the previous one, which the read position can always use.
        if (std::isfinite (timeMs))
        {
            const double d = timeMs * 0.001 * sampleRate;
            targetDelay = d < minDelay ? minDelay : std::min (d, 4.05 * sampleRate);
        }
        if (delaySamples <= 0.0)
            delaySamples = targetDelay;

        feedback = std::isfinite (newFeedback) ? (float) std::clamp ((double) newFeedback, 0.0, maxFeedback) : 0.0f;
        wetRamp.setTarget (on && mix >= 0.0f ? std::min (1.0f, mix) : 0.0f);
        inputRamp.setTarget (on ? 1.0f : 0.0f);
    }

    // The LFO phases keep running. The lines hold 4.2 s: forgetting them instead of clearing keeps
    // a reset on the audio thread (bypass resume, fault recovery) cheap at any rate.
    void reset() noexcept
    {
        lineA.forget();
        lineB.forget();
        delaySamples = targetDelay;
        wetRamp.snap();
        inputRamp.snap();
        lowPassA.reset();
        lowPassB.reset();
        dcBlockerA.reset();
        dcBlockerB.reset();
    }

    void process (float* left, float* right, int count) noexcept
    {
        // Off and silent, or not prepared yet: nothing runs.
        if (! wetRamp.isActive() || lineA.size() < minLineLength)
            return;

        if (right != nullptr)
            processSamples<true> (left, right, count);
        else
            processSamples<false> (left, left, count);

        // Faded out: no echo survives switching off.
        if (! wetRamp.isActive())
            reset();
    }

    // The glided delay in samples, without the modulation.
    double getDelaySamples() const noexcept { return delaySamples; }

private:
    struct DcBlocker
    {
        double pole = 0.0, previousInput = 0.0, previousOutput = 0.0;

        inline double process (double x) noexcept
        {
            previousOutput = pole * (previousOutput + x - previousInput);
            previousInput = x;
            return previousOutput;
        }

        void reset() noexcept { previousInput = previousOutput = 0.0; }
    };

    static constexpr double minDelay = 10.0;
    // Samples per sample: time changes bend the pitch like tape instead of jumping.
    static constexpr double maxGlideStep = 0.5;
    // Keeps the four cubic taps clear of the write point and of the oldest sample.
    static constexpr double readMargin = 4.0;
    static constexpr int minLineLength = 16;

    template <bool stereo>
    void processSamples (float* left, float* right, int count) noexcept
    {
        const double maxRead = lineA.size() - readMargin;

        for (int i = 0; i < count; ++i)
        {
            const double next = targetDelay + (delaySamples - targetDelay) * glideCoefficient;
            delaySamples += std::clamp (next - delaySamples, -maxGlideStep, maxGlideStep);

            // Depth below 0.8 ms in all; it bends the read position only and is not stored.
            const double modulation =
                (flutter.value() * 0.00007 + wow.value() * 0.00045 + drift.value() * 0.00025)
                * sampleRate;
            wow.advance();
            flutter.advance();
            drift.advance();

            const double d = std::clamp (delaySamples + modulation, readMargin, maxRead);
            const float a = lineA.readCubic (d);
            const float b = lineB.readCubic (d);
            const float fa = lowPassA.processSample ((float) dcBlockerA.process (a));
            const float fb = lowPassB.processSample ((float) dcBlockerB.process (b));

            const float xl = left[i];
            const float xr = stereo ? right[i] : xl;
            const float in = inputRamp.tick();
            lineA.push (0.5f * (xl + xr) * in + softClip (fb) * feedback);
            lineB.push (softClip (fa) * feedback);

            const float wet = wetRamp.tick();
            if constexpr (stereo)
            {
                left[i] = xl + wet * a;
                right[i] = xr + wet * b;
            }
            else
            {
                left[i] = xl + wet * 0.5f * (a + b);
            }
        }
    }

    double sampleRate = 48000.0;
    // lineA is heard on the left, lineB on the right; both are pushed once per sample, so they
    // share one write position.
    DelayLine lineA, lineB;
    double delaySamples = 0.0, targetDelay = 0.0, glideCoefficient = 0.0;
    float feedback = 0.0f;
    SineLfo wow, flutter, drift;
    Biquad lowPassA, lowPassB;
    DcBlocker dcBlockerA, dcBlockerB;
    LinearRamp wetRamp;   // echo level
    LinearRamp inputRamp; // how much new input enters the lines
};

} // namespace ovra
