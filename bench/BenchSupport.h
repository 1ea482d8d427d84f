#pragma once

// Reports a benchmark's cost as a guitarist's budget: CPU per second of audio and real-time factor.

#include <benchmark/benchmark.h>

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

} // namespace ovra::bench
