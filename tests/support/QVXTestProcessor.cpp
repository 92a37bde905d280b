/*
 * Registers the product's identity on construction, counts fade calls and forwards them to
 * optional hooks, and answers host queries from the processor that was set, if there is one.
 */
#include "tests/support/QVXTestProcessor.h"

#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXProductIdentity.h"
#include "product/TovrenProductIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

QVXTestProcessor::QVXTestProcessor()
{
    QVXProductIdentity::registerProduct (tovrenProductIdentity);
}

QVXLoggerStream QVXTestProcessor::getLogStream()
{
    return QVXLoggerStream (logger);
}

void QVXTestProcessor::fadeIn()
{
    // Counting comes first, so a hook that reads the counter finds this call already included.
    ++numFadeIns;
    if (onFadeIn)
        onFadeIn();
}

void QVXTestProcessor::waitForFadeout()
{
    ++numWaitForFadeouts;
    if (onWaitForFadeout)
        onWaitForFadeout();
}

QVXHostBlockFormat QVXTestProcessor::getHostBlockFormat()
{
    if (processor == nullptr)
        return {};
    return { (float) processor->getSampleRate(), processor->getBlockSize() };
}

int QVXTestProcessor::getReportedLatency() const noexcept
{
    return processor != nullptr ? processor->getLatencySamples() : 0;
}
