#include "tests/support/QVXTestProcessor.h"

#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXProductIdentity.h"
#include "product/TovrenProductIdentity.h"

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
