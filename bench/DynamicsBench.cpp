/*
 * Benchmarks three things at 48 kHz: the mono front-end chain, the tuner's per-block feed and the
 * tuner's message-thread analysis. All three use one second of a decaying 196 Hz sine. The first
 * two read successive blocks from it and wrap to the start, and each reports real-time figures.
 */
#include "engine/Compressor.h"
#include "engine/Meters.h"
#include "engine/NoiseGate.h"
#include "engine/OnsetDetector.h"
#include "engine/Tuner.h"

#include "BenchSupport.h"
#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

// A second of a decaying pick repeated, so the gate opens and closes and the compressor works.
std::vector<float> guitarLikeInput()
{
    // One second at 196 Hz with a peak of 0.4, about -8 dBFS.
    auto x = ovra::test::sine (196.0, sampleRate, (int) sampleRate, 0.4f);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] *= (float) std::exp (-(double) (n % 24000) / 4000.0);
    return x;
}

// The mono front of processBlock: input meter, gate, compressor, onset detector, then the output meter.
void frontEnd (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const auto input = guitarLikeInput();
    std::vector<float> block ((size_t) blockSize);

    ovra::NoiseGate gate;
    ovra::Compressor compressor;
    ovra::OnsetDetector onset;
    ovra::LevelMeter meter;
    gate.prepare (sampleRate);
    compressor.prepare (sampleRate);
    onset.prepare (sampleRate);
    meter.prepare (sampleRate);
    gate.setParameters (true, -50.0f);
    compressor.setParameters (true, 0.6f);

    size_t position = 0;
    for (auto _ : state)
    {
        // Same wrap as the noise source: 93 whole blocks of 512 fit in 48000 samples.
        if (position + (size_t) blockSize > input.size())
            position = 0;
        std::copy (input.begin() + (long) position, input.begin() + (long) position + blockSize, block.begin());
        position += (size_t) blockSize;

        meter.processInput (block.data(), blockSize);
        gate.process (block.data(), blockSize);
        meter.publishGateOpen (gate.isOpen());
        compressor.process (block.data(), blockSize);
        onset.process (block.data(), blockSize);
        meter.processOutput (block.data(), blockSize);
        benchmark::DoNotOptimize (block.data());
    }
    ovra::bench::reportRealtime (state, sampleRate, blockSize);
}

// The tuner's audio side: filter, decimate, queue. A reader drains the queue so writes never drop.
void tunerFeed (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const auto input = guitarLikeInput();
    ovra::Tuner tuner;
    tuner.prepare (sampleRate);

    size_t position = 0;
    int blocks = 0;
    for (auto _ : state)
    {
        if (position + (size_t) blockSize > input.size())
            position = 0;
        tuner.pushSamples (input.data() + position, blockSize);
        position += (size_t) blockSize;

        // About every 100000 samples (196 blocks of 512), the queue is drained with timing paused,
        // so only pushSamples is counted.
        if (++blocks * blockSize > 100000)
        {
            state.PauseTiming();
            benchmark::DoNotOptimize (tuner.getReading());
            blocks = 0;
            state.ResumeTiming();
        }
    }
    ovra::bench::reportRealtime (state, sampleRate, blockSize);
}

// The message-thread analysis, once per editor tick.
void tunerAnalysis (benchmark::State& state)
{
    ovra::Tuner tuner;
    tuner.prepare (sampleRate);
    // Queues half a second, one whole pick. The temporary vector lives until the call returns, so
    // the pointer stays valid. Each iteration then analyses that same queued audio.
    tuner.pushSamples (guitarLikeInput().data(), 24000);
    for (auto _ : state)
        benchmark::DoNotOptimize (tuner.getReading());
}
} // namespace

BENCHMARK (frontEnd)->Arg (64)->Arg (512);
BENCHMARK (tunerFeed)->Arg (64)->Arg (512);
BENCHMARK (tunerAnalysis)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
