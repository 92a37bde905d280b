#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A per-sample ramp of one control value, linear or multiplicative (chosen once by the owning unit).

    JUCE's SmoothedValue restarts its ramp whenever a new target differs at all from the present one;
    here a target within float rounding of the present one is ignored, so a control that re-sends the
    same value every block never restarts a running ramp.

    Audio thread (and prepare, which never runs beside it). Nothing here allocates or locks. */
class QVXSmoothedValue
{
public:
    /** Constructor thread. Linear ramps start at 0, multiplicative ones at 1. */
    explicit QVXSmoothedValue (bool isMultiplicative = false) noexcept : multiplicative (isMultiplicative) {}

    /** Owner's constructor only: selects the ramp. Multiplicative is for values on a logarithmic scale
        and must stay strictly positive. */
    void setMultiplicative (bool isMultiplicative) noexcept { multiplicative = isMultiplicative; }
    bool isMultiplicative() const noexcept { return multiplicative; }

    /** Starts a fresh ramp of the full length from the present value towards target; ignored when
        target is approximately the present target; a jump while the ramp length is below 1. */
    void setTargetValue (float target) noexcept;

    /** The setter rule every unit follows: with smoothing on a ramp, otherwise a jump. */
    void setValue (float value, bool smoothingOn) noexcept
    {
        if (smoothingOn)
            setTargetValue (value);
        else
            setCurrentAndTargetValue (value);
    }

    /** Jumps the active ramp: current value and target become value, nothing left to ramp. */
    void setCurrentAndTargetValue (float value) noexcept
    {
        if (multiplicative)
            multiplicativeRamp.setCurrentAndTargetValue (value);
        else
            linearRamp.setCurrentAndTargetValue (value);
    }

    /** Per sample: the active ramp's next value; the target once the ramp has ended. */
    float getNextValue() noexcept
    {
        return multiplicative ? multiplicativeRamp.getNextValue() : linearRamp.getNextValue();
    }

    /** Per sample, for numValues samples at once: the next numValues values into `into`, exactly
        what as many getNextValue calls give. The active ramp steps on a local copy, so the output
        may not alias it and each step stays in registers. */
    void fillNextValues (float* into, int numValues) noexcept
    {
        if (multiplicative)
            _fill (multiplicativeRamp, into, numValues);
        else
            _fill (linearRamp, into, numValues);
    }

    /** Sets both ramps' length in samples and ends both ramps at their targets. */
    void reset (int rampLengthInSamples) noexcept
    {
        linearRamp.reset (rampLengthInSamples);
        multiplicativeRamp.reset (rampLengthInSamples);
    }

    bool isSmoothing() const noexcept
    {
        return multiplicative ? multiplicativeRamp.isSmoothing() : linearRamp.isSmoothing();
    }

    float getCurrentValue() const noexcept
    {
        return multiplicative ? multiplicativeRamp.getCurrentValue() : linearRamp.getCurrentValue();
    }

    float getTargetValue() const noexcept
    {
        return multiplicative ? multiplicativeRamp.getTargetValue() : linearRamp.getTargetValue();
    }

    /** True when a and b differ only by float rounding: within the smallest normal float, or within
        one float epsilon relative to the larger magnitude; values that are not finite must match
        exactly. (JUCE 7's approximatelyEqual scales by max (a, b) and so fails for negative values.) */
    static bool approximatelyEqual (float a, float b) noexcept;

private:
    template <typename Ramp>
    static void _fill (Ramp& ramp, float* into, int numValues) noexcept
    {
        auto local = ramp;
        for (int i = 0; i < numValues; ++i)
            into[i] = local.getNextValue();
        ramp = local;
    }

    bool multiplicative = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> linearRamp { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> multiplicativeRamp { 1.0f };
};
