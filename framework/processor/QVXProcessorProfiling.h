#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <optional>

/** The processing-load measurement of the audio callback, switched on while the CPU meter shows.
    The load measurer smooths each block's render time relative to its real-time length. */
struct QVXProcessorProfiling
{
    std::atomic<bool> active { false };
    juce::AudioProcessLoadMeasurer loadMeasurer;
    /** Audio thread only: the timer of the block being processed. */
    std::optional<juce::AudioProcessLoadMeasurer::ScopedTimer> pendingTimer;
};
