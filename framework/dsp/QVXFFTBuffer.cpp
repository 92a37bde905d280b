/*
 * Lays channels out in one zeroed aligned block and points an audio buffer view at them.
 */
#include "framework/dsp/QVXFFTBuffer.h"

#include "framework/platform/QVXVectorOps.h"

void QVXFFTBuffer::setSize (int numChannels, int numSamples)
{
    channels = std::max (0, numChannels);
    size = std::max (0, numSamples);
    // Rounds up to a multiple of 64: 1000 samples give a stride of 1024.
    stride = (size + 63) & ~63;
    storage.assign ((size_t) channels * (size_t) stride, 0.0f);

    // Taken after assign, which may move the storage.
    std::vector<float*> pointers;
    for (int channel = 0; channel < channels; ++channel)
        pointers.push_back (getWritePointer (channel));

    if (channels > 0)
        view.setDataToReferTo (pointers.data(), channels, size);
    else
        view.setSize (0, 0);
}

void QVXFFTBuffer::clear() noexcept
{
    QVXVectorOps::clear (storage.data(), (int) storage.size());
}
