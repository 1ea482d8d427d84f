/*
 * Benchmarks the graphic EQ and the tape delay on one second of stereo signal cut into host-sized
 * blocks, and times a reset of a delay that has been playing. Each benchmark prepares its block,
 * sets its parameters and resets it, then hands it to runStereo, which restores the source signal
 * outside the timed region, runs a per-block hook and processes block after block. The reset case
 * instead fills the delay with five seconds of clicks and hands a play step and a reset step to
 * timeResets.
 */
#include "engine/GraphicEq.h"
#include "engine/TapeDelay.h"

#include "BenchSupport.h"
#include "support/Signals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numSamples = 48000;

// Every band away from 0 dB, so all 24 biquads run.
ovra::EqSettings busyEq (float offsetDb = 0.0f)
{
    ovra::EqSettings s;
    for (int b = 0; b < ovra::EqSettings::numBands; ++b)
        s.gains[(size_t) b] = (b % 2 == 0 ? 4.0f : -3.0f) + offsetDb;
    return s;
}

// One second of stereo guitar-like signal through the block in host-sized blocks; `beforeBlock`
// runs the parameter pass.
template <typename Block, typename BeforeBlock>
void runStereo (benchmark::State& state, Block& block, BeforeBlock&& beforeBlock)
{
    const int blockSize = (int) state.range (0);
    const auto sourceLeft = ovra::test::chirp (80.0, 6000.0, sampleRate, numSamples, 0.4f);
    const auto sourceRight = ovra::test::whiteNoise (numSamples, 0.2f, 7);
    std::vector<float> left (sourceLeft.size()), right (sourceRight.size());
    // The division rounds down: 64-sample blocks give 750 blocks, but 512-sample blocks give 93
    // blocks, or 47616 samples, so the last 384 samples are never processed and the reported count
    // uses numBlocks * blockSize.
    const int numBlocks = numSamples / blockSize;

    for (auto _ : state)
    {
        // Processing works in place, so the source is copied back before each iteration; pausing
        // keeps that copy out of the measured time.
        state.PauseTiming();
        std::copy (sourceLeft.begin(), sourceLeft.end(), left.begin());
        std::copy (sourceRight.begin(), sourceRight.end(), right.begin());
        state.ResumeTiming();
        for (int b = 0; b < numBlocks; ++b)
        {
            beforeBlock (b);
            block.process (left.data() + b * blockSize, right.data() + b * blockSize, blockSize);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    ovra::bench::reportRealtime (state, sampleRate, (double) numBlocks * blockSize);
}

void eqSettled (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    ovra::GraphicEq eq;
    eq.prepare (sampleRate, (int) state.range (0));
    eq.setParameters (true, busyEq());
    eq.reset();
    runStereo (state, eq, [] (int) {});
}

// Faders automated without pause: every band glides and is redesigned every 32 samples.
void eqGliding (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    ovra::GraphicEq eq;
    eq.prepare (sampleRate, (int) state.range (0));
    eq.setParameters (true, busyEq());
    eq.reset();
    // The offset sin(0.05 * b) * 3 swings between -3 and +3 dB with a period of about 126 blocks,
    // so at 512-sample blocks the 93 blocks cover less than one cycle.
    runStereo (state, eq, [&eq] (int b) { eq.setParameters (true, busyEq (3.0f * (float) std::sin (0.05 * b))); });
}

void tapeDelay (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    ovra::TapeDelay delay;
    delay.prepare (sampleRate, (int) state.range (0));
    delay.setParameters (true, 375.0f, 0.5f, 0.5f);
    delay.reset();
    runStereo (state, delay, [] (int) {});
}

// One reset of a delay that has been playing (its lines hold 4.2 s), in µs and in % of a 32-sample
// block's budget. Argument: the rate.
void tapeDelayReset (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    constexpr int block = 32;
    ovra::TapeDelay delay;
    delay.prepare (rate, block);
    delay.setParameters (true, 375.0f, 0.5f, 0.5f);
    delay.reset();
    juce::AudioBuffer<float> buffer (2, block);
    const auto play = [&] {
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        delay.process (buffer.getWritePointer (0), buffer.getWritePointer (1), block);
    };
    // Five seconds of 32-sample blocks is 7500 blocks at 48 kHz, longer than the 4.2 s the lines
    // hold, so the reset meets fully written lines.
    for (int i = 0; i < (int) (5.0 * rate / block); ++i)
        play();

    ovra::bench::timeResets (state, rate, block, play, [&delay] { delay.reset(); });
}
} // namespace

BENCHMARK (eqSettled)->Arg (64)->Arg (512);
BENCHMARK (eqGliding)->Arg (64)->Arg (512);
BENCHMARK (tapeDelay)->Arg (64)->Arg (512);
// With UseManualTime only the iteration times set by hand are reported, and here those come from
// timeResets.
BENCHMARK (tapeDelayReset)->Arg (48000)->Arg (96000)->Arg (192000)->UseManualTime()->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
