#pragma once

#include "framework/dsp/QVXDSPBase.h"

#include <complex>

/** One channel of a second-order state-variable filter in topology-preserving (trapezoidal) form,
    with a smoothed cutoff (Hz, multiplicative ramp) and resonance Q (linear ramp).

    Audio thread; getComplexResponseForFrequency may also be called by the display on the message
    thread (it reads the coefficient record only). Coefficients are recomputed only while a ramp runs. */
class QVXMonoTPTFilter : public QVXDSPBase<2>
{
public:
    enum Type
    {
        lowPass = 0,
        bandPass = 1,
        highPass = 2,
        notch = 3,
        allPass = 8
    };

    struct Coefficients
    {
        float g = 0.0f;
        float h = 1.0f;
        float k = 1.41421354f;
        int type = allPass;
    };

    QVXMonoTPTFilter() noexcept;

    /** Base steps, then cutoff 1000 Hz, Q 0.70710677, cleared states; coefficients on the next sample. */
    void prepareToPlay (float newSampleRate, float newBlockSize) override;

    /** Hz, clamped to [1, half the sample rate]; ramps (or jumps with smoothing off). */
    void setCutoff (float cutoffHz) noexcept
    {
        const auto clamped = cutoffHz < 1.0f ? 1.0f : std::min (cutoffHz, halfSampleRate);
        _setSmoothed (smoothedValues[0], clamped);
    }

    /** Resonance Q, unclamped (callers keep it positive). */
    void setResonance (float q) noexcept { _setSmoothed (smoothedValues[1], q); }

    /** One of Type; any other value gives silence. Takes effect at the next coefficient update. */
    void setType (int newType) noexcept { type = newType; }

    /** Off: new cutoff and Q values jump instead of ramping. */
    void setSmoothingEnabled (bool shouldSmooth) noexcept { smoothingOn = shouldSmooth; }

    /** Per sample. */
    float processSample (float x) noexcept
    {
        if (needsUpdate)
            _updateCoefficients();

        const auto& c = *coefficients;
        const float hp = (x - (c.g + c.k) * s1 - s2) * c.h;
        const float gHp = c.g * hp;
        const float bp = gHp + s1;
        s1 = gHp + bp;
        const float gBp = c.g * bp;
        const float lp = gBp + s2;
        s2 = gBp + lp;

        switch (c.type)
        {
            case lowPass:  return lp;
            case bandPass: return bp;
            case highPass: return hp;
            case notch:    return x - c.k * bp;
            case allPass:  return x - 2.0f * c.k * bp;
            default:       return 0.0f;
        }
    }

    /** Zeroes both integrators and recomputes the coefficients on the next sample. */
    void clear() noexcept
    {
        s1 = s2 = 0.0f;
        needsUpdate = true;
    }

    /** Complex response of the present coefficients at a frequency in Hz (single precision). */
    std::complex<float> getComplexResponseForFrequency (float frequency) const noexcept;

    const Coefficients& getCoefficients() const noexcept { return *coefficients; }
    float getCutoffTarget() const noexcept { return smoothedValues[0].getTargetValue(); }
    bool isRamping() const noexcept { return smoothedValues[0].isSmoothing() || smoothedValues[1].isSmoothing(); }

private:
    void _setSmoothed (QVXSmoothedValue& value, float newValue) noexcept
    {
        const auto before = value.getTargetValue();
        value.setValue (newValue, smoothingOn);

        // A jump with smoothing off leaves no ramp running, yet the coefficients must follow it.
        if (value.isSmoothing() || value.getTargetValue() != before)
            needsUpdate = true;
    }

    void _updateCoefficients() noexcept;
    void _computeCoefficients (float cutoff, float q) noexcept;

    bool smoothingOn = true;
    Coefficients coefficientRecord;
    const Coefficients* coefficients = &coefficientRecord;
    float s1 = 0.0f, s2 = 0.0f;
    int type = allPass;
    bool needsUpdate = true;

    JUCE_LEAK_DETECTOR (QVXMonoTPTFilter)
};
