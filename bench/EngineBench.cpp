// The whole processor as a host runs it: CPU per second of stereo audio, real-time factor and the
// worst block (after the first 100 ms) against its real-time budget, for every factory preset at common rates and block
// sizes; then the resident memory of one and of eight prepared instances.
//
//   EngineBench [seconds-per-case]    (default 3)

#include "core/PluginProcessor.h"
#include "core/PresetManager.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{
double heapMiB() { return (double) mallinfo2().uordblks / (1024.0 * 1024.0); }

long residentKiB()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return -1;
}

void set (OvraAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.valueTreeState.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

struct Figures
{
    double cpuPercent, realtimeFactor, worstBlockPercent, percentile999, blocksOverQuarter;
};

Figures run (OvraAudioProcessor& processor, double rate, int block, double seconds)
{
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> audio (2, block);
    juce::MidiBuffer midi;
    juce::Random random (1);

    // A guitar-like input: decaying plucks of filtered noise every quarter second.
    const int total = (int) (rate * seconds), pluckEvery = (int) (rate * 0.25), warmUp = (int) (rate * 0.1);
    float envelope = 0.0f, low = 0.0f;
    const float decay = std::exp (-1.0f / (float) (0.3 * rate));

    using Clock = std::chrono::steady_clock;
    double busy = 0.0;
    std::vector<double> steadyBlocks;
    steadyBlocks.reserve ((size_t) (total / block + 1));
    for (int done = 0; done < total; done += block)
    {
        for (int n = 0; n < block; ++n)
        {
            if ((done + n) % pluckEvery == 0)
                envelope = 0.5f;
            envelope *= decay;
            low += 0.2f * (random.nextFloat() * 2.0f - 1.0f - low);
            audio.setSample (0, n, envelope * low);
            audio.setSample (1, n, envelope * low);
        }
        const auto start = Clock::now();
        processor.processBlock (audio, midi);
        const double elapsed = std::chrono::duration<double> (Clock::now() - start).count();
        busy += elapsed;
        // The first blocks after prepare touch cold memory; the budget is about steady playing.
        if (done >= warmUp)
            steadyBlocks.push_back (elapsed);
    }
    const double audioSeconds = (double) total / rate, budget = block / rate;
    std::sort (steadyBlocks.begin(), steadyBlocks.end());
    const auto over = std::count_if (steadyBlocks.begin(), steadyBlocks.end(), [budget] (double t) { return t > 0.25 * budget; });
    const double worst = steadyBlocks.empty() ? 0.0 : steadyBlocks.back();
    const double p999 = steadyBlocks.empty() ? 0.0 : steadyBlocks[(size_t) (0.999 * (double) (steadyBlocks.size() - 1))];
    return { 100.0 * busy / audioSeconds, audioSeconds / busy, 100.0 * worst / budget, 100.0 * p999 / budget,
             (double) over };
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double seconds = argc > 1 ? std::atof (argv[1]) : 3.0;

    // Worst and 99.9th-percentile block times are in % of the block's real-time budget; "over 25%"
    // counts the steady blocks that took more than a quarter of it.
    std::printf ("%-16s %8s %6s %9s %9s %12s %10s %10s\n", "preset", "rate", "block", "cpu %", "rt factor", "worst blk %",
                 "p99.9 %", "over 25%");
    {
        OvraAudioProcessor processor;
        const int presets = (int) processor.presetManager->presets.size();
        for (int preset = 0; preset < juce::jmin (9, presets); ++preset)
        {
            processor.presetManager->loadPreset (preset);
            const auto name = processor.presetManager->presets[(size_t) preset].name;
            for (const double rate : { 44100.0, 48000.0, 96000.0 })
                for (const int block : { 32, 128, 512 })
                {
                    const auto f = run (processor, rate, block, seconds);
                    std::printf ("%-16s %8.0f %6d %9.2f %9.1f %12.1f %10.1f %10.0f\n", name.toRawUTF8(), rate, block,
                                 f.cpuPercent, f.realtimeFactor, f.worstBlockPercent, f.percentile999, f.blocksOverQuarter);
                    std::fflush (stdout);
                }
        }

        // The layout's defaults, and with the gate and the compressor on.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        for (const bool dynamics : { false, true })
        {
            set (processor, "gateOn", dynamics ? 1.0f : 0.0f);
            set (processor, "compOn", dynamics ? 1.0f : 0.0f);
            for (const int block : { 64, 512 })
            {
                const auto f = run (processor, 48000.0, block, seconds);
                std::printf ("%-16s %8.0f %6d %9.2f %9.1f %12.1f %10.1f %10.0f\n", dynamics ? "defaults+dyn" : "defaults",
                             48000.0, block, f.cpuPercent, f.realtimeFactor, f.worstBlockPercent, f.percentile999,
                             f.blocksOverQuarter);
            }
        }
    }

    // A 2 s stereo response loaded into both cabinet slots, at the rates and blocks where long
    // responses are heaviest: every block must stay well inside its budget.
    {
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("enginebench", ".wav", false);
        {
            const double fileRate = 48000.0;
            const int length = (int) (2.0 * fileRate);
            juce::AudioBuffer<float> ir (2, length);
            juce::Random random (7);
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < length; ++n)
                    ir.setSample (ch, n, (random.nextFloat() - 0.5f) * std::exp (-n / (float) (0.4 * fileRate)));
            std::unique_ptr<juce::AudioFormatWriter> writer (
                juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), fileRate, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (ir, 0, length);
        }
        OvraAudioProcessor processor;
        processor.presetManager->loadPreset (0);
        const bool loaded = processor.loadIR (0, file) && processor.loadIR (1, file);
        set (processor, "cabBOn", 1.0f);
        for (const auto& [rate, block] : { std::pair { 96000.0, 32 }, std::pair { 96000.0, 64 }, std::pair { 48000.0, 64 } })
        {
            const auto f = run (processor, rate, block, seconds);
            std::printf ("%-16s %8.0f %6d %9.2f %9.1f %12.1f %10.1f %10.0f\n", loaded ? "2s IR in A+B" : "IR not loaded", rate,
                         block, f.cpuPercent, f.realtimeFactor, f.worstBlockPercent, f.percentile999, f.blocksOverQuarter);
            std::fflush (stdout);
        }
        file.deleteFile();
    }

    // Heap in use is the instance's own memory; the resident figure also counts pages the allocator
    // kept from the runs above.
    const double heapBefore = heapMiB();
    const long residentBefore = residentKiB();
    std::vector<std::unique_ptr<OvraAudioProcessor>> instances;
    for (int i = 0; i < 8; ++i)
    {
        instances.push_back (std::make_unique<OvraAudioProcessor>());
        instances.back()->prepareToPlay (48000.0, 512);
        if (i == 0 || i == 7)
            std::printf ("memory of %d prepared instance%s: heap %.1f MiB, resident +%.1f MiB\n", i + 1, i == 0 ? "" : "s",
                         heapMiB() - heapBefore, (residentKiB() - residentBefore) / 1024.0);
    }
    return 0;
}
