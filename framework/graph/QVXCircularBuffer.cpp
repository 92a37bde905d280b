#include "framework/graph/QVXCircularBuffer.h"

void QVXCircularBuffer::prepare (double sampleRate)
{
    const auto newCapacity = juce::jmax (1, static_cast<int> (sampleRate));
    capacity.store (newCapacity, std::memory_order_release);
    channelsPerValue = 1;
    filled.store (0, std::memory_order_release);
    writePosition.store (0, std::memory_order_release);

    if (values.getNumChannels() != 1 || values.getNumSamples() != newCapacity)
        values.setSize (1, newCapacity);
    values.clear();

    if (readPosition.load() >= newCapacity)
        readPosition.store (0, std::memory_order_release);
}

void QVXCircularBuffer::push (float value) noexcept
{
    const auto size = capacity.load (std::memory_order_relaxed);
    if (size <= 0)
        return;

    const auto write = writePosition.load (std::memory_order_relaxed);
    values.setSample (0, write, value);

    const auto next = (write + 1) % size;
    if (next == readPosition.load (std::memory_order_acquire))
        readPosition.store ((next + 1) % size, std::memory_order_release);

    writePosition.store (next, std::memory_order_release);

    auto count = filled.load (std::memory_order_relaxed);
    while (count < size && ! filled.compare_exchange_weak (count, count + 1, std::memory_order_acq_rel))
    {
    }
}

bool QVXCircularBuffer::pop (float& value) noexcept
{
    const auto size = capacity.load (std::memory_order_acquire);
    const auto read = readPosition.load (std::memory_order_acquire);
    if (size <= 0 || read == writePosition.load (std::memory_order_acquire))
        return false;

    value = values.getSample (0, read);
    readPosition.store ((read + 1) % size, std::memory_order_release);
    return true;
}
