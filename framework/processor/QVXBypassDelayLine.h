#pragma once

#include "framework/platform/QVXUnforkedPages.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

/** The dry signal's delay while the host bypasses the plug-in: the input comes out late by the
    latency the host was told, so switching the bypass keeps the audio in time. The line is allocated
    once per prepare with room beyond that latency; a latency that changes while playing then moves the
    read position without allocating.

    Threads: allocate and release run with the audio thread kept out; setDelay under the callback lock
    (or with the audio thread kept out); process and noteProcessedBlock on the audio thread. */
class QVXBypassDelayLine
{
public:
    QVXBypassDelayLine() = default;

    /** Prepare, audio thread kept out. Room for the given latency, in host samples, and a reserve
        beyond it; allocates. Then sets the delay (see setDelay). */
    void allocate (int numChannels, int latency);
    /** Teardown. Frees the line. */
    void release();
    /** Under the callback lock. The delay in host samples, clamped to the line's room; clears the line.
        Never allocates. */
    void setDelay (int latency) noexcept;
    /** Audio thread. Delays the first numChannels channels of the buffer in place; with no channels
        (an input layout the line does not serve) it only forgets a stale signal. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    /** Audio thread, from every processed block: what the line holds is stale when the bypass resumes. */
    void noteProcessedBlock() noexcept { processedLastBlock.store (true, std::memory_order_relaxed); }

private:
    QVXUnforkedPages pages;
    std::vector<float*> channelPointers;
    juce::AudioBuffer<float> line;   // refers to the pages
    int delayLength = 0;
    int writePosition = 0;
    int usedLength = 0;
    std::atomic<bool> processedLastBlock { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXBypassDelayLine)
};
