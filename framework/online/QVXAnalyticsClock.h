#pragma once

#include <juce_core/juce_core.h>

/** Where analytics reads the time: the wall clock to stamp when something happened, and a steady
    clock to measure how long it lasted.

    The wall clock may be set back or forward while a session runs (an NTP correction, a user fixing
    the date); the steady clock never runs backwards and never follows such a change, so every duration
    and idle limit is measured on it.

    The analytics manager reads both on every thread that reports activity, the audio thread included,
    so an implementation must not lock, allocate or block. Tests hand the manager a clock of their own
    to age a session without waiting, and to set its wall clock apart from the time that passes. */
class QVXAnalyticsClock
{
public:
    virtual ~QVXAnalyticsClock() = default;

    /** Any thread, real-time safe. Wall-clock time in milliseconds since the Unix epoch:
        seconds x 1000 + microseconds / 1000 (integer division). Only stamps times. */
    virtual juce::int64 nowMilliseconds() const noexcept = 0;

    /** Any thread, real-time safe. Milliseconds of a steady clock since an origin of its own: only
        differences between two readings mean anything. */
    virtual juce::int64 steadyMilliseconds() const noexcept = 0;

    /** The system's wall clock and steady clock; lives as long as the process. */
    static const QVXAnalyticsClock& getSystemClock() noexcept;

    /** Any thread. The clock the analytics of an instance made now reads: the system's, unless another
        was set. */
    static const QVXAnalyticsClock& getInstanceClock() noexcept;
    /** Any thread. The clock the analytics of the instances made from now on read (tests age a real
        instance's session without waiting); null gives them the system's again. It must outlive them. */
    static void setInstanceClock (const QVXAnalyticsClock* clock) noexcept;
};
