#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <random>

/** Deterministic white noise in [-amplitude, amplitude): the same seed gives the same buffer, so runs
    compare like with like. */
inline juce::AudioBuffer<float> qvxMakeNoise (int numChannels, int numSamples, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, distribution (generator));
    return buffer;
}

/** Whether the two buffers have the same shape and hold the same samples. */
inline bool qvxSameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}
