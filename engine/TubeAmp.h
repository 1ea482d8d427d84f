#pragma once

#include "engine/AmpVoicings.h"
#include "engine/Biquad.h"
#include "engine/DspHelpers.h"
#include "engine/LinearRamp.h"
#include "engine/ToneStack.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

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

        // The channel-count constructor adds a pass-through stage; clear it so only the half-band
        // stages below run and the factor is exactly 2^exponent.
        oversampler = std::make_unique<juce::dsp::Oversampling<float>> (1);
        oversampler->clearOversamplingStages();
        for (int i = 0; i < exponent; ++i)
        {
            const float widthUp = i == 0 ? 0.05f : 0.10f;
            const float widthDown = i == 0 ? 0.06f : 0.12f;
            oversampler->addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                               widthUp,
                                               -90.0f + 10.0f * (float) i,
                                               widthDown,
                                               -75.0f + 10.0f * (float) i);
        }
        oversampler->initProcessing ((size_t) maxBlock);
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

        juce::dsp::AudioBlock<float> block (workBuffer);
        block = block.getSubBlock (0, (size_t) n);
        auto up = oversampler->processSamplesUp (block);
        float* x = up.getChannelPointer (0);
        const int total = (int) up.getNumSamples();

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

        oversampler->processSamplesDown (block);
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
    void processSegment (float* x, int n) noexcept
    {
        {
            Biquad highPass = inputHighPass;
            const bool highPassOn = inputHighPassOn;
            const float gain = inputGain;
            for (int i = 0; i < n; ++i)
                x[i] = (highPassOn ? highPass.processSample (x[i]) : x[i]) * gain;
            inputHighPass = highPass;
        }

        for (int s = 0; s < voicing.numStages; ++s)
            runStage (s, x, n);

        runPostFilters (x, n);

        toneStack.process (x, n, toneMakeup);

        if (knobEqOn)
        {
            // One loop for the three bands, so their recurrences overlap instead of queueing.
            Biquad bass = eqBass, mid = eqMid, treble = eqTreble;
            for (int i = 0; i < n; ++i)
                x[i] = treble.processSample (mid.processSample (bass.processSample (x[i])));
            eqBass = bass;
            eqMid = mid;
            eqTreble = treble;
        }

        runPowerAmp (x, n);
    }

    void runStage (int index, float* x, int n) noexcept
    {
        auto& stage = stages[(size_t) index];
        const int mask = (stage.shelfOn ? 1 : 0) | (stage.peakOn ? 2 : 0) | (stage.brightOn ? 4 : 0);
        switch (mask)
        {
            case 0: runStageWith<false, false, false> (index, x, n); break;
            case 1: runStageWith<true, false, false> (index, x, n); break;
            case 2: runStageWith<false, true, false> (index, x, n); break;
            case 3: runStageWith<true, true, false> (index, x, n); break;
            case 4: runStageWith<false, false, true> (index, x, n); break;
            case 5: runStageWith<true, false, true> (index, x, n); break;
            case 6: runStageWith<false, true, true> (index, x, n); break;
            default: runStageWith<true, true, true> (index, x, n); break;
        }
    }

    // One triode stage; the filter choice is a template so each combination is one tight loop.
    template <bool withShelf, bool withPeak, bool withBright>
    void runStageWith (int index, float* x, int n) noexcept
    {
        auto& stage = stages[(size_t) index];
        const float level = voicing.stages[(size_t) index].level;
        const double couplingCoeff = stage.couplingCoeff, smoothingCoeff = stage.smoothingCoeff;
        // y = x + (y - x) c regrouped as y c + x (1 - c): one multiply-add on the feedback path.
        const double smoothingGain = 1.0 - smoothingCoeff;
        const float drive = stage.drive, bias = stage.bias, offset = stage.offset;
        const float invKneePositive = stage.invKneePositive, invKneeNegative = stage.invKneeNegative;
        const float attack = envelopeAttack, release = envelopeRelease;

        double couplingIn = stage.couplingIn, couplingOut = stage.couplingOut, smoothing = stage.smoothingState;
        float envelope = stage.envelope;
        Biquad shelf = stage.shelf, peak = stage.peak, bright = stage.bright;

        // Two passes: the linear filters first, then the clipper. Each pass keeps the chain of work
        // per sample short, so the processor overlaps many samples within each pass.
        for (int i = 0; i < n; ++i)
        {
            const double in = x[i];
            couplingOut = couplingCoeff * ((in - couplingIn) + couplingOut);
            couplingIn = in;
            float s = (float) couplingOut;

            if constexpr (withShelf)
                s = shelf.processSample (s);
            if constexpr (withPeak)
                s = peak.processSample (s);
            if constexpr (withBright)
                s = bright.processSample (s);

            const float v = s * drive;
            const float p = std::max (v, 0.0f);
            envelope = p + (envelope - p) * (envelope < p ? attack : release);
            x[i] = v;
        }

        for (int i = 0; i < n; ++i)
        {
            // The triode inverts: a rising grid pulls the plate down.
            const float t = offset - clip (x[i] + bias, invKneePositive, invKneeNegative);
            smoothing = smoothing * smoothingCoeff + t * smoothingGain;
            x[i] = (float) smoothing * level;
        }

        stage.couplingIn = couplingIn;
        stage.couplingOut = couplingOut;
        stage.smoothingState = smoothing;
        stage.envelope = envelope;
        stage.shelf = shelf;
        stage.peak = peak;
        stage.bright = bright;
    }

    void runPostFilters (float* x, int n) noexcept
    {
        const int mask = (postShelfOn ? 1 : 0) | (postPeakOn ? 2 : 0);
        switch (mask)
        {
            case 0: runPostFiltersWith<false, false> (x, n); break;
            case 1: runPostFiltersWith<true, false> (x, n); break;
            case 2: runPostFiltersWith<false, true> (x, n); break;
            default: runPostFiltersWith<true, true> (x, n); break;
        }
    }

    template <bool withShelf, bool withPeak>
    void runPostFiltersWith (float* x, int n) noexcept
    {
        Biquad low1 = postLowPass1, low2 = postLowPass2, shelf = postShelf, peak = postPeak;
        for (int i = 0; i < n; ++i)
        {
            float s = low2.processSample (low1.processSample (x[i]));
            if constexpr (withShelf)
                s = shelf.processSample (s);
            if constexpr (withPeak)
                s = peak.processSample (s);
            x[i] = s;
        }
        postLowPass1 = low1;
        postLowPass2 = low2;
        postShelf = shelf;
        postPeak = peak;
    }

    void runPowerAmp (float* x, int n) noexcept
    {
        // The loop runs in units of the headroom (every voicing's is 1, where this changes nothing),
        // so the sag reads |y| and sets the ceiling without a multiply on its path.
        const float headroom = voicing.headroom, drive = powerDriveGain / headroom, gain = outputGain * headroom;
        const float depth = sagDepthNow, attack = sagAttack, release = sagRelease;
        const double presenceP = presenceCoeff, resonanceP = resonanceCoeff, dcP = outputDcCoeff;
        const double resonanceGain = 1.0 - resonanceP;

        // The feedback y - presence (y) w_p - resonance (y) w_r is the linear c y + d, where d needs
        // only the two one-poles' state before y. So from one sample's y to the next sample's clip
        // there is one multiply and one subtraction; the one-poles run beside it, in double.
        const double presenceWeight = presenceFeedback, resonanceWeight = voicing.resonanceAmount;
        const double feedbackWeight = voicing.feedbackAmount;
        const double presenceRest = -presenceWeight * presenceP, resonanceRest = -resonanceWeight * resonanceP;
        const double c = 1.0 - presenceWeight * presenceP - resonanceWeight * resonanceGain;
        const float feedbackOfLast = (float) (feedbackWeight * c);

        float last = lastPowerOutput, sagLevel = sag;
        double presence = presenceState, low = resonanceState, dc = outputDcState;
        // The previous sample's feedback came from the weights before this control tick.
        double rest = feedback - c * last;

        for (int i = 0; i < n; ++i)
        {
            const float z = (x[i] * drive - (float) (feedbackWeight * rest)) - feedbackOfLast * last;
            // Sag: a loaded supply lowers the ceiling the output saturates towards.
            const float h = 1.0f - std::min (sagLevel, 1.0f) * depth;
            const float y = powerAmpSaturation (z, h);

            const float a = std::abs (y);
            sagLevel = a + (sagLevel - a) * (sagLevel < a ? attack : release);

            // Feeding back less treble (presence) and less bass (resonance) boosts both.
            const double yd = y, step = yd - last;
            rest = presenceRest * (presence - last) + resonanceRest * low;
            presence = presenceP * (step + presence);
            low = low * resonanceP + yd * resonanceGain;

            dc = dcP * (step + dc);
            x[i] = (float) dc * gain;
            last = y;
        }

        lastPowerOutput = last;
        sag = sagLevel;
        feedback = c * last + rest;
        presenceState = presence;
        resonanceState = low;
        outputDcState = dc;
    }

    //==============================================================================
    double sampleRate = 48000.0;
    double oversampledRate = 48000.0 * 16.0;
    int maxBlock = 1;
    int channel = 0;
    AmpVoicing voicing;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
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
