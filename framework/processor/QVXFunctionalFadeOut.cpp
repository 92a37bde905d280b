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

float QVXFunctionalFadeOut::_getNextGain() const noexcept
{
    const auto length = (float) juce::jmax (1, getFadeLengthInSamples());

    if (fadeOutMode)
        return active ? 0.0f : juce::jlimit (0.0f, 1.0f, 1.0f - (float) counter / length);

    return active ? juce::jlimit (0.0f, 1.0f, (float) (counter - latency) / length) : 1.0f;
}

bool QVXFunctionalFadeOut::startFadeOut() noexcept
{
    if (isFadedOut())
        return false;

    // A fade-out under way goes on; one that interrupts a fade-in falls from the gain the fade-in
    // reached. Starting again from full gain would make the level jump up: a click.
    if (! fadeOutMode)
    {
        const auto gain = _getNextGain();
        fadeOutMode = true;
        active = false;
        counter = juce::roundToInt ((1.0f - gain) * (float) getFadeLengthInSamples());
    }

    return true;
}

void QVXFunctionalFadeOut::cutToSilence() noexcept
{
    fadeOutMode = true;
    active = true;
    counter = getFadeLengthInSamples();
    finishedReport = false;
}

void QVXFunctionalFadeOut::startFadeIn() noexcept
{
    if (! fadeOutMode)
        return;   // idle, or already fading in: it goes on

    // From silence the fade-in first lets the latency's worth of silence out; from a fade-out that
    // was cut short (the graph kept running) it rises from the gain the fade-out reached.
    const auto gain = _getNextGain();
    fadeOutMode = false;
    active = true;
    counter = gain > 0.0f ? latency + juce::roundToInt (gain * (float) getFadeLengthInSamples()) : 0;
}
