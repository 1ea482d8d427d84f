/*
 * Builds the host parameter set: the string IDs in host order, the choice lists, the value-to-text
 * rules, and the layout that creates each float, choice and bool parameter with its range, default
 * and text function. The layout adds parameters in the same order as parameterIDs() and the
 * ParamIndex enum, so index i, ID i and the i-th host parameter all name the same control. Each
 * parameter gets version 1 in its ParameterID, and the displayed text of each float comes from one
 * of the text functions here.
 */
#include "core/Parameters.h"

namespace ovra
{

const std::array<const char*, numParameters>& parameterIDs()
{
    // The cab entries come from cabParameterIDs in column order and the band entries from
    // eqBandIDs, so they follow those tables. The other entries are written out here and must stay
    // in ParamIndex order.
    static const std::array<const char*, numParameters> ids {
        "gain", "bass", "mid", "treble", "presence", "master", "channel",
        "bypass", "gateOn", "gateThresh", "doublerOn", "doubler",
        "roomOn", "room", "revSpring", "revRoom", "odOn", "odAmount", "vowelOn", "vowelAmount",
        cabParameterIDs[0][0], cabParameterIDs[0][1], cabParameterIDs[0][2], cabParameterIDs[0][3],
        cabParameterIDs[0][4], cabParameterIDs[0][5], cabParameterIDs[0][6], cabParameterIDs[0][7],
        cabParameterIDs[1][0], cabParameterIDs[1][1], cabParameterIDs[1][2], cabParameterIDs[1][3],
        cabParameterIDs[1][4], cabParameterIDs[1][5], cabParameterIDs[1][6], cabParameterIDs[1][7],
        "cabBOn", "delayOn", "delayTime", "delayFb", "delayMix", "delaySync", "delayDiv",
        "compOn", "comp", "eqOn", "eqPos",
        eqBandIDs[0], eqBandIDs[1], eqBandIDs[2], eqBandIDs[3], eqBandIDs[4],
        eqBandIDs[5], eqBandIDs[6], eqBandIDs[7], eqBandIDs[8], eqBandIDs[9],
        "eqLow", "eqHigh"
    };
    return ids;
}

const juce::StringArray& ampChannelNames()
{
    // The index is the channel parameter's value: 0 CLEAN, 1 RHYTHM (the layout default), 2 LEAD,
    // which matches the processor's clamp to 0..2.
    static const juce::StringArray names { "CLEAN", "RHYTHM", "LEAD" };
    return names;
}

const juce::StringArray& speakerNames()
{
    static const juce::StringArray names { "V30", "GREENBACK", "G12T-75", "CREAMBACK" };
    return names;
}

const juce::StringArray& cabinetNames()
{
    static const juce::StringArray names { "4x12 CLOSED", "2x12 CLOSED", "2x12 OPEN", "1x12 OPEN" };
    return names;
}

const juce::StringArray& micNames()
{
    static const juce::StringArray names { "DYNAMIC 57", "DYNAMIC 421", "RIBBON 121", "CONDENSER 87" };
    return names;
}

const juce::StringArray& delayDivisionNames()
{
    // Fourteen entries whose index is the stored delayDiv value. "." marks dotted and "T" triplet
    // divisions, and the default index 4 is 1/4.
    static const juce::StringArray names { "1/1",   "1/2",  "1/2.", "1/2T",  "1/4",   "1/4.", "1/4T",
                                           "1/8",   "1/8.", "1/8T", "1/16",  "1/16.", "1/16T", "1/32" };
    return names;
}

namespace
{
    // One decimal place, for example 6.5 -> "6.5". The knob, gate, distance, level and EQ texts
    // all use it.
    juce::String oneDecimal (float v) { return juce::String (v, 1); }
} // namespace

// juce::roundToInt sends ties to the even neighbour, as the host shows them (70.5 -> 70, 71.5 -> 72).
juce::String knobText (float v) { return oneDecimal (v); }
// Rounds to a whole number, for example 49.1 -> "49 %".
juce::String percentText (float v) { return juce::String (juce::roundToInt (v)) + " %"; }
juce::String gateThresholdText (float v) { return oneDecimal (v) + " dB"; }

juce::String micPositionText (float v)
{
    // Positions below 8 read CAP and above 92 read EDGE. Between them the percentage is shown, for
    // example 29.8 -> "30 %".
    if (v < 8.0f)
        return "CAP";
    if (v > 92.0f)
        return "EDGE";
    return percentText (v);
}

// Maps the 0..100 control onto 1.0..30.0 cm: 10 -> 3.9 cm, 18 -> 6.2 cm.
juce::String micDistanceText (float v) { return oneDecimal (v * 0.29f + 1.0f) + " cm"; }

// Only values above 0.05 get a plus sign, so a value that shows as 0.0 stays unsigned: 0.04 ->
// "0.0 dB", 0.1 -> "+0.1 dB".
juce::String cabLevelText (float v) { return (v > 0.05f ? "+" : "") + oneDecimal (v) + " dB"; }

juce::String panText (float v)
{
    // The value is rounded first, so -0.4 reads C and -37.6 reads L38. The sign picks the side and
    // the magnitude is the number.
    const int r = juce::roundToInt (v);
    if (r == 0)
        return "C";
    return r < 0 ? "L" + juce::String (-r) : "R" + juce::String (r);
}

juce::String delayTimeText (float v) { return juce::String (juce::roundToInt (v)) + " ms"; }

juce::String eqGainText (float v)
{
    // Below the display resolution: never a signed zero.
    if (std::abs (v) < 0.05f)
        return "0.0 dB";
    // Positive values carry a plus, for example 3.2 -> "+3.2 dB", and negative ones keep their own
    // minus.
    return (v > 0.0f ? "+" : "") + oneDecimal (v) + " dB";
}

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using TextFunction = juce::String (*) (float);

    // Every float parameter is created here: generic, automatable, not meta and not inverted. The
    // text function is wrapped so that the host's maximum-length argument is ignored.
    void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
                   juce::NormalisableRange<float> range, float defaultValue, const juce::String& label,
                   TextFunction text)
    {
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withCategory (juce::AudioProcessorParameter::genericParameter)
                              .withMeta (false)
                              .withAutomatable (true)
                              .withInverted (false)
                              .withLabel (label)
                              .withStringFromValueFunction ([text] (float v, int) { return text (v); });
        // The ID string must equal the matching entry of parameterIDs(), because the processor
        // finds each parameter's raw value by that string.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range,
                                                                 defaultValue, attributes));
    }

    void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                    int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices,
                                                                  defaultIndex));
    }

    void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
    }

    // A linear range with a step; for example, linear (0, 10, 0.01) snaps values to hundredths.
    juce::NormalisableRange<float> linear (float start, float end, float interval) { return { start, end, interval }; }

    // 0..100 % in 0.1 steps, unless a lower maximum is passed, as delay feedback does with 90.
    void addPercent (Layout& layout, const juce::String& id, const juce::String& name, float defaultValue,
                     float maximum = 100.0f)
    {
        addFloat (layout, id, name, linear (0.0f, maximum, 0.1f), defaultValue, "%", percentText);
    }

    void addEqGain (Layout& layout, const juce::String& id, const juce::String& name)
    {
        // ±12 dB in 0.1 dB steps, with a flat default of 0 dB.
        addFloat (layout, id, name, linear (-12.0f, 12.0f, 0.1f), 0.0f, "dB", eqGainText);
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;

    // The six amp knobs share one 0..10 range in 0.01 steps with no unit label. They come first so
    // they take the indices pGain..pMaster.
    for (const auto& knob : ampKnobTable)
        addFloat (layout, knob.id, knob.name, linear (0.0f, 10.0f, 0.01f), knob.defaultValue, {}, knobText);

    addChoice (layout, "channel", "Channel", ampChannelNames(), 1);
    addBool (layout, "bypass", "Bypass", false);
    addBool (layout, "gateOn", "Gate", true);
    // The gate threshold runs from -90 to -20 dB, with a default of -58 dB.
    addFloat (layout, "gateThresh", "Gate Threshold", linear (-90.0f, -20.0f, 0.1f), -58.0f, "dB", gateThresholdText);
    addBool (layout, "doublerOn", "Doubler", false);
    addPercent (layout, "doubler", "Doubler Amount", 70.0f);
    addBool (layout, "roomOn", "Reverb", false);
    addPercent (layout, "room", "Reverb Mix", 25.0f);
    addPercent (layout, "revSpring", "Reverb Spring", 0.0f);
    addPercent (layout, "revRoom", "Reverb Room", 100.0f);
    addBool (layout, "odOn", "Overdrive", false);
    addPercent (layout, "odAmount", "Overdrive Amount", 100.0f);
    addBool (layout, "vowelOn", "Vowel", false);
    addPercent (layout, "vowelAmount", "Vowel Amount", 70.0f);

    // Per-slot defaults where the two cabinets differ. Mode, cabinet, level and pan have the same
    // defaults in both slots.
    struct SlotDefaults
    {
        int speaker, mic;
        float micPosition, micDistance;
    };
    // Slot A: speaker index 0, mic index 0, position 50, distance 10. Slot B: speaker index 1, mic
    // index 2, position 62, distance 18.
    constexpr SlotDefaults slotDefaults[2] { { 0, 0, 50.0f, 10.0f }, { 1, 2, 62.0f, 18.0f } };

    for (int slot = 0; slot < 2; ++slot)
    {
        const auto& ids = cabParameterIDs[(size_t) slot];
        const auto& defaults = slotDefaults[slot];
        // Level and pan always name their slot. Speaker, cabinet and mic get a prefix only for
        // slot B, so slot A's read plainly as Speaker, Cabinet and Mic.
        const juce::String levelPrefix = slot == 0 ? "Cab A " : "Cab B ";
        const juce::String selectionPrefix = slot == 0 ? "" : "Cab B ";

        // Parameters are added in CabColumn order, so slot 0 fills pCabModeA..pCabPanA and slot 1
        // fills pCabModeB..pCabPanB.
        addChoice (layout, ids[cabMode], slot == 0 ? "Cab Mode" : "Cab B Mode", { "SIM", "IR" }, 0);
        addChoice (layout, ids[cabSpeaker], selectionPrefix + "Speaker", speakerNames(), defaults.speaker);
        addChoice (layout, ids[cabCabinet], selectionPrefix + "Cabinet", cabinetNames(), 0);
        addChoice (layout, ids[cabMic], selectionPrefix + "Mic", micNames(), defaults.mic);
        addFloat (layout, ids[cabMicPos], selectionPrefix + "Mic Position", linear (0.0f, 100.0f, 0.1f),
                  defaults.micPosition, {}, micPositionText);
        addFloat (layout, ids[cabMicDist], selectionPrefix + "Mic Distance", linear (0.0f, 100.0f, 0.1f),
                  defaults.micDistance, {}, micDistanceText);
        addFloat (layout, ids[cabLevel], levelPrefix + "Level", linear (-24.0f, 6.0f, 0.1f), 0.0f, "dB", cabLevelText);
        // Pan in whole steps from -100 (left only in the processor's mix) to +100 (right only).
        addFloat (layout, ids[cabPan], levelPrefix + "Pan", linear (-100.0f, 100.0f, 1.0f), 0.0f, {}, panText);
    }

    addBool (layout, "cabBOn", "Cab B", false);
    addBool (layout, "delayOn", "Delay", false);
    // A four-argument range with skew 0.5, which gives the short end of 60..1200 ms more of the
    // control's travel. The default is 380 ms.
    addFloat (layout, "delayTime", "Delay Time", { 60.0f, 1200.0f, 1.0f, 0.5f }, 380.0f, "ms", delayTimeText);
    // Feedback tops out at 90 % instead of 100.
    addPercent (layout, "delayFb", "Delay Feedback", 35.0f, 90.0f);
    addPercent (layout, "delayMix", "Delay Mix", 22.0f);
    addBool (layout, "delaySync", "Delay Sync", false);
    addChoice (layout, "delayDiv", "Delay Division", delayDivisionNames(), 4);
    addBool (layout, "compOn", "Compressor", false);
    addPercent (layout, "comp", "Compressor Amount", 50.0f);
    addBool (layout, "eqOn", "EQ", false);
    // EQ placement: 0 is PRE and 1 is POST (the default). The processor runs the EQ before the
    // delay and reverb at 0, and after them at 1.
    addChoice (layout, "eqPos", "EQ Position", { "PRE", "POST" }, 1);

    // The ten band gains in eqBandIDs order, named from eqBandLabels (for example "EQ 31 Hz"). The
    // two shelves follow, so host order ends at pEqHigh.
    for (size_t band = 0; band < eqBandIDs.size(); ++band)
        addEqGain (layout, eqBandIDs[band], juce::String ("EQ ") + eqBandLabels[band]);

    addEqGain (layout, "eqLow", "EQ Low Shelf");
    addEqGain (layout, "eqHigh", "EQ High Shelf");

    return layout;
}

} // namespace ovra
