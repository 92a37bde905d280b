#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <optional>

/** The processing-load measurement of the audio callback, switched on while the CPU meter shows.
    The load measurer smooths each block's render time relative to its real-time length. */
struct QVXProcessorProfiling
{
    /** Key of the developer feature (a flag of the per-machine settings) that switches this
        measurement and the CPU meter on. One object for the whole program. */
    inline static const juce::Identifier PROCESSOR_PROFILING_ID { "PROCESSOR_PROFILING" };

    std::atomic<bool> active { false };
    juce::AudioProcessLoadMeasurer loadMeasurer;
    /** Audio thread only: the timer of the block being processed. */
    std::optional<juce::AudioProcessLoadMeasurer::ScopedTimer> pendingTimer;
};
