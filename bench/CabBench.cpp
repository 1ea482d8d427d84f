#include "engine/CabSimulator.h"

#include "BenchSupport.h"
#include "support/Signals.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr double rate = 48000.0;

// A 2 s stereo response written to a temporary WAV once per process.
const juce::File& longStereoFile()
{
    static const juce::File file = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("cabbench", ".wav", false);
        const int length = (int) (2.0 * rate);
        juce::AudioBuffer<float> ir (2, length);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto noise = ovra::test::whiteNoise (length, 0.5f, (uint32_t) (5 + ch));
            for (int n = 0; n < length; ++n)
                ir.setSample (ch, n, noise[(size_t) n] * std::exp (-n / (0.4f * (float) rate)));
        }
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (f), rate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (ir, 0, length);
        return f;
    }();
    return file;
}

// The simulated response, or the 2 s file when `file` is set; false (and the benchmark skipped)
// when the file does not load.
bool prepareSlot (benchmark::State& state, ovra::CabSimulator& slot, bool file, double slotRate, int block)
{
    if (file)
    {
        if (! slot.loadIRFile (longStereoFile()))
        {
            state.SkipWithError ("file did not load");
            return false;
        }
        slot.setUseIR (true);
    }
    slot.prepare (slotRate, block, 2);
    return true;
}

// Arguments: block size, 1 for the 2 s stereo file (else the simulated response), sample rate
// in kHz. The slot's rate changes the file's length in samples, not the simulated response's time.
void cabSlot (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool file = state.range (1) != 0;
    const double slotRate = 1000.0 * (double) state.range (2);

    ovra::CabSimulator slot;
    if (! prepareSlot (state, slot, file, slotRate, block))
        return;

    juce::AudioBuffer<float> buffer (2, block);
    const auto input = ovra::test::whiteNoise (block, 0.3f);
    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, input.data(), block);
        buffer.copyFrom (1, 0, input.data(), block);
        slot.process (buffer, block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::DoNotOptimize (buffer.getReadPointer (1));
    }
    ovra::bench::reportRealtime (state, slotRate, block);
}

// One reset of a slot that has been playing, as on a bypass resume or slot B switched back on, in
// µs and in % of a 32-sample block's budget. Arguments: 1 for the 2 s stereo file, rate in kHz.
void cabSlotReset (benchmark::State& state)
{
    const bool file = state.range (0) != 0;
    const double slotRate = 1000.0 * (double) state.range (1);
    constexpr int block = 32;

    ovra::CabSimulator slot;
    if (! prepareSlot (state, slot, file, slotRate, block))
        return;

    juce::AudioBuffer<float> buffer (2, block);
    const auto input = ovra::test::whiteNoise (block, 0.3f);
    const auto play = [&] {
        buffer.copyFrom (0, 0, input.data(), block);
        buffer.copyFrom (1, 0, input.data(), block);
        slot.process (buffer, block);
    };
    for (int i = 0; i < (int) (slotRate / block); ++i)
        play();

    ovra::bench::timeResets (state, slotRate, block, play, [&slot] { slot.reset(); });
}

// Message-thread cost of one rebuild of the simulated response.
void cabSynthesis (benchmark::State& state)
{
    ovra::CabSettings settings;
    for (auto _ : state)
    {
        settings.micPos = settings.micPos > 0.5f ? 0.2f : 0.8f;
        auto ir = ovra::synthesiseCabIR (settings, rate);
        benchmark::DoNotOptimize (ir.getReadPointer (0));
    }
}

// Message-thread cost of reading, checking and normalising the 2 s stereo file.
void cabFileLoad (benchmark::State& state)
{
    juce::AudioBuffer<float> ir;
    double fileRate = 0.0;
    for (auto _ : state)
        benchmark::DoNotOptimize (ovra::CabSimulator::readImpulseResponseFile (longStereoFile(), ir, fileRate));
}

} // namespace

BENCHMARK (cabSlot)
    ->ArgsProduct ({ { 32, 64, 512 }, { 0, 1 }, { 48, 96 } })
    ->ArgNames ({ "block", "file2s", "kHz" })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (cabSlotReset)
    ->ArgsProduct ({ { 0, 1 }, { 48, 96, 192 } })
    ->ArgNames ({ "file2s", "kHz" })
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (cabSynthesis)->Unit (benchmark::kMillisecond);
BENCHMARK (cabFileLoad)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
