/*
 * Times the overdrive and vowel pedals on one second of mono chirp plus noise, processed in place
 * in host-sized blocks. Each pedal is prepared for the block size, set, reset and then driven by
 * runBlocks, which copies the input back outside the timing before each iteration.
 */
#include "engine/OverdrivePedal.h"
#include "engine/VowelPedal.h"

#include "BenchSupport.h"
#include "support/Signals.h"

namespace
{
constexpr double sampleRate = 48000.0;

// One second of a sweep through the guitar range at playing level plus a little noise, so the
// vowel's position keeps moving and its filters keep being redesigned.
std::vector<float> makeInput()
{
    auto x = ovra::test::chirp (80.0, 4000.0, sampleRate, 48000, 0.4f);
    const auto noise = ovra::test::whiteNoise (48000, 0.02f, 5);
    // Chirp and noise are both 48000 samples long, so every index exists in both.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += noise[i];
    return x;
}

template <typename Pedal>
void runBlocks (benchmark::State& state, Pedal& pedal)
{
    const int blockSize = (int) state.range (0);
    const auto source = makeInput();
    std::vector<float> buffer (source.size());
    // Rounds down: 512-sample blocks give 93 blocks, 47616 samples, and only those are counted in
    // the report.
    const int numBlocks = (int) source.size() / blockSize;

    for (auto _ : state)
    {
        state.PauseTiming();
        std::copy (source.begin(), source.end(), buffer.begin());
        state.ResumeTiming();
        for (int b = 0; b < numBlocks; ++b)
            pedal.process (buffer.data() + b * blockSize, blockSize);
        benchmark::DoNotOptimize (buffer.data());
    }
    ovra::bench::reportRealtime (state, sampleRate, (double) numBlocks * blockSize);
}

void overdrive (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    ovra::OverdrivePedal pedal;
    pedal.prepare (sampleRate, (int) state.range (0));
    pedal.setParameters (true, 0.6f);
    pedal.reset();
    runBlocks (state, pedal);
}

void vowel (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    ovra::VowelPedal pedal;
    pedal.prepare (sampleRate, (int) state.range (0));
    pedal.setParameters (true, 0.7f);
    pedal.reset();
    runBlocks (state, pedal);
}
} // namespace

BENCHMARK (overdrive)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (vowel)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
