/*
 * Checks the options menu of a parameter control: which entries it offers, what a choice does to
 * the session lock and the host, and what an opened popup leaves behind. The fixture builds the
 * session services, the parameter table and the modulation manager on the message thread for each
 * test and frees them there. The lock and reset tests skip the popup and hand an entry id straight
 * to handleChoice. The last test opens a real menu, so it must give the message thread back
 * between its steps to let the menu show, close and report its result.
 */
#include "framework/graph/QVXModulationManager.h"
#include "framework/ui/controls/QVXParameterControlBase.h"
#include "framework/ui/toolkit/QVXComponent.h"
#include "framework/ui/controls/QVXParameterOptionsPopupMenu.h"
#include "tests/support/QVXTestSessionServices.h"
#include "tests/support/QVXToolkitFixture.h"

namespace
{
    /** A parameter control that is a widget, as knobs and dropdowns are. */
    struct Control : public QVXComponent,
                     public QVXParameterControlBase
    {
        Control (QVXProcessorInterface* services, bool isLockable)
            : QVXComponent (services), QVXParameterControlBase (services)
        {
            // Set in the body because the flag is inherited, and a derived class cannot name a
            // base's member in its initialiser list.
            lockable = isLockable;
        }
        void updateFromParameter (float, float) override {}
        // Counted rather than ignored, so a test can tell that one lock choice refreshes the
        // control exactly once.
        void updateLockedParameterDisplay() override { ++lockUpdates; }
        int lockUpdates = 0;
    };

    struct HostListener : public juce::AudioProcessorParameter::Listener
    {
        // Keeps the values in order of arrival, so a test can check both how often the host was
        // told and what it was told.
        void parameterValueChanged (int, float value) override { values.push_back (value); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> values;
    };

    /** Each entry as "id text", separators as "-". */
    juce::StringArray describe (const juce::PopupMenu& menu)
    {
        juce::StringArray entries;
        // The iterator stays at its default of not entering submenus, so only top-level entries
        // are listed. An entry with id 3 and the text Lock becomes "3 Lock".
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            entries.add (item.isSeparator ? juce::String ("-") : juce::String (item.itemID) + " " + item.text);
        }
        return entries;
    }

    /** Closes every open popup menu on the message thread; true when one was open. */
    bool dismissOpenMenus()
    {
        bool any = false;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns bool.
        EXPECT_TRUE (QVXTestMessageThread::get().run ([&any] { any = juce::PopupMenu::dismissAllActiveMenus(); }));
        return any;
    }

    // A single right click that never moved: the press position and time equal those of the event.
    // The position is relative to the component.
    juce::MouseEvent rightClickOn (juce::Component& component, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, position, now, 1, false };
    }
} // namespace

class QVXParameterOptionsPopupMenuTest : public QVXToolkitFixture
{
protected:
    void SetUp() override
    {
        QVXToolkitFixture::SetUp();
        onMessageThread ([this]
        {
            // The model owns the session and the parameter table. The two raw pointers below reach
            // into it and are valid only until TearDown resets it.
            model = std::make_unique<QVXTestSessionServices> (services);
            session = &model->session;
            parameters = &model->parameters;
            modulation = std::make_unique<QVXModulationManager> (&services);
            services.modulationManager = modulation.get();
        });
    }

    void TearDown() override
    {
        onMessageThread ([this]
        {
            // The services hold a bare pointer to the manager, so it is cleared before the manager
            // is freed. The model goes last, the reverse of SetUp.
            services.modulationManager = nullptr;
            modulation.reset();
            model.reset();
        });
    }

    std::unique_ptr<QVXTestSessionServices> model;
    QVXSessionInfo* session = nullptr;
    QVXTestParameterTable* parameters = nullptr;
    std::unique_ptr<QVXModulationManager> modulation;
};

TEST_F (QVXParameterOptionsPopupMenuTest, EntriesDependOnTheCallerTheLockAndTheMatrixFlag)
{
    onMessageThread ([this]
    {
        // The ids are fixed and not positions: without the matrix entry Reset is still 2. The
        // matrix entry needs both the caller's permission and the manager's flag, and the
        // separator comes and goes with it.
        struct Case { bool lockable, allowMatrix, matrixFlag; juce::StringArray expected; };
        const Case cases[] = {
            { true, false, true, { "2 Reset", "3 Lock" } },                                // a dropdown
            { true, true, false, { "2 Reset", "3 Lock" } },                                // a knob, no matrix: no separator
            { true, true, true, { "1 View in Mod Matrix", "-", "2 Reset", "3 Lock" } },
            { false, true, false, { "2 Reset" } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.expected.joinIntoString (", "));
            // Must be set before the menu is constructed, since the entries are read straight
            // after construction.
            modulation->modulationMatrixEnabled = c.matrixFlag;
            Control control (&services, c.lockable);
            control.setParameterID (4);
            EXPECT_EQ (describe (QVXParameterOptionsPopupMenu (&control, c.allowMatrix)), c.expected);
        }
        modulation->modulationMatrixEnabled = false;
    });
}

TEST_F (QVXParameterOptionsPopupMenuTest, TwoSuccessiveLockChoicesLockThenUnlock)
{
    onMessageThread ([this]
    {
        Control control (&services, true);
        control.setParameterID (7);
        const auto id = QVXParameters::StringID[7];

        QVXParameterOptionsPopupMenu first (&control, false);
        EXPECT_TRUE (describe (first).contains ("3 Lock"));
        first.handleChoice (QVXParameterOptionsPopupMenu::lockToggleId);
        EXPECT_TRUE (session->isParameterLocked (id));
        EXPECT_EQ (control.lockUpdates, 1);

        // A new menu is needed to see the other text, because entries already added to a PopupMenu
        // do not follow later changes of state.
        QVXParameterOptionsPopupMenu second (&control, false);
        EXPECT_TRUE (describe (second).contains ("3 Unlock"));
        second.handleChoice (QVXParameterOptionsPopupMenu::lockToggleId);
        EXPECT_FALSE (session->isParameterLocked (id));
        EXPECT_EQ (control.lockUpdates, 2);
    });
}

TEST_F (QVXParameterOptionsPopupMenuTest, ResetReachesTheHostOnceAndOnlyForAConnectedControl)
{
    onMessageThread ([this]
    {
        auto* parameter = parameters->getParameterForID (9);
        // Done before the listener is attached, so the recorded list starts empty and whatever
        // arrives later comes from a menu choice.
        parameter->setValueIgnoringListener (0.9f, nullptr);
        HostListener host;
        parameter->addListener (&host);

        // Never given a parameter id, so its Reset has nothing to act on and the host must hear
        // nothing.
        Control unbound (&services, true);
        QVXParameterOptionsPopupMenu (&unbound, false).handleChoice (QVXParameterOptionsPopupMenu::resetId);
        EXPECT_TRUE (host.values.empty());

        Control control (&services, true);
        control.setParameterID (9);
        QVXParameterOptionsPopupMenu (&control, false).handleChoice (QVXParameterOptionsPopupMenu::resetId);
        ASSERT_EQ (host.values.size(), 1u);
        EXPECT_FLOAT_EQ (host.values[0], parameter->getDefaultValue());
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());

        // The listener lives on this lambda's stack, while the parameter outlives it, so it must
        // be detached here.
        parameter->removeListener (&host);
    });
}

TEST_F (QVXParameterOptionsPopupMenuTest, OpenedMenuDismissedChangesNothingAndLeavesNoAnchor)
{
    Control* control = nullptr;
    std::unique_ptr<juce::Component> window;

    onMessageThread ([this, &control, &window]
    {
        window = std::make_unique<juce::Component>();
        window->setBounds (100, 100, 200, 100);
        auto owned = std::make_unique<Control> (&services, true);
        // A JUCE parent does not own the children added to it, so the released control is the
        // test's to delete, which it does further down while the menu is open.
        control = owned.release();
        window->addAndMakeVisible (control);
        control->setBounds (10, 10, 80, 40);
        control->setParameterID (3);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        ASSERT_TRUE (giveKeyboardFocus (*window));   // else the menu closes itself within 50 ms

        QVXParameterOptionsPopupMenu (control, false).showAt (control, rightClickOn (*control, { 20.0f, 15.0f }));
        // The menu hangs on an empty child component placed at the click: a click at (20, 15)
        // gives a child of size 0 by 0 at that point.
        ASSERT_EQ (control->getNumChildComponents(), 1);
        EXPECT_EQ (control->getChildComponent (0)->getBounds(), juce::Rectangle<int> (20, 15, 0, 0));
    });

    // Polled, because dismissOpenMenus returns true only once a menu was really open. The flush
    // after it lets the dismissed menu's result be handled before the anchor and the lock are
    // checked.
    ASSERT_TRUE (qvxWaitUntil ([] { return dismissOpenMenus(); }));
    ASSERT_TRUE (QVXTestMessageThread::get().flush());

    onMessageThread ([this, &control]
    {
        EXPECT_EQ (control->getNumChildComponents(), 0);
        EXPECT_FALSE (session->isParameterLocked (QVXParameters::StringID[3]));

        // Deleted while its menu is open: the late choice finds nothing to act on.
        QVXParameterOptionsPopupMenu (control, false).showAt (control, rightClickOn (*control, { 5.0f, 5.0f }));
        delete control;
        control = nullptr;
    });

    // The answer is ignored on purpose: deleting the control may already have closed the menu, and
    // either outcome is fine.
    dismissOpenMenus();
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    onMessageThread ([&window] { window.reset(); });
}
