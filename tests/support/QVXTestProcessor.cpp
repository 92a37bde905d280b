#include "tests/support/QVXTestProcessor.h"

#include "framework/core/QVXLoggerStream.h"

QVXLoggerStream QVXTestProcessor::getLogStream()
{
    return QVXLoggerStream (logger);
}

void QVXTestProcessor::fadeIn()
{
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
