#include "framework/ui/controls/QVXDropdownBase.h"
#include "tests/controls/QVXControlsFixture.h"

namespace
{
    const juce::Identifier mode { "Mode" };

    void addItems (juce::ComboBox& box)
    {
        box.addItemList ({ "One", "Two", "Three" }, 1);
    }
} // namespace

using QVXDropdownBaseTest = QVXControlsFixture;

TEST_F (QVXDropdownBaseTest, PropertyBindingShowsTheStoredIndexAndWritesTheUsersChoice)
{
    onMessageThread ([this]
    {
        auto tree = parameters->getNodeValueTree (3);
        tree.setProperty (mode, 2, nullptr);

        QVXDropdownBase dropdown (&services);
        addItems (dropdown);
        dropdown.setNodePropertyID (3, mode);
        EXPECT_EQ (dropdown.getSelectedItemIndex(), 2);
        EXPECT_TRUE (dropdown.isPropertyLockable());
        EXPECT_TRUE (dropdown.isLockable());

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
        session->tree.setProperty (QVXSessionInfo::getParameterLockKey (QVXParameters::StringID[6]), true, nullptr);
        EXPECT_TRUE (byParameter.isBoundValueLocked());

        // A bound property decides alone, even when the parameter is locked.
        byParameter.setNodePropertyID (3, mode);
        EXPECT_FALSE (byParameter.isBoundValueLocked());
        session->setPropertyLocked (3, mode, true);
        EXPECT_TRUE (byParameter.isBoundValueLocked());
    });
}
