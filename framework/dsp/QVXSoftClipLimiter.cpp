#include "framework/dsp/QVXSoftClipLimiter.h"

#include "framework/platform/QVXVectorOps.h"

#include <algorithm>
#include <cmath>
#include <limits>

void QVXSoftClipLimiter::prepareToPlay (float newSampleRate, float newBlockSize)
{
    QVXDSPBase::prepareToPlay (newSampleRate, newBlockSize);
    dynamics.getFollower (0).prepare (newSampleRate);
    dynamics.getFollower (1).prepare (newSampleRate);
}

void QVXSoftClipLimiter::_configure() noexcept
{
    const bool brick = mode == brickWall;

    // The envelope rises with the slower time and falls with the faster one.
    for (int channel = 0; channel < 2; ++channel)
    {
        auto& follower = dynamics.getFollower (channel);
        const auto rate = follower.getSampleRate();
        follower.setMode (QVXPeakFollower::peak);
        follower.setRiseTime ((brick ? 0.1f : 0.2f) * rate);
        follower.setFallTime (0.025f * rate);
    }

    QVXDynamicsLegacy::Settings settings;
    settings.curveType = QVXDynamicsLegacy::compressor;
    settings.linked = false;
    settings.threshold = brick ? -0.0f : 12.0f;
    settings.ratio = brick ? 1.0e7f : 4.0f;
    settings.kneeHalfWidth = brick ? 6.0f : 12.0f;
    settings.kneeLow = brick ? -6.0f : 0.0f;
    settings.kneeHigh = brick ? 6.0f : 24.0f;
    settings.gainLimit = 6.0f;
    settings.slope = brick ? -0.9999999f : 1.0f / 4.0f - 1.0f;
    dynamics.setSettings (settings);
}

namespace
{
    constexpr float preGain = 1.0592537f;   // +0.5 dB into the clipper, taken back after it
    constexpr float postGain = 0.9440609f;
}

void QVXSoftClipLimiter::_boost (float* samples, int numSamples) noexcept
{
    // Below this magnitude the boost cannot overflow: the common case, one vector pass.
    constexpr float safeMagnitude = 1.0e38f;
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
    if (range.getStart() >= -safeMagnitude && range.getEnd() <= safeMagnitude)
    {
        QVXVectorOps::multiply (samples, preGain, numSamples);
        return;
    }

    // Finite samples above max / preGain would overflow to infinity, and an infinite level leaves the
    // followers' envelope not-a-number for the rest of the run; they go on as the largest float,
    // which the gain and the clipper bring back within the bound. NaN and infinite samples pass
    // unchanged, so the node still sees them at its output.
    constexpr float largest = std::numeric_limits<float>::max();

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float boosted = x * preGain;
        samples[i] = std::abs (x) <= largest ? std::clamp (boosted, -largest, largest) : boosted;
    }
}

void QVXSoftClipLimiter::processBlock (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! isLimitingMode (mode))
        return;

    numSamples = std::min (numSamples, buffer.getNumSamples());
    if (numSamples <= 0 || buffer.getNumChannels() == 0)
        return;

    _configure();

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    _boost (left, numSamples);
    if (right != nullptr)
        _boost (right, numSamples);

    dynamics.processBlock (left, right, numSamples);

    // One loop per mode, each without a branch, so both run in vectors.
    const auto shape = [gentleCurve = mode == gentle] (float* samples, int count)
    {
        if (gentleCurve)
        {
            for (int i = 0; i < count; ++i)
            {
                const float x = samples[i];
                const float x2 = x * x;
                samples[i] = softClip (x * (1.0f + x2 * (0.31755f + 0.2033f * x2)));
            }
        }
        else
        {
            for (int i = 0; i < count; ++i)
                samples[i] = softClip (samples[i]);
        }
    };

    shape (left, numSamples);
    QVXVectorOps::multiply (left, postGain, numSamples);

    if (right != nullptr)
    {
        shape (right, numSamples);
        QVXVectorOps::multiply (right, postGain, numSamples);
    }
}
