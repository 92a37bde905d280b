#pragma once

#include "framework/dsp/QVXDSPBase.h"
#include "framework/dsp/QVXIIRCoefficients.h"

#include <complex>
#include <cstddef>

/** Coefficients of a run of samples, one array per coefficient. */
template <std::size_t Length>
struct QVXPlannedCoefficients
{
    alignas (64) double b0[Length];
    alignas (64) double b1[Length];
    alignas (64) double b2[Length];
    alignas (64) double a1[Length];
    alignas (64) double a2[Length];

    void set (int index, const QVXIIRCoefficients& c) noexcept
    {
        b0[index] = c.b0;
        b1[index] = c.b1;
        b2[index] = c.b2;
        a1[index] = c.a1;
        a2[index] = c.a2;
    }
};

/** One channel's transposed direct form II biquad state, in double precision. */
struct QVXIIRFilter
{
    const QVXIIRCoefficients* coefficients = nullptr;
    double s1 = 0.0, s2 = 0.0;
    int64_t lastOrder = 0;

    /** Per sample. */
    float processSample (float input) noexcept
    {
        const auto& c = *coefficients;
        const double x = input;
        const double y = c.b0 * x + s1;
        s1 = c.b1 * x + s2 - c.a1 * y;
        s2 = c.b2 * x - c.a2 * y;
        return (float) y;
    }

    /** Per sample, with sample `index` of coefficients planned ahead of their use. */
    template <std::size_t Length>
    float processSampleWith (const QVXPlannedCoefficients<Length>& c, int index, float input) noexcept
    {
        const double x = input;
        const double y = c.b0[index] * x + s1;
        s1 = c.b1[index] * x + s2 - c.a1[index] * y;
        s2 = c.b2[index] * x - c.a2[index] * y;
        return (float) y;
    }

    /** Zeroes the state and takes the present order as the known one. */
    void clear() noexcept
    {
        s1 = s2 = 0.0;
        lastOrder = coefficients->order;
    }
};

/** A stereo second-order filter in one of the QVXFilterMode modes, with smoothed frequency (Hz,
    multiplicative), Q, gain factor and stereo spread (linear). Coefficients are recomputed only in
    samples where a ramp runs or the mode changed.

    Audio thread; getComplexResponseForFrequency may be called by the display on the message thread. */
class QVXMultiFilter : public QVXDSPBase<4>
{
public:
    QVXMultiFilter() noexcept;

    /** Base steps, then 22000 Hz, Q 0.70710677, gain 1, spread 0, low-pass, cleared states; the highest
        frequency the coefficients see becomes 0.995 x half the sample rate. */
    void prepareToPlay (float newSampleRate, float newBlockSize) override;

    /** Once per block. Frequency in Hz, clamped to [1, half the sample rate]; the phaser leaves the
        gain factor at 1 and the spread at 0. */
    void setParameters (QVXFilterMode newMode, float frequency, float q, float gainFactor = 1.0f, float spread = 0.0f) noexcept;

    /** Off: new values jump instead of ramping. */
    void setSmoothingEnabled (bool shouldSmooth) noexcept { smoothingOn = shouldSmooth; }

    /** Advances the four ramps by one step and recomputes both channels' coefficients. With
        applySpread, a positive spread s lowers the left frequency by f s / 2 and raises the right by
        2 f s (mirrored for a negative one). */
    void filterUpdateTick (bool applySpread) noexcept;

    /** Per sample, in place, serving both channels. */
    void processSample (float& left, float& right) noexcept
    {
        if (_needsUpdateFor (true))
        {
            initialised = 1;
            servesBothChannels = true;
            filterUpdateTick (true);
        }

        left = filters[0].processSample (left);
        right = filters[1].processSample (right);
    }

    /** Per sample, for a filter that serves one channel: channel 0 only; channel 1's state stays as
        it is. The coefficients are updated without the stereo spread (channel 1's record is the same
        copy), and once more whenever the filter switches between serving one and both channels. */
    float processSampleSingle (float input) noexcept
    {
        if (_needsUpdateFor (false))
        {
            initialised = 1;
            servesBothChannels = false;
            filterUpdateTick (false);
        }

        return filters[0].processSample (input);
    }

    //==============================================================================
    // Coefficients planned ahead. The coefficients depend only on the ramps, not on the signal, so
    // an owner whose sample loop is bound by another dependency (the phaser's stage chain) plans
    // them for a run of samples at once, in vectors across the samples, instead of once per sample
    // inside its loop. Per run of up to planLength samples: planRun, then processPlanned /
    // processPlannedSingle for the run's samples 0, 1, 2 ... in order. Every number is exactly what
    // processSample / processSampleSingle would give.

    static constexpr int planLength = 64;

    /** True when any of the filters would update its coefficients at its next sample. */
    static bool anyNeedsUpdate (QVXMultiFilter* const* filtersToCheck, int count, bool bothChannels) noexcept;

    /** Plans the next numSamples (1 .. planLength) samples as processSample (bothChannels) or
        processSampleSingle (! bothChannels) would update them: ramps stepped, coefficients
        computed, and the state cleared now if the update changes a channel's order. Afterwards the
        present coefficients are those of the run's last sample. */
    void planRun (bool bothChannels, int numSamples) noexcept;

    /** Sample `index` of the planned run, both channels in place. */
    void processPlanned (int index, float& left, float& right) noexcept
    {
        if (! planned)
        {
            left = filters[0].processSample (left);
            right = filters[1].processSample (right);
            return;
        }

        left = filters[0].processSampleWith (plan[0], index, left);
        right = filters[1].processSampleWith (plan[planSharedChannels ? 0 : 1], index, right);
    }

    /** Sample `index` of the planned run, channel 0 only. */
    float processPlannedSingle (int index, float input) noexcept
    {
        return planned ? filters[0].processSampleWith (plan[0], index, input) : filters[0].processSample (input);
    }

    /** Responses of both channels' present coefficients at a frequency in Hz. */
    void getComplexResponseForFrequency (float frequency, std::complex<float>& left, std::complex<float>& right) const noexcept;

    /** Zeroes one channel's state (0 or 1). */
    void clearChannel (int channel) noexcept { filters[(size_t) channel].clear(); }

    const QVXIIRCoefficients& getCoefficients (int channel) const noexcept { return coefficients[(size_t) channel]; }
    QVXFilterMode getMode() const noexcept { return mode; }
    float getFrequencyTarget() const noexcept { return smoothedValues[0].getTargetValue(); }

private:
    bool _needsUpdateFor (bool bothChannels) const noexcept
    {
        return needsUpdate || initialised != 1 || servesBothChannels != bothChannels;
    }

    void _channelFrequencies (bool applySpread, float f, float spread, float& leftFrequency, float& rightFrequency) const noexcept;
    void _nextFrequencies (bool applySpread, float& leftFrequency, float& rightFrequency, float& q, float& gain) noexcept;
    void _finishUpdate() noexcept;
    void _setSmoothed (QVXSmoothedValue& value, float newValue) noexcept;
    bool _anyRamping() const noexcept;

    bool smoothingOn = true;
    std::array<QVXIIRCoefficients, 2> coefficients;
    std::array<QVXIIRFilter, 2> filters;
    QVXFilterMode mode = QVXFilterMode::lowPass;
    bool needsUpdate = true;
    int initialised = 2;
    bool servesBothChannels = true;
    // The planned run: whether this filter updates in it, and whether channel 1 runs on channel
    // 0's coefficients.
    std::array<QVXPlannedCoefficients<(std::size_t) planLength>, 2> plan;
    bool planned = false;
    bool planSharedChannels = true;
    float highestFrequency = 22027.95f;

    JUCE_LEAK_DETECTOR (QVXMultiFilter)
};
