#include "product/TovrenStandaloneDisplayLoss.h"

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

namespace
{
XIOErrorHandler juceHandler = nullptr;   // the handler found by install: JUCE's
void (*lossCallback)() = nullptr;
bool installed = false;

int handleBrokenConnection (Display* display)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // Another thread's work would race the message thread's, which may be waiting for that thread.
    if (lossCallback != nullptr && messageManager != nullptr && messageManager->isThisTheMessageThread())
        lossCallback();

    return juceHandler != nullptr ? juceHandler (display) : 0;
}
} // namespace

void TovrenStandaloneDisplayLoss::install (void (*onLoss)())
{
    if (installed)
        return;

    lossCallback = onLoss;
    juceHandler = XSetIOErrorHandler (handleBrokenConnection);
    installed = true;
}

void TovrenStandaloneDisplayLoss::uninstall()
{
    if (! installed)
        return;

    const auto current = XSetIOErrorHandler (juceHandler);

    if (current != handleBrokenConnection)
        XSetIOErrorHandler (current);

    lossCallback = nullptr;
    installed = false;
}
