#pragma once

#include "framework/dsp/QVXDSPBase.h"
#include "framework/dsp/QVXIIRCoefficients.h"

#include <complex>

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

    /** Per sample, with coefficients held elsewhere (computed ahead of their use). */
    float processSampleWith (const QVXIIRCoefficients& c, float input) noexcept
    {
        const double x = input;
        const double y = c.b0 * x + s1;
        s1 = c.b1 * x + s2 - c.a1 * y;
        s2 = c.b2 * x - c.a2 * y;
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
    // Coefficients computed ahead. The coefficients depend only on the ramps, not on the signal, so
    // an owner whose sample loop is bound by another dependency (the phaser's stage chain) computes
    // them before their use, placed where their divisions fill that dependency's waits. Per block:
    // computeAheadTogether for samples 0, 1, 2 ... in order (sample i into slot i, at most
    // aheadSlots - 1 samples before it is processed), processAhead / processAheadSingle for the same
    // samples in order, then endAhead. Every number is exactly what processSample /
    // processSampleSingle would give.

    static constexpr int aheadSlots = 16;

    /** True when any of the filters would update its coefficients at its next sample. */
    static bool anyNeedsUpdate (QVXMultiFilter* const* filtersToCheck, int count, bool bothChannels) noexcept;

    /** Sample `index`'s coefficients of up to four filters, each as its processSample (bothChannels)
        or processSampleSingle (! bothChannels) would compute them at its top; index 0 continues
        from the present coefficients. Low- and high-pass coefficients are computed together, in
        one vector where the processor allows. */
    static void computeAheadTogether (QVXMultiFilter* const* filtersToUpdate, int count, bool bothChannels, int index) noexcept;

    /** Sample `index` of both channels in place, with the coefficients computed ahead for it. */
    void processAhead (int index, float& left, float& right) noexcept
    {
        const auto& entry = _takeAheadEntry (index);
        left = filters[0].processSampleWith (entry.coefficients[0], left);
        right = filters[1].processSampleWith (entry.coefficients[1], right);
    }

    /** Sample `index` of channel 0, with the coefficients computed ahead for it. */
    float processAheadSingle (int index, float input) noexcept
    {
        return filters[0].processSampleWith (_takeAheadEntry (index).coefficients[0], input);
    }

    /** After the block's last sample `lastIndex`: its coefficients become the present ones. */
    void endAhead (int lastIndex) noexcept { coefficients = ahead[(size_t) (lastIndex & (aheadSlots - 1))].coefficients; }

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

    struct AheadEntry
    {
        std::array<QVXIIRCoefficients, 2> coefficients;
        // The update of this sample changed a channel's order: its state is cleared before use.
        std::array<bool, 2> clearState { false, false };
    };

    const AheadEntry& _takeAheadEntry (int index) noexcept
    {
        const auto& entry = ahead[(size_t) (index & (aheadSlots - 1))];

        for (size_t c = 0; c < 2; ++c)
        {
            if (entry.clearState[c])
            {
                filters[c].s1 = filters[c].s2 = 0.0;
                filters[c].lastOrder = entry.coefficients[c].order;
            }
        }

        return entry;
    }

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
    std::array<AheadEntry, aheadSlots> ahead {};
    std::array<int64_t, 2> aheadOrder { 0, 0 };   // each channel's order as of the latest computed sample
    float highestFrequency = 22027.95f;

    JUCE_LEAK_DETECTOR (QVXMultiFilter)
};
