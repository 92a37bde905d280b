#pragma once

#include "framework/dsp/QVXFFT.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Multi-channel float storage for FFTs: every channel starts on a 64-byte boundary (channel stride
    rounded up to 64 floats), and a juce::AudioBuffer view refers to it without owning it.

    Any thread; setSize allocates, the rest does not. */
class QVXFFTBuffer
{
public:
    QVXFFTBuffer() = default;
    QVXFFTBuffer (int numChannels, int numSamples) { setSize (numChannels, numSamples); }

    /** Resizes and zeroes every channel. */
    void setSize (int numChannels, int numSamples);

    /** Zeroes every channel. */
    void clear() noexcept;

    float* getWritePointer (int channel) noexcept { return storage.data() + (size_t) channel * (size_t) stride; }
    const float* getReadPointer (int channel) const noexcept { return storage.data() + (size_t) channel * (size_t) stride; }
    juce::AudioBuffer<float>& getAudioBuffer() noexcept { return view; }

    int getNumSamples() const noexcept { return size; }
    int getNumChannels() const noexcept { return channels; }

private:
    int size = 0;
    int channels = 0;
    int stride = 0;
    juce::AudioBuffer<float> view;
    QVXAlignedFloatVector storage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXFFTBuffer)
};
