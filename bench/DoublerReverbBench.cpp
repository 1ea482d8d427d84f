/*
 * Benchmarks the doubler, switched on and idle, and the reverb unit with its spring engine, its
 * room engine or both, at 48 kHz with blocks of 64 and 512 samples. Each case prepares its unit,
 * feeds it a new block from a NoiseSource on every iteration, and ends with reportRealtime.
 */
#include "BenchSupport.h"
#include "engine/Doubler.h"
#include "engine/ReverbUnit.h"
#include "support/Signals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;

// Fresh input every block: the reverb adds into its buffer, so reusing it would let the level grow.
struct NoiseSource
{
    // One second of noise per channel, with a different seed for each so the two channels differ.
    std::vector<float> left = ovra::test::whiteNoise ((int) sampleRate, 0.5f, 1);
    std::vector<float> right = ovra::test::whiteNoise ((int) sampleRate, 0.5f, 2);
    size_t position = 0;

    void fill (std::vector<float>& l, std::vector<float>& r)
    {
        // Goes back to the start when the rest cannot fill a whole block. With 48000 samples and
        // 512-sample blocks, 93 blocks fit (47616 samples), so the last 384 are never used. Both
        // vectors must have the same size, at most 48000.
        if (position + l.size() > left.size())
            position = 0;
        std::copy_n (left.begin() + (long) position, l.size(), l.begin());
        std::copy_n (right.begin() + (long) position, r.size(), r.begin());
        position += l.size();
    }
};

void doublerOn (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    // Flush-to-zero for this thread, so decaying tails do not fall into slow denormal arithmetic
    // and skew the timing.
    juce::ScopedNoDenormals noDenormals;
    ovra::Doubler doubler;
    doubler.prepare (sampleRate, blockSize);
    doubler.setParameters (true, 0.6f);
    // Called after the parameters are set, so the timed loop starts from a cleared unit.
    doubler.reset();

    NoiseSource source;
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    for (auto _ : state)
    {
        source.fill (left, right);
        doubler.process (left.data(), left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (right.data());
    }
    ovra::bench::reportRealtime (state, sampleRate, blockSize);
}

void doublerIdle (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::ScopedNoDenormals noDenormals;
    ovra::Doubler doubler;
    // No setParameters here, so only processIdle on a prepared unit is timed. ClobberMemory stands
    // in for DoNotOptimize because only the left block is written.
    doubler.prepare (sampleRate, blockSize);

    NoiseSource source;
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    for (auto _ : state)
    {
        source.fill (left, right);
        doubler.processIdle (left.data(), blockSize);
        benchmark::ClobberMemory();
    }
    ovra::bench::reportRealtime (state, sampleRate, blockSize);
}

// springShare / roomShare choose which engines run; the unit skips an engine at level 0.
void reverb (benchmark::State& state, float springShare, float roomShare)
{
    const int blockSize = (int) state.range (0);
    juce::ScopedNoDenormals noDenormals;
    ovra::ReverbUnit unit;
    unit.prepare (sampleRate, blockSize);
    unit.setParameters (true, 0.5f, springShare, roomShare);
    unit.reset();

    NoiseSource source;
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    for (auto _ : state)
    {
        source.fill (left, right);
        unit.process (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (right.data());
    }
    ovra::bench::reportRealtime (state, sampleRate, blockSize);
}

} // namespace

BENCHMARK (doublerOn)->Arg (64)->Arg (512);
BENCHMARK (doublerIdle)->Arg (64)->Arg (512);
// Each capture passes its spring and room shares, so one function times all three engine choices.
BENCHMARK_CAPTURE (reverb, spring, 1.0f, 0.0f)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (reverb, room, 0.0f, 1.0f)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (reverb, both, 1.0f, 1.0f)->Arg (64)->Arg (512);

BENCHMARK_MAIN();
