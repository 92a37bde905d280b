#include "framework/graph/QVXCircularBuffer.h"

#include "framework/platform/QVXUnforkedPages.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

struct QVXCircularBuffer::Storage
{
    explicit Storage (int capacityToUse)
        : capacity (static_cast<std::uint64_t> (capacityToUse)),
          numSlots (capacity + 1),
          pages (static_cast<size_t> (numSlots) * sizeof (std::atomic<float>)),
          slots (pages.as<std::atomic<float>>())
    {
        for (std::uint64_t i = 0; i < numSlots; ++i)
            new (slots + i) std::atomic<float> (0.0f);
    }

    const std::uint64_t capacity;
    // One slot more than the capacity: the slot the writer may be filling is never one the reader
    // counts as held.
    const std::uint64_t numSlots;
    // The writer fills a page in about a thousand blocks, so each page would fault on the audio
    // thread after every fork in the host's process, long after it: pages kept out of forks.
    const QVXUnforkedPages pages;
    // Atomic slots: a writer that laps a slow reader may overwrite the very slot being read.
    std::atomic<float>* const slots;
    std::atomic<std::uint64_t> written { 0 };   // stored by the writer only
    std::atomic<std::uint64_t> read { 0 };      // stored by the reader only
};

QVXCircularBuffer::~QVXCircularBuffer() = default;

void QVXCircularBuffer::prepare (double sampleRate)
{
    // The limits keep the cast defined for any rate a host may report (NaN gives 1).
    const auto newCapacity = sampleRate >= 1.0 ? static_cast<int> (std::min (sampleRate, 1.0e7)) : 1;
    auto fresh = std::make_shared<Storage> (newCapacity);
    writerStorage = fresh.get();
    capacity.store (newCapacity, std::memory_order_release);

    std::shared_ptr<Storage> previous;
    {
        const std::lock_guard<std::mutex> lock (storageLock);
        previous = std::exchange (storage, std::move (fresh));
    }
    // previous goes here, or with the reader that still holds it.
}

std::shared_ptr<QVXCircularBuffer::Storage> QVXCircularBuffer::_getStorage() const
{
    const std::lock_guard<std::mutex> lock (storageLock);
    return storage;
}

void QVXCircularBuffer::push (float value) noexcept
{
    auto* target = writerStorage;
    if (target == nullptr)
        return;

    const auto count = target->written.load (std::memory_order_relaxed);
    // Pairs with the reader's acquire fence: a reader that sees this slot's new value also sees a
    // count that tells it the slot was overwritten.
    std::atomic_thread_fence (std::memory_order_release);
    target->slots[count % target->numSlots].store (value, std::memory_order_relaxed);
    target->written.store (count + 1, std::memory_order_release);
}

int QVXCircularBuffer::getNumFilled() const
{
    const auto source = _getStorage();
    if (source == nullptr)
        return 0;

    const auto unread = source->written.load (std::memory_order_acquire) - source->read.load (std::memory_order_relaxed);
    return static_cast<int> (std::min (unread, source->capacity));
}

bool QVXCircularBuffer::pop (float& value)
{
    std::uint64_t index = 0;
    return pop (value, index);
}

bool QVXCircularBuffer::pop (float& value, std::uint64_t& index)
{
    const auto source = _getStorage();
    if (source == nullptr)
        return false;

    auto next = source->read.load (std::memory_order_relaxed);
    for (;;)
    {
        const auto written = source->written.load (std::memory_order_acquire);
        if (written == next)
            return false;
        if (written - next > source->capacity)
            next = written - source->capacity;   // overrun: the oldest value still held

        const auto candidate = source->slots[next % source->numSlots].load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);

        // Still held after the load: nothing overwrote the slot while it was taken.
        if (source->written.load (std::memory_order_relaxed) - next <= source->capacity)
        {
            value = candidate;
            index = next;
            source->read.store (next + 1, std::memory_order_relaxed);
            return true;
        }
    }
}
