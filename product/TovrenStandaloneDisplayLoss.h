#pragma once

/** The Standalone application's last word when its X display goes away. Xlib ends the process
    (exit status 1) as soon as the handler for a broken connection returns, so nothing after it runs:
    no quit, no shutdown. This puts a handler in front of the one JUCE installed, which calls the
    given function first and then hands over to JUCE's.

    Its own file: Xlib's header defines macros (None, Status, Bool...) that clash with JUCE's names. */
namespace TovrenStandaloneDisplayLoss
{
    /** Message thread, once the application's window exists (JUCE installs its handler with its
        windowing). onLoss is called only when the connection breaks on the message thread, as JUCE's
        event loop finds it; a break found by another thread (a rendering thread) ends the process as
        before. Nothing when already installed. */
    void install (void (*onLoss)());

    /** Message thread. Puts JUCE's handler back, unless another replaced this one meanwhile. */
    void uninstall();
}
