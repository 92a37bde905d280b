#include "framework/platform/QVXKeyCompose.h"

// JUCE's own X declarations (its XWindowSystem and the Xlib functions it loaded); this file never
// takes the precompiled JUCE headers, which leave them out.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

#include <xkbcommon/xkbcommon-compose.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
using LookupString = int (*) (XKeyEvent*, const char*, int, KeySym*, XComposeStatus*);

// X's KeyPress, which JUCE's headers undefine for their juce::KeyPress.
constexpr int keyPressEvent = 2;

/** libxkbcommon, loaded at run time as JUCE loads Xlib: a machine without it still types, as before.
    Message thread only, as JUCE's key handling is. */
struct Composer
{
    ~Composer()
    {
        if (state != nullptr)
            stateUnref (state);
        if (table != nullptr)
            tableUnref (table);
        if (context != nullptr)
            contextUnref (context);
        if (library != nullptr)
            ::dlclose (library);
    }

    template <typename Function>
    bool resolve (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (::dlsym (library, name));
        return function != nullptr;
    }

    /** The first call loads the library and reads the locale's compose sequences. */
    void load()
    {
        if (attempted)
            return;
        attempted = true;

        library = ::dlopen ("libxkbcommon.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;

        if (! (resolve (contextNew, "xkb_context_new") && resolve (contextUnref, "xkb_context_unref")
               && resolve (tableNew, "xkb_compose_table_new_from_locale") && resolve (tableUnref, "xkb_compose_table_unref")
               && resolve (stateNew, "xkb_compose_state_new") && resolve (stateUnref, "xkb_compose_state_unref")
               && resolve (feed, "xkb_compose_state_feed") && resolve (status, "xkb_compose_state_get_status")
               && resolve (composedText, "xkb_compose_state_get_utf8") && resolve (composedKeysym, "xkb_compose_state_get_one_sym")
               && resolve (keysymText, "xkb_keysym_to_utf8")))
        {
            ::dlclose (library);
            library = nullptr;
            return;
        }

        context = contextNew (XKB_CONTEXT_NO_FLAGS);
        if (context == nullptr)
            return;

        table = tableNew (context, environmentLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (table != nullptr)
            state = stateNew (table, XKB_COMPOSE_STATE_NO_FLAGS);
    }

    /** The locale a program that called setlocale (LC_CTYPE, "") would have, read without calling it:
        the process's locale is its host's to set. "C" takes the compose sequences of UTF-8 English,
        as libxkbcommon reads it. */
    static const char* environmentLocale()
    {
        for (const char* variable : { "LC_ALL", "LC_CTYPE", "LANG" })
            if (const char* value = std::getenv (variable); value != nullptr && *value != 0)
                return value;
        return "C";
    }

    bool attempted = false;
    void* library = nullptr;
    LookupString xlibLookup = nullptr;

    decltype (&xkb_context_new) contextNew = nullptr;
    decltype (&xkb_context_unref) contextUnref = nullptr;
    decltype (&xkb_compose_table_new_from_locale) tableNew = nullptr;
    decltype (&xkb_compose_table_unref) tableUnref = nullptr;
    decltype (&xkb_compose_state_new) stateNew = nullptr;
    decltype (&xkb_compose_state_unref) stateUnref = nullptr;
    decltype (&xkb_compose_state_feed) feed = nullptr;
    decltype (&xkb_compose_state_get_status) status = nullptr;
    decltype (&xkb_compose_state_get_utf8) composedText = nullptr;
    decltype (&xkb_compose_state_get_one_sym) composedKeysym = nullptr;
    decltype (&xkb_keysym_to_utf8) keysymText = nullptr;

    xkb_context* context = nullptr;
    xkb_compose_table* table = nullptr;
    xkb_compose_state* state = nullptr;
};

Composer composer;

/** The text into the caller's buffer, cut to fit with its terminating zero; its length. */
int writeText (const char* text, char* buffer, int size)
{
    const auto length = std::min (static_cast<int> (std::strlen (text)), size - 1);
    std::memcpy (buffer, text, static_cast<size_t> (length));
    buffer[length] = 0;
    return length;
}

bool isAscii (const char* text, int length)
{
    return std::all_of (text, text + length, [] (char c) { return static_cast<unsigned char> (c) < 0x80; });
}

/** XLookupString as JUCE calls it for a key press, followed by the compose sequences and UTF-8. */
int lookupComposed (XKeyEvent* event, const char* constBuffer, int size, KeySym* keysymOut, XComposeStatus* composeStatus)
{
    // JUCE declares the buffer const; Xlib writes into it, as this does.
    auto* buffer = const_cast<char*> (constBuffer);
    KeySym keysym = NoSymbol;
    const auto length = composer.xlibLookup (event, buffer, size, &keysym, composeStatus);

    if (keysymOut != nullptr)
        *keysymOut = keysym;

    if (event == nullptr || event->type != keyPressEvent || keysym == NoSymbol || buffer == nullptr || size <= 0
        || composer.keysymText == nullptr)
        return length;

    // Modifier keys are ignored by the sequences and keep what Xlib wrote.
    if (composer.state != nullptr
        && composer.feed (composer.state, static_cast<xkb_keysym_t> (keysym)) == XKB_COMPOSE_FEED_ACCEPTED)
    {
        switch (composer.status (composer.state))
        {
            case XKB_COMPOSE_COMPOSING:
            case XKB_COMPOSE_CANCELLED:   // as Xlib's own input method: a sequence that leads nowhere types nothing
                return writeText ("", buffer, size);

            case XKB_COMPOSE_COMPOSED:
            {
                char text[64] = {};
                composer.composedText (composer.state, text, sizeof (text));
                if (const auto composed = composer.composedKeysym (composer.state); composed != XKB_KEY_NoSymbol && keysymOut != nullptr)
                    *keysymOut = composed;
                return writeText (text, buffer, size);
            }

            case XKB_COMPOSE_NOTHING:
                break;
        }
    }

    // ASCII as Xlib wrote it (with Ctrl held, the control characters JUCE reads shortcuts from);
    // anything else in UTF-8, which Xlib writes only in a UTF-8 locale.
    if (length > 0 && isAscii (buffer, length))
        return length;

    char text[8] = {};
    if (composer.keysymText (static_cast<xkb_keysym_t> (keysym), text, sizeof (text)) > 1
        && static_cast<unsigned char> (text[0]) >= 0x20 && text[0] != 0x7f)
        return writeText (text, buffer, size);

    return length;
}
} // namespace

namespace QVXPlatform
{
bool composeKeysInJuceWindows()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return false;

    // JUCE calls Xlib through this table of the functions it loaded; a new XWindowSystem (after
    // JUCE's windowing was shut down and started again) brings a new table with Xlib's own.
    auto* symbols = juce::X11Symbols::getInstance();
    if (symbols->xLookupString != lookupComposed)
    {
        composer.xlibLookup = symbols->xLookupString;
        symbols->xLookupString = lookupComposed;
    }

    composer.load();
    return true;
}

bool areKeysComposedInJuceWindows()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr && windowSystem->getDisplay() != nullptr
        && juce::X11Symbols::getInstance()->xLookupString == lookupComposed && composer.state != nullptr;
}
} // namespace QVXPlatform
