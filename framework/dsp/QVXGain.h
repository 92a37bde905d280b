#pragma once

#include "framework/dsp/QVXDSPBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** A stereo gain set in decibels and smoothed per sample; the linear factor fades to exactly 0 between
    -48 dB and the -60 dB bottom of the range.

    Audio thread. While no ramp runs a block costs one vector multiply per channel; the power of ten
    runs only while the level ramps, and only when the level changed. */
class QVXGain : public QVXDSPBase<1>
{
public:
    QVXGain() = default;

    /** Once per block. Level in dB; ramps from the present level (jumps with smoothing off). After
        prepare the level sits at 1 dB, so the first setting ramps from there. */
    void setGainDecibels (float decibels) noexcept;

    /** Off: new levels jump instead of ramping. */
    void setSmoothingEnabled (bool shouldSmooth) noexcept { smoothingOn = shouldSmooth; }

    /** Applies the gain in place to channels 0 and 1 (those present) for numSamples samples, at most
        the buffer's length. */
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void processBlock (juce::AudioBuffer<float>& buffer) noexcept { processBlock (buffer, buffer.getNumSamples()); }

    /** Linear factor of a level: 10^(dB / 20), times (dB + 60) / 12 below -48 dB, 0 at -60 dB and below. */
    float gainForLevel (float decibels) const noexcept;

    /** Bottom and top of the level range in dB. The top is not enforced here: the parameter's own
        range keeps levels inside it. */
    float getMinimumLevel() const noexcept { return minimumLevel; }
    float getMaximumLevel() const noexcept { return maximumLevel; }

    float getFactor() const noexcept { return factor; }
    bool isRamping() const noexcept { return ramping; }

private:
    void _updateFactor (float level) noexcept;

    bool smoothingOn = true;
    float lastLevel = 0.0f;
    float factor = 1.0f;
    float minimumLevel = -60.0f;
    float maximumLevel = 12.0f;
    float fadeStart = -48.0f;
    bool ramping = false;

    JUCE_LEAK_DETECTOR (QVXGain)
};
