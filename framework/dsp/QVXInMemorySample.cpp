#include "framework/dsp/QVXInMemorySample.h"

#include "framework/dsp/CDSPResampler24.h"

#include <cmath>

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

void QVXInMemorySample::resampleInternal (float target)
{
    if (loaded != 1 || length <= 0 || target == sampleRate || ! (target > 0.0f))
        return;

    // Single precision, as the player computes its own lengths. A result beyond what a sample may hold is
    // refused before it becomes an integer.
    const auto exactLength = std::ceil (static_cast<float> (length) * (target / sampleRate));

    if (! (exactLength >= 1.0f && exactLength * static_cast<float> (channelCount) <= static_cast<float> (maxSampleValues)))
        return;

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
