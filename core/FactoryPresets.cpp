/*
 * Holds the factory presets as a table with one row per parameter ID and one column per preset. On
 * first use it turns that table into one FactoryPreset per column, each listing every row's ID
 * with that column's value. The list is built once inside a function-local static and returned by
 * reference, so all calls share it, and its order follows factoryNames. Parameters without a row
 * keep whatever value they already hold.
 */
#include "core/FactoryPresets.h"

#include <array>

namespace ovra
{

namespace
{
// Sizes both the name list and each row's value array. A row with too many values fails to
// compile, while a short row is filled with zeros for the last presets.
constexpr int numFactoryPresets = 9;

// One parameter across all presets: values[c] belongs to the preset named factoryNames[c].
struct FactoryRow
{
    const char* id;
    std::array<float, numFactoryPresets> values; // one column per preset, in list order
};

// The position here is the column index, so the names must stay in the same order as the values in
// each row.
const std::array<const char*, numFactoryPresets> factoryNames {
    "Chainsaw", "In the lead", "Kinda country", "Made for chords", "Nasty rhythm",
    "On the edge", "Overdrive", "Under the ocean", "Whales lead"
};

// Parameters absent here (compressor, delay sync and division, EQ) stay at their defaults;
// bypass is never part of a preset.
const FactoryRow factoryRows[] {
    { "bass", { 3.21f, 3.21f, 1.63f, 0, 3.21f, 0, 0.33f, 1.63f, 1.63f } },
    { "cabBOn", { 1, 1, 0, 0, 0, 0, 0, 0, 0 } },
    { "cabLevelA", { 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "cabLevelB", { -1, -13.1f, -1, -1, -13.1f, 0, 0, -1, -1 } },
    { "cabMode", { 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "cabMode2", { 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "cabPanA", { 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "cabPanB", { 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "cabinet", { 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "cabinet2", { 2, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "channel", { 2, 2, 0, 1, 2, 0, 1, 0, 2 } },
    { "delayFb", { 35, 35, 35, 35, 35, 35, 35, 35, 35 } },
    { "delayMix", { 49.1f, 49.1f, 52.8f, 50.8f, 49.1f, 22, 22, 94.6f, 100 } },
    { "delayOn", { 0, 1, 1, 1, 0, 0, 0, 1, 0 } },
    { "delayTime", { 421, 421, 60, 60, 421, 300, 380, 79, 60 } },
    { "doubler", { 70, 70, 70, 70, 70, 70, 70, 70, 70 } },
    { "doublerOn", { 0, 1, 0, 0, 0, 0, 0, 0, 0 } },
    { "gain", { 4.63f, 10, 3.05f, 4.97f, 6.21f, 8.05f, 3.59f, 0.89f, 4.97f } },
    { "gateOn", { 1, 1, 1, 1, 1, 1, 1, 1, 1 } },
    { "gateThresh", { -36.2f, -58, -36.2f, -36.2f, -36.2f, -58, -58, -36.2f, -36.2f } },
    { "master", { 5, 5, 6.92f, 5.17f, 5, 5, 5, 6.92f, 5.17f } },
    { "mic", { 0, 0, 2, 1, 0, 0, 0, 2, 1 } },
    { "mic2", { 0, 3, 0, 0, 3, 2, 2, 0, 0 } },
    { "micDist", { 10, 10, 10, 10, 10, 10, 10, 10, 10 } },
    { "micDist2", { 18, 18, 18, 18, 18, 18, 18, 18, 18 } },
    { "micPos", { 29.8f, 68.8f, 55.2f, 76.8f, 29.8f, 34.1f, 34.1f, 51, 76.8f } },
    { "micPos2", { 32.5f, 16.8f, 68.7f, 68.7f, 16.8f, 59.3f, 59.3f, 68.7f, 68.7f } },
    { "mid", { 0, 6.95f, 3.92f, 0, 3.33f, 2.92f, 3.71f, 3.63f, 2.46f } },
    { "odAmount", { 29.2f, 14.3f, 0, 0, 29.2f, 5.1f, 100, 0, 0 } },
    { "odOn", { 1, 0, 0, 0, 1, 1, 1, 0, 0 } },
    { "presence", { 7.13f, 5.5f, 7.25f, 10, 5.5f, 3.29f, 7.67f, 8, 8 } },
    { "revRoom", { 100, 100, 100, 62.9f, 100, 100, 100, 56.3f, 0 } },
    { "revSpring", { 0, 0, 0, 50.8f, 0, 0, 0, 100, 100 } },
    { "room", { 27.5f, 27.5f, 27.5f, 17.1f, 27.5f, 27.5f, 25, 80, 100 } },
    { "roomOn", { 0, 1, 0, 1, 0, 1, 0, 1, 1 } },
    { "speaker", { 3, 3, 1, 1, 3, 0, 0, 1, 1 } },
    { "speaker2", { 0, 1, 1, 1, 1, 1, 1, 1, 1 } },
    { "treble", { 8.67f, 6.92f, 6.88f, 10, 6.92f, 7.3f, 5.09f, 6.88f, 6.17f } },
    { "vowelAmount", { 52.1f, 52.1f, 52.1f, 100, 52.1f, 100, 70, 52.1f, 100 } },
    { "vowelOn", { 0, 1, 1, 1, 0, 0, 0, 0, 1 } },
};
} // namespace

const std::vector<FactoryPreset>& getFactoryPresets()
{
    // A function-local static, so the lambda runs once, on the first call, and C++ guarantees that
    // this initialisation happens once even if two threads call at the same time.
    static const std::vector<FactoryPreset> presets = []
    {
        std::vector<FactoryPreset> list;
        list.reserve (numFactoryPresets);

        // Each column becomes one preset; for example, column 1 becomes "In the lead" with gain 10
        // and channel 2.
        for (size_t column = 0; column < (size_t) numFactoryPresets; ++column)
        {
            FactoryPreset preset { factoryNames[column], {} };
            // Each preset gets one entry per row, in row order, so every preset lists the same IDs
            // in the same order.
            preset.values.reserve (std::size (factoryRows));

            for (const auto& row : factoryRows)
                preset.values.push_back ({ row.id, row.values[column] });

            list.push_back (std::move (preset));
        }

        return list;
    }();

    // A reference to the shared list, which lives until program exit, so callers may keep it.
    return presets;
}

} // namespace ovra
