// What restoring a state costs: a real one, and a block of about 110 MB holding millions of unknown
// elements, which is refused. Prints the wall time of one restore and how far the peak resident
// memory rose above what the process held with the block already in memory. [repeats] (default 3)
// restores of each are made; the fastest time and the largest rise are printed. The large block is
// also restored through the built module, as a host's stream hands it over: the wrapper reads a
// stream of 100 MB or more, or one without a size, into memory before the plug-in sees it.

#include "core/PluginProcessor.h"
#include "PluginHost.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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
    return 0;
}
