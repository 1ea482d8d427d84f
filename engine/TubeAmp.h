#pragma once

#include "engine/AmpVoicings.h"
#include "engine/Biquad.h"
#include "engine/DspHelpers.h"
#include "engine/LinearRamp.h"
#include "engine/Oversampler.h"
#include "engine/ToneStack.h"

#include <juce_dsp/juce_dsp.h>

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

namespace ovra
{

// The six amp knobs, each 0..1.
struct AmpSettings
{
    float gain = 0.6f;
    float bass = 0.5f;
    float mid = 0.6f;
    float treble = 0.6f;
    float presence = 0.55f;
    float master = 0.5f;
};

// Three-channel tube amp: host-rate DC blocker, then at 16x/8x/4x the host rate: input high-pass
// and gain, two to four preamp stages, fixed post filters, the passive tone stack, a knob EQ and a
// power amp with sag and a presence/resonance-shaped negative-feedback loop.
class TubeAmp final
{
public:
    TubeAmp()
    {
        // Builds the voicing table here, so the audio thread never runs its one-time initialiser.
        voicing = ampVoicings()[0];
    }

    void prepare (double newSampleRate, int maxBlockSize)
    {
        sampleRate = newSampleRate;
        const int exponent = sampleRate <= 50000.0 ? 4 : (sampleRate <= 100000.0 ? 3 : 2);
        oversampledRate = sampleRate * (double) (1 << exponent);
        maxBlock = std::max (1, maxBlockSize);

        oversampler = std::make_unique<Oversampler> (exponent, maxBlock);
        workBuffer.setSize (1, maxBlock, false, true, false);

        for (auto* ramp : rampList())
            ramp->setTime (oversampledRate, 0.05);

        envelopeAttack = timeCoefficient (1.5, oversampledRate);
        envelopeRelease = timeCoefficient (70.0, oversampledRate);
        sagAttack = timeCoefficient (12.0, oversampledRate);
        sagRelease = timeCoefficient (160.0, oversampledRate);

        setChannel (channel);
        reset();
    }

    void setChannel (int newChannel) noexcept
    {
        channel = std::clamp (newChannel, 0, 2);
        voicing = ampVoicings()[(size_t) channel];
        const double fo = oversampledRate;

        inputDcCoeff = onePoleCoefficient (sampleRate, 18.0);

        inputHighPassOn = voicing.inputHighPassHz > 1.0f;
        if (inputHighPassOn)
            designHighPass (inputHighPass.coeffs, fo, voicing.inputHighPassHz, 0.7071);

        for (size_t s = 0; s < stages.size(); ++s)
        {
            const auto& stageSettings = voicing.stages[s];
            auto& stage = stages[s];
            stage.couplingCoeff = onePoleCoefficient (fo, stageSettings.couplingHz);
            stage.shelfOn = std::abs (stageSettings.shelfDb) > 0.01f;
            designLowShelf (stage.shelf.coeffs, fo, stageSettings.shelfHz, 0.7071, stageSettings.shelfDb);
            stage.peakOn = std::abs (stageSettings.peakDb) > 0.01f;
            designPeak (stage.peak.coeffs, fo, stageSettings.peakHz, stageSettings.peakQ, stageSettings.peakDb);
            stage.brightOn = s == 0 && stageSettings.brightDb > 0.01f;
            stage.bright.coeffs = {};
            stage.smoothingCoeff = clampedPole (stageSettings.smoothingHz, fo);
            stage.invKneePositive = 1.0f / stageSettings.kneePositive;
            stage.invKneeNegative = 1.0f / stageSettings.kneeNegative;
            stage.drive = stageSettings.drive;
        }

        updateStageBias();

        designLowPass (postLowPass1.coeffs, fo, voicing.lowPassHz, 0.5412);
        designLowPass (postLowPass2.coeffs, fo, voicing.lowPassHz, 1.3066);
        postShelfOn = std::abs (voicing.lowShelfDb) > 0.01f;
        designLowShelf (postShelf.coeffs, fo, voicing.lowShelfHz, 0.7071, voicing.lowShelfDb);
        postPeakOn = std::abs (voicing.midPeakDb) > 0.01f;
        designPeak (postPeak.coeffs, fo, voicing.midPeakHz, voicing.midPeakQ, voicing.midPeakDb);

        toneStack.setParts (voicing.toneStackParts);
        toneStack.setSampleRate (fo);
        toneStack.update();
        toneStack.reset();

        toneMakeup = decibelsToGain (voicing.toneMakeupDb);
        presenceCoeff = onePoleCoefficient (fo, voicing.presenceHz);
        resonanceCoeff = clampedPole (voicing.resonanceHz, fo);
        outputDcCoeff = onePoleCoefficient (fo, 28.0);

        lastApplied.fill (-1.0f);
        controlCountdown = 0;
    }

    void setControls (const AmpSettings& newSettings) noexcept
    {
        // Knobs outside 0..1 (or NaN) would make (1 - gain)^1.5 and the tapers undefined.
        settings.gain = unitRange (newSettings.gain);
        settings.bass = unitRange (newSettings.bass);
        settings.mid = unitRange (newSettings.mid);
        settings.treble = unitRange (newSettings.treble);
        settings.presence = unitRange (newSettings.presence);
        settings.master = unitRange (newSettings.master);

        const auto values = settingsArray();
        const auto ramps = rampList();
        for (size_t i = 0; i < ramps.size(); ++i)
            ramps[i]->setTarget (values[i]);
    }

    void reset() noexcept
    {
        if (oversampler != nullptr)
            oversampler->reset();

        inputDcIn = inputDcOut = 0.0;
        inputHighPass.reset();
        for (auto& stage : stages)
        {
            stage.couplingIn = stage.couplingOut = 0.0;
            stage.shelf.reset();
            stage.peak.reset();
            stage.bright.reset();
            stage.smoothingState = 0.0;
            stage.envelope = 0.0f;
        }
        postLowPass1.reset();
        postLowPass2.reset();
        postShelf.reset();
        postPeak.reset();
        toneStack.reset();
        eqBass.reset();
        eqMid.reset();
        eqTreble.reset();
        presenceState = resonanceState = outputDcState = feedback = 0.0;
        lastPowerOutput = sag = 0.0f;

        updateStageBias();

        const auto values = settingsArray();
        const auto ramps = rampList();
        for (size_t i = 0; i < ramps.size(); ++i)
        {
            ramps[i]->target = values[i];
            ramps[i]->snap();
        }

        lastApplied.fill (-1.0f);
        controlCountdown = 0;
    }

    // Mono, min(numSamples, maxBlockSize) samples; input and output may be the same buffer.
    void process (const float* input, float* output, int numSamples) noexcept
    {
        const int n = std::min (numSamples, maxBlock);
        if (oversampler == nullptr || n <= 0)
            return;

        float* work = workBuffer.getWritePointer (0);
        {
            const double p = inputDcCoeff;
            double xPrev = inputDcIn, yPrev = inputDcOut;
            for (int i = 0; i < n; ++i)
            {
                const double x = input[i];
                yPrev = p * ((x - xPrev) + yPrev);
                xPrev = x;
                work[i] = (float) yPrev;
            }
            inputDcIn = xPrev;
            inputDcOut = yPrev;
        }

        float* x = oversampler->processSamplesUp (work, n);
        const int total = n * (int) oversampler->getOversamplingFactor();

        // Knob-dependent coefficients change only at a control tick, every 32 oversampled samples,
        // so each stretch between ticks runs stage by stage with constant coefficients.
        for (int pos = 0; pos < total;)
        {
            if (controlCountdown <= 1)
            {
                controlTick();
                controlCountdown = controlInterval + 1;
            }
            const int length = std::min (total - pos, controlCountdown - 1);
            processSegment (x + pos, length);
            controlCountdown -= length;
            pos += length;
        }

        oversampler->processSamplesDown (work, n);
        std::copy (work, work + n, output);
    }

    // The power amp's soft clip of z towards the ceiling h: h u / sqrt (1 + u^2) with u = z / h,
    // written without dividing by h, which saves a division on the power amp's feedback path.
    static inline float powerAmpSaturation (float z, float h) noexcept { return z * h / std::sqrt (h * h + z * z); }

    int getChannel() const noexcept { return channel; }
    double getOversampledRate() const noexcept { return oversampledRate; }
    int getOversamplingFactor() const noexcept
    {
        return oversampler != nullptr ? (int) oversampler->getOversamplingFactor() : 1;
    }

private:
    // The equivalence tests run the oversampled loops against the plain per-sample forms they replaced.
    friend struct TubeAmpTestAccess;

    static constexpr int controlInterval = 32;

    struct AmpStage
    {
        double couplingCoeff = 0.0, couplingIn = 0.0, couplingOut = 0.0;
        Biquad shelf, peak, bright;
        bool shelfOn = false, peakOn = false, brightOn = false;
        double smoothingCoeff = 0.0, smoothingState = 0.0;
        float envelope = 0.0f, bias = 0.0f, offset = 0.0f, drive = 1.0f;
        float invKneePositive = 1.0f, invKneeNegative = 1.0f;
    };

    static float unitRange (float x) noexcept { return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f; }

    // The smoothing and resonance poles clamp at 1 Hz below, unlike onePoleCoefficient.
    static double clampedPole (double frequency, double rate) noexcept
    {
        return std::exp (-detail::twoPi * std::clamp (frequency, 1.0, 0.49 * rate) / rate);
    }

    // Triode-like saturation: a soft square-root knee for the positive swing, a harder
    // fourth-root knee for the negative swing, each towards its own level.
    static inline float clip (float v, float invKneePositive, float invKneeNegative) noexcept
    {
        if (v >= 0.0f)
        {
            const float r = v * invKneePositive;
            return v / std::sqrt (1.0f + r * r);
        }
        const float r = v * invKneeNegative;
        const float r2 = r * r;
        // (1 + r^4)^(1/4) as two square roots: exact to float precision and far cheaper than pow.
        return v / std::sqrt (std::sqrt (1.0f + r2 * r2));
    }

    std::array<LinearRamp*, 6> rampList() noexcept
    {
        return { &gainRamp, &bassRamp, &midRamp, &trebleRamp, &presenceRamp, &masterRamp };
    }

    std::array<float, 6> settingsArray() const noexcept
    {
        return { settings.gain, settings.bass, settings.mid, settings.treble, settings.presence, settings.master };
    }

    void updateStageBias() noexcept
    {
        for (int s = 0; s < voicing.numStages; ++s)
        {
            auto& stage = stages[(size_t) s];
            const auto& stageSettings = voicing.stages[(size_t) s];
            stage.bias = stageSettings.bias - std::min (stage.envelope, 4.0f) * stageSettings.biasShift;
            stage.offset = clip (stage.bias, stage.invKneePositive, stage.invKneeNegative);
        }
    }

    void controlTick() noexcept
    {
        updateStageBias();

        const auto ramps = rampList();
        bool changed = false;
        for (size_t i = 0; i < ramps.size(); ++i)
        {
            ramps[i]->advance (controlInterval);
            changed = changed || hasChanged (ramps[i]->current, lastApplied[i]);
        }

        if (! changed)
            return;

        for (size_t i = 0; i < ramps.size(); ++i)
            lastApplied[i] = ramps[i]->current;

        updateTone (gainRamp.current, bassRamp.current, midRamp.current, trebleRamp.current, presenceRamp.current,
                    masterRamp.current);
    }

    void updateTone (float g, float b, float m, float t, float p, float v) noexcept
    {
        const double fo = oversampledRate;
        const float w = std::pow (1.0f - g, 1.5f); // weight of the low-gain voicing

        const float gainDb = voicing.gainLowDb + (voicing.gainHighDb - voicing.gainLowDb) * g + 4.5f * g * g * g;
        inputGain = decibelsToGain (gainDb);
        const float stage2Boost = decibelsToGain (g * voicing.stage2BoostDb);

        if (inputHighPassOn && voicing.lowGainHighPassHz > 1.0f)
            designHighPass (inputHighPass.coeffs,
                            fo,
                            voicing.lowGainHighPassHz * w + voicing.inputHighPassHz * (1.0f - w),
                            0.7071);

        const auto& first = voicing.stages[0];
        if (voicing.lowGainPeakDb > -99.0f)
            designPeak (stages[0].peak.coeffs,
                        fo,
                        first.peakHz,
                        first.peakQ,
                        voicing.lowGainPeakDb * w + first.peakDb * (1.0f - w));

        if (stages[0].brightOn)
        {
            const float brightDb = voicing.lowGainBrightDb > -99.0f ? voicing.lowGainBrightDb : first.brightDb;
            designHighShelf (stages[0].bright.coeffs, fo, first.brightHz, 0.6, w * brightDb);
        }

        toneStack.setPositions (std::clamp (t, 0.0f, 1.0f),
                                std::clamp (m, 0.0f, 1.0f),
                                std::exp ((std::clamp (b, 0.0f, 1.0f) - 1.0f) * 3.4f));
        toneStack.update();

        const float bassCurve = bipolarCurve (b), midCurve = bipolarCurve (m), trebleCurve = bipolarCurve (t);
        designLowShelf (eqBass.coeffs, fo, 110.0, 0.7071, 7.0f * bassCurve);
        designPeak (eqMid.coeffs, fo, 720.0, 0.75, 7.0f * midCurve);
        designHighShelf (eqTreble.coeffs, fo, 3200.0, 0.7071, 7.0f * trebleCurve);
        knobEqOn = std::abs (bassCurve) + std::abs (midCurve) + std::abs (trebleCurve) > 1e-4f;

        for (size_t s = 0; s < stages.size(); ++s)
            stages[s].drive = voicing.stages[s].drive * (s == 1 ? stage2Boost : 1.0f);

        presenceFeedback = (0.9f * p * p * p + 1.0f) * p * voicing.presenceScale;
        powerDriveGain = 2.0f * voicing.powerDrive * v * v * (w * voicing.lowGainDriveBoost + 1.0f)
                         * (1.2f * v * v * v + 1.0f);
        sagDepthNow = w * voicing.lowGainSagDepth + voicing.sagDepth;
        outputGain = decibelsToGain (w * voicing.lowGainOutputDb + voicing.outputDb);
    }

    //==============================================================================
    // A segment runs as passes, each shaped by what bounds its speed. Per stage, a linear pass
    // (what feeds the stage, its coupling high-pass, filters and envelope): short recurrences that
    // overlap from sample to sample. Then the stage's clip, which keeps no state from sample to
    // sample and so runs four samples at once. Last, one pass from the final stage's smoothing to
    // the output: the power amp's feedback loop bounds it, and much of the post filters', tone
    // stack's and knob EQ's work overlaps its waiting (as separate loops they cost more).
    //
    // Every filter still hands a float to the next, as the amp always did. The stage envelopes and
    // the sag are float followers with slow poles, which stand still while a step is below their
    // rounding; a rounding changed upstream (a double kept between filters, say) moves where they
    // stop, and the output by far more than the rounding itself: about -90 dB on the presets.
    void processSegment (float* x, int n) noexcept
    {
        for (int s = 0; s < voicing.numStages; ++s)
        {
            runStageInput (s, x, n);
            runClip (s, x, n);
        }
        runOutput (x, n);
    }

    // What feeds a stage: the amp's input as it is or through the input high-pass, or the
    // previous stage through its smoothing low-pass.
    enum StageSource
    {
        plainInput,
        filteredInput,
        previousStage
    };
    enum StageFilter
    {
        shelfFilter = 1,
        peakFilter = 2,
        brightFilter = 4
    };

    using StagePass = void (TubeAmp::*) (int, float*, int) noexcept;

    template <size_t... index>
    static constexpr std::array<StagePass, sizeof...(index)> stageInputPasses (std::index_sequence<index...>) noexcept
    {
        return { &TubeAmp::runStageInputWith<(int) index / 8, (int) index % 8>... };
    }

    // The source and the filter choice are template arguments, so each combination is one tight loop.
    void runStageInput (int index, float* x, int n) noexcept
    {
        static constexpr auto passes = stageInputPasses (std::make_index_sequence<3 * 8>());
        const auto& stage = stages[(size_t) index];
        const int source = index > 0 ? previousStage : (inputHighPassOn ? filteredInput : plainInput);
        const int filters =
            (stage.shelfOn ? shelfFilter : 0) | (stage.peakOn ? peakFilter : 0) | (stage.brightOn ? brightFilter : 0);
        (this->*passes[(size_t) (source * 8 + filters)]) (index, x, n);
    }

    template <int source, int filters>
    void runStageInputWith (int index, float* x, int n) noexcept
    {
        if (n <= 0)
            return;

        auto& stage = stages[(size_t) index];
        const double couplingCoeff = stage.couplingCoeff;
        const float drive = stage.drive, attack = envelopeAttack, release = envelopeRelease;
        double couplingIn = stage.couplingIn, couplingOut = stage.couplingOut;
        float envelope = stage.envelope;
        Biquad shelf = stage.shelf, peak = stage.peak, bright = stage.bright;

        Biquad highPass = inputHighPass;
        const float gain = inputGain;
        const int feeding = std::max (index - 1, 0);
        Smoothing smoothing (stages[(size_t) feeding], voicing.stages[(size_t) feeding].level);

        auto coupled = [&] (float sample) noexcept
        {
            float in;
            if constexpr (source == previousStage)
                in = smoothing.process (sample);
            else if constexpr (source == filteredInput)
                in = highPass.processSample (sample) * gain;
            else
                in = sample * gain;

            const double coupledIn = in;
            couplingOut = couplingCoeff * ((coupledIn - couplingIn) + couplingOut);
            couplingIn = coupledIn;
            return (float) couplingOut;
        };

        auto driven = [&] (float s) noexcept
        {
            if constexpr ((filters & brightFilter) != 0)
                s = bright.processSample (s);

            const float v = s * drive;
            const float p = std::max (v, 0.0f);
            envelope = p + (envelope - p) * (envelope < p ? attack : release);
            return v;
        };

        constexpr bool shelfAndPeak = (filters & (shelfFilter | peakFilter)) == (shelfFilter | peakFilter);
        if constexpr (shelfAndPeak)
        {
            // The shelf and the peak share one register, a sample apart (see BiquadPair).
            BiquadPair pair (shelf, peak);
            pair.start (coupled (x[0]));
            for (int i = 1; i < n; ++i)
                x[i - 1] = driven (pair.process (coupled (x[i])));
            x[n - 1] = driven (pair.finish());
            pair.store (shelf, peak);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                float s = coupled (x[i]);
                if constexpr ((filters & shelfFilter) != 0)
                    s = shelf.processSample (s);
                if constexpr ((filters & peakFilter) != 0)
                    s = peak.processSample (s);
                x[i] = driven (s);
            }
        }

        if constexpr (source == previousStage)
            stages[(size_t) feeding].smoothingState = smoothing.state;
        else if constexpr (source == filteredInput)
            inputHighPass = highPass;
        stage.couplingIn = couplingIn;
        stage.couplingOut = couplingOut;
        stage.envelope = envelope;
        stage.shelf = shelf;
        stage.peak = peak;
        stage.bright = bright;
    }

    // The triode inverts: a rising grid pulls the plate down. Four samples at a time, each lane
    // taking the square roots of its own swing's knee: exactly what clip () gives sample by sample.
    void runClip (int index, float* x, int n) noexcept
    {
        const auto& stage = stages[(size_t) index];
        const __m128 bias = _mm_set1_ps (stage.bias), offset = _mm_set1_ps (stage.offset);
        const __m128 invKneePositive = _mm_set1_ps (stage.invKneePositive);
        const __m128 invKneeNegative = _mm_set1_ps (stage.invKneeNegative);
        const __m128 one = _mm_set1_ps (1.0f);

        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const __m128 v = _mm_add_ps (_mm_loadu_ps (x + i), bias);
            const __m128 positive = _mm_cmpge_ps (v, _mm_setzero_ps());
            const __m128 r = _mm_mul_ps (v, invKneePositive);
            const __m128 q = _mm_mul_ps (v, invKneeNegative);
            const __m128 q2 = _mm_mul_ps (q, q);
            // 1 + r^2 for the positive swing, 1 + q^4 for the negative one, which takes a second root.
            const __m128 root = _mm_sqrt_ps (select (positive,
                                                     _mm_add_ps (one, _mm_mul_ps (r, r)),
                                                     _mm_add_ps (one, _mm_mul_ps (q2, q2))));
            const __m128 denominator = select (positive, root, _mm_sqrt_ps (root));
            _mm_storeu_ps (x + i, _mm_sub_ps (offset, _mm_div_ps (v, denominator)));
        }
        for (; i < n; ++i)
            x[i] = stage.offset - clip (x[i] + stage.bias, stage.invKneePositive, stage.invKneeNegative);
    }

    static __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
    }

    void runOutput (float* x, int n) noexcept
    {
        const int mask = (postShelfOn ? 1 : 0) | (postPeakOn ? 2 : 0) | (knobEqOn ? 4 : 0);
        switch (mask)
        {
            case 0: runOutputWith<false, false, false> (x, n); break;
            case 1: runOutputWith<true, false, false> (x, n); break;
            case 2: runOutputWith<false, true, false> (x, n); break;
            case 3: runOutputWith<true, true, false> (x, n); break;
            case 4: runOutputWith<false, false, true> (x, n); break;
            case 5: runOutputWith<true, false, true> (x, n); break;
            case 6: runOutputWith<false, true, true> (x, n); break;
            default: runOutputWith<true, true, true> (x, n); break;
        }
    }

    // From the last stage's smoothing through the post filters, the tone stack and the knob EQ to
    // the power amp, one sample at a time through all of them.
    template <bool withShelf, bool withPeak, bool withKnobEq>
    void runOutputWith (float* x, int n) noexcept
    {
        if (n <= 0)
            return;

        const int lastStage = voicing.numStages - 1;
        Smoothing smoothing (stages[(size_t) lastStage], voicing.stages[(size_t) lastStage].level);
        // Filters back to back share a register as pairs (see BiquadPair): the low-passes, the
        // shelf and peak when both run, and the knob EQ's bass and mid.
        constexpr bool shelfAndPeak = withShelf && withPeak;
        BiquadPair lowPasses (postLowPass1, postLowPass2), shelfPeak (postShelf, postPeak), bassMid (eqBass, eqMid);
        Biquad shelf = postShelf, peak = postPeak, treble = eqTreble;
        // A local copy keeps the tone stack's coefficients and state in registers across the loop.
        ToneStack tone = toneStack;
        const float makeup = toneMakeup;
        PowerAmp power (*this);

        // Each pair puts its second filter a sample behind its first, so at step t a filter behind
        // d pairs works on sample t - d; the power amp comes one step after the last filter. The
        // filters' chain is long from input to output but carries nothing from sample to sample
        // that the power amp waits for, so in this order the processor works on the next sample's
        // filters while the power amp's loop waits on its square root and division.
        constexpr int pairs = 1 + (shelfAndPeak ? 1 : 0) + (withKnobEq ? 1 : 0);
        float filtered = 0.0f;

        // The first and last `pairs + 1` steps find some filters without a sample of this segment;
        // those steps check each one, the steady steps between check nothing.
        auto step = [&] (int t, auto steadyTag) noexcept
        {
            constexpr bool steady = decltype (steadyTag)::value;
            auto runs = [t, n] (int d) noexcept
            {
                if constexpr (steady)
                    return true;
                else
                    return t >= d && t - d < n;
            };

            float s = runs (0) ? smoothing.process (x[t]) : 0.0f;
            s = lowPasses.advance (s, runs (0), runs (1));
            int d = 1;
            if constexpr (shelfAndPeak)
            {
                s = shelfPeak.advance (s, runs (d), runs (d + 1));
                ++d;
            }
            else if (runs (d))
            {
                if constexpr (withShelf)
                    s = shelf.processSample (s);
                if constexpr (withPeak)
                    s = peak.processSample (s);
            }
            if (runs (d))
                s = tone.processSample (s) * makeup;
            if constexpr (withKnobEq)
            {
                s = bassMid.advance (s, runs (d), runs (d + 1));
                ++d;
                if (runs (d))
                    s = treble.processSample (s);
            }
            if (runs (d + 1))
                x[t - d - 1] = power.process (filtered);
            filtered = s;
        };

        constexpr int ramp = pairs + 1;
        int t = 0;
        for (; t < ramp; ++t)
            step (t, std::false_type {});
        for (; t < n; ++t)
            step (t, std::true_type {});
        for (; t < n + ramp; ++t)
            step (t, std::false_type {});

        stages[(size_t) lastStage].smoothingState = smoothing.state;
        lowPasses.store (postLowPass1, postLowPass2);
        if constexpr (shelfAndPeak)
            shelfPeak.store (postShelf, postPeak);
        else
        {
            postShelf = shelf;
            postPeak = peak;
        }
        toneStack.s1 = tone.s1;
        toneStack.s2 = tone.s2;
        toneStack.s3 = tone.s3;
        if constexpr (withKnobEq)
        {
            bassMid.store (eqBass, eqMid);
            eqTreble = treble;
        }
        power.store (*this);
    }

    // A stage's smoothing low-pass in double, then its output level.
    struct Smoothing
    {
        Smoothing (const AmpStage& stage, float stageLevel) noexcept
            : coeff (stage.smoothingCoeff), gain (1.0 - stage.smoothingCoeff), state (stage.smoothingState), level (stageLevel)
        {
        }

        // y = x + (y - x) c regrouped as y c + x (1 - c): one multiply-add on the feedback path.
        inline float process (float t) noexcept
        {
            state = state * coeff + t * gain;
            return (float) state * level;
        }

        double coeff, gain, state;
        float level;
    };

    // The power amp over one segment: its knob-dependent constants and its state, in registers.
    struct PowerAmp
    {
        explicit PowerAmp (const TubeAmp& amp) noexcept
            : headroom (amp.voicing.headroom),
              // The loop runs in units of the headroom (every voicing's is 1, where this changes
              // nothing), so the sag reads |y| and sets the ceiling without a multiply on its path.
              drive (amp.powerDriveGain / headroom),
              gain (amp.outputGain * headroom),
              depth (amp.sagDepthNow),
              attack (amp.sagAttack),
              release (amp.sagRelease),
              presenceP (amp.presenceCoeff),
              resonanceP (amp.resonanceCoeff),
              resonanceGain (1.0 - amp.resonanceCoeff),
              dcP (amp.outputDcCoeff),
              feedbackWeight (amp.voicing.feedbackAmount),
              presenceRest (-(double) amp.presenceFeedback * presenceP),
              resonanceRest (-(double) amp.voicing.resonanceAmount * resonanceP),
              ofLast (1.0 - (double) amp.presenceFeedback * presenceP - (double) amp.voicing.resonanceAmount * resonanceGain),
              feedbackOfLast ((float) (feedbackWeight * ofLast)),
              last (amp.lastPowerOutput),
              sag (amp.sag),
              presence (amp.presenceState),
              low (amp.resonanceState),
              dc (amp.outputDcState),
              // The previous sample's feedback came from the weights before this control tick.
              rest (amp.feedback - ofLast * amp.lastPowerOutput)
        {
        }

        // The feedback y - presence (y) w_p - resonance (y) w_r is the linear c y + d, where d needs
        // only the two one-poles' state before y. So from one sample's y to the next sample's clip
        // there is one multiply and one subtraction; the one-poles run beside it, in double.
        inline float process (float x) noexcept
        {
            const float z = (x * drive - (float) (feedbackWeight * rest)) - feedbackOfLast * last;
            // Sag: a loaded supply lowers the ceiling the output saturates towards.
            const float h = 1.0f - std::min (sag, 1.0f) * depth;
            const float y = powerAmpSaturation (z, h);

            const float a = std::abs (y);
            sag = a + (sag - a) * (sag < a ? attack : release);

            // Feeding back less treble (presence) and less bass (resonance) boosts both.
            const double yd = y, step = yd - last;
            rest = presenceRest * (presence - last) + resonanceRest * low;
            presence = presenceP * (step + presence);
            low = low * resonanceP + yd * resonanceGain;

            dc = dcP * (step + dc);
            last = y;
            return (float) dc * gain;
        }

        void store (TubeAmp& amp) const noexcept
        {
            amp.lastPowerOutput = last;
            amp.sag = sag;
            amp.feedback = ofLast * last + rest;
            amp.presenceState = presence;
            amp.resonanceState = low;
            amp.outputDcState = dc;
        }

        const float headroom, drive, gain, depth, attack, release;
        const double presenceP, resonanceP, resonanceGain, dcP, feedbackWeight, presenceRest, resonanceRest, ofLast;
        const float feedbackOfLast;
        float last, sag;
        double presence, low, dc, rest;
    };

    //==============================================================================
    double sampleRate = 48000.0;
    double oversampledRate = 48000.0 * 16.0;
    int maxBlock = 1;
    int channel = 0;
    AmpVoicing voicing;

    std::unique_ptr<Oversampler> oversampler;
    juce::AudioBuffer<float> workBuffer;

    double inputDcCoeff = 0.0, inputDcIn = 0.0, inputDcOut = 0.0;
    Biquad inputHighPass;
    bool inputHighPassOn = false;

    std::array<AmpStage, 4> stages {};

    Biquad postLowPass1, postLowPass2, postShelf, postPeak;
    bool postShelfOn = false, postPeakOn = false;

    ToneStack toneStack;

    Biquad eqBass, eqMid, eqTreble;
    bool knobEqOn = false;

    double presenceCoeff = 0.0, presenceState = 0.0;
    double resonanceCoeff = 0.0, resonanceState = 0.0;
    double outputDcCoeff = 0.0, outputDcState = 0.0;
    float lastPowerOutput = 0.0f, sag = 0.0f;
    double feedback = 0.0;
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f, sagAttack = 0.0f, sagRelease = 0.0f;

    AmpSettings settings;
    LinearRamp gainRamp, bassRamp, midRamp, trebleRamp, presenceRamp, masterRamp;
    std::array<float, 6> lastApplied { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    int controlCountdown = 0;

    float inputGain = 1.0f, toneMakeup = 1.0f, powerDriveGain = 0.0f, presenceFeedback = 0.0f;
    float outputGain = 1.0f, sagDepthNow = 0.0f;
};

} // namespace ovra
