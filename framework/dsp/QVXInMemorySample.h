#pragma once

#include "framework/dsp/QVXSampleBase.h"

/** A sample read whole into memory as 32-bit float per channel, convertible to another sample rate.
    left and right point to channels 0 and 1 of a stereo sample, both to channel 0 otherwise. Not
    thread-safe; see QVXSampleBase. */
class QVXInMemorySample final : public QVXSampleBase
{
public:
    explicit QVXInMemorySample (juce::AudioFormatManager* formatManager);
    ~QVXInMemorySample();

    /** Converts the held buffer to the target rate in Hz, replacing it, with the high-quality resampler.
        Does nothing unless loaded, non-empty, the target differs from the present rate and is positive,
        and the converted sample holds no more than maxSampleValues samples.
        Only channels 0 and 1 are converted; further channels are left silent. A second call starts from
        the result of the first. */
    void resampleInternal (float targetSampleRate);

    const juce::AudioBuffer<float>* getBuffer() const noexcept { return buffer.get(); }
    const float* getLeft() const noexcept { return left; }
    const float* getRight() const noexcept { return right; }

protected:
    void readerInitialized() override;

private:
    void _setChannelPointers() noexcept;

    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    const float* left = nullptr;
    const float* right = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXInMemorySample)
};
