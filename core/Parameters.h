/*
 * Declares the parameter vocabulary shared by the layout, the processor and the presets: the
 * ParamIndex host order, the tables of amp knobs, EQ bands and cabinet IDs, the choice lists and
 * the value-to-text functions. ParamIndex, parameterIDs() and the order in which
 * createParameterLayout adds parameters must agree entry for entry. The static_assert pins the
 * count at 59.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace ovra
{

// Host order of the 59 parameters; also the order of the processor's raw-value table.
enum ParamIndex : int
{
    // The six amp knobs, then channel. Each enumerator is the index of the same-named ID in
    // parameterIDs().
    pGain, pBass, pMid, pTreble, pPresence, pMaster, pChannel,
    pBypass, pGateOn, pGateThresh, pDoublerOn, pDoubler,
    pRoomOn, pRoom, pRevSpring, pRevRoom, pOdOn, pOdAmount, pVowelOn, pVowelAmount,
    // Within each cab slot, the entries follow CabColumn order.
    pCabModeA, pSpeakerA, pCabinetA, pMicA, pMicPosA, pMicDistA, pCabLevelA, pCabPanA,
    pCabModeB, pSpeakerB, pCabinetB, pMicB, pMicPosB, pMicDistB, pCabLevelB, pCabPanB,
    pCabBOn, pDelayOn, pDelayTime, pDelayFb, pDelayMix, pDelaySync, pDelayDiv,
    pCompOn, pComp, pEqOn, pEqPos,
    // The twelve EQ gains run contiguously from pEq31 to pEqHigh, and the processor relies on this
    // when it reads them as pEq31 + band.
    pEq31, pEq62, pEq125, pEq250, pEq500, pEq1k, pEq2k, pEq4k, pEq8k, pEq16k, pEqLow, pEqHigh,
    // A count, not a parameter; it sizes the ID table and the raw-value table.
    numParameters
};

static_assert (numParameters == 59);

struct AmpKnob
{
    const char* id;
    const char* name;
    float defaultValue;
};

// The order here is the layout order of the first six parameters, and the defaults are on the
// 0..10 knob scale.
inline constexpr std::array<AmpKnob, 6> ampKnobTable { { { "gain", "Gain", 6.0f },
                                                          { "bass", "Bass", 5.0f },
                                                          { "mid", "Mid", 6.5f },
                                                          { "treble", "Treble", 6.0f },
                                                          { "presence", "Presence", 5.5f },
                                                          { "master", "Master", 5.0f } } };

// eqBandLabels below must stay index-aligned with these IDs.
inline constexpr std::array<const char*, 10> eqBandIDs { "eq31", "eq62", "eq125", "eq250", "eq500",
                                                         "eq1k", "eq2k", "eq4k", "eq8k", "eq16k" };

inline constexpr std::array<const char*, 10> eqBandLabels { "31 Hz", "62 Hz", "125 Hz", "250 Hz", "500 Hz",
                                                            "1 kHz", "2 kHz", "4 kHz", "8 kHz", "16 kHz" };

// Columns: mode, speaker, cabinet, mic, mic position, mic distance, level, pan.
enum CabColumn : int { cabMode, cabSpeaker, cabCabinet, cabMic, cabMicPos, cabMicDist, cabLevel, cabPan };

// Row 0 is cabinet A and row 1 is cabinet B; each row is indexed by CabColumn.
inline constexpr std::array<std::array<const char*, 8>, 2> cabParameterIDs { {
    { "cabMode", "speaker", "cabinet", "mic", "micPos", "micDist", "cabLevelA", "cabPanA" },
    { "cabMode2", "speaker2", "cabinet2", "mic2", "micPos2", "micDist2", "cabLevelB", "cabPanB" } } };

// Every string ID in host order.
const std::array<const char*, numParameters>& parameterIDs();

// In each choice list, the index is the stored choice value.
const juce::StringArray& ampChannelNames();
const juce::StringArray& speakerNames();
const juce::StringArray& cabinetNames();
const juce::StringArray& micNames();
const juce::StringArray& delayDivisionNames();

// Value-to-text rules of the float parameters; v is in the parameter's own range.
juce::String knobText (float v);
juce::String percentText (float v);
juce::String gateThresholdText (float v);
juce::String micPositionText (float v);
juce::String micDistanceText (float v);
juce::String cabLevelText (float v);
juce::String panText (float v);
juce::String delayTimeText (float v);
juce::String eqGainText (float v);

// Returns a new layout on each call; the processor passes it to its value tree state once, in its
// constructor.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace ovra
