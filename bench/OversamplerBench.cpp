/*
 * Compares ovra::Oversampler with juce::dsp::Oversampling on one channel of noise, each doing an
 * up pass and a down pass per iteration with the same number of stages. Both read consecutive
 * blocks from a noise buffer 64 blocks long, wrapping to its start, and pass the host rate and
 * block size to reportRealtime. Both benchmarks are registered with the same four argument sets so
 * their rows can be compared.
 */
#include "BenchSupport.h"
#include "engine/Oversampler.h"
#include "support/Signals.h"

#include <vector>

namespace
{

// Up and back down on noise, as the amp uses it (the oversampled signal is left as it came), against
// juce::dsp::Oversampling with the same stages. Arguments: stages (4 = 16x), host rate, block.
void ovraOversampler (benchmark::State& state)
{
    const int numStages = (int) state.range (0);
    const double sampleRate = (double) state.range (1);
    const int blockSize = (int) state.range (2);

    ovra::Oversampler oversampler (numStages, blockSize);
    const auto input = ovra::test::whiteNoise (blockSize * 64, 0.5f, 3);
    std::vector<float> output ((size_t) blockSize);
    size_t position = 0;

    for (auto _ : state)
    {
        // The input holds exactly 64 blocks; after the 64th, position equals its size and the next
        // read starts over, so a read never runs past the end.
        if (position + (size_t) blockSize > input.size())
            position = 0;
        // The upsampled result is not read here; DoNotOptimize keeps the up pass from being
        // dropped as unused.
        benchmark::DoNotOptimize (oversampler.processSamplesUp (input.data() + position, blockSize));
        oversampler.processSamplesDown (output.data(), blockSize);
        benchmark::DoNotOptimize (output.data());
        position += (size_t) blockSize;
    }
    ovra::bench::reportRealtime (state, sampleRate, blockSize);
}

void juceOversampling (benchmark::State& state)
{
    const int numStages = (int) state.range (0);
    const double sampleRate = (double) state.range (1);
    const int blockSize = (int) state.range (2);

    // The constructor's argument is the channel count; its default stages are cleared so every
    // stage's filters are chosen below.
    juce::dsp::Oversampling<float> oversampler (1);
    oversampler.clearOversamplingStages();
    // Stage 0 uses the narrowest transitions (0.05 up, 0.06 down) at -90 and -75 dB; each later
    // stage widens them to 0.10 and 0.12 and relaxes both stopbands by 10 dB, so stage 2 gets -70
    // and -55 dB.
    for (int k = 0; k < numStages; ++k)
        oversampler.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                          k == 0 ? 0.05f : 0.10f, -90.0f + 10.0f * (float) k,
                                          k == 0 ? 0.06f : 0.12f, -75.0f + 10.0f * (float) k);
    // Sizes the internal buffers for the block; it must come after the stages are added and before
    // any processing.
    oversampler.initProcessing ((size_t) blockSize);
    const auto input = ovra::test::whiteNoise (blockSize * 64, 0.5f, 3);
    std::vector<float> output ((size_t) blockSize);
    size_t position = 0;

    for (auto _ : state)
    {
        if (position + (size_t) blockSize > input.size())
            position = 0;
        const float* const inputChannels[] = { input.data() + position };
        benchmark::DoNotOptimize (oversampler.processSamplesUp (
            juce::dsp::AudioBlock<const float> (inputChannels, 1, (size_t) blockSize)));
        float* const outputChannels[] = { output.data() };
        juce::dsp::AudioBlock<float> outputBlock (outputChannels, 1, (size_t) blockSize);
        oversampler.processSamplesDown (outputBlock);
        benchmark::DoNotOptimize (output.data());
        position += (size_t) blockSize;
    }
    ovra::bench::reportRealtime (state, sampleRate, blockSize);
}

} // namespace

// Each set reaches the same internal rate except the last: 16x at 48 kHz, 8x at 96 kHz and 4x at
// 192 kHz all run at 768 kHz, while 4x at 48 kHz runs at 192 kHz.
BENCHMARK (ovraOversampler)
    ->ArgNames ({ "stages", "rate", "block" })
    ->Args ({ 4, 48000, 128 })
    ->Args ({ 3, 96000, 32 })
    ->Args ({ 2, 192000, 128 })
    ->Args ({ 2, 48000, 128 })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (juceOversampling)
    ->ArgNames ({ "stages", "rate", "block" })
    ->Args ({ 4, 48000, 128 })
    ->Args ({ 3, 96000, 32 })
    ->Args ({ 2, 192000, 128 })
    ->Args ({ 2, 48000, 128 })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
