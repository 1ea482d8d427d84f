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

// A room: band-limited input, 14 ms pre-delay, 12 early reflections per side, four allpass
// diffusers per side and an eight-line Hadamard feedback network with a 1.6 s decay. Every length
// is given at 48 kHz and scaled with the sample rate, so the room sounds the same at any rate.
class RoomReverb final
{
public:
    static constexpr int numTaps = 12;
    static constexpr int numDiffusers = 8; // four per side, left first
    static constexpr int numLines = 8;
    static constexpr int numModulatedLines = 4;

    void prepare (double newSampleRate, int /*maxBlockSize*/ = 0)
    {
        sampleRate = newSampleRate;
        const double x = sampleRate / 48000.0;

        designHighPass (highPassLeft.coeffs, sampleRate, 240.0, 0.7071);
        designLowPass (lowPassLeft.coeffs, sampleRate, 7500.0, 0.7071);
        highPassRight.coeffs = highPassLeft.coeffs;
        lowPassRight.coeffs = lowPassLeft.coeffs;

        // Every read of these lines is a whole number of samples back from the newest one, which
        // is valid from 1 to the line length; all taps end by 65 ms in a 100 ms line.
        preDelay = std::max (1, (int) (0.014 * sampleRate));
        preDelayLeft.resize ((int) (0.1 * sampleRate) + 8);
        preDelayRight.resize ((int) (0.1 * sampleRate) + 8);

        constexpr double tapLeftMs[numTaps] = { 7, 11.3, 15.8, 19.1, 23.7, 29.3, 33.1, 37.9, 43.4, 49, 55.2, 61.7 };
        constexpr double tapRightMs[numTaps] = { 8.6, 12.9, 14.4, 21.7, 26.2, 27.8, 35.5, 40.6, 46.1, 51.8, 58.3, 64.9 };
        for (int k = 0; k < numTaps; ++k)
        {
            tapLeft[(size_t) k] = std::max (1, (int) (tapLeftMs[k] * 0.001 * sampleRate));
            tapRight[(size_t) k] = std::max (1, (int) (tapRightMs[k] * 0.001 * sampleRate));
            tapGain[(size_t) k] = (float) (0.55 * std::pow (0.86, k) * (k % 2 == 0 ? 1.0 : -1.0));
        }
        // The early part's chunk and its longest tap must fit in the line together (they do
        // many times over at any common rate).
        const int longestTap = std::max ({ preDelay, *std::max_element (tapLeft.begin(), tapLeft.end()),
                                           *std::max_element (tapRight.begin(), tapRight.end()) });
        earlyChunk = std::clamp (preDelayLeft.size() - longestTap + 1, 1, chunkSize);

        constexpr int diffuserLengths48k[numDiffusers] = { 142, 107, 379, 277, 151, 113, 397, 263 };
        for (int i = 0; i < numDiffusers; ++i)
        {
            auto& cell = diffusers[(size_t) i];
            cell.length = std::max (1, (int) (diffuserLengths48k[i] * x));
            cell.line.resize (cell.length + 4);
            cell.coefficient = 0.68f;
        }

        constexpr double lineLengths48k[numLines] = { 1153, 1327, 1559, 1801, 2063, 2333, 2593, 2879 };
        const double damping = onePoleCoefficient (sampleRate, 5200.0);
        for (int i = 0; i < numLines; ++i)
        {
            lineLength[(size_t) i] = lineLengths48k[i] * x;
            // Room for the +-6 sample (at 48 kHz) modulation, so reads stay within 1..length-1.
            lines[(size_t) i].resize ((int) (lineLength[(size_t) i] + 16.0 * x + 8.0));
            // 60 dB in 1.6 s, one pass of the loop every line length.
            lineGain[(size_t) i] = (float) std::pow (10.0, -3.0 * lineLength[(size_t) i] / (1.6 * sampleRate));
            dampingCoefficient[(size_t) i] = damping;
            lfos[(size_t) i].phase = 0.9 * i;
            lfos[(size_t) i].setIncrement (detail::twoPi * (0.11 + 0.07 * i) / sampleRate);
        }
        modulationDepth = 6.0 * x;

        level.setTime (sampleRate, 0.08);
        reset();
    }

    // The LFO phases keep running.
    void reset() noexcept
    {
        for (auto* filter : { &highPassLeft, &highPassRight, &lowPassLeft, &lowPassRight })
            filter->reset();
        preDelayLeft.clear();
        preDelayRight.clear();
        for (auto& cell : diffusers)
            cell.line.clear();
        for (auto& line : lines)
            line.clear();
        dampingState.fill (0.0);
        level.snap();
    }

    void setLevel (bool on, float newLevel) noexcept { level.setTarget (on ? std::clamp (newLevel, 0.0f, 1.0f) : 0.0f); }

    bool isActive() const noexcept { return level.isActive(); }
    bool isSilent() const noexcept { return level.current <= 0.0f && level.target <= 0.0f; }

    int getPreDelay() const noexcept { return preDelay; }
    int getPreDelayLineLength() const noexcept { return preDelayLeft.size(); }
    int getTapLeft (int k) const noexcept { return tapLeft[(size_t) k]; }
    int getTapRight (int k) const noexcept { return tapRight[(size_t) k]; }
    float getTapGain (int k) const noexcept { return tapGain[(size_t) k]; }
    int getDiffuserLength (int i) const noexcept { return diffusers[(size_t) i].length; }
    double getLineLength (int i) const noexcept { return lineLength[(size_t) i]; }
    int getLineBufferLength (int i) const noexcept { return lines[(size_t) i].size(); }
    double getModulationDepth() const noexcept { return modulationDepth; }

    // Adds the room into the outputs. Without a right input the left feeds both sides; without a
    // right output both sides are summed at half gain into the left.
    void process (const float* dryLeft, const float* dryRight, float* outLeft, float* outRight, int numSamples) noexcept
    {
        if (! level.isActive())
            return;

        if (dryRight == nullptr)
            dryRight = dryLeft;

        for (int start = 0; start < numSamples; start += earlyChunk)
        {
            const int count = std::min (earlyChunk, numSamples - start);
            earlyPart (dryLeft + start, dryRight + start, count);
            latePart (outLeft + start, outRight != nullptr ? outRight + start : nullptr, count);
        }

        // Faded out: clear the tail so the next fade-in starts from silence.
        if (isSilent())
            reset();
    }

private:
    struct Diffuser
    {
        DelayLine line;
        int length = 100;
        float coefficient = 0.7f;
    };

    // Nothing before the feedback network depends on it, so the band-limited input, the pre-delay
    // and the early reflections run a chunk at a time: each tap is then a contiguous stretch of
    // its line, a loop the compiler vectorizes, instead of a wrapped read per sample. Every sum
    // keeps the per-sample order (taps in turn), so the result is the same to the bit.
    void earlyPart (const float* dryLeft, const float* dryRight, int count) noexcept
    {
        for (int n = 0; n < count; ++n)
        {
            preDelayLeft.push (lowPassLeft.processSample (highPassLeft.processSample (dryLeft[n])));
            preDelayRight.push (lowPassRight.processSample (highPassRight.processSample (dryRight[n])));
        }

        readBack (preDelayLeft, preDelay, count, preLeft.data());
        readBack (preDelayRight, preDelay, count, preRight.data());
        std::fill (earlyLeft.begin(), earlyLeft.begin() + count, 0.0f);
        std::fill (earlyRight.begin(), earlyRight.begin() + count, 0.0f);
        for (size_t k = 0; k < (size_t) numTaps; ++k)
        {
            const float g = tapGain[k];
            readBack (preDelayLeft, tapLeft[k], count, ownTap.data());
            readBack (preDelayRight, tapLeft[k], count, otherTap.data());
            for (int n = 0; n < count; ++n)
                earlyLeft[(size_t) n] += g * (0.8f * ownTap[(size_t) n] + 0.2f * otherTap[(size_t) n]);
            readBack (preDelayRight, tapRight[k], count, ownTap.data());
            readBack (preDelayLeft, tapRight[k], count, otherTap.data());
            for (int n = 0; n < count; ++n)
                earlyRight[(size_t) n] += g * (0.8f * ownTap[(size_t) n] + 0.2f * otherTap[(size_t) n]);
        }
    }

    // Diffusers, feedback network and output, per sample.
    void latePart (float* outLeft, float* outRight, int count) noexcept
    {
        for (int n = 0; n < count; ++n)
        {
            const float erL = earlyLeft[(size_t) n], erR = earlyRight[(size_t) n];
            float dL = preLeft[(size_t) n], dR = preRight[(size_t) n];
            for (size_t i = 0; i < 4; ++i)
            {
                dL = diffuse (diffusers[i], dL);
                dR = diffuse (diffusers[i + 4], dR);
            }

            std::array<float, numLines> o;
            for (size_t i = 0; i < (size_t) numLines; ++i)
            {
                double delay = lineLength[i];
                if (i < (size_t) numModulatedLines)
                {
                    delay += modulationDepth * lfos[i].value();
                    lfos[i].advance();
                }

                // Read before this sample's write, so the loop delay is `delay` samples.
                const double v = lines[i].readLinear (delay);
                dampingState[i] = v + (dampingState[i] - v) * dampingCoefficient[i];
                o[i] = (float) dampingState[i] * lineGain[i];
            }

            auto h = o;
            for (size_t span = 1; span < (size_t) numLines; span *= 2)
                for (size_t start = 0; start < (size_t) numLines; start += 2 * span)
                    for (size_t j = start; j < start + span; ++j)
                    {
                        const float a = h[j], b = h[j + span];
                        h[j] = a + b;
                        h[j + span] = a - b;
                    }

            // 1 / sqrt 8 makes the mix orthogonal, so the line gains alone set the decay.
            for (size_t i = 0; i < (size_t) numLines; ++i)
                lines[i].push (h[i] * 0.35355338f + 0.35f * (i % 2 == 0 ? dL : dR));

            const float lateL = 0.45f * (o[0] - o[2] + o[4] - o[6] + 0.5f * (o[1] - o[5])) + 0.6f * erL;
            const float lateR = 0.45f * (o[1] - o[3] + o[5] - o[7] + 0.5f * (o[2] - o[6])) + 0.6f * erR;

            const float mid = (lateL + lateR) * 0.5f;
            const float side = 1.12f * (lateL - lateR) * 0.5f;
            const float left = mid + side, right = mid - side;

            const float g = 0.23f * level.tick();
            if (outRight != nullptr)
            {
                outLeft[n] += g * left;
                outRight[n] += g * right;
            }
            else
            {
                outLeft[n] += g * 0.5f * (left + right);
            }
        }
    }

    // For each of the last `count` pushes, the sample that was `delay` pushes back when it was
    // pushed (1 = itself): what a per-sample tap read would have returned then. The line holds
    // the chunk plus the longest tap, so none of it has been overwritten.
    static void readBack (const DelayLine& line, int delay, int count, float* out) noexcept
    {
        const int size = line.size();
        int index = line.writeIndex - count + 1 - delay;
        while (index < 0)
            index += size;
        for (int done = 0; done < count;)
        {
            const int run = std::min (count - done, size - index);
            std::copy (line.buffer.data() + index, line.buffer.data() + index + run, out + done);
            done += run;
            index = 0;
        }
    }

    // The sample pushed `delay` pushes ago (1 = newest), for 1 <= delay <= length.
    static inline float tapBack (const DelayLine& line, int delay) noexcept
    {
        int index = line.writeIndex - delay;
        if (index < 0)
            index += line.size();
        return line.buffer[(size_t) index];
    }

    // Schroeder allpass; its line holds 4 samples more than `length`, so the read never meets the write.
    static inline float diffuse (Diffuser& cell, float v) noexcept
    {
        const float d = tapBack (cell.line, cell.length);
        cell.line.push (v + cell.coefficient * d);
        return d - cell.coefficient * v;
    }

    // Samples the early part works on at a time, at most.
    static constexpr int chunkSize = 128;
    int earlyChunk = chunkSize;

    double sampleRate = 48000.0;
    Biquad highPassLeft, highPassRight, lowPassLeft, lowPassRight;
    DelayLine preDelayLeft, preDelayRight;
    int preDelay = 0;
    std::array<int, numTaps> tapLeft {}, tapRight {};
    std::array<float, numTaps> tapGain {};
    std::array<float, chunkSize> preLeft {}, preRight {}, earlyLeft {}, earlyRight {}, ownTap {}, otherTap {};
    std::array<Diffuser, numDiffusers> diffusers;
    std::array<DelayLine, numLines> lines;
    std::array<double, numLines> lineLength {};
    std::array<float, numLines> lineGain {};
    std::array<double, numLines> dampingCoefficient {}, dampingState {};
    std::array<SineLfo, numLines> lfos {};
    double modulationDepth = 6.0;
    LinearRamp level;
};

} // namespace ovra
