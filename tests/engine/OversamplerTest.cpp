#include "engine/Oversampler.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

constexpr int maxBlock = 128;
// Uneven chunks, so block edges (where the states are flushed near zero) fall everywhere.
constexpr int chunkSizes[] = { 128, 1, 37, 64, 5, 100 };

// The cascade the amp and the overdrive used before: juce::dsp::Oversampling with the same stages.
std::unique_ptr<juce::dsp::Oversampling<float>> makeReference (int numStages)
{
    auto reference = std::make_unique<juce::dsp::Oversampling<float>> (1);
    reference->clearOversamplingStages();
    for (int k = 0; k < numStages; ++k)
        reference->addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                         k == 0 ? 0.05f : 0.10f, -90.0f + 10.0f * (float) k,
                                         k == 0 ? 0.06f : 0.12f, -75.0f + 10.0f * (float) k);
    reference->initProcessing ((size_t) maxBlock);
    return reference;
}

// A sweep over the whole band, noise, then silence (the states decay into the flush-to-zero range).
std::vector<float> testSignal (double rate)
{
    auto signal = ovra::test::chirp (20.0, 0.45 * rate, rate, (int) (0.2 * rate), 0.9f);
    const auto noise = ovra::test::whiteNoise ((int) (0.1 * rate), 0.7f, 5);
    signal.insert (signal.end(), noise.begin(), noise.end());
    signal.resize (signal.size() + (size_t) (0.05 * rate), 0.0f);
    return signal;
}

struct Difference
{
    double worst = 0.0, power = 0.0;
    long count = 0;

    void add (const float* expected, const float* actual, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            worst = std::max (worst, (double) std::abs (actual[i] - expected[i]));
            power += (double) expected[i] * expected[i];
        }
        count += n;
    }

    double db() const { return ovra::test::toDb (worst / std::sqrt (power / (double) count)); }
};

} // namespace

// Up and down, the cascade must play as juce::dsp::Oversampling with the same stages, at every factor
// the amp (16x, 8x, 4x) and the overdrive (4x, 2x) use, on host signals at 44.1, 48 and 96 kHz.
// The down path gets the same distorted oversampled signal on both sides, so it is checked on its own.
TEST (Oversampler, MatchesJuceOversamplingUpAndDown)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (int numStages = 1; numStages <= 4; ++numStages)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << (1 << numStages) << "x");
            auto reference = makeReference (numStages);
            ovra::Oversampler oversampler (numStages, maxBlock);
            ASSERT_EQ (oversampler.getOversamplingFactor(), reference->getOversamplingFactor());
            const int factor = 1 << numStages;

            auto signal = testSignal (rate);
            std::vector<float> expectedOut (signal.size()), actualOut (signal.size());
            Difference up, down;
            size_t start = 0;
            for (int chunk = 0; start < signal.size(); ++chunk)
            {
                const int n = (int) std::min ((size_t) chunkSizes[chunk % std::size (chunkSizes)], signal.size() - start);
                float* const input[] = { signal.data() + start };
                auto referenceBlock = reference->processSamplesUp (juce::dsp::AudioBlock<const float> (input, 1, (size_t) n));
                ASSERT_EQ ((int) referenceBlock.getNumSamples(), n * factor);
                float* expected = referenceBlock.getChannelPointer (0);
                float* actual = oversampler.processSamplesUp (signal.data() + start, n);
                up.add (expected, actual, n * factor);

                for (int i = 0; i < n * factor; ++i)
                    expected[i] = actual[i] = std::tanh (4.0f * actual[i]);

                float* const outputs[] = { expectedOut.data() + start };
                juce::dsp::AudioBlock<float> outputBlock (outputs, 1, (size_t) n);
                reference->processSamplesDown (outputBlock);
                oversampler.processSamplesDown (actualOut.data() + start, n);
                start += (size_t) n;
            }
            down.add (expectedOut.data(), actualOut.data(), (int) signal.size());

            EXPECT_LT (up.db(), -120.0);
            EXPECT_LT (down.db(), -120.0);
            // Sanity: the reference really produced signal in both directions.
            EXPECT_GT (up.power, 0.0);
            EXPECT_GT (ovra::test::rms (expectedOut), 0.1);
        }
}

// reset() forgets everything, the down path's held sample included: after a NaN and a loud burst,
// a reset cascade plays a new signal exactly as a fresh one does.
TEST (Oversampler, ResetClearsEveryState)
{
    for (int numStages = 1; numStages <= 4; ++numStages)
    {
        SCOPED_TRACE (numStages);
        const int factor = 1 << numStages;
        ovra::Oversampler used (numStages, maxBlock), fresh (numStages, maxBlock);

        auto burst = ovra::test::whiteNoise (maxBlock, 1.0f, 9);
        burst[40] = std::numeric_limits<float>::quiet_NaN();
        std::vector<float> scratch ((size_t) maxBlock);
        used.processSamplesUp (burst.data(), maxBlock);
        used.processSamplesDown (scratch.data(), maxBlock);
        used.reset();

        const auto sine = ovra::test::sine (1000.0, 48000.0, maxBlock, 0.5f);
        const float* upUsed = used.processSamplesUp (sine.data(), maxBlock);
        const float* upFresh = fresh.processSamplesUp (sine.data(), maxBlock);
        EXPECT_TRUE (std::equal (upUsed, upUsed + maxBlock * factor, upFresh));

        std::vector<float> downUsed ((size_t) maxBlock), downFresh ((size_t) maxBlock);
        used.processSamplesDown (downUsed.data(), maxBlock);
        fresh.processSamplesDown (downFresh.data(), maxBlock);
        EXPECT_EQ (downUsed, downFresh);
        EXPECT_TRUE (ovra::test::allFinite (downUsed));
        EXPECT_GT (ovra::test::rms (downUsed), 0.1);
    }
}
