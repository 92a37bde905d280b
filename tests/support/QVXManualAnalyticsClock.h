#pragma once

#include "framework/online/QVXAnalyticsClock.h"

#include <atomic>

/** A clock the test moves by hand: advance lets time pass on both clocks; setWallClockBy sets the
    wall clock alone, as a user fixing the date or an NTP correction does. The two start far apart, so
    a duration that mixes them is far off. */
class QVXManualAnalyticsClock : public QVXAnalyticsClock
{
public:
    juce::int64 nowMilliseconds() const noexcept override { return wallMilliseconds.load(); }
    juce::int64 steadyMilliseconds() const noexcept override { return steady.load(); }

    void advance (juce::int64 amount) noexcept
    {
        wallMilliseconds += amount;
        steady += amount;
    }
    void setWallClockBy (juce::int64 amount) noexcept { wallMilliseconds += amount; }

    std::atomic<juce::int64> wallMilliseconds { 1700000000000 };
    std::atomic<juce::int64> steady { 5000000 };
};
