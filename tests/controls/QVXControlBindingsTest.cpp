/*
 * Binds small recording controls to the fixture's parameters and value trees, changes the stored
 * values, and checks which updates arrive, how often and on which thread. Binding itself delivers
 * one update, so a bound control's count starts at one. A tree change made on the message thread
 * arrives inside the write; one made on another thread is posted, and flush lets the queue run
 * before the next check. Writes through a control go the other way, into the node, session or
 * settings tree, with optional fades around them. The last test stands apart and maps modifier
 * flags to a kind of click.
 */
#include "framework/ui/controls/QVXParameterControlBase.h"
#include "framework/ui/controls/QVXValueTreeControlBase.h"
#include "framework/ui/toolkit/QVXMouseClicks.h"
#include "tests/controls/QVXControlsFixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // Turns each callback into a count or a recorded pair of normalised and mapped value, so a
    // test can tell an update that never came from one that came twice.
    struct ParameterControl : public QVXParameterControlBase
    {
        using QVXParameterControlBase::QVXParameterControlBase;
        void updateFromParameter (float normalised, float mapped) override { values.push_back ({ normalised, mapped }); }
        void connectedParameterChanged() override { ++bindings; }
        void updateParameterMapping() override { ++mappingUpdates; }
        void updateLockedParameterDisplay() override { ++lockUpdates; }

        std::vector<std::pair<float, float>> values;
        int bindings = 0, mappingUpdates = 0, lockUpdates = 0;
    };

    /** Records each update's property id; counts updates in an outside counter that outlives it. */
    struct PropertyControl : public QVXValueTreeControlBase
    {
        PropertyControl (QVXProcessorInterface* services, std::atomic<int>& counterToUse)
            : QVXValueTreeControlBase (services), counter (counterToUse) {}
        void updateFromValueTree (const juce::Identifier& property) override
        {
            // Checked on every update, so a change written on a worker thread must have been moved
            // to the message thread first.
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            received.add (property.toString());
            ++counter;
        }

        std::atomic<int>& counter;
        juce::StringArray received;
    };

    const juce::Identifier mode { "Mode" };
    const juce::Identifier other { "Other" };
    constexpr int phaserNode = 3;
} // namespace

class QVXControlBindingsTest : public QVXControlsFixture
{
protected:
    // Atomic because updates are counted on the message thread while the test thread reads the
    // total after a flush.
    std::atomic<int> updates { 0 };
};

TEST_F (QVXControlBindingsTest, ParameterBindingShowsTheValueAtOnceAndFollowsOnlyItsOwnParameter)
{
    onMessageThread ([this]
    {
        auto* first = parameters->getParameterForID (2);
        auto* second = parameters->getParameterForID (5);
        first->setValueIgnoringListener (0.25f, nullptr);

        ParameterControl control (&services);
        control.setParameterID (2);
        ASSERT_EQ (control.values.size(), 1u);
        EXPECT_FLOAT_EQ (control.values[0].first, 0.25f);
        EXPECT_FLOAT_EQ (control.values[0].second, first->mappedValue.load());
        EXPECT_EQ (control.bindings, 1);

        first->setValueIgnoringListener (0.5f, nullptr);
        second->setValueIgnoringListener (0.5f, nullptr);   // not ours
        ASSERT_EQ (control.values.size(), 2u);
        EXPECT_FLOAT_EQ (control.values[1].first, 0.5f);

        first->sendLockStateChangedMessage();
        second->sendLockStateChangedMessage();
        // Both parameters sent a lock message, but only the bound one counts. The total of one
        // also shows that binding made no lock update of its own.
        EXPECT_EQ (control.lockUpdates, 1);

        // Rebinding: shown once with the new parameter's values, the old one is left.
        second->setValueIgnoringListener (0.75f, nullptr);
        control.setParameterID (5);
        ASSERT_EQ (control.values.size(), 3u);
        EXPECT_FLOAT_EQ (control.values[2].first, 0.75f);
        first->setValueIgnoringListener (0.1f, nullptr);
        // Still three: the control left the old parameter's listeners when it was bound to the new
        // one.
        EXPECT_EQ (control.values.size(), 3u);
        second->setValueIgnoringListener (0.2f, nullptr);
        EXPECT_EQ (control.values.size(), 4u);
        EXPECT_EQ (control.bindings, 2);
    });
}

TEST_F (QVXControlBindingsTest, ParameterControlOutsideTheTableMatchesNoIdAndADestroyedControlIsNeverCalled)
{
    onMessageThread ([this]
    {
        ParameterControl unbound (&services);
        unbound.lockStateChanged ({});      // index -1 compares against the empty string: no match
        unbound.parameterMappingChanged ({});
        EXPECT_EQ (unbound.lockUpdates + unbound.mappingUpdates, 0);

        auto control = std::make_unique<ParameterControl> (&services);
        control->setParameterID (1);
        // The parameter lives on after its control, so destroying the control has to take it off
        // the parameter's listeners before the next write.
        control.reset();
        parameters->getParameterForID (1)->setValueIgnoringListener (0.9f, nullptr);   // ASan: no call into freed memory
    });
}

TEST_F (QVXControlBindingsTest, ChangeOnTheMessageThreadArrivesBeforeSetPropertyReturns)
{
    onMessageThread ([this]
    {
        PropertyControl control (&services, updates);
        control.setNodePropertyID (phaserNode, mode);
        EXPECT_EQ (control.received, juce::StringArray { "Mode" });   // shown at once

        auto tree = parameters->getNodeValueTree (phaserNode);
        tree.setProperty (mode, 2, nullptr);
        // Checked right after the write with no flush in between: one entry from binding, one from
        // this change.
        EXPECT_EQ (control.received.size(), 2);
        tree.setProperty (other, 1, nullptr);   // another property: ignored
        EXPECT_EQ (control.received.size(), 2);
        EXPECT_EQ (control.getCurrentPropertyValue(), juce::var (2));
    });
}

TEST_F (QVXControlBindingsTest, ChangeFromAnotherThreadArrivesOnceLaterOnTheMessageThread)
{
    // Declared outside the lambdas because it has to live through the flush between them; it is
    // still created and destroyed on the message thread.
    std::unique_ptr<PropertyControl> control;

    onMessageThread ([this, &control]
    {
        control = std::make_unique<PropertyControl> (&services, updates);
        control->setNodePropertyID (phaserNode, mode);

        // The message thread waits here, so the worker's write cannot be delivered before the check.
        auto tree = parameters->getNodeValueTree (phaserNode);
        // The captured tree is a copy of the handle and shares the node's data, so the control
        // hears of a write made through it. The lambda is mutable because setProperty is not
        // const.
        std::thread writer ([tree]() mutable { tree.setProperty (mode, 4, nullptr); });
        writer.join();
        EXPECT_EQ (control->received.size(), 1);
    });

    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    onMessageThread ([&control]
    {
        EXPECT_EQ (control->received, (juce::StringArray { "Mode", "Mode" }));
        control.reset();
    });
}

TEST_F (QVXControlBindingsTest, ControlDestroyedBeforeAPostedChangeRunsIsNotCalled)
{
    onMessageThread ([this]
    {
        auto control = std::make_unique<PropertyControl> (&services, updates);
        control->setNodePropertyID (QVXValueTreeControlBase::SESSION_INFO_NODE_ID, mode);
        ASSERT_EQ (updates.load(), 1);

        auto tree = session->tree;
        std::thread writer ([tree]() mutable { tree.setProperty (mode, 1, nullptr); });
        writer.join();
        control.reset();   // the post is queued behind this call
    });

    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    // Still the one update from binding. A two would mean that the posted change had called into
    // the destroyed control.
    EXPECT_EQ (updates.load(), 1);
}

TEST_F (QVXControlBindingsTest, ReservedNodeIdsSelectTheSessionAndSettingsTrees)
{
    onMessageThread ([this]
    {
        struct Case { int nodeId; juce::ValueTree tree; };
        // Each row pairs an id with the tree it must select. The write goes through the row's own
        // handle, so the control sees it only if it listens to the same underlying tree.
        for (auto c : { Case { QVXValueTreeControlBase::SESSION_INFO_NODE_ID, session->tree },
                        Case { QVXValueTreeControlBase::GLOBAL_INFO_NODE_ID, globalInfo.tree },
                        Case { phaserNode, parameters->getNodeValueTree (phaserNode) } })
        {
            SCOPED_TRACE (c.nodeId);
            PropertyControl control (&services, updates);
            control.setNodePropertyID (c.nodeId, mode);
            c.tree.setProperty (mode, 7, nullptr);
            EXPECT_EQ (control.received.size(), 2);
            EXPECT_EQ (control.getCurrentPropertyValue(), juce::var (7));
            // ValueTree compares identity here, not content, so an equal copy would fail.
            EXPECT_TRUE (control.resolveTree (c.nodeId) == c.tree);
        }
    });
}

TEST_F (QVXControlBindingsTest, AbsentPropertyReadsAsIntegerZero)
{
    onMessageThread ([this]
    {
        // Node 9 yields no tree from here on, which gives the last of the three cases below: no
        // binding, a bound tree without the property, and no tree at all.
        parameters->missingNodes[9] = true;

        PropertyControl unbound (&services, updates);
        PropertyControl withoutProperty (&services, updates);
        withoutProperty.setNodePropertyID (phaserNode, mode);
        PropertyControl withoutTree (&services, updates);
        withoutTree.setNodePropertyID (9, mode);

        for (auto* control : { &unbound, &withoutProperty, &withoutTree })
        {
            const auto value = control->getCurrentPropertyValue();
            // An empty var also converts to 0, so the type check is what tells a real integer zero
            // from a missing value.
            EXPECT_TRUE (value.isInt());
            EXPECT_EQ (static_cast<int> (value), 0);
        }

        withoutTree.setCurrentPropertyValue (3);   // no tree: nothing written, nothing fails
        EXPECT_TRUE (withoutTree.getCurrentPropertyValue().isInt());
    });
}

TEST_F (QVXControlBindingsTest, EmptyPropertyIdReceivesEveryChangeWithItsOwnId)
{
    onMessageThread ([this]
    {
        PropertyControl control (&services, updates);
        // A null id filters nothing. The update at binding passes on the control's own id, which
        // gives the first entry in the list; later updates name the property that changed.
        control.setNodePropertyID (phaserNode, {});
        auto tree = parameters->getNodeValueTree (phaserNode);
        tree.setProperty (mode, 1, nullptr);
        tree.setProperty (other, 1, nullptr);
        EXPECT_EQ (control.received, (juce::StringArray { "", "Mode", "Other" }));
    });
}

TEST_F (QVXControlBindingsTest, SecondNodeIsRememberedButOnlyTheFirstIsFollowedAndDisconnectLeavesNoListener)
{
    onMessageThread ([this]
    {
        auto first = parameters->getNodeValueTree (3);
        auto second = parameters->getNodeValueTree (4);
        // Different values in the two nodes show which one a read comes from.
        first.setProperty (mode, 1, nullptr);
        second.setProperty (mode, 2, nullptr);

        PropertyControl control (&services, updates);
        control.setNodePropertyID (3, mode);
        control.setNodePropertyID (4, mode);
        EXPECT_EQ (control.getNodeIDs(), (std::vector<int> { 3, 4 }));
        EXPECT_EQ (control.getCurrentPropertyValue(), juce::var (1));

        // Drops the updates from binding, so the checks below count only what the writes cause.
        control.received.clear();
        second.setProperty (mode, 5, nullptr);
        EXPECT_TRUE (control.received.isEmpty());
        first.setProperty (mode, 5, nullptr);
        EXPECT_EQ (control.received.size(), 1);

        control.disconnectFromNodes();
        EXPECT_TRUE (control.getNodeIDs().empty());
        EXPECT_TRUE (control.getPropertyID().isNull());
        control.received.clear();
        // The values go from 5 to 6 because writing an equal value tells no listener, and silence
        // after such a write would prove nothing.
        first.setProperty (mode, 6, nullptr);
        second.setProperty (mode, 6, nullptr);
        EXPECT_TRUE (control.received.isEmpty());

        // Bound again elsewhere: only the new tree reaches it.
        control.setNodePropertyID (4, other);
        control.received.clear();
        first.setProperty (other, 1, nullptr);
        second.setProperty (other, 1, nullptr);
        EXPECT_EQ (control.received, juce::StringArray { "Other" });
    });
}

TEST_F (QVXControlBindingsTest, PropertyWriteTellsListenersOnlyOfAChangeAndUsesTheRightTree)
{
    onMessageThread ([this]
    {
        PropertyControl node (&services, updates);
        node.setNodePropertyID (phaserNode, mode);
        node.setCurrentPropertyValue (2);
        node.setCurrentPropertyValue (2);   // equal: nobody is told
        EXPECT_EQ (node.received.size(), 2);
        EXPECT_EQ (parameters->getNodeValueTree (phaserNode)[mode], juce::var (2));

        // The settings tree goes through the settings service, which saves the file.
        PropertyControl settings (&services, updates);
        settings.setNodePropertyID (QVXValueTreeControlBase::GLOBAL_INFO_NODE_ID, mode);
        const auto writesBefore = globalInfo.numWrites;
        settings.setCurrentPropertyValue (true);
        EXPECT_EQ (globalInfo.numWrites, writesBefore + 1);
        EXPECT_EQ (globalInfo.tree[mode], juce::var (true));
        EXPECT_EQ (settings.received.size(), 2);

        PropertyControl sessionControl (&services, updates);
        sessionControl.setNodePropertyID (QVXValueTreeControlBase::SESSION_INFO_NODE_ID, mode);
        sessionControl.setCurrentPropertyValue ("x");
        EXPECT_EQ (session->tree[mode], juce::var ("x"));

        PropertyControl unbound (&services, updates);
        unbound.setCurrentPropertyValue (1);   // nothing bound: nothing written
        // None of these controls sets fadeOnWrite, so no write above may have waited for a fade
        // out.
        EXPECT_EQ (services.numWaitForFadeouts.load(), 0);
    });
}

TEST_F (QVXControlBindingsTest, FadeFlagBracketsTheWriteWithFadeOutAndFadeIn)
{
    juce::StringArray order;
    services.onWaitForFadeout = [&order] { order.add ("fade out"); };
    services.onFadeIn = [&order] { order.add ("fade in"); };

    onMessageThread ([this, &order]
    {
        // Logs into the same list as the fade hooks, so the order of writes and fades can be
        // compared as one sequence.
        struct Recorder : public juce::ValueTree::Listener
        {
            explicit Recorder (juce::StringArray& o) : log (o) {}
            void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { log.add ("write"); }
            juce::StringArray& log;
        } recorder (order);

        auto tree = parameters->getNodeValueTree (phaserNode);
        tree.addListener (&recorder);

        PropertyControl control (&services, updates);
        control.setNodePropertyID (phaserNode, mode);
        control.setCurrentPropertyValue (1);   // no fade flag
        control.fadeOnWrite = true;
        // The value must differ from the 1 written before, or no change would be reported and the
        // log would lack its second write.
        control.setCurrentPropertyValue (2);
        tree.removeListener (&recorder);
    });

    EXPECT_EQ (order, (juce::StringArray { "write", "fade out", "write", "fade in" }));
    // The hooks refer to the local order list, and services outlives it, so they are cleared
    // before the test body ends.
    services.onWaitForFadeout = nullptr;
    services.onFadeIn = nullptr;
}

// Works on modifier flags alone, so it needs no fixture and no message thread.
TEST (QVXMouseClicksTest, RightClickAndCtrlClickOpenMenusWhileCommandActionsKeepCtrl)
{
    using Kind = QVXMouseClicks::Kind;
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;

    struct Case { int flags; bool commandHasAction; Kind expected; };
    // The action flag matters only for ctrl with the left button: with an action the click is a
    // command, without one it opens a popup menu. Right with ctrl is a command either way.
    for (const auto c : { Case { left, false, Kind::plain },         Case { left, true, Kind::plain },
                          Case { right, false, Kind::popupMenu },    Case { right, true, Kind::popupMenu },
                          Case { left | ctrl, false, Kind::popupMenu }, Case { left | ctrl, true, Kind::command },
                          Case { right | ctrl, false, Kind::command }, Case { right | ctrl, true, Kind::command } })
    {
        SCOPED_TRACE (testing::Message() << "flags " << c.flags << ", command action " << c.commandHasAction);
        EXPECT_EQ (QVXMouseClicks::classify (juce::ModifierKeys (c.flags), c.commandHasAction), c.expected);
    }
}
