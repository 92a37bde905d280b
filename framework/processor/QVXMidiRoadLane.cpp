/*
 * Moves timed MIDI events into a destination buffer and holds back those that lie beyond the block
 * or find no room. startBlock comes first: it sets the destination that route writes to, then
 * replays the held events along the same paths as new ones, so an event may be held again.
 * Whatever is held passes through _keep, which enforces the reserve.
 */
#include "framework/processor/QVXMidiRoadLane.h"

#include "framework/platform/QVXPrefault.h"

#include <limits>
#include <utility>

namespace
{
bool hasRoomFor (const juce::MidiBuffer& buffer, int numBytes, int roomBytes) noexcept
{
    // A 3-byte message takes 4 + 2 + 3 = 9 bytes, so a room of 2048 holds 227 of them.
    return buffer.data.size() + QVXMidiRoadLane::bytesForEvent (numBytes) <= roomBytes;
}
} // namespace

QVXMidiRoadLane::QVXMidiRoadLane (int reserveBytes) : reserve (juce::jmax (0, reserveBytes))
{
    // Written whole: the audio thread fills the reserve only when events pile up, maybe long after.
    for (auto* buffer : { &pending, &waiting, &oldPending, &oldWaiting })
        QVXPrefault::midiBuffer (*buffer, reserve);
}

void QVXMidiRoadLane::startBlock (juce::MidiBuffer& destinationToUse, int start, int numSamples, int roomBytes) noexcept
{
    destination = &destinationToUse;
    destinationStart = start;
    length = numSamples;
    room = roomBytes;
    destinationFull = false;

    // The buffers swap their storage, so each keeps its reserve.
    waiting.swapWith (oldWaiting);
    pending.swapWith (oldPending);
    waiting.clear();
    pending.clear();

    // Iterates the swapped-out copy because _deliver may put an event back into waiting.
    for (const auto event : oldWaiting)
        _deliver (event, 0);

    const auto atStart = std::exchange (pendingAtStart, false);

    for (const auto event : oldPending)
    {
        if (atStart)
            _deliver (event, 0);
        else
            route (event, event.samplePosition);
    }

    oldWaiting.clear();
    oldPending.clear();
}

void QVXMidiRoadLane::route (const juce::MidiMessageMetadata& event, juce::int64 position) noexcept
{
    jassert (destination != nullptr && position >= 0);

    if (event.numBytes <= 0 || position < 0)
        return;

    // With a 64-sample block, position 100 is kept as 36; if the next block has 32 samples, it is
    // kept again as 4.
    if (position < length)
        _deliver (event, (int) position);
    else if (position - length <= std::numeric_limits<int>::max())   // else a time no block ever reaches
        _keep (pending, event, (int) (position - length));
}

void QVXMidiRoadLane::_deliver (const juce::MidiMessageMetadata& event, int position) noexcept
{
    if (! destinationFull && hasRoomFor (*destination, event.numBytes, room))
    {
        destination->addEvent (event.data, event.numBytes, destinationStart + position);
        return;
    }

    // Nothing later may overtake it: the rest of the block waits too.
    destinationFull = true;
    // MidiBuffer inserts an event behind those at the same position, so position 0 for all keeps
    // arrival order.
    _keep (waiting, event, 0);
}

void QVXMidiRoadLane::_keep (juce::MidiBuffer& buffer, const juce::MidiMessageMetadata& event, int position) noexcept
{
    if (hasRoomFor (buffer, event.numBytes, reserve))
        buffer.addEvent (event.data, event.numBytes, position);
    else
        dropped.fetch_add (1, std::memory_order_relaxed);
}
