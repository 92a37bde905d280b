#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

/** A one-second ring of per-block values from a node's audio thread (one value per block) to one
    reader in the interface. Single producer, single consumer, and neither side ever waits for the
    other: the writer owns a monotonic count of values written, the reader its own count of values
    read. A reader that fell more than the capacity behind (the window was closed) jumps forward to the
    oldest value still held, so it always gets the newest values, in order, at most the capacity.

    prepare() gives the ring fresh storage; a reader still inside the previous storage finishes with it
    and frees it, so a host preparing on its own thread never frees what the interface is reading. */
class QVXCircularBuffer
{
public:
    QVXCircularBuffer() = default;
    ~QVXCircularBuffer();

    /** Any thread but the audio thread, while no push runs (the node's prepare). Capacity = the integer
        part of the sample rate, at least 1; values not read yet are dropped. Allocates. */
    void prepare (double sampleRate);

    /** The writer (audio thread). Appends one value; when the reader is a whole capacity behind, the
        oldest value is overwritten. Does nothing before the first prepare. */
    void push (float value) noexcept;

    /** The reader. Values written and not read yet, at most the capacity. */
    int getNumFilled() const;

    /** The reader. Takes the oldest unread value; false when there is none. */
    bool pop (float& value);

    /** The reader. As pop (value), also giving the value's index: how many values were written
        before it since the last prepare. Rings written in step (one value each per block) give a
        block's values the same index, so a reader of several can keep them together across an
        overrun. */
    bool pop (float& value, std::uint64_t& index);

    /** Any thread. The capacity of the last prepare; 0 before it. */
    int getCapacity() const noexcept { return capacity.load (std::memory_order_acquire); }

private:
    struct Storage;

    std::shared_ptr<Storage> _getStorage() const;

    std::atomic<int> capacity { 0 };
    // Replaced by prepare and copied by the reader under the lock; the writer never takes it and
    // keeps its own pointer, which only prepare changes.
    mutable std::mutex storageLock;
    std::shared_ptr<Storage> storage;
    Storage* writerStorage = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXCircularBuffer)
};
