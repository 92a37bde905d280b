#include "framework/dsp/QVXGain.h"

#include "framework/platform/QVXVectorOps.h"

#include <cmath>

float QVXGain::gainForLevel (float level) const noexcept
{
    // Below the bottom of the range the fade would turn negative and flip the polarity: silence instead.
    if (level <= minimumLevel)
        return 0.0f;

    auto gain = std::pow (10.0f, level * 0.05f);

    if (level < fadeStart)
        gain *= (level - minimumLevel) / (fadeStart - minimumLevel);

    return gain;
}

void QVXGain::_updateFactor (float level) noexcept
{
    if (level != lastLevel)   // also true when either is NaN
    {
        lastLevel = level;
        factor = gainForLevel (level);
    }
}

void QVXGain::setGainDecibels (float decibels) noexcept
{
    auto& level = smoothedValues[0];
    level.setValue (decibels, smoothingOn);

    if (level.isSmoothing())
        ramping = true;
    else if (! ramping)
        _updateFactor (level.getTargetValue());   // a jump: no ramp will carry the factor there
}

void QVXGain::processBlock (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    numSamples = std::min (numSamples, buffer.getNumSamples());
    const auto numChannels = std::min (buffer.getNumChannels(), 2);

    if (numSamples <= 0 || numChannels == 0)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    if (! ramping)
    {
        if (factor == 1.0f)
            return;   // unity gain (0 dB, the usual setting) leaves every sample as it is

        QVXVectorOps::multiply (left, factor, numSamples);
        if (right != nullptr)
            QVXVectorOps::multiply (right, factor, numSamples);
        return;
    }

    auto& level = smoothedValues[0];

    for (int i = 0; i < numSamples; ++i)
    {
        _updateFactor (level.getNextValue());
        left[i] *= factor;
        if (right != nullptr)
            right[i] *= factor;
    }

    ramping = level.isSmoothing();
}
