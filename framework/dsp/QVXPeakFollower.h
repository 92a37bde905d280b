#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

/** Envelope of a signal's magnitude, with separate rise and fall times and two peak-hold modes.

    Audio thread; processSampleAbs runs per sample. */
class QVXPeakFollower
{
public:
    enum Mode
    {
        peak = 0,          // modes 0 and 1: rise and fall towards |x|
        peakAlt = 1,
        decayingHold = 2,
        smoothedHold = 3
    };

    QVXPeakFollower() = default;

    /** Prepare: the rate the times refer to, and envelope and hold back to the reset value. */
    void prepare (float newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        envelope = hold = resetValue;
    }

    void setMode (int newMode) noexcept { mode = newMode; }

    /** Times in samples; a coefficient is recomputed only when its time changed (NaN always counts as
        changed). A time of 0 or less gives coefficient 0 (follow at once). */
    void setRiseTime (float samples) noexcept { _updateCoefficient (samples, lastRiseTime, riseCoefficient); }
    void setFallTime (float samples) noexcept { _updateCoefficient (samples, lastFallTime, fallCoefficient); }

    /** Per sample: the new envelope of |x|. */
    float processSampleAbs (float x) noexcept
    {
        const float a = std::abs (x);

        switch (mode)
        {
            case peak:
            case peakAlt:
                envelope = peakStep (envelope, a, riseCoefficient, fallCoefficient);
                break;
            case decayingHold:
                hold = _floor (std::max (fallCoefficient * hold, a));
                envelope = _floor (riseCoefficient * envelope + (1.0f - riseCoefficient) * hold);
                break;
            case smoothedHold:
                hold = _floor (std::max (fallCoefficient * hold + (1.0f - fallCoefficient) * a, a));
                envelope = _floor (riseCoefficient * envelope + (1.0f - riseCoefficient) * hold);
                break;
            default:
                break;
        }

        return envelope;
    }

    /** One step of the peak modes from envelope towards the magnitude a (>= 0) with the rise and
        fall coefficients, exactly processSampleAbs's step in those modes; static, so an owner can
        run it on an envelope it keeps in a register over a block. */
    static float peakStep (float envelope, float a, float rise, float fall) noexcept
    {
        const float difference = envelope - a;
        const float risen = difference * rise + a;
        const float fallen = difference * fall + a;
        return _floor (a > envelope ? risen : fallen);
    }

    /** True in the modes whose step is peakStep alone (the hold is not used). */
    bool isPeakMode() const noexcept { return mode == peak || mode == peakAlt; }

    /** For an owner that runs peakStep over a block on a copy of the envelope: the envelope after
        it. */
    void setEnvelope (float newEnvelope) noexcept { envelope = newEnvelope; }

    /** Denormal guard: 0 below the smallest normal float, and a smooth fade to 0 up to 1.6e-5, so a
        decaying envelope reaches true zero instead of crawling through denormals. */
    static float _floor (float v) noexcept
    {
        constexpr float smallestNormal = 1.17549435e-38f;
        if (v < smallestNormal)
            return 0.0f;
        if (v <= 1.6e-5f)
            return v * (v - smallestNormal) * 0.99999988f / 1.6e-5f;
        return v;
    }

    float getEnvelope() const noexcept { return envelope; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getRiseCoefficient() const noexcept { return riseCoefficient; }
    float getFallCoefficient() const noexcept { return fallCoefficient; }

private:
    void _updateCoefficient (float time, float& lastTime, float& coefficient) noexcept
    {
        if (! (time == lastTime))
        {
            lastTime = time;
            coefficient = time > 0.0f ? std::exp (timeNumerator / time) : 0.0f;
        }
    }

    float timeNumerator = -2.0f;
    float envelope = 0.0f;
    float resetValue = 0.0f;
    float hold = 0.0f;
    int mode = smoothedHold;
    float riseCoefficient = 0.0f;
    float fallCoefficient = 0.0f;
    float lastRiseTime = -1.0f;
    float lastFallTime = -1.0f;
    float sampleRate = 0.0f;

    JUCE_LEAK_DETECTOR (QVXPeakFollower)
};
