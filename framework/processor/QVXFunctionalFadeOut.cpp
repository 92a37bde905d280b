#include "framework/processor/QVXFunctionalFadeOut.h"

void QVXFunctionalFadeOut::prepareToPlay (float newSampleRate, float newBlockSize)
{
    QVXDSPBase::prepareToPlay (newSampleRate, newBlockSize);
    forgetLastPlayed();
    cutRampActive = false;
    cutRampCounter = 0;
}

void QVXFunctionalFadeOut::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    float* channels[2] = { numChannels > 0 ? buffer.getWritePointer (0) : nullptr,
                           numChannels > 1 ? buffer.getWritePointer (1) : nullptr };

    if (active || fadeOutMode)
        _applyGains (channels, numSamples);

    if (cutRampActive)
        _addCutRamp (channels, numSamples);

    for (int channel = 0; channel < 2; ++channel)
        lastPlayed[channel] = channels[channel] != nullptr ? channels[channel][numSamples - 1] : 0.0f;
}

void QVXFunctionalFadeOut::_applyGains (float* const* channels, int numSamples) noexcept
{
    const auto length = getFadeLengthInSamples();
    const auto lengthAsFloat = (float) juce::jmax (1, length);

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

        for (int channel = 0; channel < 2; ++channel)
            if (channels[channel] != nullptr)
                channels[channel][i] *= gain;
    }
}

void QVXFunctionalFadeOut::_addCutRamp (float* const* channels, int numSamples) noexcept
{
    const auto length = getFadeLengthInSamples();
    const auto lengthAsFloat = (float) juce::jmax (1, length);
    const auto count = juce::jmin (numSamples, length - cutRampCounter);

    for (int i = 0; i < count; ++i)
    {
        const auto gain = 1.0f - (float) (cutRampCounter + i + 1) / lengthAsFloat;

        for (int channel = 0; channel < 2; ++channel)
            if (channels[channel] != nullptr)
                channels[channel][i] += cutFrom[channel] * gain;
    }

    cutRampCounter += juce::jmax (0, count);
    cutRampActive = cutRampCounter < length;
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
    // Where a ramp from an earlier cut is still under way, the output's last values already hold it.
    for (int channel = 0; channel < 2; ++channel)
        cutFrom[channel] = lastPlayed[channel];

    cutRampCounter = 0;
    cutRampActive = getFadeLengthInSamples() > 0;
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
