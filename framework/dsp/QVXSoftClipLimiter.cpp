#include "framework/dsp/QVXSoftClipLimiter.h"

#include "framework/platform/QVXVectorOps.h"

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

void QVXSoftClipLimiter::processBlock (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (mode != brickWall && mode != gentle)
        return;

    numSamples = std::min (numSamples, buffer.getNumSamples());
    if (numSamples <= 0 || buffer.getNumChannels() == 0)
        return;

    _configure();

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    float unusedRight = 0.0f;

    constexpr float preGain = 1.0592537f;   // +0.5 dB into the clipper, taken back after it
    constexpr float postGain = 0.9440609f;

    QVXVectorOps::multiply (left, preGain, numSamples);
    if (right != nullptr)
        QVXVectorOps::multiply (right, preGain, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        float& r = right != nullptr ? right[i] : unusedRight;
        dynamics.processSample (left[i], r);
    }

    const auto shape = [this] (float* samples, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            float x = samples[i];

            if (mode == gentle)
            {
                const float x2 = x * x;
                x = x * (1.0f + x2 * (0.31755f + 0.2033f * x2));
            }

            samples[i] = softClip (x);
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
