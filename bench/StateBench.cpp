// What restoring a state costs: a real one, a block of about 110 MB holding millions of unknown
// elements, which is refused, and one whose impulse-response path or preset name is 100 MB long (then
// what each later save of the state costs). Prints the wall time of one restore and how far the peak
// resident memory rose above what the process held with the block already in memory. [repeats]
// (default 3) restores of each are made; the fastest time and the largest rise are printed. The large block is
// also restored through the built module, as a host's stream hands it over: the wrapper reads a
// stream of 100 MB or more, or one without a size, into memory before the plug-in sees it.
//
// Then what a large presets folder costs: with 50 000 saved presets in it, the creation of a new
// instance (which lists the folder) and a rescan of the list (as the preset menu makes at each
// opening), each as the median time of [repeats] runs and the largest rise of the peak.

#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "PluginHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
double kibibytesOf (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::atof (line.c_str() + std::strlen (field));
    return 0.0;
}

// Sets the peak resident size back to the present one, so the next reading is this restore's own.
void resetPeak()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

juce::MemoryBlock blockOf (const std::string& text)
{
    juce::MemoryBlock block;
    const auto length = (juce::uint32) text.size();
    block.append ("VC2!", 4);
    const auto field = juce::ByteOrder::swapIfBigEndian (length);
    block.append (&field, 4);
    block.append (text.data(), text.size());
    block.append ("\0", 1);
    return block;
}

void measure (OvraAudioProcessor& processor, const char* what, const juce::MemoryBlock& block, int repeats)
{
    double fastest = 1.0e9, largestRise = 0.0;
    for (int i = 0; i < repeats; ++i)
    {
        resetPeak();
        const auto before = kibibytesOf ("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        processor.setStateInformation (block.getData(), (int) block.getSize());
        fastest = std::min (fastest, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        largestRise = std::max (largestRise, kibibytesOf ("VmHWM:") - before);
    }
    std::printf ("%-44s %9.1f MB %10.3f s %12.1f MiB\n", what, (double) block.getSize() / 1.0e6, fastest, largestRise / 1024.0);
}

// The same through the module's setState, from a host's memory stream that reports its size.
void measureThroughModule (const char* what, const juce::MemoryBlock& block, int repeats)
{
    ovra::host::RawVst3Plugin plugin (juce::File (OVRA_VST3_BUNDLE));
    if (! plugin)
    {
        std::printf ("%-44s %s\n", what, plugin.error.toRawUTF8());
        return;
    }
    double fastest = 1.0e9, largestRise = 0.0;
    for (int i = 0; i < repeats; ++i)
    {
        resetPeak();
        const auto before = kibibytesOf ("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        plugin.setState (block.getData(), block.getSize());
        fastest = std::min (fastest, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        largestRise = std::max (largestRise, kibibytesOf ("VmHWM:") - before);
    }
    std::printf ("%-44s %9.1f MB %10.3f s %12.1f MiB\n", what, (double) block.getSize() / 1.0e6, fastest, largestRise / 1024.0);
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the action [repeats] times and prints the median wall time and the largest peak rise (the first
// run's, as a rule: later ones reuse the heap it left).
template <typename Action>
void measureMedian (const char* what, int repeats, Action&& action)
{
    std::vector<double> seconds, rises;
    for (int i = 0; i < repeats; ++i)
    {
        resetPeak();
        const auto before = kibibytesOf ("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        action();
        seconds.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        rises.push_back (kibibytesOf ("VmHWM:") - before);
    }
    std::printf ("%-44s %10.3f s %12.1f MiB\n", what, median (seconds), *std::max_element (rises.begin(), rises.end()) / 1024.0);
}

// A presets folder holding [count] presets as the editor saves them, in a home folder of its own.
void measurePresetScan (int repeats)
{
    constexpr int count = 50000;
    const juce::TemporaryFile home;
    const juce::String previousHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
    ::setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    {
        const auto folder = home.getFile().getChildFile ("Documents/ZORVIK/OVRA/Presets");
        folder.createDirectory();

        juce::String text;
        {
            OvraAudioProcessor source;
            auto tree = source.copyStateTree();
            tree.setProperty ("presetName", "NAME", nullptr);
            text = tree.createXml()->toString();
        }
        for (int i = 0; i < count; ++i)
        {
            const auto name = "Preset " + juce::String (i).paddedLeft ('0', 5);
            folder.getChildFile (name + ".ovrapreset").replaceWithText (text.replace ("\"NAME\"", "\"" + name + "\""));
        }

        std::printf ("\n%-44s %12s %16s\n", "presets folder (50 000 files)", "median", "peak rise");
        measureMedian ("a new instance", repeats, [] { OvraAudioProcessor instance; });

        OvraAudioProcessor instance;
        measureMedian ("a rescan (the preset menu)", repeats, [&] { instance.presetManager->refresh(); });
    }
    home.getFile().deleteRecursively();
    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
}
} // namespace

int main (int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max (1, std::atoi (argv[1])) : 3;
    juce::ScopedJuceInitialiser_GUI juce;
    OvraAudioProcessor processor;

    juce::MemoryBlock real;
    processor.getStateInformation (real);

    std::string junk = "<OVRASTATE>";
    const std::string element = "<PARAM id=\"junk\" value=\"1\"/>";
    const int elements = 110 * 1000 * 1000 / (int) element.size();
    junk.reserve (element.size() * (size_t) elements + 32);
    for (int i = 0; i < elements; ++i)
        junk += element;
    junk += "</OVRASTATE>";
    const auto absurd = blockOf (junk);
    junk = {};

    std::printf ("%-44s %12s %12s %16s\n", "state", "size", "restore", "peak rise");
    measure (processor, "a real state", real, repeats);
    measure (processor, (std::to_string (elements / 1000000) + " million unknown elements").c_str(), absurd, repeats);
    measureThroughModule ("the same through the module's state stream", absurd, repeats);

    const auto longPath = blockOf ("<OVRASTATE irPath=\"/" + std::string (100 * 1000 * 1000, 'x') + ".wav\"/>");
    measure (processor, "a 100 MB impulse-response path", longPath, repeats);

    // A host saves the state again and again after such a restore.
    const auto longName = blockOf ("<OVRASTATE preset=\"" + std::string (100 * 1000 * 1000, 'x') + "\"/>");
    measure (processor, "a 100 MB preset name", longName, repeats);
    measureMedian ("  then each save of the state", repeats, [&]
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
    });

    measurePresetScan (repeats);
    return 0;
}
