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

    /** Converts the held buffer to the target rate in Hz, replacing it, with the high-quality resampler,
        and returns whether the sample is then at the target rate: true when it was already (the buffer is
        untouched) and for an empty sample (whose rate becomes the target). It is left as it was, and
        false returned with the reason in whyNot, when it is not loaded, the target is no positive rate,
        or the converted sample would hold more than maxSampleValues samples (the reason then says how
        many: the loader's "too long" for the target rate). Only channels 0 and 1 are converted; further
        channels are left silent. A second call starts from the result of the first. */
    bool resampleInternal (float targetSampleRate, juce::String& whyNot);

    /** As above, without the reason. */
    bool resampleInternal (float targetSampleRate)
    {
        juce::String whyNot;
        return resampleInternal (targetSampleRate, whyNot);
    }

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
