#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>

/** The per-block linear ramp of a parameter's normalised value, with one owner: any thread publishes
    a target or a jump, and only the thread that runs the node's blocks moves the ramp. It takes what
    was published at the start of its next step, so a host's write never races the block that reads
    the ramp. A new target is reached in one ramp length; a length below 1 reaches it at once.

    Every published value carries the index of the value mapping it is meant in, and the ramp's
    position is always in the mapping of the last jump it took: a block reads one consistent pair of
    position and mapping (getMappingIndex), so a mapping switch published from another thread is
    never seen half done, and needs no lock. */
class QVXParameterRamp
{
public:
    QVXParameterRamp() = default;

    //==============================================================================
    // Any thread: what the ramp does at the block thread's next step.

    /** The value to move to, in the mapping of the last jump. One approximately equal to the ramp's
        present target does not restart the ramp. Never waits: safe on the audio thread. */
    void setTarget (float normalised) noexcept;

    /** Samples a new target takes (one host block in the node's samples); below 1, at once. Takes
        effect with the next target. */
    void setLength (int samples) noexcept { length.store (samples, std::memory_order_relaxed); }

    /** Lands the ramp on normalised with nothing left to ramp (a prepare, a state load), in the
        present mapping. A target published meanwhile is ramped to from there. Not for the audio
        thread of a real-time block: jumps are ordered by a small lock of their own. */
    void jumpTo (float normalised) noexcept;

    /** As jumpTo, and from the same block on the position is read in mapping mappingIndex (0..255):
        a mapping switch publishes its converted value and the new mapping together here. */
    void jumpTo (float normalised, int mappingIndex) noexcept;

    //==============================================================================
    // The thread that runs the node's blocks (or prepares the node while no block runs).

    /** Takes what was published, moves numSamples on and returns the position (not limited to 0..1). */
    float advance (int numSamples) noexcept;

    /** Takes what was published, then lands on the target at once. */
    void settle() noexcept;

    /** The mapping the position is in, as of the last step. */
    int getMappingIndex() const noexcept { return mappingIndex.load (std::memory_order_relaxed); }

    //==============================================================================
    // Any thread: the ramp as the block thread last left it.

    float getCurrent() const noexcept         { return current.load (std::memory_order_relaxed); }
    float getTarget() const noexcept          { return target.load (std::memory_order_relaxed); }
    float getStep() const noexcept            { return step.load (std::memory_order_relaxed); }
    int getSamplesRemaining() const noexcept  { return samplesRemaining.load (std::memory_order_relaxed); }
    int getLength() const noexcept            { return length.load (std::memory_order_relaxed); }

private:
    /** Under jumpWriters. */
    void _publishJump (float normalised, int mapping) noexcept;
    void _takePublished() noexcept;

    // Published by any thread. The target word holds the target's bits (low 32) and the mapping it
    // is meant in (high 32); the jump word the landing value's bits (low 32), its mapping (8 bits)
    // and a count of jumps (24 bits), which tells the block thread a jump it has not taken yet.
    std::atomic<std::uint64_t> publishedTarget { 0 };
    std::atomic<std::uint64_t> publishedJump { 0 };
    std::atomic<int> length { 0 };
    // Any thread publishes, the audio thread among them: a word that needed a lock would make it wait.
    static_assert (decltype (publishedTarget)::is_always_lock_free && decltype (publishedJump)::is_always_lock_free
                   && decltype (length)::is_always_lock_free);
    // Orders jumps from different threads (a prepare on a host's thread, a mapping switch on the
    // message thread), so the two words always end up from the same jump.
    std::mutex jumpWriters;

    // Written by the block thread only; atomics so that displays and tests may read them.
    std::uint32_t jumpsTaken = 0;
    std::atomic<int> mappingIndex { 0 };
    std::atomic<float> current { 0.0f };
    std::atomic<float> target { 0.0f };
    std::atomic<float> step { 0.0f };
    std::atomic<int> samplesRemaining { 0 };
    static_assert (decltype (mappingIndex)::is_always_lock_free && decltype (current)::is_always_lock_free
                   && decltype (target)::is_always_lock_free && decltype (step)::is_always_lock_free
                   && decltype (samplesRemaining)::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE (QVXParameterRamp)
};
