/*
 * Holds the tone settings of the three amp channels as constant data. An AmpStageSettings
 * describes one preamp stage. An AmpVoicing holds up to four of them, plus the channel's gain
 * range, filters, tone-stack parts, power-stage and low-gain values. detail::ampStage turns a row
 * of fifteen numbers into a stage, and detail::makeAmpVoicings fills one voicing per channel.
 * ampVoicings hands every caller the same table, built by the first call.
 */
#pragma once

#include "engine/ToneStack.h"

#include <array>

namespace ovra
{

// One preamp triode stage: coupling high-pass, optional shelf/peak/bright filters, an asymmetric
// soft clipper with an envelope-driven bias shift, and a smoothing low-pass.
struct AmpStageSettings
{
    float couplingHz = 20.0f;
    float shelfHz = 200.0f;
    float shelfDb = 0.0f; // runs only when |shelfDb| > 0.01
    float peakHz = 1000.0f;
    float peakDb = 0.0f; // runs only when |peakDb| > 0.01
    float peakQ = 0.7f;
    float brightHz = 2000.0f;
    float brightDb = 0.0f; // first stage only, runs when > 0.01
    float drive = 1.0f;
    float bias = 0.1f;
    float kneePositive = 1.0f;
    float kneeNegative = 1.5f;
    float biasShift = 0.3f; // bias drop per unit of stage envelope
    float smoothingHz = 12000.0f;
    float level = 1.0f;
};

// One amp channel. "Low gain" fields are the values the gain knob fades towards at 0; a value of
// -99 dB or less (or 1 Hz or less for the high-pass) means "not used".
struct AmpVoicing
{
    const char* name = "";
    // Counts the filled entries of stages, so it can be at most the array's four slots; the table
    // sets 2, 3 and 4 for the three channels.
    int numStages = 2;
    // Only the first numStages entries are filled by the table; the others keep AmpStageSettings'
    // defaults.
    std::array<AmpStageSettings, 4> stages {};
    float gainLowDb = 0.0f;
    float gainHighDb = 0.0f;
    float stage2BoostDb = 0.0f;
    float inputHighPassHz = 0.0f; // 1 or less: no input high-pass
    float lowPassHz = 10000.0f;
    float lowShelfHz = 120.0f;
    float lowShelfDb = 0.0f;
    float midPeakHz = 1000.0f;
    float midPeakDb = 0.0f;
    float midPeakQ = 0.7f;
    ToneStackParts toneStackParts {};
    float toneMakeupDb = 0.0f;
    float powerDrive = 1.0f;
    float feedbackAmount = 0.0f;
    float presenceHz = 3000.0f;
    float presenceScale = 1.0f;
    float resonanceHz = 100.0f;
    float resonanceAmount = 0.0f;
    float sagDepth = 0.0f;
    float headroom = 1.0f;
    float outputDb = 0.0f;
    // Following the rule above, 0 here (as in the clean channel) means no low-gain high-pass,
    // while rhythm's 55 Hz and lead's 65 Hz are used.
    float lowGainHighPassHz = 0.0f;
    // The default of -100 dB sits below the -99 dB mark, so a voicing that leaves this field alone
    // uses no low-gain peak.
    float lowGainPeakDb = -100.0f;
    float lowGainBrightDb = -100.0f;
    float lowGainDriveBoost = 0.0f;
    float lowGainSagDepth = 0.0f;
    float lowGainOutputDb = 0.0f;
};

namespace detail
{
    // Arguments in the field order of AmpStageSettings, so each call reads as one table row.
    inline AmpStageSettings ampStage (float couplingHz, float shelfHz, float shelfDb, float peakHz, float peakDb,
                                      float peakQ, float brightHz, float brightDb, float drive, float bias,
                                      float kneePositive, float kneeNegative, float biasShift, float smoothingHz,
                                      float level) noexcept
    {
        // Brace initialisation follows declaration order and every field is a float, so reordering
        // either the struct's fields or these parameters would silently move values into the wrong
        // fields.
        return { couplingHz, shelfHz, shelfDb, peakHz, peakDb, peakQ, brightHz, brightDb,
                 drive, bias, kneePositive, kneeNegative, biasShift, smoothingHz, level };
    }

    inline std::array<AmpVoicing, 3> makeAmpVoicings() noexcept
    {
        // Value-initialised, so any field a channel below does not assign keeps its default from
        // AmpVoicing.
        std::array<AmpVoicing, 3> v {};

        auto& clean = v[0];
        clean.name = "CLEAN";
        clean.numStages = 2;
        // Read in field order, this first clean stage has an 18 Hz coupling and +6 dB bright at
        // 2400 Hz, which passes the 0.01 threshold. Its shelf and peak gains are 0, so those
        // filters do not run.
        clean.stages[0] = ampStage (18, 200, 0, 1000, 0, 0.7f, 2400, 6, 1, 0.1f, 1.25f, 1.9f, 0.2f, 16000, 1);
        // Here both the +1.5 dB shelf at 140 Hz and the -3.5 dB peak at 2400 Hz pass the 0.01
        // thresholds and run. The 0 dB bright gain would not run even if this were a first stage.
        clean.stages[1] = ampStage (28, 140, 1.5f, 2400, -3.5f, 0.6f, 2000, 0, 1.6f, 0.14f, 1.3f, 1.9f, 0.3f, 10000,
                                    0.85f);
        clean.gainLowDb = -8.0f;
        clean.gainHighDb = 16.0f;
        clean.stage2BoostDb = 0.0f;
        // Zero is 1 Hz or less, so the clean channel has no input high-pass, while rhythm (90 Hz)
        // and lead (105 Hz) do.
        clean.inputHighPassHz = 0.0f;
        clean.lowPassHz = 11000.0f;
        clean.lowShelfHz = 120.0f;
        clean.lowShelfDb = 2.0f;
        clean.midPeakHz = 2200.0f;
        clean.midPeakDb = 0.0f;
        clean.midPeakQ = 0.8f;
        clean.toneStackParts = { 2.5e-10, 2e-08, 2e-08, 250000.0, 1e6, 25000.0, 56000.0 };
        clean.toneMakeupDb = 10.0f;
        clean.powerDrive = 2.1f;
        clean.feedbackAmount = 0.65f;
        clean.presenceHz = 3000.0f;
        clean.presenceScale = 1.3f;
        clean.resonanceHz = 110.0f;
        clean.resonanceAmount = 0.3f;
        clean.sagDepth = 0.16f;
        clean.headroom = 1.0f;
        clean.outputDb = -4.5f;
        clean.lowGainHighPassHz = 0.0f;
        // Together with the 0 Hz high-pass above, both low-gain gains at -100 dB mean the clean
        // channel uses none of the low-gain filters.
        clean.lowGainPeakDb = -100.0f;
        clean.lowGainBrightDb = -100.0f;
        clean.lowGainDriveBoost = 0.0f;
        clean.lowGainSagDepth = 0.0f;
        clean.lowGainOutputDb = 0.0f;

        auto& rhythm = v[1];
        rhythm.name = "RHYTHM";
        rhythm.numStages = 3;
        rhythm.stages[0] = ampStage (20, 190, -2, 800, 5, 0.6f, 2000, 5, 2, 0.18f, 1, 1.5f, 0.35f, 14000, 1);
        rhythm.stages[1] = ampStage (75, 200, 0, 1000, 3, 0.8f, 2000, 0, 4.5f, 0.22f, 1, 1.4f, 0.25f, 6500, 0.6f);
        // Rhythm's third stage and lead's third stage are the only ones in the table with a
        // negative bias.
        rhythm.stages[2] = ampStage (45, 200, 0, 700, 4, 0.7f, 2000, 0, 3, -0.25f, 1, 1.2f, 0.2f, 6000, 0.7f);
        rhythm.gainLowDb = -2.0f;
        rhythm.gainHighDb = 32.0f;
        rhythm.stage2BoostDb = 0.0f;
        rhythm.inputHighPassHz = 90.0f;
        rhythm.lowPassHz = 7000.0f;
        rhythm.lowShelfHz = 110.0f;
        rhythm.lowShelfDb = 8.0f;
        rhythm.midPeakHz = 3200.0f;
        rhythm.midPeakDb = -5.0f;
        rhythm.midPeakQ = 0.7f;
        rhythm.toneStackParts = { 4.7e-10, 2.2e-08, 2.2e-08, 220000.0, 1e6, 22000.0, 33000.0 };
        rhythm.toneMakeupDb = 8.0f;
        rhythm.powerDrive = 0.3f;
        rhythm.feedbackAmount = 0.75f;
        rhythm.presenceHz = 2600.0f;
        rhythm.presenceScale = 1.2f;
        rhythm.resonanceHz = 95.0f;
        rhythm.resonanceAmount = 1.0f;
        rhythm.sagDepth = 0.1f;
        rhythm.headroom = 1.0f;
        rhythm.outputDb = 7.1f;
        rhythm.lowGainHighPassHz = 55.0f;
        rhythm.lowGainPeakDb = 2.5f;
        rhythm.lowGainBrightDb = 3.0f;
        rhythm.lowGainDriveBoost = 0.8f;
        rhythm.lowGainSagDepth = 0.12f;
        rhythm.lowGainOutputDb = -3.2f;

        auto& lead = v[2];
        lead.name = "LEAD";
        lead.numStages = 4;
        lead.stages[0] = ampStage (25, 300, -4, 750, 4, 0.8f, 2000, 0, 2.2f, 0.2f, 1, 1.5f, 0.35f, 12000, 1);
        lead.stages[1] = ampStage (90, 200, 0, 1200, 1.5f, 0.8f, 2000, 0, 5.5f, 0.25f, 1, 1.4f, 0.3f, 8000, 0.6f);
        lead.stages[2] = ampStage (60, 200, 0, 800, 3, 0.7f, 2000, 0, 4.5f, -0.2f, 1, 1.25f, 0.25f, 6000, 0.6f);
        lead.stages[3] = ampStage (40, 200, 0, 1000, 0, 0.7f, 2000, 0, 2.5f, 0.15f, 1, 1.5f, 0.2f, 5800, 0.8f);
        lead.gainLowDb = 4.0f;
        lead.gainHighDb = 38.0f;
        // Only the lead channel sets a stage-2 boost; the other two leave it at 0 dB.
        lead.stage2BoostDb = 8.0f;
        lead.inputHighPassHz = 105.0f;
        lead.lowPassHz = 6800.0f;
        lead.lowShelfHz = 110.0f;
        lead.lowShelfDb = 8.0f;
        lead.midPeakHz = 3200.0f;
        lead.midPeakDb = -5.0f;
        lead.midPeakQ = 0.7f;
        lead.toneStackParts = { 4.7e-10, 2.2e-08, 2.2e-08, 250000.0, 1e6, 25000.0, 47000.0 };
        lead.toneMakeupDb = 8.0f;
        lead.powerDrive = 0.35f;
        lead.feedbackAmount = 0.78f;
        lead.presenceHz = 2800.0f;
        lead.presenceScale = 1.2f;
        lead.resonanceHz = 90.0f;
        lead.resonanceAmount = 1.0f;
        lead.sagDepth = 0.12f;
        lead.headroom = 1.0f;
        lead.outputDb = 5.0f;
        lead.lowGainHighPassHz = 65.0f;
        lead.lowGainPeakDb = 2.0f;
        // At -100 dB the lead channel uses no low-gain bright, unlike rhythm's +3 dB.
        lead.lowGainBrightDb = -100.0f;
        lead.lowGainDriveBoost = 0.7f;
        lead.lowGainSagDepth = 0.1f;
        lead.lowGainOutputDb = -4.0f;

        return v;
    }
} // namespace detail

// "CLEAN", "RHYTHM", "LEAD" in channel order; built once, thread-safely, on first use.
inline const std::array<AmpVoicing, 3>& ampVoicings() noexcept
{
    // A function-local static, so the returned reference stays valid for the rest of the program
    // and callers may keep it.
    static const std::array<AmpVoicing, 3> table = detail::makeAmpVoicings();
    return table;
}

} // namespace ovra
