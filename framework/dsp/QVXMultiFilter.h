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

    /** Per sample, in place. */
    void processSample (float& left, float& right) noexcept
    {
        if (needsUpdate || initialised != 1)
        {
            initialised = 1;
            filterUpdateTick (true);
        }

        left = filters[0].processSample (left);
        right = filters[1].processSample (right);
    }

    /** Responses of both channels' present coefficients at a frequency in Hz. */
    void getComplexResponseForFrequency (float frequency, std::complex<float>& left, std::complex<float>& right) const noexcept;

    /** Zeroes one channel's state (0 or 1). */
    void clearChannel (int channel) noexcept { filters[(size_t) channel].clear(); }

    const QVXIIRCoefficients& getCoefficients (int channel) const noexcept { return coefficients[(size_t) channel]; }
    QVXFilterMode getMode() const noexcept { return mode; }
    float getFrequencyTarget() const noexcept { return smoothedValues[0].getTargetValue(); }

private:
    void _setSmoothed (QVXSmoothedValue& value, float newValue) noexcept;
    bool _anyRamping() const noexcept;

    bool smoothingOn = true;
    std::array<QVXIIRCoefficients, 2> coefficients;
    std::array<QVXIIRFilter, 2> filters;
    QVXFilterMode mode = QVXFilterMode::lowPass;
    bool needsUpdate = true;
    int initialised = 2;
    float highestFrequency = 22027.95f;

    JUCE_LEAK_DETECTOR (QVXMultiFilter)
};
