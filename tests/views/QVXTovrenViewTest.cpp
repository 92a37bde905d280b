/*
 * Tests the panel QVXTovrenView against a real node, without an editor around it. A small
 * parameter table stands in for the services' parameter manager and answers from the rig's own
 * parameters and the node's property tree, so a control's change can be read back at the node. The
 * fixture installs that table before a test builds its panel with makeView(), and takes both down
 * in the reverse order. The tests build and drive the panel inside onMessageThread() and cover
 * bindings, layout, tooltips, enablement, value conversion and a double click.
 */
#include "product/QVXTovrenView.h"

#include "framework/constants/QVXEffectPanelTooltips.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXSharedEffectTooltips.h"
#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/controls/QVXDropdown.h"
#include "framework/ui/controls/QVXKnobContainer.h"
#include "framework/ui/controls/QVXThreeStateButton.h"
#include "framework/ui/controls/QVXValueReadoutSlider.h"
#include "framework/ui/views/QVXCoreEffectLfoPanel.h"
#include "framework/ui/views/QVXEffectPanelBackplate.h"
#include "framework/ui/views/QVXEffectPanelMiniMeter.h"
#include "product/QVXTovrenNotchDisplay.h"
#include "tests/support/QVXTestParameterTable.h"
#include "tests/views/QVXPhaserViewsFixture.h"

namespace Info = QVXTovrenNodeInfo;
using Slot = QVXTovrenNodeInfo::ParameterSlot;

namespace
{
/** The parameter table of the main node: its own parameters by index, its property tree as node 3's. */
class RigParameters : public QVXTestParameterTable
{
public:
    // Both arguments are kept as references, so the rig's parameter vector and the node must
    // outlive this table.
    RigParameters (QVXProcessorInterface* services, std::vector<std::unique_ptr<QVXParameter>>& parametersToUse, QVXTovrenNode& nodeToUse)
        : QVXTestParameterTable (services), rigParameters (parametersToUse), rigNode (nodeToUse) {}

    QVXParameter* getParameterForID (int index) override
    {
        // The range check also rejects negative indices, so an unknown index gives null instead of
        // reading outside the vector.
        return juce::isPositiveAndBelow (index, (int) rigParameters.size()) ? rigParameters[(size_t) index].get() : nullptr;
    }
    // Needs an index that getParameterForID() knows: the result is dereferenced without a null
    // check, here and in the mapped variant below.
    float getLiveParameterValue (int index) override { return getParameterForID (index)->getValue(); }
    float getLiveParameterMappedValue (int index) override { return getParameterForID (index)->mappedValue.load(); }
    juce::ValueTree& getNodeValueTree (int nodeId) override
    {
        // Node 3 is the number makeView() gives the panel. Other ids fall through to the base
        // table, so only the panel's own node reaches the rig's tree.
        return nodeId == 3 ? rigNode.getPropertyTree() : QVXTestParameterTable::getNodeValueTree (nodeId);
    }

    // A reference to the rig's vector, not a copy: a value set through the rig is what the table
    // returns at the next call.
    std::vector<std::unique_ptr<QVXParameter>>& rigParameters;
    QVXTovrenNode& rigNode;
};
} // namespace

class QVXTovrenViewTest : public QVXPhaserViewsFixture
{
protected:
    void SetUp() override
    {
        // The base runs first because the table below is built from mainRig and node().
        QVXPhaserViewsFixture::SetUp();
        onMessageThread ([this]
        {
            parameters = std::make_unique<RigParameters> (&services, mainRig->parameters, node());
            // The services hold a plain pointer, while ownership stays with the fixture. It must
            // be set before makeView(), whose controls are constructed with these services.
            services.parameterManager = parameters.get();
        });
    }

    void TearDown() override
    {
        // The order matters: the panel goes first, while the services still point to a living
        // table. Then the pointer is cleared, so nothing can reach the table once it is deleted,
        // and the base comes last because the table refers to the rig.
        onMessageThread ([this] { view.reset(); });
        services.parameterManager = nullptr;
        onMessageThread ([this] { parameters.reset(); });
        QVXPhaserViewsFixture::TearDown();
    }

    /** The panel built and connected as the product editor does; message thread. */
    QVXTovrenView& makeView()
    {
        // The fixture owns the panel, so the returned reference is valid until TearDown() or the
        // next call. A second call would construct the new panel before the old one is destroyed.
        view = std::make_unique<QVXTovrenView> (&services, 0);
        view->setNodeId (3);
        view->getInputMeter().setNodeAndIO (3, QVXMiniMeterTarget::input);
        view->getOutputMeter().setNodeAndIO (3, QVXMiniMeterTarget::output);
        // Connecting comes after the node id and the meters' targets are set, so that the panel
        // already knows which node it belongs to.
        view->connectToNode();
        view->setBounds (0, 0, 746, 431);
        return *view;
    }

    // Reads the node's tree directly rather than asking a control, so a test sees what was really
    // written.
    juce::var property (const juce::Identifier& id) { return node().getPropertyTree().getProperty (id); }

    std::unique_ptr<RigParameters> parameters;
    std::unique_ptr<QVXTovrenView> view;
};

TEST_F (QVXTovrenViewTest, EveryControlIsBoundToItsSlotOrProperty)
{
    onMessageThread ([this]
    {
        auto& v = makeView();
        auto& lfo = v.getLfoPanel();
        // Each slot is a position in the rig's parameter vector. The control is compared with the
        // index stored in the parameter found there, so the check holds even where slot and index
        // differ.
        const std::pair<QVXParameterControlBase*, int> knobs[] {
            { &v.getInputGain(), Slot::InputGain }, { &v.getOutputGain(), Slot::OutputGain }, { &v.getDryWet(), Slot::DryWet },
            { &v.getCenter(), Slot::CenterFreq }, { &v.getBend(), Slot::Bend }, { &v.getSpread(), Slot::Spread },
            { &v.getStereo(), Slot::CenterSpread }, { &v.getModBalance(), Slot::ModBalance }, { &v.getFeedback(), Slot::Feedback },
            { &lfo.getDepth(), Slot::ModDepth }, { &lfo.getRate(), Slot::ModRate }, { &lfo.getShape(), Slot::ModShape },
            { &lfo.getRandomize(), Slot::ModRandomize }, { &lfo.getStereoOffset(), Slot::ModPhaseOffset },
        };
        for (const auto& [control, slot] : knobs)
        {
            EXPECT_TRUE (control->isConnected()) << slot;
            EXPECT_EQ (control->getParameterIndex(), mainRig->parameters[(size_t) slot]->index) << slot;
        }

        // These controls have no parameter: they are identified by a property name together with
        // the node id, and both must match.
        const std::pair<QVXValueTreeControlBase*, juce::Identifier> properties[] {
            { &v.getMode().getComboBox(), Info::PhaserModePropertyIdentifier },
            { &v.getCrossFeedbackButton(), Info::CrossFeedbackActivePropertyIdentifier },
            { &v.getNotches(), Info::NumberOfNotchesPropertyIdentifier },
            { &lfo.getBypassButton(), Info::ModBypassPropertyIdentifier },
            { &lfo.getSyncButton(), Info::ModRateCurrentMappingPropertyIdentifier },
            { &lfo.getSnapButton(), Info::ModShapeCurrentMappingPropertyIdentifier },
            { &lfo.getStereoRandomButton(), Info::StereoRandomizeActivePropertyIdentifier },
            { &v.getInputSendButton(), Info::InputSendModePropertyIdentifier },
            { &v.getLimiterButton(), Info::OutputLimiterModePropertyIdentifier },
        };
        for (const auto& [control, id] : properties)
        {
            EXPECT_EQ (control->getPropertyID(), id) << id.toString();
            EXPECT_EQ (control->getNodeID(), 3) << id.toString();
        }

        EXPECT_EQ (v.getNotchDisplay().getNode(), &node());
        EXPECT_EQ (lfo.getDisplay().getNodeId(), 3);
        // The flag sits on the node's parameter and not on a control, so it is read from the rig
        // once the panel is connected.
        EXPECT_TRUE (mainRig->parameters[(size_t) Slot::ModRate]->keepMusicalValueOnMappingSwitch.load());
        EXPECT_EQ (v.getSubPresetGroupName(), "Tovren");

        // The gains and the mix lie in front of everything the product added.
        EXPECT_GT (v.getIndexOfChildComponent (&v.getDryWet()), v.getIndexOfChildComponent (&v.getBlendLines()));
    });
}

TEST_F (QVXTovrenViewTest, LayoutFollowsTheDesignRectangles)
{
    onMessageThread ([this]
    {
        auto& v = makeView();
        using R = juce::Rectangle<int>;
        // Bounds are relative to each component's parent. The backplate and the blend lines both
        // cover the full 746 x 431 panel.
        const std::pair<juce::Component*, R> fixed[] {
            { &v.getNotchDisplay(), R (196, 36, 458, 158) }, { &v.getCrossFeedbackButton(), R (706, 282, 24, 24) },
            { &v.getNotches(), R (654, 48, 81, 42) }, { &v.getMode(), R (654, 153, 81, 23) },
            { &v.getLfoPanel(), R (10, 35, 177, 356) }, { &v.getBlendLines(), R (0, 0, 746, 431) },
            { &v.getBackplate(), R (0, 0, 746, 431) }, { &v.getInputMeter(), R (174, 406, 29, 20) },
            { &v.getOutputMeter(), R (543, 406, 29, 20) }, { &v.getInputSendButton(), R (148, 405, 20, 20) },
            { &v.getLimiterButton(), R (708, 405, 20, 20) },
        };
        for (const auto& [component, bounds] : fixed)
            EXPECT_EQ (component->getBounds(), bounds) << component->getName();

        // For the knobs only the top left corner is compared, so a change of their size would not
        // fail here.
        const std::pair<juce::Component*, juce::Point<int>> corners[] {
            { &v.getCenter(), { 329, 211 } }, { &v.getBend(), { 209, 231 } }, { &v.getSpread(), { 483, 231 } },
            { &v.getStereo(), { 631, 211 } }, { &v.getModBalance(), { 307, 340 } }, { &v.getFeedback(), { 620, 291 } },
        };
        for (const auto& [component, corner] : corners)
            EXPECT_EQ (component->getPosition(), corner);

        // Half of the panel's width: 746 / 2 = 373.
        EXPECT_EQ (v.getDryWet().getBounds().getCentreX(), 373);
        EXPECT_EQ (v.getDryWet().getY(), 406);
        // setSize() lays the panel out again before it returns, so the new centre, 800 / 2 = 400,
        // can be checked at once.
        v.setSize (800, 431);
        EXPECT_EQ (v.getDryWet().getBounds().getCentreX(), 400);   // stays centred
    });
}

TEST_F (QVXTovrenViewTest, EachControlCarriesTheTooltipOfItsKey)
{
    onMessageThread ([this]
    {
        auto& v = makeView();
        auto& lfo = v.getLfoPanel();
        // The tooltip is expected on the inner knob, slider or combo box, not on its container.
        // Names do not line up with the binding test: the CenterSpread text belongs to
        // getSpread(), while the CenterSpread slot belongs to getStereo().
        const std::pair<juce::SettableTooltipClient*, juce::String> expected[] {
            { &v.getInputGain().getKnob(), QVXSharedEffectTooltips::EffectInputGain },
            { &v.getOutputGain().getKnob(), QVXSharedEffectTooltips::EffectOutputGain },
            { &v.getDryWet().getKnob(), QVXSharedEffectTooltips::EffectDryWet },
            { &v.getInputSendButton(), QVXSharedEffectTooltips::EffectInputSend },
            { &v.getLimiterButton(), QVXSharedEffectTooltips::SoftClipLimiterButton },
            { &v.getCenter().getKnob(), QVXTovrenTooltips::CenterFreq },
            { &v.getBend().getKnob(), QVXTovrenTooltips::Bend },
            { &v.getSpread().getKnob(), QVXTovrenTooltips::CenterSpread },
            { &v.getStereo().getKnob(), QVXTovrenTooltips::StereoAmount },
            { &v.getModBalance().getKnob(), QVXTovrenTooltips::Balance },
            { &v.getFeedback().getKnob(), QVXTovrenTooltips::Feedback },
            { &v.getCrossFeedbackButton(), QVXTovrenTooltips::CrossFeedback },
            { &v.getNotches().getSlider(), QVXTovrenTooltips::Notches },
            { &v.getMode().getComboBox(), QVXTovrenTooltips::PhaserMode },
            { &lfo.getDepth().getKnob(), QVXSharedEffectTooltips::getModDepthTooltip ("Bend, Center, and Spread. Use Mod Balance to set the mix") },
            { &lfo.getRate().getKnob(), QVXMorphingLFOTooltips::Rate },
            { &lfo.getShape().getKnob(), QVXMorphingLFOTooltips::Shape },
            { &lfo.getRandomize().getKnob(), QVXMorphingLFOTooltips::Randomize },
            { &lfo.getStereoOffset().getKnob(), QVXSharedEffectTooltips::ModStereoOffset },
            { &lfo.getBypassButton(), QVXSharedEffectTooltips::ModBypass },
            { &lfo.getSyncButton(), QVXMorphingLFOTooltips::RateSync },
            { &lfo.getSnapButton(), QVXMorphingLFOTooltips::Snap },
            { &lfo.getStereoRandomButton(), QVXSharedEffectTooltips::ModStereoRandom },
        };
        for (const auto& [client, text] : expected)
        {
            // Two empty strings would compare equal, so without this check a missing text could
            // pass.
            EXPECT_FALSE (text.isEmpty());
            EXPECT_EQ (client->getTooltip(), text);
        }
    });
}

TEST_F (QVXTovrenViewTest, EnablementFollowsNotchesAndBypassAtTheDocumentedEvents)
{
    onMessageThread ([this]
    {
        auto& v = makeView();
        auto& tree = node().getPropertyTree();
        auto& lfo = v.getLfoPanel();

        // The steps share one panel and run in order, each starting from the state the last one
        // left. The three flags are the enablement expected right after the act.
        struct Step { const char* what; std::function<void()> act; bool bendEnabled, balanceEnabled, lfoEnabled; };
        const Step steps[] {
            { "one notch typed", [&] { v.getNotches().getSlider().setValue (1.0, juce::sendNotificationSync); }, false, true, true },
            { "dragged to two", [&] { v.getNotches().getSlider().setValue (2.0, juce::sendNotificationSync); }, true, true, true },
            { "preset turns bypass on", [&] { tree.setProperty (Info::ModBypassPropertyIdentifier, true, nullptr);
                                              // Writing the property is followed by the message a
                                              // finished preset load sends. With two notches still
                                              // set, Bend stays enabled while the balance and the
                                              // LFO rate go off. Turning bypass off by hand then
                                              // brings back the rate only; the balance waits for
                                              // the sub-preset message.
                                              bus.postMessage (QVXMessageIDs::PRESET_LOAD_FINISHED); }, true, false, false },
            { "bypass off by hand", [&] { lfo.getBypassButton().setToggleState (false, juce::sendNotificationSync); }, true, false, true },
            { "sub-preset load", [&] { bus.postMessage (QVXMessageIDs::SUB_PRESET_LOAD_FINISHED); }, true, true, true },
            { "back to one notch", [&] { v.getNotches().getSlider().setValue (1.0, juce::sendNotificationSync); }, false, true, true },
        };
        for (const auto& step : steps)
        {
            step.act();
            // Picks the steps that move the notch slider by the words in their names, here the
            // first, second and last. Renaming a step can silently drop this check.
            if (juce::String (step.what).contains ("notch") || juce::String (step.what).contains ("two"))
            {
                EXPECT_EQ ((int) tree.getProperty (Info::NumberOfNotchesPropertyIdentifier), (int) v.getNotches().getSlider().getValue()) << step.what;
            }
            EXPECT_EQ (v.getBend().isEnabled(), step.bendEnabled) << step.what;
            EXPECT_EQ (v.getModBalance().isEnabled(), step.balanceEnabled) << step.what;
            EXPECT_EQ (lfo.getRate().isEnabled(), step.lfoEnabled) << step.what;
            // The bypass button has to stay usable in every state, or a bypassed LFO could not be
            // switched on again from the panel.
            EXPECT_TRUE (lfo.getBypassButton().isEnabled()) << step.what;
            EXPECT_TRUE (v.getBackplate().isEnabled()) << step.what;
        }
    });
}

TEST_F (QVXTovrenViewTest, ModeWritesTheItemIndexAndTypedNotchesAreClamped)
{
    onMessageThread ([this]
    {
        auto& v = makeView();
        auto& box = v.getMode().getComboBox();
        EXPECT_EQ (box.getNumItems(), 7);
        const std::pair<juce::String, int> choices[] { { "Disperse", 6 }, { "Low Pass", 3 }, { "Classic", 0 }, { "Band Pass", 5 } };
        for (const auto& [text, value] : choices)
        {
            // Combo box ids start at 1 because JUCE keeps 0 for no selection, while the property
            // holds the index from 0: "Disperse" has index 6, is selected by id 7 and is stored as
            // 6. A name missing from the list would give -1 + 1 = 0 and select nothing.
            box.setSelectedId (QVXTovrenView::getModeNames().indexOf (text) + 1, juce::sendNotificationSync);
            EXPECT_EQ ((int) property (Info::PhaserModePropertyIdentifier), value) << text;
        }

        auto& look = v.getNotches().getLook();
        // Limits are 1 and 24: "30" becomes 24 and "0" becomes 1, while text without a number also
        // ends at 1. Only the conversion is called here, so the property is not touched.
        const std::pair<juce::String, float> typed[] { { "30", 24.0f }, { "0", 1.0f }, { "12", 12.0f }, { "abc", 1.0f } };
        for (const auto& [text, expected] : typed)
            EXPECT_FLOAT_EQ (look.textToValue (text), expected) << text;
        EXPECT_EQ (look.valueToText (7.0f, true), "7");
    });
}

TEST_F (QVXTovrenViewTest, DoubleClickOnTheStereoOffsetSetsZeroNotTheDefault)
{
    onMessageThread ([this]
    {
        auto& v = makeView();
        auto& container = v.getLfoPanel().getStereoOffset();
        auto& parameter = *mainRig->parameters[(size_t) Slot::ModPhaseOffset];
        // If the default were zero too, the test could not tell a reset to zero from a reset to
        // the default.
        EXPECT_NE (parameter.getCurrentMapping().defaultValue, 0.0f);
        // Starts away from zero, so the double click has something to change.
        mainRig->set (Slot::ModPhaseOffset, 0.4f);

        auto& knob = container.getKnob();
        const auto now = juce::Time::getCurrentTime();
        // A hand-made event at the knob's origin with a click count of 2 and no drag. It is passed
        // straight to the handler, so no real mouse or window is needed.
        const juce::MouseEvent doubleClick (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 1.0f,
                                            0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, now, {}, now, 2, false);
        knob.mouseDoubleClick (doubleClick);
        // Checks the parameter's mapped value rather than the knob's position, which shows that
        // the change went through to the parameter.
        EXPECT_NEAR (parameter.mappedValue.load(), 0.0f, 1.0e-6f);
    });
}
