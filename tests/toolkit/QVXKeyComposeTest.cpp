// Keys typed on a French keyboard into a text field of the product's, through the X server (XTest)
// and JUCE's own key handling: a dead key composes with the letter after it, and every character
// arrives whatever the locale of the environment, an unset one included.

#include "framework/platform/QVXKeyCompose.h"
#include "framework/ui/toolkit/QVXTextEditor.h"

#include "tests/support/QVXChildTestProcess.h"
#include "tests/support/QVXToolkitFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

// Last: Xlib defines macros such as None, Bool and Status, which break the headers included after it.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{
/** A window on the desktop holding the field. */
struct FieldWindow : public juce::Component
{
    explicit FieldWindow (QVXProcessorInterface* services) : field (services)
    {
        addAndMakeVisible (field);
        field.setBounds (0, 0, 200, 24);
        setBounds (50, 50, 200, 24);
        addToDesktop (0);
        setVisible (true);
    }
    ~FieldWindow() override { removeFromDesktop(); }

    QVXTextEditor field;
};

juce::MouseEvent mouseDownOn (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> where (2.0f, 2.0f);
    return { juce::Desktop::getInstance().getMainMouseSource(), where,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, where, now, 1, false };
}

/** A key as the server's keyboard map has it, pressed and released through XTest with the level
    shift it needs held. */
struct Key
{
    KeySym keysym;
    KeySym held;   // NoSymbol: none
};

bool press (Display* display, KeySym keysym, bool down)
{
    const auto code = XKeysymToKeycode (display, keysym);
    return code != 0 && XTestFakeKeyEvent (display, code, down ? True : False, CurrentTime) != 0;
}

bool type (Display* display, const Key& key)
{
    const bool held = key.held == NoSymbol || press (display, key.held, true);
    const bool typed = held && press (display, key.keysym, true) && press (display, key.keysym, false);
    const bool released = key.held == NoSymbol || press (display, key.held, false);
    XSync (display, False);
    return typed && released;
}

/** The program, from the PATH; empty when it is not installed. */
juce::File program (const juce::String& name)
{
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (const auto file = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (name) : juce::File();
            file.existsAsFile())
            return file;
    return {};
}

/** The program's standard output when it ends with status 0 within the bound; none otherwise. */
std::optional<juce::String> run (const juce::StringArray& command)
{
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return std::nullopt;
    const auto output = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (30000) || child.getExitCode() != 0)
        return std::nullopt;
    return output;
}
} // namespace

using QVXKeyComposeTest = QVXToolkitFixture;

TEST_F (QVXKeyComposeTest, ADeadKeyComposesAndEveryCharacterArrivesWhateverTheLocale)
{
    const auto setxkbmap = program ("setxkbmap");
    if (setxkbmap == juce::File())
        GTEST_SKIP() << "setxkbmap is not installed (Debian's x11-xkb-utils): no French keyboard map to type with";

    // Under CTest the display is this test's own (OWN_DISPLAY); where the whole suite runs on one, the
    // tests after this one get the display's layout back.
    const auto query = run ({ setxkbmap.getFullPathName(), "-query" });
    ASSERT_TRUE (query.has_value());
    const auto layout = query->fromFirstOccurrenceOf ("layout:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    ASSERT_TRUE (run ({ setxkbmap.getFullPathName(), "-layout", "fr" }).has_value());

    // A UTF-8 locale, and none at all (every variable empty reads as unset).
    const std::map<std::string, std::string> environments[] = {
        { { "LC_ALL", "" }, { "LC_CTYPE", "" }, { "LANG", "C.UTF-8" } },
        { { "LC_ALL", "" }, { "LC_CTYPE", "" }, { "LANG", "" } },
    };

    for (const auto& environment : environments)
    {
        SCOPED_TRACE ("LANG=" + environment.at ("LANG"));
        // A program of its own: JUCE reads the map, and the compose its locale, as it opens the display.
        QVXChildTestProcess child ("QVXKeyComposeTest.DISABLED_ChildTypesOnAFrenchKeyboard", environment);
        int exitCode = -1;
        EXPECT_TRUE (child.waitForExit (120000, exitCode));   // a bound against a hang only
        EXPECT_EQ (exitCode, 0);
    }

    EXPECT_TRUE (run ({ setxkbmap.getFullPathName(), "-layout", layout.isEmpty() ? juce::String ("us") : layout }).has_value());
}

TEST_F (QVXKeyComposeTest, DISABLED_ChildTypesOnAFrenchKeyboard)
{
    Display* keyboard = XOpenDisplay (nullptr);
    ASSERT_NE (keyboard, nullptr) << "the window suites run on a display";
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE (XTestQueryExtension (keyboard, &event, &error, &major, &minor)) << "the X server has no XTest";

    std::unique_ptr<FieldWindow> window;
    ::Window windowId = 0;
    onMessageThread ([&]
    {
        window = std::make_unique<FieldWindow> (&services);
        EXPECT_TRUE (QVXPlatform::composeKeysInJuceWindows());
        EXPECT_TRUE (QVXPlatform::areKeysComposedInJuceWindows());
        window->field.mouseDown (mouseDownOn (window->field.editor));   // the field takes the keyboard
        windowId = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_int> (window->getPeer()->getNativeHandle()));
    });

    // The server's focus, as a click would give it; the window must be shown first.
    XWindowAttributes attributes {};
    for (int i = 0; i < 250 && (XGetWindowAttributes (keyboard, windowId, &attributes) == 0 || attributes.map_state != IsViewable); ++i)
        juce::Thread::sleep (20);
    ASSERT_EQ (attributes.map_state, IsViewable);
    XSetInputFocus (keyboard, windowId, RevertToParent, CurrentTime);
    XSync (keyboard, False);

    // "^" then "e"; the "é" and "à" keys; AltGr with "e".
    const Key keys[] = { { XK_dead_circumflex, NoSymbol }, { XK_e, NoSymbol }, { XK_eacute, NoSymbol },
                         { XK_agrave, NoSymbol }, { XK_EuroSign, XK_ISO_Level3_Shift } };
    for (const auto& key : keys)
        ASSERT_TRUE (type (keyboard, key)) << XKeysymToString (key.keysym) << " is not on the keyboard map";

    const juce::String expected (juce::CharPointer_UTF8 ("\xc3\xaa\xc3\xa9\xc3\xa0\xe2\x82\xac"));   // "êéà€"
    juce::String typed;
    for (int i = 0; i < 250 && typed != expected; ++i)
    {
        juce::Thread::sleep (20);
        onMessageThread ([&] { typed = window->field.editor.getText(); });
    }
    EXPECT_EQ (typed, expected);

    onMessageThread ([&] { window.reset(); });
    XCloseDisplay (keyboard);
}
