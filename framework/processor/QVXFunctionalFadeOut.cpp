#include "framework/processor/QVXFunctionalFadeOut.h"

void QVXFunctionalFadeOut::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (numSamples <= 0 || (! active && ! fadeOutMode))
        return;

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto length = getFadeLengthInSamples();
    const auto lengthAsFloat = (float) juce::jmax (1, length);
    float* channels[2] = { numChannels > 0 ? buffer.getWritePointer (0) : nullptr,
                           numChannels > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int i = 0; i < numSamples; ++i)
    {
        float gain = 1.0f;

        if (fadeOutMode)
        {
            if (active)
            {
                gain = 0.0f;
            }
            else
            {
                gain = juce::jlimit (0.0f, 1.0f, 1.0f - (float) counter / lengthAsFloat);

                if (++counter >= length)
                {
                    finishedReport = true;
                    active = true;
                }
            }
        }
        else
        {
            if (! active)
                break;   // the fade-in ended inside this block: the rest stays at unity

            const auto sinceLatency = counter - latency;
            gain = sinceLatency < 0 ? 0.0f : juce::jlimit (0.0f, 1.0f, (float) sinceLatency / lengthAsFloat);

            if (++counter >= latency + length)
            {
                finishedReport = false;
                active = false;
            }
        }

        for (auto* channel : channels)
            if (channel != nullptr)
                channel[i] *= gain;
    }
}

bool QVXFunctionalFadeOut::startFadeOut() noexcept
{
    if (isFadedOut())
        return false;

    fadeOutMode = true;
    active = false;
    counter = 0;
    return true;
}

void QVXFunctionalFadeOut::startFadeIn() noexcept
{
    if (! active && ! fadeOutMode)
        return;

    fadeOutMode = false;
    active = true;
    counter = 0;
}
