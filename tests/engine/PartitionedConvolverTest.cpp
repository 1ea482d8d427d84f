/*
 * Compares PartitionedConvolver, which is built from a one- or two-channel response and a head
 * size, against direct convolution in double precision. It also compares the CabSimulator slot
 * against juce::dsp::Convolution. The helpers build decaying-noise responses and push a mono input
 * through the convolver in call sizes that cycle through a pattern. They score the largest sample
 * error against the reference's RMS in dB, and every check requires less than -100 dB.
 */
#include "engine/CabSimulator.h"
#include "engine/PartitionedConvolver.h"

#include "support/Signals.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace ovra;

namespace
{

juce::AudioBuffer<float> decayingNoise (int channels, int length, double decaySamples)
{
    juce::AudioBuffer<float> ir (channels, length);
    for (int ch = 0; ch < channels; ++ch)
    {
        // Each channel gets its own seed, 21 plus its index, so a mix-up between stereo channels
        // would show.
        const auto noise = test::whiteNoise (length, 0.5f, (uint32_t) (21 + ch));
        for (int n = 0; n < length; ++n)
            ir.setSample (ch, n, noise[(size_t) n] * (float) std::exp (-n / decaySamples));
    }
    return ir;
}

// Direct convolution in double precision.
std::vector<double> direct (const std::vector<float>& x, const float* h, int length)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        if (x[n] != 0.0f)
            for (int k = 0; k < length && n + (size_t) k < x.size(); ++k)
                y[n + (size_t) k] += (double) x[n] * h[k];
    return y;
}

// Runs x through the convolver in calls whose sizes cycle through `calls`.
std::vector<std::vector<float>> run (PartitionedConvolver& convolver, const std::vector<float>& x, const std::vector<int>& calls)
{
    // Both output channels are always allocated; a mono response only has its first channel
    // checked.
    std::vector<std::vector<float>> out (2, std::vector<float> (x.size(), 0.0f));
    size_t done = 0, call = 0;
    while (done < x.size())
    {
        // Call sizes cycle through the pattern and the last call is cut short, e.g. {1, 7, 100}
        // over 250 samples gives 1, 7, 100, 1, 7, 100, 1, 7, 26.
        const int n = (int) std::min<size_t> ((size_t) calls[call++ % calls.size()], x.size() - done);
        std::copy (x.begin() + (long) done, x.begin() + (long) done + n, out[0].begin() + (long) done);
        // The input is first copied into output channel 0, and the same pointer is passed as input
        // and left output, so the convolver is exercised in place.
        convolver.process (out[0].data() + done, out[0].data() + done, out[1].data() + done, n);
        done += (size_t) n;
    }
    return out;
}

// Largest error relative to the reference's RMS, in dB.
double errorDb (const std::vector<float>& y, const std::vector<double>& reference)
{
    double power = 0.0, worst = 0.0;
    for (size_t n = 0; n < y.size(); ++n)
    {
        power += reference[n] * reference[n];
        worst = std::max (worst, std::abs (y[n] - reference[n]));
    }
    // The 1e-30 floor keeps the log finite when the output matches exactly.
    return 20.0 * std::log10 (std::max (worst, 1e-30) / std::sqrt (power / (double) y.size()));
}

} // namespace

// Every length that changes the layout (inside the head, across each level's start, past the
// largest partition size's levels), in regular and odd call sizes, against direct convolution.
TEST (PartitionedConvolver, MatchesDirectConvolutionAtEveryLengthAndCallSize)
{
    // The last pattern mixes single samples, odd sizes and calls far larger than any head.
    const std::vector<std::vector<int>> callPatterns { { 64 }, { 32 }, { 512 }, { 1, 7, 100, 333, 64, 2000 } };
    // The lengths sit just below, on and just above the head and partition boundaries, up to a
    // response spanning many of the largest partitions.
    for (const int length : { 1, 16, 64, 65, 511, 513, 2049, 4097, 8200, 40000 })
        for (const int channels : { 1, 2 })
        {
            // The decay is a third of the length plus one, so even a one-sample response has a
            // finite decay.
            const auto ir = decayingNoise (channels, length, length / 3.0 + 1.0);
            // Noise, sparse clicks over many frames of the largest partitions (cheap for the
            // reference), then silence long enough to hear the whole tail.
            auto x = test::whiteNoise (1500, 0.5f, 5);
            x.resize (x.size() + (size_t) (length / 2), 0.0f);
            for (size_t n = 1500; n < x.size(); n += 97)
                x[n] = n % 3 == 0 ? 0.8f : -0.5f;
            // For length 40000 the input totals 1500 + 20000 + 40300 = 61800 samples.
            x.resize (x.size() + (size_t) length + 300, 0.0f);
            std::vector<std::vector<double>> expected;
            for (int ch = 0; ch < channels; ++ch)
                expected.push_back (direct (x, ir.getReadPointer (ch), length));

            for (const int head : { 32, 64, 512 })
                for (const auto& calls : callPatterns)
                {
                    SCOPED_TRACE ("head " + std::to_string (head) + ", length " + std::to_string (length) + ", channels "
                                  + std::to_string (channels) + ", first call " + std::to_string (calls[0]));
                    // A new convolver per case, so no state carries over between head sizes or
                    // call patterns.
                    PartitionedConvolver convolver (ir, head);
                    const auto y = run (convolver, x, calls);
                    for (int ch = 0; ch < channels; ++ch)
                        EXPECT_LT (errorDb (y[(size_t) ch], expected[(size_t) ch]), -100.0) << "channel " << ch;
                }
        }
}

// A 2 s response at 96 kHz in the smallest host blocks: the tail's partitions are the largest.
TEST (PartitionedConvolver, LongResponseStaysExactAtSmallBlocks)
{
    const int length = 192000;
    // The decay is 0.4 s, or 38400 samples, so the end of the 2 s tail is still far above rounding
    // noise.
    const auto ir = decayingNoise (2, length, 0.4 * 96000.0);
    PartitionedConvolver convolver (ir, 64);
    // Sparse clicks keep the direct reference cheap while every part of the response is heard.
    std::vector<float> x ((size_t) length + 20000, 0.0f);
    // 21 clicks at n = 0, 997, ..., 19940, positive on even positions.
    for (size_t n = 0; n < 20000; n += 997)
        x[n] = (n % 2 == 0) ? 0.7f : -0.4f;
    // 32-sample calls, smaller than the 64-sample head.
    const auto y = run (convolver, x, { 32 });
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (errorDb (y[(size_t) ch], direct (x, ir.getReadPointer (ch), length)), -100.0) << "channel " << ch;
}

// After a reset the earlier input is gone at once, at every part of the tail, and the convolver
// is exact again from the next sample.
TEST (PartitionedConvolver, ResetForgetsTheWholeTail)
{
    for (const int length : { 300, 5000, 70000 })
    {
        SCOPED_TRACE (length);
        const auto ir = decayingNoise (2, length, length / 2.0);
        PartitionedConvolver convolver (ir, 128);
        // The noise is longer than the response, so every partition holds loud history when the
        // reset comes.
        auto loud = test::whiteNoise (length + 777, 0.9f, 8);
        run (convolver, loud, { 100 });

        convolver.reset();
        // After the reset an impulse must produce exactly the response, with no remains of the
        // noise.
        auto x = test::impulse (length + 500);
        const auto y = run (convolver, x, { 48 });
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (errorDb (y[(size_t) ch], direct (x, ir.getReadPointer (ch), length)), -100.0) << "channel " << ch;
    }
}

// The cabinet slot against the convolver it replaced (juce::dsp::Convolution, zero latency, as
// the slot set it up): simulated responses at each rate, and a stereo file at another rate
// that both resample.
TEST (PartitionedConvolver, CabSlotPlaysAsTheJuceConvolverItReplaced)
{
    auto folder = ovra::test::makeTemporaryFolder ("cabequal");
    ASSERT_TRUE (folder.isDirectory());
    const auto file = folder.getChildFile ("room.wav");
    {
        // A stereo response of 12000 samples written at 44.1 kHz, so at 48 and 96 kHz both sides
        // must resample it.
        const auto ir = decayingNoise (2, 12000, 3000.0);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The inner scope destroys the writer, so the file is complete before it is read back.
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }

    // 3 rates x 2 sources x 2 block sizes give 12 comparisons.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const bool useFile : { false, true })
            for (const int block : { 64, 512 })
            {
                SCOPED_TRACE ("rate " + std::to_string (rate) + (useFile ? ", file" : ", simulated") + ", block "
                              + std::to_string (block));
                CabSimulator slot;
                CabSettings settings;
                settings.speaker = 2;
                settings.mic = 1;
                // Speaker 2 and mic 1 pick the simulated response that both sides use.
                slot.setModel (settings);
                if (useFile)
                {
                    ASSERT_TRUE (slot.loadIRFile (file));
                    // The loaded file only takes effect once the slot is told to use it.
                    slot.setUseIR (true);
                }
                slot.prepare (rate, block, 2);

                juce::dsp::Convolution reference (juce::dsp::Convolution::Latency { 0 });
                double responseRate = rate;
                juce::AudioBuffer<float> response;
                if (useFile)
                {
                    // The reference gets the file's own rate from this reader and resamples it
                    // itself.
                    ASSERT_TRUE (CabSimulator::readImpulseResponseFile (file, response, responseRate));
                }
                else
                {
                    // The simulated response is built at the host rate, so no resampling is
                    // involved.
                    response = synthesiseCabIR (settings, rate);
                }
                const bool stereo = response.getNumChannels() == 2;
                // No trimming or normalising, so the reference convolves the raw response just as
                // the slot does.
                reference.loadImpulseResponse (std::move (response), responseRate,
                                               stereo ? juce::dsp::Convolution::Stereo::yes : juce::dsp::Convolution::Stereo::no,
                                               juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
                reference.prepare ({ rate, (juce::uint32) block, 2 });

                // 0.3 s rounded down to whole blocks, e.g. 13230 samples at 44.1 kHz in 512s gives
                // 25 blocks, or 12800 samples.
                const int total = (int) (0.3 * rate) / block * block;
                const auto input = test::chirp (40.0, 15000.0, rate, total, 0.5f);
                juce::AudioBuffer<float> a (2, block), b (2, block);
                std::vector<std::vector<float>> outA (2), outB (2);
                for (int start = 0; start < total; start += block)
                    for (auto* buffer : { &a, &b })
                    {
                        for (int ch = 0; ch < 2; ++ch)
                            buffer->copyFrom (ch, 0, input.data() + start, block);
                        if (buffer == &a)
                        {
                            slot.process (a, block);
                        }
                        else
                        {
                            juce::dsp::AudioBlock<float> audio (b);
                            // The reference processes buffer b in place, as the slot does with
                            // buffer a.
                            reference.process (juce::dsp::ProcessContextReplacing<float> (audio));
                        }
                        auto& out = buffer == &a ? outA : outB;
                        for (int ch = 0; ch < 2; ++ch)
                            out[(size_t) ch].insert (out[(size_t) ch].end(), buffer->getReadPointer (ch),
                                                     buffer->getReadPointer (ch) + block);
                    }

                for (size_t ch = 0; ch < 2; ++ch)
                {
                    const std::vector<double> expected (outB[ch].begin(), outB[ch].end());
                    EXPECT_LT (errorDb (outA[ch], expected), -100.0) << "channel " << ch;
                }
            }
    folder.deleteRecursively();
}
