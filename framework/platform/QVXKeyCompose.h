#pragma once

/** Keys that compose, in JUCE's windows on X11.

    JUCE 7 reads a key press with XLookupString alone, without an input method: a dead key ("^" on a
    French keyboard) and the letter after it come out as two characters ("^e" for "ê"), and the
    text is written in the charset of the process's locale, so with no locale set ("C", as some
    session starters leave it) "é", "à" and "€" are lost. JUCE's lookup is replaced by one that feeds
    each key to the compose sequences of the user's locale (the X compose files, and the user's own
    ~/.XCompose, as Xlib's own input method reads them, through libxkbcommon) and writes the
    character as UTF-8 whatever the locale. The locale is read from the environment (LC_ALL,
    LC_CTYPE, LANG) and never set: the process's locale is its host's. Where libxkbcommon or the
    compose files are missing, keys type as JUCE typed them, apart from the charset.

    Only key presses read through JUCE's own X connection change: a plug-in's window in a host's
    process changes nothing for the host or for other plug-ins. */
namespace QVXPlatform
{
/** Message thread, once a window of JUCE's is on the display (JUCE has loaded Xlib). From then on
    every window of this copy of JUCE composes keys. Again later does nothing. False when there is
    no X display. */
bool composeKeysInJuceWindows();

/** Message thread. Whether keys compose: composeKeysInJuceWindows took effect and the compose
    sequences of the locale were read. */
bool areKeysComposedInJuceWindows();
} // namespace QVXPlatform
