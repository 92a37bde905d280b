/*
 * Measures from a tick count the caller supplies to the first finish(), whether called directly or
 * by the destructor, and writes one log line.
 */
#include "framework/online/QVXRequestTimer.h"

#include "framework/online/QVXRequestBase.h"
#include "framework/online/QVXRequestLoggingHelpers.h"

QVXRequestTimer::QVXRequestTimer (const QVXRequestBase* requestToTime, QVXLoggerStream streamToUse,
                                  juce::int64 startTicksToUse)
    : request (requestToTime), stream (std::move (streamToUse)), startTicks (startTicksToUse)
{
}

QVXRequestTimer::~QVXRequestTimer()
{
    finish();
}

void QVXRequestTimer::finish()
{
    if (finished)
        return;

    finished = true;
    // startTicks must come from the same high-resolution counter, or the difference means nothing.
    const auto elapsed = ticksToMilliseconds (juce::Time::getHighResolutionTicks() - startTicks);
    stream << QVXLogLevel::DEBUG_LEVEL
           << QVXRequestLoggingHelpers::getLogLinePreamble (request->requestId, request->name)
           << "processed in " << juce::String (elapsed, 1) << "ms";
    stream.flush();
}

double QVXRequestTimer::ticksToMilliseconds (juce::int64 ticks) noexcept
{
    // Divided as doubles to keep fractions: 15000 ticks at 10000000 per second give 1.5.
    return static_cast<double> (ticks) / static_cast<double> (juce::Time::getHighResolutionTicksPerSecond())
           * 1000.0;
}
