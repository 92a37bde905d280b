#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The per-block linear ramp of a parameter's normalised value, with one owner: any thread publishes
    a target or a jump, and only the thread that runs the node's blocks moves the ramp. It takes what
    was published at the start of its next step, so a host's write never races the block that reads
    the ramp. A new target is reached in one ramp length; a length below 1 reaches it at once. */
class QVXParameterRamp
{
public:
    QVXParameterRamp() = default;

    //==============================================================================
    // Any thread: what the ramp does at the block thread's next step.

    /** The value to move to. One approximately equal to the ramp's present target does not restart
        the ramp. */
    void setTarget (float normalised) noexcept { publishedTarget.store (normalised, std::memory_order_relaxed); }

    /** Samples a new target takes (one host block in the node's samples); below 1, at once. Takes
        effect with the next target. */
    void setLength (int samples) noexcept { length.store (samples, std::memory_order_relaxed); }

    /** Lands the ramp on normalised with nothing left to ramp (a prepare, a state load, a mapping
        switch). A target published meanwhile is ramped to from there. */
    void jumpTo (float normalised) noexcept;

    //==============================================================================
    // The thread that runs the node's blocks (or prepares the node, under its callback lock).

    /** Takes what was published, moves numSamples on and returns the position (not limited to 0..1). */
    float advance (int numSamples) noexcept;

    /** Takes what was published, then lands on the target at once. */
    void settle() noexcept;

    //==============================================================================
    // Any thread: the ramp as the block thread last left it.

    float getCurrent() const noexcept         { return current.load (std::memory_order_relaxed); }
    float getTarget() const noexcept          { return target.load (std::memory_order_relaxed); }
    float getStep() const noexcept            { return step.load (std::memory_order_relaxed); }
    int getSamplesRemaining() const noexcept  { return samplesRemaining.load (std::memory_order_relaxed); }
    int getLength() const noexcept            { return length.load (std::memory_order_relaxed); }

private:
    void _takePublished() noexcept;

    // Written by any thread.
    std::atomic<float> publishedTarget { 0.0f };
    std::atomic<float> jumpValue { 0.0f };
    std::atomic<bool> jumpPending { false };
    std::atomic<int> length { 0 };

    // Written by the block thread only; atomics so that displays and tests may read them.
    std::atomic<float> current { 0.0f };
    std::atomic<float> target { 0.0f };
    std::atomic<float> step { 0.0f };
    std::atomic<int> samplesRemaining { 0 };

    JUCE_DECLARE_NON_COPYABLE (QVXParameterRamp)
};
