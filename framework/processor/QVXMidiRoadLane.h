#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** One direction of the MIDI road around the graph: it puts each event of a block into a destination
    buffer at its time, or keeps it for a later block, and loses none while its own reserve lasts.

    - An event whose time lies beyond the block waits as pending, its time counted from the next
      block's start, and is delivered in the block that holds that time.
    - An event whose time has come but that finds the destination full (the destination takes events
      only within the bytes it is known to have, so adding one never allocates) waits for the next
      block with room, and is delivered at that block's start. Order is kept: once one event waits
      for room, every later event of the block waits behind it.
    - Only an event the lane's own reserve cannot hold either is dropped; drops are counted for the
      message thread to report.

    The buffers are reserved once, by the constructor, and never resized or cleared by anyone else:
    what the lane carries survives every prepare of its owner, and a block that runs while a prepare
    is under way on another thread may still empty the lane (drain). Audio thread, except the
    constructor and takeDroppedEvents. */
class QVXMidiRoadLane
{
public:
    /** Before any block. Reserves reserveBytes in each of the lane's buffers: what the lane may keep
        for later blocks. Allocates. */
    explicit QVXMidiRoadLane (int reserveBytes);

    /** Audio thread. Starts a block of `length` samples whose events go into `destination` from
        position destinationStart on, while its bytes stay within destinationRoom. Delivers first
        what waited for room, then the pending events whose time falls in the block. */
    void startBlock (juce::MidiBuffer& destination, int destinationStart, int length, int destinationRoom) noexcept;

    /** Audio thread, after startBlock: an event `position` samples after the block's start (>= 0). */
    void route (const juce::MidiMessageMetadata& event, juce::int64 position) noexcept;

    /** Audio thread. The pending events lose their times: the next startBlock delivers them at the
        block's start, in order, behind those that waited for room. For when the time line they were
        counted on changes. */
    void deliverPendingAtNextStart() noexcept { pendingAtStart = true; }

    /** Audio thread. Empties the lane: take (const juce::MidiMessageMetadata&) gets every event it
        kept, in order, those that waited for room first, then the pending ones by time. The lane is
        empty before the first call, so take may keep events in it again (keepWaiting). */
    template <typename Take>
    void drain (Take&& take) noexcept
    {
        waiting.swapWith (oldWaiting);
        pending.swapWith (oldPending);
        pendingAtStart = false;

        for (const auto event : oldWaiting)
            take (event);

        for (const auto event : oldPending)
            take (event);

        oldWaiting.clear();
        oldPending.clear();
    }

    /** Audio thread. Keeps an event for the next block's start, behind every event already waiting;
        drops and counts it when the reserve is full. */
    void keepWaiting (const juce::MidiMessageMetadata& event) noexcept { _keep (waiting, event, 0); }

    /** Any thread. How many events were dropped since the last call. */
    int takeDroppedEvents() noexcept { return dropped.exchange (0, std::memory_order_relaxed); }

    /** Audio thread, or while no block runs. Whether any event waits for a later block. */
    bool isEmpty() const noexcept { return pending.isEmpty() && waiting.isEmpty(); }

    /** Bytes an event of numBytes takes in a juce::MidiBuffer: its position, its size and its bytes. */
    static constexpr int bytesForEvent (int numBytes) noexcept
    {
        return (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + numBytes;
    }

private:
    void _deliver (const juce::MidiMessageMetadata& event, int position) noexcept;
    void _keep (juce::MidiBuffer& buffer, const juce::MidiMessageMetadata& event, int position) noexcept;

    juce::MidiBuffer pending;       // time beyond the block, counted from the next block's start
    juce::MidiBuffer waiting;       // time has come, no room yet: all at position 0, in order
    juce::MidiBuffer oldPending;    // the previous block's, while startBlock releases them
    juce::MidiBuffer oldWaiting;
    const int reserve;
    bool pendingAtStart = false;    // the next startBlock delivers the pending events at its start

    juce::MidiBuffer* destination = nullptr;
    int destinationStart = 0;
    int length = 0;
    int room = 0;
    bool destinationFull = false;

    std::atomic<int> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXMidiRoadLane)
};
