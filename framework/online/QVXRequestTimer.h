#pragma once

#include "framework/core/QVXLoggerStream.h"

#include <juce_core/juce_core.h>

class QVXRequestBase;

/** Measures the network part of a request and logs it once at DEBUG:
    request prefix + "processed in " + milliseconds with one decimal + "ms". */
class QVXRequestTimer
{
public:
    /** The request's thread. request is borrowed and must outlive the timer. */
    QVXRequestTimer (const QVXRequestBase* request, QVXLoggerStream stream, juce::int64 startTicks);
    /** Calls finish(). */
    ~QVXRequestTimer();

    /** Logs the elapsed time; only the first call acts. */
    void finish();

    /** Milliseconds between two high-resolution tick counts. */
    static double ticksToMilliseconds (juce::int64 ticks) noexcept;

private:
    const QVXRequestBase* request;
    QVXLoggerStream stream;
    juce::int64 startTicks;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE (QVXRequestTimer)
};
