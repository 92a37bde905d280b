#pragma once

#include "framework/dsp/QVXSmoothedValue.h"

#include <array>
#include <cmath>

/** Base of the phaser's small DSP units: sample rate, block size, the prepared flag and NumSmoothed
    per-sample ramps whose length depends only on the sample rate.

    Audio thread; prepareToPlay never runs beside processing. */
template <int NumSmoothed>
class QVXDSPBase
{
public:
    static_assert (NumSmoothed >= 0, "a unit has no or some smoothed values");

    QVXDSPBase() = default;
    QVXDSPBase (const QVXDSPBase&) = default;              // a unit is a value: it may be copied
    QVXDSPBase& operator= (const QVXDSPBase&) = default;
    virtual ~QVXDSPBase() = default;

    /** Stores the rate (Hz) and block size, gives every ramp the length of this rate, ends every ramp
        and parks every value at 1. Units that override this call it first. Discards running ramps. */
    virtual void prepareToPlay (float newSampleRate, float newBlockSize)
    {
        sampleRate = newSampleRate;
        halfSampleRate = newSampleRate * 0.5f;
        blockSize = newBlockSize;

        const auto rampLength = getRampLengthInSamples (newSampleRate);

        for (auto& value : smoothedValues)
            value.reset (rampLength);

        for (auto& value : smoothedValues)
            value.setCurrentAndTargetValue (1.0f);

        prepared = true;
    }

    /** Ramp length in samples at a sample rate: 255 at 44.1 kHz, 278 at 48 kHz. The factor is 256/44100
        rounded to float and widened again, which lands just below 256 samples at 44.1 kHz. */
    static int getRampLengthInSamples (float rate) noexcept
    {
        constexpr double secondsPerRamp = (double) (256.0f / 44100.0f);
        return (int) std::floor ((double) rate * secondsPerRamp);
    }

    bool isPrepared() const noexcept { return prepared; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getBlockSize() const noexcept { return blockSize; }

protected:
    std::array<QVXSmoothedValue, (size_t) NumSmoothed> smoothedValues;
    bool prepared = false;
    float blockSize = 0.0f;
    float sampleRate = 44100.0f;
    float halfSampleRate = 22050.0f;
};
