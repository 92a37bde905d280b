/*
 * Exercises the dropdown base class against the fixture's parameter trees and session: a binding
 * to a node property must carry values both ways, and the lock state must come from the right
 * source. The last test feeds hand-made mouse events to a box on the desktop and recognises an
 * opened menu by the extra child component it leaves in the box. Work on the controls runs on the
 * message thread, and the menu test waits for that thread's queue between its cases.
 */
#include "framework/ui/controls/QVXDropdownBase.h"
#include "tests/controls/QVXControlsFixture.h"

namespace
{
    const juce::Identifier mode { "Mode" };

    void addItems (juce::ComboBox& box)
    {
        // Ids start at 1 because a ComboBox keeps 0 for no selection, so the item at index i has
        // id i + 1.
        box.addItemList ({ "One", "Two", "Three" }, 1);
    }
} // namespace

using QVXDropdownBaseTest = QVXControlsFixture;

TEST_F (QVXDropdownBaseTest, PropertyBindingShowsTheStoredIndexAndWritesTheUsersChoice)
{
    onMessageThread ([this]
    {
        // A ValueTree is a handle to shared data, so what is set through this copy reaches the
        // box, and what the box writes is read back here.
        auto tree = parameters->getNodeValueTree (3);
        tree.setProperty (mode, 2, nullptr);

        QVXDropdownBase dropdown (&services);
        addItems (dropdown);
        // The value is stored and the items are added before binding, so the box can show index 2,
        // "Three", at once.
        dropdown.setNodePropertyID (3, mode);
        EXPECT_EQ (dropdown.getSelectedItemIndex(), 2);
        EXPECT_TRUE (dropdown.isPropertyLockable());
        EXPECT_TRUE (dropdown.isLockable());

        // A change from outside must reach the box within the call, as the next line reads it
        // without waiting.
        tree.setProperty (mode, 1, nullptr);
        EXPECT_EQ (dropdown.getSelectedItemIndex(), 1);

        dropdown.setSelectedItemIndex (0, juce::sendNotificationSync);   // as a user's choice
        EXPECT_EQ (tree[mode], juce::var (0));
    });
}

TEST_F (QVXDropdownBaseTest, LockFollowsTheBoundPropertyElseTheConnectedParameter)
{
    onMessageThread ([this]
    {
        QVXDropdownBase unbound (&services);
        EXPECT_FALSE (unbound.isBoundValueLocked());

        QVXDropdownBase byParameter (&services);
        addItems (byParameter);
        byParameter.setParameterID (6);
        EXPECT_FALSE (byParameter.isBoundValueLocked());
        // Sets the lock directly in the session's tree, under the key for the parameter's string
        // ID. The box was bound before, so the change from false to true shows that it does not
        // keep an old answer.
        session->tree.setProperty (QVXSessionInfo::getParameterLockKey (QVXParameters::StringID[6]), true, nullptr);
        EXPECT_TRUE (byParameter.isBoundValueLocked());

        // A bound property decides alone, even when the parameter is locked.
        byParameter.setNodePropertyID (3, mode);
        EXPECT_FALSE (byParameter.isBoundValueLocked());
        session->setPropertyLocked (3, mode, true);
        EXPECT_TRUE (byParameter.isBoundValueLocked());
    });
}

TEST_F (QVXDropdownBaseTest, RightClickAndCtrlClickOpenTheParameterMenuOnlyWithTheLockOption)
{
    const auto click = [] (juce::Component& component, int flags)
    {
        // Serves as both the event time and the mouse-down time, which with one click and no drag
        // describes a plain press.
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> where (5.0f, 5.0f);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), where, juce::ModifierKeys (flags),
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, where, now, 1, false);
    };
    const auto dismiss = []
    {
        // Closing a menu leaves work in the message queue. Flushing it keeps one case's menu from
        // disturbing the child count of the next.
        EXPECT_TRUE (QVXTestMessageThread::get().run ([] { juce::PopupMenu::dismissAllActiveMenus(); }));
        EXPECT_TRUE (QVXTestMessageThread::get().flush());
    };

    std::unique_ptr<QVXDropdownBase> dropdown;
    onMessageThread ([this, &dropdown]
    {
        dropdown = std::make_unique<QVXDropdownBase> (&services);
        addItems (*dropdown);
        dropdown->setBounds (100, 100, 120, 24);
        dropdown->addToDesktop (0);
        dropdown->setVisible (true);
        dropdown->setParameterID (6);
    });

    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto ctrlLeft = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier;

    struct Case { int flags; bool lockOption; bool menuAnchored; };
    for (const auto c : { Case { right, true, true }, Case { ctrlLeft, true, true }, Case { right, false, false } })
    {
        SCOPED_TRACE (testing::Message() << "flags " << c.flags << " option " << c.lockOption);
        onMessageThread ([&dropdown, &click, c]
        {
            // The box may have children of its own, so only the difference across the click
            // counts: 1 when a menu was opened, 0 when the lock option is off.
            const auto childrenBefore = dropdown->getNumChildComponents();
            dropdown->setShowsLockOption (c.lockOption);
            dropdown->mouseDown (click (*dropdown, c.flags));
            EXPECT_EQ (dropdown->getNumChildComponents() - childrenBefore, c.menuAnchored ? 1 : 0);
        });
        // Called from the test body, since it runs its own work on the message thread and then
        // waits for that thread.
        dismiss();
    }

    onMessageThread ([&dropdown] { dropdown.reset(); });
}
