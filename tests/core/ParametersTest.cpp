/*
 * Checks that the processor exposes its parameters exactly as a fixed host-order table describes
 * them, and that its value texts, choice lists and id tables match. Each test gets a new fixture,
 * so each gets its own freshly built processor. The parameter helper looks a parameter up by id in
 * the processor's value tree state. The textAt helper turns a plain value into the text the host
 * would show. The table test also checks that the engine's raw value slot at each index is the
 * value tree state's own value for that id.
 */
#include "core/Parameters.h"
#include "core/PluginProcessor.h"
#include "support/JuceEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Selects which concrete JUCE parameter class a row's parameter must be.
enum class Kind { Float, Choice, Bool };

struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    // Plain-unit bounds, step and default, compared with the parameter's normalisable range and
    // its de-normalised default.
    float start, end, interval, defaultValue;
    const char* label;
};

// The host's parameter table, in host order.
const Row table[] = {
    { "gain", "Gain", Kind::Float, 0, 10, 0.01f, 6.0f, "" },
    { "bass", "Bass", Kind::Float, 0, 10, 0.01f, 5.0f, "" },
    { "mid", "Mid", Kind::Float, 0, 10, 0.01f, 6.5f, "" },
    { "treble", "Treble", Kind::Float, 0, 10, 0.01f, 6.0f, "" },
    { "presence", "Presence", Kind::Float, 0, 10, 0.01f, 5.5f, "" },
    { "master", "Master", Kind::Float, 0, 10, 0.01f, 5.0f, "" },
    { "channel", "Channel", Kind::Choice, 0, 2, 1, 1, "" },
    { "bypass", "Bypass", Kind::Bool, 0, 1, 1, 0, "" },
    { "gateOn", "Gate", Kind::Bool, 0, 1, 1, 1, "" },
    { "gateThresh", "Gate Threshold", Kind::Float, -90, -20, 0.1f, -58.0f, "dB" },
    { "doublerOn", "Doubler", Kind::Bool, 0, 1, 1, 0, "" },
    { "doubler", "Doubler Amount", Kind::Float, 0, 100, 0.1f, 70, "%" },
    { "roomOn", "Reverb", Kind::Bool, 0, 1, 1, 0, "" },
    { "room", "Reverb Mix", Kind::Float, 0, 100, 0.1f, 25, "%" },
    { "revSpring", "Reverb Spring", Kind::Float, 0, 100, 0.1f, 0, "%" },
    { "revRoom", "Reverb Room", Kind::Float, 0, 100, 0.1f, 100, "%" },
    { "odOn", "Overdrive", Kind::Bool, 0, 1, 1, 0, "" },
    { "odAmount", "Overdrive Amount", Kind::Float, 0, 100, 0.1f, 100, "%" },
    { "vowelOn", "Vowel", Kind::Bool, 0, 1, 1, 0, "" },
    { "vowelAmount", "Vowel Amount", Kind::Float, 0, 100, 0.1f, 70, "%" },
    { "cabMode", "Cab Mode", Kind::Choice, 0, 1, 1, 0, "" },
    { "speaker", "Speaker", Kind::Choice, 0, 3, 1, 0, "" },
    { "cabinet", "Cabinet", Kind::Choice, 0, 3, 1, 0, "" },
    { "mic", "Mic", Kind::Choice, 0, 3, 1, 0, "" },
    { "micPos", "Mic Position", Kind::Float, 0, 100, 0.1f, 50, "" },
    { "micDist", "Mic Distance", Kind::Float, 0, 100, 0.1f, 10, "" },
    { "cabLevelA", "Cab A Level", Kind::Float, -24, 6, 0.1f, 0, "dB" },
    { "cabPanA", "Cab A Pan", Kind::Float, -100, 100, 1, 0, "" },
    { "cabMode2", "Cab B Mode", Kind::Choice, 0, 1, 1, 0, "" },
    { "speaker2", "Cab B Speaker", Kind::Choice, 0, 3, 1, 1, "" },
    { "cabinet2", "Cab B Cabinet", Kind::Choice, 0, 3, 1, 0, "" },
    { "mic2", "Cab B Mic", Kind::Choice, 0, 3, 1, 2, "" },
    { "micPos2", "Cab B Mic Position", Kind::Float, 0, 100, 0.1f, 62, "" },
    { "micDist2", "Cab B Mic Distance", Kind::Float, 0, 100, 0.1f, 18, "" },
    { "cabLevelB", "Cab B Level", Kind::Float, -24, 6, 0.1f, 0, "dB" },
    { "cabPanB", "Cab B Pan", Kind::Float, -100, 100, 1, 0, "" },
    { "cabBOn", "Cab B", Kind::Bool, 0, 1, 1, 0, "" },
    { "delayOn", "Delay", Kind::Bool, 0, 1, 1, 0, "" },
    { "delayTime", "Delay Time", Kind::Float, 60, 1200, 1, 380, "ms" },
    { "delayFb", "Delay Feedback", Kind::Float, 0, 90, 0.1f, 35, "%" },
    { "delayMix", "Delay Mix", Kind::Float, 0, 100, 0.1f, 22, "%" },
    { "delaySync", "Delay Sync", Kind::Bool, 0, 1, 1, 0, "" },
    { "delayDiv", "Delay Division", Kind::Choice, 0, 13, 1, 4, "" },
    { "compOn", "Compressor", Kind::Bool, 0, 1, 1, 0, "" },
    { "comp", "Compressor Amount", Kind::Float, 0, 100, 0.1f, 50, "%" },
    { "eqOn", "EQ", Kind::Bool, 0, 1, 1, 0, "" },
    { "eqPos", "EQ Position", Kind::Choice, 0, 1, 1, 1, "" },
    { "eq31", "EQ 31 Hz", Kind::Float, -12, 12, 0.1f, 0, "dB" },
    { "eq62", "EQ 62 Hz", Kind::Float, -12, 12, 0.1f, 0, "dB" },
    { "eq125", "EQ 125 Hz", Kind::Float, -12, 12, 0.1f, 0, "dB" },
    { "eq250", "EQ 250 Hz", Kind::Float, -12, 12, 0.1f, 0, "dB" },
    { "eq500", "EQ 500 Hz", Kind::Float, -12, 12, 0.1f, 0, "dB" },
    { "eq1k", "EQ 1 kHz", Kind::Float, -12, 12, 0.1f, 0, "dB" },
    { "eq2k", "EQ 2 kHz", Kind::Float, -12, 12, 0.1f, 0, "dB" },
    { "eq4k", "EQ 4 kHz", Kind::Float, -12, 12, 0.1f, 0, "dB" },
    { "eq8k", "EQ 8 kHz", Kind::Float, -12, 12, 0.1f, 0, "dB" },
    { "eq16k", "EQ 16 kHz", Kind::Float, -12, 12, 0.1f, 0, "dB" },
    { "eqLow", "EQ Low Shelf", Kind::Float, -12, 12, 0.1f, 0, "dB" },
    { "eqHigh", "EQ High Shelf", Kind::Float, -12, 12, 0.1f, 0, "dB" },
};

struct ParametersTest : ::testing::Test
{
    OvraAudioProcessor processor;

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.valueTreeState.getParameter (id);
        // Throwing instead of returning null makes an unknown id fail the current test with its
        // name, since gtest reports exceptions thrown in a test body as failures.
        if (p == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id);
        return *p;
    }

    juce::String textAt (const char* id, float value)
    {
        auto& p = parameter (id);
        // getText takes a normalised value, so the plain value is converted first, and the
        // parameter's conversion snaps it to its step. For example, eq1k at -0.04 on a 0.1 grid
        // from -12 becomes -12 + 0.1 * round(119.6) = 0.0.
        return p.getText (p.convertTo0to1 (value), 1024);
    }
};

TEST_F (ParametersTest, TableMatchesHostOrderIdsRangesAndDefaults)
{
    // getParameters lists parameters in host order, which is the order the table rows must follow.
    const auto& parameters = processor.getParameters();
    // Both the table and ovra::numParameters must agree with the processor, so a parameter added
    // in one place only is caught here.
    ASSERT_EQ (parameters.size(), (int) std::size (table));
    ASSERT_EQ (parameters.size(), ovra::numParameters);

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.id);
        // The list holds base-class pointers, and ranges and ids need RangedAudioParameter.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        // The id list from ovra::parameterIDs must be indexed the same way as the host order.
        EXPECT_EQ (juce::String (ovra::parameterIDs()[(size_t) i]), row.id);
        EXPECT_EQ (p->getName (1024), row.name);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // The default is stored normalised, so it is converted back to plain units. The 1e-4
        // tolerance absorbs the float round trip.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue, 1e-4);

        // Range and default alone cannot tell a choice from a stepped float, so the concrete class
        // is checked too.
        switch (row.kind)
        {
            case Kind::Float: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr); break;
            case Kind::Choice: EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr); break;
            case Kind::Bool: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr); break;
        }

        // The engine's raw value for this index is this parameter's.
        ASSERT_NE (processor.rawParameters[(size_t) i], nullptr);
        // This compares pointers, not values: the engine must read the very atomic the value tree
        // state writes, at the same index.
        EXPECT_EQ (processor.rawParameters[(size_t) i], processor.valueTreeState.getRawParameterValue (row.id));
    }
}

TEST_F (ParametersTest, DelayTimeSkewPutsTheMiddleNear345ms)
{
    const float middle = parameter ("delayTime").convertFrom0to1 (0.5f);
    // A linear 60 to 1200 ms range would put its middle at 630 ms. Expecting 345 ms within 1 ms
    // pins the range's skew toward short times.
    EXPECT_NEAR (middle, 345.0f, 1.0f);
}

TEST_F (ParametersTest, ValueTextsAtTheirExamplesAndEdges)
{
    struct TextCase
    {
        const char* id;
        float value;
        const char* text;
    };
    // Each case gives a plain value and the exact text expected after it passes through textAt,
    // snapping included.
    const TextCase cases[] = {
        { "mid", 6.5f, "6.5" },
        { "doubler", 70.0f, "70 %" },
        { "doubler", 70.5f, "70 %" }, // ties to even
        { "doubler", 71.5f, "72 %" },
        { "gateThresh", -58.0f, "-58.0 dB" },
        { "micPos", 7.9f, "CAP" },
        { "micPos", 8.0f, "8 %" },
        { "micPos", 92.0f, "92 %" },
        { "micPos", 92.1f, "EDGE" },
        { "micDist", 0.0f, "1.0 cm" },
        { "micDist", 10.0f, "3.9 cm" },
        { "micDist", 100.0f, "30.0 cm" },
        { "cabLevelA", 3.0f, "+3.0 dB" },
        { "cabLevelA", 0.0f, "0.0 dB" },
        { "cabLevelA", 0.1f, "+0.1 dB" },
        { "cabLevelA", -6.5f, "-6.5 dB" },
        { "cabPanA", -25.0f, "L25" },
        { "cabPanA", 0.0f, "C" },
        { "cabPanA", 100.0f, "R100" },
        { "cabPanB", -100.0f, "L100" },
        { "delayTime", 380.0f, "380 ms" },
        { "eq1k", 1.5f, "+1.5 dB" },
        { "eq1k", -0.04f, "0.0 dB" },
        { "eq1k", 0.04f, "0.0 dB" },
        { "eqHigh", -12.0f, "-12.0 dB" },
        { "channel", 1.0f, "RHYTHM" },
        { "delayDiv", 4.0f, "1/4" },
        { "eqPos", 0.0f, "PRE" },
        { "cabinet2", 3.0f, "1x12 OPEN" },
        { "mic2", 3.0f, "CONDENSER 87" },
        { "gateOn", 1.0f, "On" },
        { "bypass", 0.0f, "Off" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.value));
        // SCOPED_TRACE labels a failure with the id and value of the case that produced it.
        EXPECT_EQ (textAt (c.id, c.value), c.text);
    }

    // The text rules on their own, at values the parameter's step would snap away.
    EXPECT_EQ (ovra::percentText (70.5f), "70 %");
    // 70.5 going to 70 and 71.5 going to 72 both land on the even neighbour, so halves are not
    // always rounded up.
    EXPECT_EQ (ovra::percentText (71.5f), "72 %");
    // Only the first character is compared, so this checks the missing plus sign and not the
    // digits that follow.
    EXPECT_EQ (ovra::cabLevelText (0.05f).substring (0, 1), "0"); // no sign at the threshold itself
    // Called directly with no snapping, a small negative gain must still round to an unsigned
    // zero.
    EXPECT_EQ (ovra::eqGainText (-0.04f), "0.0 dB");
    EXPECT_EQ (ovra::micPositionText (7.9f), "CAP");
    EXPECT_EQ (ovra::micPositionText (92.1f), "EDGE");
}

TEST_F (ParametersTest, ChoiceListsAndIdTables)
{
    // The choice lists must match the choice parameters' ranges. For example, channel spans 0 to 2
    // and has three names.
    EXPECT_EQ (ovra::ampChannelNames(), juce::StringArray ({ "CLEAN", "RHYTHM", "LEAD" }));
    EXPECT_EQ (ovra::speakerNames(), juce::StringArray ({ "V30", "GREENBACK", "G12T-75", "CREAMBACK" }));
    // Fourteen names matches delayDiv's range of 0 to 13, and the last name sits at index 13.
    EXPECT_EQ (ovra::delayDivisionNames().size(), 14);
    EXPECT_EQ (ovra::delayDivisionNames()[13], "1/32");
    // The first index picks cab B's ids and cabPan picks the pan field, giving the table's cabPanB
    // id.
    EXPECT_EQ (juce::String (ovra::cabParameterIDs[1][ovra::cabPan]), "cabPanB");
    // The tenth band id must be eq16k, the tenth EQ band in the table's order.
    EXPECT_EQ (juce::String (ovra::eqBandIDs[9]), "eq16k");
    // The third amp knob's default must equal mid's 6.5 default in the table.
    EXPECT_EQ (ovra::ampKnobTable[2].defaultValue, 6.5f);
}
} // namespace
