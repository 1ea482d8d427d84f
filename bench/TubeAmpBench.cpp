/*
 * Times one amp channel at a time over all combinations of three channels, three rates and two
 * block sizes. One second of noise is copied block by block into a buffer that the amp processes
 * in place, and each result is labelled with the channel's voicing name.
 */
#include "BenchSupport.h"
#include "engine/TubeAmp.h"
#include "support/Signals.h"

#include <vector>

namespace
{

// One amp on a guitar-level noise signal, block after block, as the processor runs it.
void tubeAmp (benchmark::State& state)
{
    const int channel = (int) state.range (0);
    const double sampleRate = (double) state.range (1);
    const int blockSize = (int) state.range (2);

    ovra::TubeAmp amp;
    amp.prepare (sampleRate, blockSize);
    amp.setChannel (channel);
    ovra::AmpSettings settings;
    settings.gain = 0.7f;
    amp.setControls (settings);
    amp.reset();

    const auto input = ovra::test::whiteNoise ((int) sampleRate, 0.3f, 3);
    std::vector<float> buffer ((size_t) blockSize);
    size_t position = 0;

    for (auto _ : state)
    {
        // The input is one second long: at 44100 Hz with 512-sample blocks, 86 blocks fit and the
        // remaining 68 samples are skipped as reading starts over.
        if (position + (size_t) blockSize > input.size())
            position = 0;
        const auto first = input.begin() + (long) position;
        std::copy (first, first + blockSize, buffer.begin());
        amp.process (buffer.data(), buffer.data(), blockSize);
        benchmark::DoNotOptimize (buffer.data());
        position += (size_t) blockSize;
    }

    ovra::bench::reportRealtime (state, sampleRate, blockSize);
    // The channel argument indexes ampVoicings directly, so it must stay within that list.
    state.SetLabel (ovra::ampVoicings()[(size_t) channel].name);
}

} // namespace

// 3 channels times 3 rates times 2 block sizes gives 18 cases.
BENCHMARK (tubeAmp)
    ->ArgNames ({ "channel", "rate", "block" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 44100, 48000, 96000 }, { 64, 512 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
