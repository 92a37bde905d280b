/*
 * Blends an effect's output with its input, block by block. The caller runs copyDry before the
 * effect overwrites the buffer, and processBlock afterwards mixes that copy back in by the ramped
 * wet value. Until prepareToPlay has sized the copy, both block methods return without doing
 * anything.
 */
#include "framework/dsp/QVXDryWet.h"

#include "framework/platform/QVXPrefault.h"
#include "framework/platform/QVXVectorOps.h"

void QVXDryWet::prepareToPlay (float newSampleRate, float newBlockSize)
{
    QVXDSPBase::prepareToPlay (newSampleRate, newBlockSize);
    // setSize keeps the storage when the size did not change.
    dryBuffer.setSize (2, std::max (0, (int) newBlockSize), false, false, true);
    QVXPrefault::audioBuffer (dryBuffer);
}

void QVXDryWet::copyDry (const juce::AudioBuffer<float>& source, int numSamples) noexcept
{
    numSamples = std::min ({ numSamples, dryBuffer.getNumSamples(), source.getNumSamples() });
    if (numSamples <= 0 || source.getNumChannels() == 0)
        return;

    for (int channel = 0; channel < 2; ++channel)
    {
        // A mono source fills both dry channels, since min (1, 0) picks channel 0 again.
        const auto sourceChannel = std::min (channel, source.getNumChannels() - 1);
        QVXVectorOps::copy (dryBuffer.getWritePointer (channel), source.getReadPointer (sourceChannel), numSamples);
    }
}

void QVXDryWet::processBlock (juce::AudioBuffer<float>& processed, int numSamples) noexcept
{
    // Samples past the dry copy's length stay fully processed: with 512 prepared and 600 asked,
    // the last 88 are not mixed.
    numSamples = std::min ({ numSamples, dryBuffer.getNumSamples(), processed.getNumSamples() });
    const auto numChannels = std::min (processed.getNumChannels(), 2);
    if (numSamples <= 0 || numChannels == 0)
        return;

    const float* dryLeft = dryBuffer.getReadPointer (0);
    const float* dryRight = dryBuffer.getReadPointer (1);
    float* left = processed.getWritePointer (0);
    float* right = numChannels > 1 ? processed.getWritePointer (1) : nullptr;
    auto& wet = smoothedValues[0];

    if (! wet.isSmoothing())
    {
        // A settled mix is one value for the whole block: the loop below then runs in vectors, and
        // where the mix gives back the processed sample unchanged there is nothing to write at all.
        const float w = wet.getTargetValue();
        presentMix = w;
        if (w >= 1.0f || (curve != linear && curve != equalPowerLike))
            return;

        // At a settled w of 0.5 the linear curve takes half of each signal, curve 1 takes 0.75 of
        // each.
        for (int i = 0; i < numSamples; ++i)
            left[i] = mixSample (dryLeft[i], left[i], w);
        if (right != nullptr)
            for (int i = 0; i < numSamples; ++i)
                right[i] = mixSample (dryRight[i], right[i], w);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // The ramp advances once per frame and both channels share the value; a step per channel
        // would end the ramp in half the time and mix left and right differently.
        const float w = wet.getNextValue();
        presentMix = w;
        left[i] = mixSample (dryLeft[i], left[i], w);
        if (right != nullptr)
            right[i] = mixSample (dryRight[i], right[i], w);
    }
}
