/*
 * Checks that a text field takes the keyboard when clicked and gives it up on Return, Escape or a
 * click elsewhere, keeping its text. A real desktop window holds the field beside a focusable
 * neighbour. Component work goes through the message thread, while the test thread moves from step
 * to step and reads the focus between them, so each block has to finish before the next begins.
 */
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/ui/toolkit/QVXTextEditor.h"
#include "tests/support/QVXToolkitFixture.h"

namespace
{
    juce::MouseEvent mouseDownOn (juce::Component& component)
    {
        // The event is built by hand and passed straight to the field's mouseDown. The component
        // it carries tells a click on the editor from one on the neighbour; the position is the
        // same in both cases.
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> where (2.0f, 2.0f);
        return { juce::Desktop::getInstance().getMainMouseSource(), where,
                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, where, now, 1, false };
    }

    /** A window on the desktop holding the field and a focusable neighbour. */
    struct Window : public juce::Component
    {
        explicit Window (QVXProcessorInterface* services) : field (services)
        {
            neighbour.setWantsKeyboardFocus (true);
            addAndMakeVisible (neighbour);
            addAndMakeVisible (field);
            neighbour.setBounds (0, 0, 100, 20);
            field.setBounds (0, 40, 120, 24);
            setBounds (50, 50, 200, 100);
            addToDesktop (0);
            setVisible (true);
        }
        // Runs before the members are destroyed, so the window leaves the desktop while its
        // children still exist.
        ~Window() override { removeFromDesktop(); }

        juce::Component neighbour;
        QVXTextEditor field;
    };
} // namespace

using QVXTextEditorTest = QVXToolkitFixture;

TEST_F (QVXTextEditorTest, TakesTheKeyboardOnlyAfterAClickAndGivesItBack)
{
    std::unique_ptr<Window> window;
    const auto editorHasFocus = [&window]
    {
        bool focused = false;
        EXPECT_TRUE (QVXTestMessageThread::get().run ([&] { focused = window->field.editor.hasKeyboardFocus (false); }));
        return focused;
    };

    onMessageThread ([this, &window]
    {
        window = std::make_unique<Window> (&services);
        EXPECT_FALSE (window->field.editor.getWantsKeyboardFocus());
        EXPECT_TRUE (window->field.getShadow().isShadowShown());

        // Tab from the neighbour passes over the idle field.
        window->neighbour.grabKeyboardFocus();
        // true moves the focus forwards. The neighbour sits above the field, so the editor would
        // be next in line if it wanted the keyboard.
        window->neighbour.moveKeyboardFocusToSibling (true);
        EXPECT_FALSE (window->field.editor.hasKeyboardFocus (false));
    });

    struct Step { const char* name; std::function<void (Window&)> act; };
    // The click elsewhere has to stay last, because the check after the loop relies on it having
    // ended the global listening.
    const Step releases[] = {
        { "Return", [] (Window& w) { w.field.editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); } },
        { "Escape", [] (Window& w) { w.field.editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "click elsewhere", [] (Window& w) { w.field.mouseDown (mouseDownOn (w.neighbour)); } },
    };

    for (const auto& step : releases)
    {
        SCOPED_TRACE (step.name);
        onMessageThread ([&window]
        {
            window->field.mouseDown (mouseDownOn (window->field.editor));
            window->field.editor.setText ("typed", juce::dontSendNotification);
            EXPECT_TRUE (window->field.isListeningGlobally());
        });
        EXPECT_TRUE (editorHasFocus());

        onMessageThread ([&window, &step] { step.act (*window); });
        // Work that the release posted to the message thread gets to run before the focus is read.
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        EXPECT_FALSE (editorHasFocus());

        onMessageThread ([&window]
        {
            EXPECT_FALSE (window->field.editor.getWantsKeyboardFocus());
            EXPECT_EQ (window->field.editor.getText(), "typed");
        });
    }

    onMessageThread ([&window]
    {
        EXPECT_FALSE (window->field.isListeningGlobally());   // the click elsewhere removed it
        window.reset();
    });
}
