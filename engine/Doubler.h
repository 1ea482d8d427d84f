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

// One re-played copy of the part: a delay of 10 to 20 ms that two slow, unrelated sines wobble by
// about a millisecond, as two takes of a player never line up, coloured by a gentle shelf.
struct DoublerVoice
{
    DelayLine line;
    double baseDelayMs = 10.0;
    double depthMs = 1.0;
    SineLfo lfoA, lfoB; // phases in radians
    Biquad filter;
};

// Widens the mono rig into stereo with one voice per side; the amount crossfades from the dry
// signal to the voices with equal-power normalisation.
class Doubler final
{
public:
    void prepare (double newSampleRate, int /*maxBlockSize*/ = 0)
    {
        sampleRate = newSampleRate;
        const int lineLength = 8 + (int) (0.05 * sampleRate);

        struct VoiceSettings
        {
            double baseDelayMs, depthMs, rateA, rateB, phaseA, phaseB;
        };
        constexpr VoiceSettings settings[2] = { { 11.0, 0.9, 0.31, 0.73, 0.0, 0.0 },
                                                { 17.5, 1.15, 0.27, 0.61, 1.7, 0.6 } };

        for (size_t v = 0; v < voices.size(); ++v)
        {
            auto& voice = voices[v];
            const auto& s = settings[v];
            voice.line.resize (lineLength);
            voice.baseDelayMs = s.baseDelayMs;
            voice.depthMs = s.depthMs;
            voice.lfoA.phase = s.phaseA;
            voice.lfoB.phase = s.phaseB;
            voice.lfoA.setIncrement (detail::twoPi * s.rateA / sampleRate);
            voice.lfoB.setIncrement (detail::twoPi * s.rateB / sampleRate);
        }

        designHighShelf (voices[0].filter.coeffs, sampleRate, 4500.0, 0.7, -1.5);
        designLowShelf (voices[1].filter.coeffs, sampleRate, 180.0, 0.7, -1.0);

        amount.setTime (sampleRate, 0.03);
        reset();
    }

    // The LFO phases keep running, as in the idle path.
    void reset() noexcept
    {
        for (auto& voice : voices)
        {
            voice.line.clear();
            voice.filter.reset();
        }
        amount.snap();
    }

    void setParameters (bool on, float newAmount) noexcept
    {
        amount.setTarget (on ? std::clamp (newAmount, 0.0f, 1.0f) : 0.0f);
    }

    // The processor runs process only while this holds and the output is stereo; processIdle otherwise.
    bool isActive() const noexcept { return amount.isActive(); }

    // Both outputs are built from `input` alone; it may be the same buffer as outLeft.
    void process (const float* input, float* outLeft, float* outRight, int numSamples) noexcept
    {
        const double samplesPerMs = 0.001 * sampleRate;

        for (int n = 0; n < numSamples; ++n)
        {
            const float x = input[n];
            const float vL = tickVoice (voices[0], x, samplesPerMs);
            const float vR = tickVoice (voices[1], x, samplesPerMs);

            const float m = amount.tick();
            const float dry = 1.0f - m;
            const float norm = 1.0f / std::sqrt (dry * dry + m * m);
            outLeft[n] = norm * (m * vL + dry * x);
            outRight[n] = norm * (m * vR + dry * x);
        }
    }

    // Keeps the lines filled and the LFOs turning while the doubler is silent or the output is
    // mono, so switching on later starts seamlessly. The buffer is left untouched.
    void processIdle (const float* input, int numSamples) noexcept
    {
        for (auto& voice : voices)
        {
            for (int n = 0; n < numSamples; ++n)
                voice.line.push (input[n]);

            for (auto* lfo : { &voice.lfoA, &voice.lfoB })
            {
                lfo->phase = std::fmod (lfo->phase + numSamples * lfo->increment, detail::twoPi);
                lfo->anchor();
            }
        }
    }

private:
    static float tickVoice (DoublerVoice& voice, float x, double samplesPerMs) noexcept
    {
        voice.line.push (x);

        const double sA = voice.lfoA.value();
        const double sB = voice.lfoB.value();
        voice.lfoA.advance();
        voice.lfoB.advance();

        const double delay = ((0.4 * sB + 0.6 * sA) * voice.depthMs + voice.baseDelayMs) * samplesPerMs;

        // The line was just written, so a lag of `delay` samples is one more in the line's count.
        // The lag stays within 10.1..18.65 ms, far inside the 2..length-2 cubic-read window of a 50 ms line.
        const float delayed = voice.line.readCubic (delay + 1.0);
        return voice.filter.processSample (delayed);
    }

    double sampleRate = 48000.0;
    std::array<DoublerVoice, 2> voices; // 0 feeds the left output, 1 the right
    LinearRamp amount;
};

} // namespace ovra
