/*
 * Covers the complete dropdown with its arrows, label, popup and styles, together with the base
 * class's binding to properties and parameters. Simulated clicks or selections go in, and the
 * tests read the result from the box, the bound tree, the session's locks or a list of recorded
 * events. Controls are handled on the message thread, and where an effect is delivered later the
 * test body flushes the queue before reading it. The helpers at the top supply a node whose lock
 * can be probed, a graph that counts look-ups and a box that offers no lock.
 */
#include "framework/constants/QVXParameterIDs.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/ui/controls/QVXDropdown.h"
#include "framework/ui/toolkit/QVXLabel.h"
#include "tests/controls/QVXControlsFixture.h"
#include "tests/support/QVXButtonTestHelpers.h"
#include "tests/support/QVXDoNothingGraphManager.h"
#include "tests/support/QVXInertTestNode.h"

#include <thread>
#include <vector>

using namespace QVXButtonTestHelpers;

namespace
{
    const juce::Identifier mode { "Mode" };
    constexpr int phaserNode = 3;
    constexpr int shapeIndex = 6;   // its second mapping counts 0..3

    /** Seven items, ids 1 to 7, in three groups as the phaser's mode list. */
    void addModes (juce::ComboBox& box)
    {
        // Separators take neither an id nor an index, so index and id stay one apart throughout:
        // "Low Pass" is id 4 at index 3 and "Disperse" is id 7 at index 6.
        box.addItemList ({ "Classic", "Inverted", "Clean" }, 1);
        box.addSeparator();
        box.addItemList ({ "Low Pass", "High Pass", "Band Pass" }, 4);
        box.addSeparator();
        box.addItem ("Disperse", 7);
    }

    /** A node whose only use is its callback lock. */
    struct LockNode : public QVXInertTestNode
    {
        using QVXInertTestNode::QVXInertTestNode;

        /** Whether another thread finds the lock taken. */
        bool isLockedElsewhere()
        {
            bool taken = false;
            // The lock is re-entrant, so a try from the thread that already holds it would succeed
            // and prove nothing. Only a second thread can tell whether it is taken.
            std::thread probe ([this, &taken]
            {
                // When the try succeeds the probe itself holds the lock and must release it on the
                // same thread before ending.
                taken = ! getCallbackLock().tryEnter();
                if (! taken)
                    getCallbackLock().exit();
            });
            // Waiting here orders the probe's write to the flag before the read below, and keeps
            // the captured local alive for as long as the thread runs.
            probe.join();
            return taken;
        }
    };

    /** Hands out the one node and counts the look-ups. */
    struct OneNodeGraph : public QVXDoNothingGraphManager
    {
        // Each request is counted, including those for an unknown id, so a count of 0 proves that
        // the graph was not asked at all.
        QVXProcessorNodeBase* getNodeProcessor (int nodeId) override { ++lookUps; return nodeId == phaserNode ? node : nullptr; }
        juce::Array<QVXProcessorNodeBase*> getNodeProcessors() override { return { node }; }

        // Not owned: the test points it at a node of its own, which has to outlive the graph's
        // use.
        QVXProcessorNodeBase* node = nullptr;
        int lookUps = 0;
    };

    /** A box whose property binding offers no lock. */
    struct UnlockableDropdown : public QVXDropdownBase
    {
        explicit UnlockableDropdown (QVXProcessorInterface* services) : QVXDropdownBase (services) { propertyLockable = false; }
    };

    // Returns the first QVXLabel among the direct children, or null when there is none.
    QVXLabel* findLabel (juce::Component& box)
    {
        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<QVXLabel*> (child))
                return label;
        return nullptr;
    }
} // namespace

// Adds a factory for a filled dropdown to the fixture. It leaves the dropdown off the desktop, so
// tests that need a window add it themselves.
class QVXDropdownTest : public QVXControlsFixture
{
protected:
    std::unique_ptr<QVXDropdown> makeDropdown()
    {
        auto dropdown = std::make_unique<QVXDropdown> (&services);
        addModes (dropdown->getComboBox());
        dropdown->setBounds (100, 100, 200, 24);
        dropdown->setVisible (true);
        return dropdown;
    }
};

TEST_F (QVXDropdownTest, ArrowsStepOverEnabledItemsWrappingAndSkippingExcludedIds)
{
    // Ids are 1 to 7 and 0 means nothing selected. From 2 with 3 excluded, a step forwards passes
    // over 3 and lands on 4; from 7 it wraps to 1. With nothing selected, next starts at the first
    // item and previous at the last. When no item can be reached the selection stays as it was, 5
    // or 0 in the last two cases.
    struct Case { const char* name; int selected; std::set<int> excluded; std::vector<int> ownerDisabled; bool forwards; int expected; };
    const Case cases[] {
        { "last wraps to first", 7, {}, {}, true, 1 },
        { "first wraps to last", 1, {}, {}, false, 7 },
        { "excluded skipped forwards", 2, { 3 }, {}, true, 4 },
        { "excluded skipped backwards", 4, { 3 }, {}, false, 2 },
        { "owner-disabled skipped", 2, {}, { 3 }, true, 4 },
        { "nothing selected, next", 0, {}, {}, true, 1 },
        { "nothing selected, previous", 0, {}, {}, false, 7 },
        { "nothing selected, first excluded", 0, { 1 }, {}, true, 2 },
        { "every item excluded", 5, { 1, 2, 3, 4, 5, 6, 7 }, {}, true, 5 },
        { "nothing enabled", 0, {}, { 1, 2, 3, 4, 5, 6, 7 }, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        onMessageThread ([&]
        {
            auto dropdown = makeDropdown();
            auto& box = dropdown->getComboBox();
            // Selected before the exclusions and disabled items are set, so that a case can start
            // on an id the arrows may not step to, as with 5 when every item is excluded.
            box.setSelectedId (c.selected, juce::dontSendNotification);
            box.excludedIds = c.excluded;
            for (const int id : c.ownerDisabled)
                box.setItemEnabled (id, false);

            // The selection itself changes within the click, so it can be read at once; only its
            // notification comes later.
            click (c.forwards ? dropdown->getNextArrow() : dropdown->getPreviousArrow());
            EXPECT_EQ (box.getSelectedId(), c.expected);
            // Excluding an id affects stepping alone, so the item must still be enabled
            // afterwards, while items disabled by the owner must not come back. The step may leave
            // no trace in either set.
            for (const int id : c.excluded)
                EXPECT_TRUE (box.isItemEnabled (id)) << "excluded id " << id << " enabled again";
            for (const int id : c.ownerDisabled)
                EXPECT_FALSE (box.isItemEnabled (id));
        });
    }
}

TEST_F (QVXDropdownTest, StepWritesOnceFromTheMessageLoopAndTheUpdateDoesNotWriteBack)
{
    // Starts as an invalid tree and is assigned on the message thread. It is kept out here because
    // the listener belongs to this handle and has to last until the second lambda.
    auto tree = juce::ValueTree();
    std::unique_ptr<QVXDropdown> dropdown;
    int writes = 0;
    struct Counter : juce::ValueTree::Listener
    {
        int& count;
        explicit Counter (int& c) : count (c) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
    } counter (writes);

    onMessageThread ([&]
    {
        tree = parameters->getNodeValueTree (phaserNode);
        tree.setProperty (mode, 0, nullptr);
        // Attached after the starting value has been set, so that set-up is not counted.
        tree.addListener (&counter);
        dropdown = makeDropdown();
        dropdown->getComboBox().setNodePropertyID (phaserNode, mode);
        click (dropdown->getNextArrow());
        EXPECT_EQ (writes, 0);   // the notification is asynchronous
    });
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    onMessageThread ([&]
    {
        EXPECT_EQ (tree[mode], juce::var (1));
        EXPECT_EQ (writes, 1);
        // The tree keeps a bare pointer to the listener, so it has to be detached before the
        // counter goes out of scope.
        tree.removeListener (&counter);
        dropdown.reset();
    });
}

TEST_F (QVXDropdownTest, ValueIsTheIndexOrTheIdAsAskedBothWays)
{
    // Each case goes both ways: the stored value must show shownId, then choosing chosenId must
    // write the last number. With ids in use, 3 means id 3, "Clean", and choosing id 5 writes 5;
    // with indices, choosing id 5 writes 4.
    struct Case { bool useIds; int stored; int shownId; int chosenId; int written; };
    const Case cases[] {
        { false, 3, 4, 5, 4 },    // index 3 is "Low Pass", id 4; id 5 sits at index 4
        { true, 3, 3, 5, 5 },
        { false, 9, 0, 1, 0 },    // no item at index 9: nothing shown
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "ids " << c.useIds << " stored " << c.stored);
        onMessageThread ([&]
        {
            auto tree = parameters->getNodeValueTree (phaserNode);
            tree.setProperty (mode, c.stored, nullptr);
            QVXDropdownBase box (&services);
            addModes (box);
            // Set before binding, because binding reads the stored value at once and has to know
            // whether it is an id or an index.
            box.useIds = c.useIds;
            box.setNodePropertyID (phaserNode, mode);
            EXPECT_EQ (box.getSelectedId(), c.shownId);
            EXPECT_EQ (box.getText(), c.shownId == 0 ? juce::String() : box.getItemText (box.indexOfItemId (c.shownId)));

            // The synchronous notification makes the write happen inside this call, so the tree
            // can be checked on the next line.
            box.setSelectedId (c.chosenId, juce::sendNotificationSync);
            EXPECT_EQ (tree[mode], juce::var (c.written));
        });
    }

    onMessageThread ([this]
    {
        auto* shape = parameters->getParameterForID (shapeIndex);
        // With the mapping that counts 0 to 3, index 2 becomes the normalised value 2 / 3 and the
        // mapped value 2. In the other direction, the normalised 1.0 set below maps to 3 and
        // selects "Square".
        shape->setCurrentMappingSkipModel (1);
        QVXDropdownBase box (&services);
        box.addItemList ({ "Sine", "Triangle", "Saw", "Square" }, 1);
        box.setParameterID (shapeIndex);
        box.setSelectedItemIndex (2, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (shape->getValue(), 2.0f / 3.0f);
        EXPECT_FLOAT_EQ (shape->mappedValue.load(), 2.0f);

        shape->setValueIgnoringListener (1.0f, nullptr);
        EXPECT_EQ (box.getSelectedItemIndex(), 3);
    });
}

TEST_F (QVXDropdownTest, PopupTicksTheGroupWhoseSubmenuHoldsTheSelection)
{
    std::unique_ptr<QVXDropdown> dropdown;
    onMessageThread ([&]
    {
        dropdown = std::make_unique<QVXDropdown> (&services);
        auto& box = dropdown->getComboBox();
        juce::PopupMenu filters, others;
        filters.addItem (4, "Low Pass");
        filters.addItem (5, "High Pass");
        others.addItem (7, "Disperse");
        box.getRootMenu()->addItem (1, "Classic");
        box.getRootMenu()->addSubMenu ("Filters", filters);
        box.getRootMenu()->addSubMenu ("Others", others);
        dropdown->setBounds (100, 100, 200, 24);
        dropdown->addToDesktop (0);
        dropdown->setVisible (true);
        box.setSelectedId (5, juce::dontSendNotification);

        box.showPopup();
        std::vector<bool> ticks;
        // The iterator stays on the top level and does not enter submenus, so it yields three
        // entries: "Classic", "Filters" and "Others". Id 5 is in the second, so only that one is
        // ticked.
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
            ticks.push_back (it.getItem().isTicked);
        EXPECT_EQ (ticks, (std::vector<bool> { false, true, false }));
        juce::PopupMenu::dismissAllActiveMenus();
    });
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    // Destroyed only after the flush, when the dismissed menu has finished closing.
    onMessageThread ([&] { dropdown.reset(); });
}

TEST_F (QVXDropdownTest, LockMenuTogglesTheSessionLockAndTheLabelsBrackets)
{
    std::unique_ptr<QVXDropdown> dropdown;
    // Opens the menu with a right press, plays the choice of its first item and waits for the
    // result, so each call flips the lock once.
    const auto chooseLockItem = [&]
    {
        onMessageThread ([&]
        {
            auto& box = dropdown->getComboBox();
            const auto children = box.getNumChildComponents();
            box.mouseDown (press (box, juce::ModifierKeys::rightButtonModifier));
            EXPECT_EQ (box.getNumChildComponents(), children + 1);   // the menu's anchor at the click
            // Index 0 is the frontmost modal component, which is the menu just opened.
            auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);
            ASSERT_NE (menu, nullptr);
            // Ends the menu as if the item with result 1 had been picked. The result is delivered
            // through the message queue, hence the flush that follows.
            menu->exitModalState (1);
        });
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
    };

    onMessageThread ([&]
    {
        parameters->getNodeValueTree (phaserNode).setProperty (mode, 0, nullptr);
        dropdown = makeDropdown();
        dropdown->addToDesktop (0);
        dropdown->getComboBox().setNodePropertyID (phaserNode, mode);
        EXPECT_EQ (findLabel (dropdown->getComboBox())->getDisplayText(), "Classic");
    });

    chooseLockItem();
    onMessageThread ([&]
    {
        EXPECT_TRUE (session->isPropertyLocked (phaserNode, mode));
        EXPECT_EQ (findLabel (dropdown->getComboBox())->getDisplayText(), "[Classic]");
    });
    chooseLockItem();
    onMessageThread ([&]
    {
        EXPECT_FALSE (session->isPropertyLocked (phaserNode, mode));
        EXPECT_EQ (findLabel (dropdown->getComboBox())->getDisplayText(), "Classic");
        dropdown.reset();

        // Without a lockable binding a right click does nothing, not even open the list.
        UnlockableDropdown box (&services);
        addModes (box);
        box.setBounds (0, 0, 100, 20);
        box.setVisible (true);
        // The binding is present, so the refused menu can only come from propertyLockable being
        // false.
        box.setNodePropertyID (phaserNode, mode);
        box.mouseDown (press (box, juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_FALSE (box.isPopupActive());
    });
}

TEST_F (QVXDropdownTest, ValueCallbackRunsInsideTheFadeAndNoBindingLocksTheNodeAgainstItsBlocks)
{
    onMessageThread ([this]
    {
        LockNode node (&services);
        OneNodeGraph graph;
        graph.node = &node;
        services.audioGraphManager = &graph;

        std::vector<juce::String> events;
        // Probes the node's lock at the very moment of each event, so the list proves both the
        // order of the steps and that the lock was free during each.
        const auto record = [&events, &node] (const char* what)
        {
            events.push_back (juce::String (what) + (node.isLockedElsewhere() ? " locked" : " unlocked"));
        };
        services.onWaitForFadeout = [&] { record ("fade out"); };
        services.onFadeIn = [&] { record ("fade in"); };

        // Binding to a node and binding to the session must give the same sequence: write and
        // callback both fall between fade out and fade in, and the graph is not asked for a node.
        struct Case { const char* name; int nodeID; std::vector<juce::String> expected; int lookUps; };
        const Case cases[] {
            { "node", phaserNode, { "fade out unlocked", "write unlocked", "callback unlocked", "fade in unlocked" }, 0 },
            { "session", QVXValueTreeControlBase::SESSION_INFO_NODE_ID,
              { "fade out unlocked", "write unlocked", "callback unlocked", "fade in unlocked" }, 0 },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            events.clear();
            graph.lookUps = 0;
            QVXDropdownBase box (&services);
            addModes (box);
            box.setNodePropertyID (c.nodeID, mode);
            box.fadeOnWrite = true;
            box.valueCallback = [&] { record ("callback"); };
            struct Writes : juce::ValueTree::Listener
            {
                std::function<void()> onWrite;
                void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { onWrite(); }
            } writes;
            writes.onWrite = [&] { record ("write"); };
            // Resolves the tree from the same node id the box was bound with, so the listener sees
            // the box's write in both cases.
            auto tree = box.resolveTree (c.nodeID);
            tree.addListener (&writes);
            // Synchronous, so the whole sequence has been recorded before it is compared.
            box.setSelectedId (2, juce::sendNotificationSync);
            // Detached before the listener and the functions it calls end with this turn of the
            // loop.
            tree.removeListener (&writes);
            EXPECT_EQ (events, c.expected);
            EXPECT_EQ (graph.lookUps, c.lookUps);
        }

        // Unbound: neither a write nor a fade.
        events.clear();
        QVXDropdownBase unbound (&services);
        addModes (unbound);
        // Even with fading asked for, a box that is bound to nothing has no value to write and
        // must not interrupt the sound.
        unbound.fadeAroundChange = true;
        unbound.setSelectedId (3, juce::sendNotificationSync);
        EXPECT_TRUE (events.empty());

        // The hooks and the graph pointer refer to locals of this lambda, while services belongs
        // to the fixture and lives on, so they are cleared before those locals go.
        services.onWaitForFadeout = nullptr;
        services.onFadeIn = nullptr;
        services.audioGraphManager = nullptr;
    });
}

TEST_F (QVXDropdownTest, RestylingKeepsOneLookAliveAndLaysOutByTheStyle)
{
    onMessageThread ([this]
    {
        auto dropdown = makeDropdown();
        // A weak reference, not the address: a new look may well be allocated where the old one was.
        const juce::WeakReference<juce::LookAndFeel> first (dropdown->getDropdownLookAndFeel());
        // Kept to compare by address later: the same pointer after restyling shows that the
        // arrow's style object was left alone.
        auto* arrowStyle = dropdown->getNextArrow().getStyle();

        auto flat = std::make_unique<QVXDD_FlatText>();
        flat->showArrows = false;
        flat->textInset = 7;
        dropdown->setStyle (std::move (flat));
        dropdown->updateFromDropdownStyle();
        // The second call, with nothing changed in between, checks that applying a style
        // repeatedly still leaves the box on the dropdown's current look.
        dropdown->updateFromDropdownStyle();

        EXPECT_EQ (first.get(), nullptr);   // replaced (owned once, so the old one is gone)
        EXPECT_NE (dropdown->getDropdownLookAndFeel(), nullptr);
        EXPECT_EQ (&dropdown->getComboBox().getLookAndFeel(), dropdown->getDropdownLookAndFeel());
        EXPECT_EQ (dropdown->getNextArrow().getStyle(), arrowStyle);   // same arrow look: not rebuilt
        EXPECT_FALSE (dropdown->getNextArrow().isVisible());
        // The inset of 7 is taken from both sides of the 200 pixel width, which leaves 200 - 14 =
        // 186 for the box, as the hidden arrows take no room from it.
        EXPECT_EQ (dropdown->getComboBox().getBounds(), juce::Rectangle<int> (7, 0, 186, 24));
        EXPECT_EQ (dropdown->getNextArrow().getBounds(), juce::Rectangle<int> (180, 0, 15, 24));   // placed even when hidden

        // Painting the flat look draws the dividers still, and no body.
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        juce::Graphics g (image);
        // Called directly, so only the dropdown's own drawing reaches the image, not its
        // children's. On the transparent image an alpha above 0 at x = 25 is a divider, and 0 at x
        // = 100 shows that no body was filled.
        dropdown->paint (g);
        EXPECT_GT (image.getPixelAt (25, 12).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (100, 12).getAlpha(), 0);
    });
}

TEST_F (QVXDropdownTest, PopupOpensAtTheBoxsScreenAreaMovedByTheOffset)
{
    onMessageThread ([this]
    {
        juce::Component window;
        window.setBounds (300, 200, 400, 100);
        window.addToDesktop (0);
        auto dropdown = makeDropdown();
        dropdown->setTopLeftPosition (20, 30);
        window.addAndMakeVisible (*dropdown);

        dropdown->getStyle().popupOffsetY = 10;
        dropdown->getStyle().popupDirection = 0;
        // The offset and direction are changed in place on the current style, and this call passes
        // them on to the look that is asked for the options below.
        dropdown->updateFromDropdownStyle();
        auto& box = dropdown->getComboBox();
        juce::Label label;
        const auto options = dropdown->getDropdownLookAndFeel()->getOptionsForComboBoxPopupMenu (box, label);
        // The box's screen position is the window's plus the dropdown's plus the box's own left
        // margin of 35, so x is 355 and y is 230. The offset moves the popup's target area down to
        // y = 240, and direction 0 stands for upwards.
        EXPECT_EQ (options.getTargetScreenArea(), box.getScreenBounds().translated (0, 10));
        EXPECT_EQ (box.getScreenBounds().getPosition(), juce::Point<int> (300 + 20 + 35, 200 + 30));
        EXPECT_EQ (options.getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::upwards);
        // The dropdown is owned by its pointer and not by the window, so it is detached while both
        // still exist.
        window.removeChildComponent (dropdown.get());
    });
}
