#pragma once

#include "framework/dsp/QVXDSPBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Keeps a copy of the dry stereo signal and mixes it with the processed one by a smoothed wet
    proportion w (0 dry only, 1 wet only).

    Audio thread; prepareToPlay sizes the dry copy to the block size and is the only place that
    allocates. */
class QVXDryWet : public QVXDSPBase<1>
{
public:
    enum Curve { linear = 0, equalPowerLike = 1 };

    QVXDryWet() = default;

    /** Base steps (w sits at 1), then the dry copy holds 2 x block size samples, cleared. */
    void prepareToPlay (float newSampleRate, float newBlockSize) override;

    /** Once per block: copies channels 0 and 1 of source (at most the prepared block size). */
    void copyDry (const juce::AudioBuffer<float>& source, int numSamples) noexcept;

    /** Once per block. Wet proportion 0..1; ramps (jumps with smoothing off). */
    void setWetProportion (float wet) noexcept { smoothedValues[0].setValue (wet, smoothingOn); }

    void setSmoothingEnabled (bool shouldSmooth) noexcept { smoothingOn = shouldSmooth; }
    void setCurve (int newCurve) noexcept { curve = newCurve; }

    /** Per sample: the dry sample d and processed sample e mixed by the next smoothed w. Linear:
        d (1 - w) + e w; curve 1: (1 - w^2) d + (2 - w) w e; exact d at w <= 0 and e at w >= 1. */
    float mixSample (float dry, float wet, float w) const noexcept
    {
        if (curve != linear && curve != equalPowerLike)
            return wet;
        if (w <= 0.0f)
            return dry;
        if (w >= 1.0f)
            return wet;
        if (curve == linear)
            return dry * (1.0f - w) + wet * w;
        return (1.0f - w * w) * dry + (2.0f - w) * w * wet;
    }

    /** Mixes the stored dry copy into channels 0 and 1 of processed, in place, for numSamples samples
        (at most what the dry copy holds). */
    void processBlock (juce::AudioBuffer<float>& processed, int numSamples) noexcept;

    float getPresentMix() const noexcept { return presentMix; }
    const juce::AudioBuffer<float>& getDryBuffer() const noexcept { return dryBuffer; }

private:
    bool smoothingOn = true;
    juce::AudioBuffer<float> dryBuffer { 2, 0 };
    int curve = linear;
    float presentMix = 1.0f;

    JUCE_LEAK_DETECTOR (QVXDryWet)
};
