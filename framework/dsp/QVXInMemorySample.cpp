#include "framework/dsp/QVXInMemorySample.h"

#include "framework/dsp/CDSPResampler24.h"

#include <cmath>

namespace
{
/** A rate for the log: whole hertz without decimals. */
juce::String describeRate (float rate)
{
    if (std::isfinite (rate) && rate == std::floor (rate) && std::abs (rate) < 1.0e15f)
        return juce::String (static_cast<juce::int64> (rate)) + " Hz";

    return juce::String (rate) + " Hz";
}
} // namespace

QVXInMemorySample::QVXInMemorySample (juce::AudioFormatManager* manager)
    : QVXSampleBase (manager)
{
}

QVXInMemorySample::~QVXInMemorySample()
{
    // Buffer first, then the reader (the base), then the file.
    buffer.reset();
}

void QVXInMemorySample::readerInitialized()
{
    auto newBuffer = std::make_unique<juce::AudioBuffer<float>> (channelCount, length);

    if (length > 0)
        reader->read (newBuffer.get(), 0, length, 0, true, true);

    buffer = std::move (newBuffer);
    _setChannelPointers();
}

bool QVXInMemorySample::resampleInternal (float target, juce::String& whyNot)
{
    whyNot.clear();

    if (loaded != 1)
    {
        whyNot = "no sample is loaded";
        return false;
    }

    if (! (target > 0.0f && std::isfinite (target)))
    {
        whyNot = describeRate (target) + " is no sample rate";
        return false;
    }

    if (target == sampleRate)
        return true;

    if (length <= 0)
    {
        sampleRate = target;
        return true;
    }

    // Single precision, as the player computes its own lengths. A result beyond what a sample may hold is
    // refused before it becomes an integer.
    const auto exactLength = std::ceil (static_cast<float> (length) * (target / sampleRate));

    if (! (exactLength >= 1.0f && exactLength * static_cast<float> (channelCount) <= static_cast<float> (maxSampleValues)))
    {
        // An infinite length (a target far beyond audio's rates) is named as the largest count.
        const auto frames = static_cast<juce::int64> (juce::jmin (exactLength, 9.0e18f));
        whyNot = "converted from " + describeRate (sampleRate) + " to " + describeRate (target) + " it would be "
                 + QVXSafeAudioFormat::describeTooLong (channelCount, frames);
        return false;
    }

    const auto newLength = static_cast<int> (exactLength);

    auto newBuffer = std::make_unique<juce::AudioBuffer<float>> (channelCount, newLength);
    newBuffer->clear();

    const auto convertedChannels = channelCount == 2 ? 2 : 1;

    // The conversion does not depend on the block size; a bounded block keeps the resampler's working
    // buffers small for long files.
    const auto maxBlock = juce::jmin (length, 1 << 16);

    for (int channel = 0; channel < convertedChannels; ++channel)
    {
        r8b::CDSPResampler24 resampler (sampleRate, target, maxBlock);
        resampler.oneshot (buffer->getReadPointer (channel), length, newBuffer->getWritePointer (channel), newLength);
    }

    buffer = std::move (newBuffer);
    sampleRate = target;
    length = newLength;
    _setChannelPointers();
    return true;
}

void QVXInMemorySample::_setChannelPointers() noexcept
{
    if (buffer == nullptr || buffer->getNumChannels() == 0)
    {
        left = right = nullptr;
        return;
    }

    left = buffer->getReadPointer (0);
    right = channelCount == 2 ? buffer->getReadPointer (1) : left;
}
