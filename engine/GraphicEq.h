#pragma once

#include "engine/Biquad.h"
#include "engine/LinearRamp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace ovra
{

// The twelve EQ gains in dB, in the order of the parameters eq31 ... eq16k, eqLow, eqHigh.
struct EqSettings
{
    static constexpr int numBands = 12;
    std::array<float, numBands> gains {};
};

// Frequency response H of a normalised biquad at `frequency`, with z^-1 = e^(-j w).
inline std::complex<double> biquadMagnitude (const BiquadCoeffs& c, double frequency, double sampleRate) noexcept
{
    const double w = detail::twoPi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

// Ten peaks and two shelves per channel. Gains glide and the filters are redesigned every 32
// samples; switching on or off crossfades with the dry signal, and once faded out the EQ costs nothing.
class GraphicEq final
{
public:
    static constexpr int numBands = EqSettings::numBands;
    static constexpr float maxGainDb = 12.0f;
    // The gain ramps advance only at redesigns, so a glide moves in steps of this many samples.
    static constexpr int designInterval = 32;

    void prepare (double newSampleRate, int maxBlockSize)
    {
        sampleRate = newSampleRate;
        for (auto& ramp : gainRamps)
            ramp.setTime (sampleRate, 0.03);
        onRamp.setTime (sampleRate, 0.02);
        dryLeft.assign ((size_t) std::max (1, maxBlockSize), 0.0f);
        dryRight.assign ((size_t) std::max (1, maxBlockSize), 0.0f);
        reset();
    }

    void setParameters (bool on, const EqSettings& settings) noexcept
    {
        enabled = on;
        for (int b = 0; b < numBands; ++b)
        {
            // A non-finite gain would poison every later design; it counts as flat.
            const float gain = std::isfinite (settings.gains[(size_t) b]) ? settings.gains[(size_t) b] : 0.0f;
            gainRamps[(size_t) b].setTarget (std::clamp (gain, -maxGainDb, maxGainDb));
        }
        onRamp.setTarget (on && ! positionPending ? 1.0f : 0.0f);
    }

    void reset() noexcept
    {
        for (auto& channel : filters)
            for (auto& filter : channel)
                filter.reset();
        for (auto& ramp : gainRamps)
            ramp.snap();
        onRamp.snap();

        designedGains.fill (1.0e9f);
        // Designed now rather than at the next countdown: the processor's reset snaps the on ramp
        // to 1, and the old coefficients would otherwise be heard for up to 31 samples.
        updateBand();
        designCounter = designInterval;
    }

    void process (float* left, float* right, int count) noexcept
    {
        // Before prepare there are no work buffers and the audio passes untouched.
        const int chunk = (int) dryLeft.size();
        if (chunk == 0)
            return;
        for (int start = 0; start < count; start += chunk)
            processChunk (left + start, right != nullptr ? right + start : nullptr, std::min (chunk, count - start));
    }

    // Redesigns the bands whose gliding gain moved since their last design.
    void updateBand() noexcept
    {
        for (int b = 0; b < numBands; ++b)
        {
            const float gain = gainRamps[(size_t) b].current;
            if (std::abs (gain - designedGains[(size_t) b]) < 1.0e-4f)
                continue;

            designedGains[(size_t) b] = gain;
            designBand (filters[0][(size_t) b].coeffs, b, sampleRate, gain);
            filters[1][(size_t) b].coeffs = filters[0][(size_t) b].coeffs;
        }
    }

    // Magnitude response in dB of the EQ with these gains, as drawn by the editor. Touches no EQ
    // object and does not clamp the gains.
    static double responseDb (const float gains[numBands], double frequency, double sampleRate) noexcept
    {
        std::complex<double> h (1.0, 0.0);
        for (int b = 0; b < numBands; ++b)
        {
            BiquadCoeffs c;
            designBand (c, b, sampleRate, gains[b]);
            h *= biquadMagnitude (c, frequency, sampleRate);
        }
        return 20.0 * std::log10 (std::max (std::abs (h), 1.0e-9));
    }

    // PRE/POST moves. The processor asks for a move while the EQ is audible; the EQ fades out where
    // it stands and holds its on target at 0 until the processor, once the EQ is silent, moves it
    // and completes the change so that it fades in at its new place.
    void requestPositionChange() noexcept
    {
        positionPending = true;
        onRamp.setTarget (0.0f);
    }

    bool isSilent() const noexcept { return ! onRamp.isActive(); }

    void completePositionChange() noexcept
    {
        reset();
        positionPending = false;
        onRamp.setTarget (enabled ? 1.0f : 0.0f);
    }

    // Read and written by the processor's position state machine and its reset.
    LinearRamp onRamp;
    bool enabled = false;
    bool positionPending = false;

private:
    enum class BandKind
    {
        peak,
        lowShelf,
        highShelf
    };

    struct Band
    {
        BandKind kind;
        double frequency, q;
    };

    static constexpr Band bands[numBands] = {
        { BandKind::peak, 31.25, 1.41 },   { BandKind::peak, 62.5, 1.41 },    { BandKind::peak, 125.0, 1.41 },
        { BandKind::peak, 250.0, 1.41 },   { BandKind::peak, 500.0, 1.41 },   { BandKind::peak, 1000.0, 1.41 },
        { BandKind::peak, 2000.0, 1.41 },  { BandKind::peak, 4000.0, 1.41 },  { BandKind::peak, 8000.0, 1.41 },
        { BandKind::peak, 16000.0, 1.41 }, { BandKind::lowShelf, 90.0, 0.62 }, { BandKind::highShelf, 6500.0, 0.62 },
    };

    // Signal order through each channel: low shelf, the peaks upwards, high shelf.
    static constexpr int processingOrder[numBands] = { 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11 };

    static void designBand (BiquadCoeffs& c, int band, double sampleRate, double gainDb) noexcept
    {
        const auto& b = bands[band];
        switch (b.kind)
        {
            case BandKind::peak:      designPeak (c, sampleRate, b.frequency, b.q, gainDb); break;
            case BandKind::lowShelf:  designLowShelf (c, sampleRate, b.frequency, b.q, gainDb); break;
            case BandKind::highShelf: designHighShelf (c, sampleRate, b.frequency, b.q, gainDb); break;
        }
    }

    // A flat band with empty state would return its input unchanged; skipping it saves the work
    // without changing a sample.
    static bool isTransparent (const Biquad& f) noexcept
    {
        const auto& c = f.coeffs;
        return c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0 && f.z1 == 0.0 && f.z2 == 0.0;
    }

    void filterRunMono (float* x, int count) noexcept
    {
        for (const int b : processingOrder)
        {
            auto& filter = filters[0][(size_t) b];
            if (isTransparent (filter))
                continue;
            for (int i = 0; i < count; ++i)
                x[i] = filter.processSample (x[i]);
        }
    }

    // Both channels in one loop: two independent recursions hide each other's latency.
    void filterRunStereo (float* left, float* right, int count) noexcept
    {
        for (const int b : processingOrder)
        {
            auto& filterLeft = filters[0][(size_t) b];
            auto& filterRight = filters[1][(size_t) b];
            const bool runLeft = ! isTransparent (filterLeft), runRight = ! isTransparent (filterRight);
            if (runLeft && runRight)
            {
                for (int i = 0; i < count; ++i)
                {
                    left[i] = filterLeft.processSample (left[i]);
                    right[i] = filterRight.processSample (right[i]);
                }
            }
            else if (runLeft)
            {
                for (int i = 0; i < count; ++i)
                    left[i] = filterLeft.processSample (left[i]);
            }
            else if (runRight)
            {
                for (int i = 0; i < count; ++i)
                    right[i] = filterRight.processSample (right[i]);
            }
        }
    }

    void processChunk (float* left, float* right, int count) noexcept
    {
        // Off and silent: nothing runs.
        if (! onRamp.isActive())
            return;

        const bool fading = onRamp.remaining > 0 || onRamp.current < 1.0f;
        if (fading)
        {
            std::copy (left, left + count, dryLeft.begin());
            if (right != nullptr)
                std::copy (right, right + count, dryRight.begin());
        }

        // Runs stage by stage between redesign points; each stage sees the same coefficients per
        // sample as a sample-by-sample cascade would.
        for (int pos = 0; pos < count;)
        {
            if (designCounter <= 1)
            {
                for (auto& ramp : gainRamps)
                    ramp.advance (designInterval);
                updateBand();
                // The redesigning sample counts down too, leaving 32 after it.
                designCounter = designInterval + 1;
            }

            const int run = std::min (count - pos, designCounter - 1);
            designCounter -= run;
            if (right != nullptr)
                filterRunStereo (left + pos, right + pos, run);
            else
                filterRunMono (left + pos, run);
            pos += run;
        }

        if (! fading)
            return;

        for (int i = 0; i < count; ++i)
        {
            const float m = onRamp.tick();
            left[i] = dryLeft[(size_t) i] + (left[i] - dryLeft[(size_t) i]) * m;
            if (right != nullptr)
                right[i] = dryRight[(size_t) i] + (right[i] - dryRight[(size_t) i]) * m;
        }

        // Faded out: start from clean state when switched on again.
        if (! onRamp.isActive())
            reset();
    }

    double sampleRate = 48000.0;
    std::array<std::array<Biquad, numBands>, 2> filters {}; // [channel][band]
    std::array<LinearRamp, numBands> gainRamps {};          // dB
    std::array<float, numBands> designedGains {};
    int designCounter = designInterval;
    std::vector<float> dryLeft, dryRight;
};

} // namespace ovra
