#pragma once

// Reports a benchmark's cost as a guitarist's budget: CPU per second of audio and real-time factor.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace ovra::bench
{

// Call after the timing loop; `samplesPerIteration` is the audio one iteration processed.
inline void reportRealtime (benchmark::State& state, double sampleRate, double samplesPerIteration)
{
    const double audioSeconds = (double) state.iterations() * samplesPerIteration / sampleRate;
    state.counters["audio_s"] = benchmark::Counter (audioSeconds);
    // CPU seconds per audio second = 1 / real-time factor; the rate counter divides by CPU time.
    state.counters["rt_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_pct"] = benchmark::Counter (audioSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Times `reset` alone (register the benchmark with UseManualTime), with `play` run before each one
// so every reset has written samples to clear, and reports it in % of a block's real-time budget.
template <typename Play, typename Reset>
void timeResets (benchmark::State& state, double sampleRate, int blockSize, Play&& play, Reset&& reset)
{
    double total = 0.0;
    for (auto _ : state)
    {
        play();
        const auto start = std::chrono::steady_clock::now();
        reset();
        const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (elapsed);
        total += elapsed;
    }
    const double budget = (double) state.iterations() * blockSize / sampleRate;
    state.counters["pct_of_" + std::to_string (blockSize) + "_block"] = 100.0 * total / budget;
}

} // namespace ovra::bench
