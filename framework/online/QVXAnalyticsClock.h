#pragma once

#include <juce_core/juce_core.h>

/** Where analytics reads the wall-clock time: milliseconds since the Unix epoch.

    The analytics manager reads it on every thread that reports activity, the audio thread included,
    so an implementation must not lock, allocate or block. Tests hand the manager a clock of their
    own to age a session without waiting. */
class QVXAnalyticsClock
{
public:
    virtual ~QVXAnalyticsClock() = default;

    /** Any thread, real-time safe. Seconds x 1000 + microseconds / 1000 (integer division). */
    virtual juce::int64 nowMilliseconds() const noexcept = 0;

    /** The system's wall clock; lives as long as the process. */
    static const QVXAnalyticsClock& getSystemClock() noexcept;
};
