#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <limits>
#include <optional>

/** The processing-load measurement of the audio callback, switched on while the CPU meter shows.
    The load measurer smooths each block's render time relative to its real-time length; the
    performance counter "Main Processor" gathers the render times of 10000 blocks at a time for
    the log.

    The counter's own print-out builds text and writes it out, which the audio thread may not do, so
    the counter never prints by itself: after its 10000th run the audio thread hands it to the
    message thread (printDue, released), which takes the statistics for the log and hands it back.
    Meanwhile the audio thread leaves it alone and its blocks go uncounted. */
struct QVXProcessorProfiling
{
    static constexpr int runsPerPrintOut = 10000;

    /** Audio thread, at the start of a block. False while the message thread holds the counter. */
    bool startRun() noexcept
    {
        if (printDue.load (std::memory_order_acquire))
            return false;

        performanceCounter.start();
        return true;
    }

    /** Audio thread, at the end of a block that startRun() timed. */
    void stopRun() noexcept
    {
        performanceCounter.stop();   // never prints: its print-out count is never reached

        if (++runsSincePrintOut >= runsPerPrintOut)
            printDue.store (true, std::memory_order_release);
    }

    /** Message thread. The statistics of the last 10000 runs once they are complete (the counter
        is reset and handed back), otherwise nothing. */
    std::optional<juce::PerformanceCounter::Statistics> takeDueStatistics()
    {
        if (! printDue.load (std::memory_order_acquire))
            return std::nullopt;

        auto statistics = performanceCounter.getStatisticsAndReset();
        runsSincePrintOut = 0;
        printDue.store (false, std::memory_order_release);
        return statistics;
    }

    /** Message thread, once no block runs any more (destruction): what the counter holds, reset. */
    std::optional<juce::PerformanceCounter::Statistics> takeRemainingStatistics()
    {
        auto statistics = performanceCounter.getStatisticsAndReset();
        runsSincePrintOut = 0;
        printDue.store (false, std::memory_order_relaxed);

        if (statistics.numRuns == 0)
            return std::nullopt;

        return statistics;
    }

    std::atomic<bool> active { false };
    juce::AudioProcessLoadMeasurer loadMeasurer;
    /** Audio thread only: the timer of the block being processed. */
    std::optional<juce::AudioProcessLoadMeasurer::ScopedTimer> pendingTimer;

    // Whoever holds the counter (printDue says who) uses these two.
    juce::PerformanceCounter performanceCounter { "Main Processor", std::numeric_limits<int>::max() };
    int runsSincePrintOut = 0;
    std::atomic<bool> printDue { false };
};
