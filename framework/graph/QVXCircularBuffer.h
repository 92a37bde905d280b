#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** A one-second ring of per-block values that a node fills on the audio thread (one value per block,
    the oldest overwritten when full) and the interface reads. Positions and the filled count are
    atomics, so the reader never sees a torn position. */
class QVXCircularBuffer
{
public:
    QVXCircularBuffer() = default;

    /** Before audio runs (the node's prepare). Capacity = the integer part of the sample rate; the
        read position keeps its value. Allocates only when the capacity changes. */
    void prepare (double sampleRate);

    /** Audio thread. Appends one value; when the write position meets the read position the read
        position advances. */
    void push (float value) noexcept;

    /** Any thread. */
    int getCapacity() const noexcept { return capacity.load (std::memory_order_acquire); }
    int getNumFilled() const noexcept { return filled.load (std::memory_order_acquire); }
    int getWritePosition() const noexcept { return writePosition.load (std::memory_order_acquire); }
    int getReadPosition() const noexcept { return readPosition.load (std::memory_order_acquire); }

    /** Reader thread. Takes the oldest unread value; false when none is left. */
    bool pop (float& value) noexcept;

private:
    std::atomic<int> capacity { 0 };
    int channelsPerValue = 0;
    std::atomic<int> filled { 0 };
    std::atomic<int> writePosition { 0 };
    std::atomic<int> readPosition { 0 };
    juce::AudioBuffer<float> values;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXCircularBuffer)
};
