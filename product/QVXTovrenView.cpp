/*
 * Creates the phaser panel's controls, ties them to one node of the audio graph and lays them out
 * at fixed positions. The constructor only makes and styles them; connectToNode, which needs the
 * node id set beforehand, then binds some to parameter indices and the others to node properties.
 * Notch changes and finished preset loads both lead to verifyEnablementStates, which reads the
 * controls themselves, not the node, to decide whether Bend and Mod Balance can be used.
 */
#include "product/QVXTovrenView.h"

#include "framework/constants/QVXEffectPanelTooltips.h"
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXSharedEffectTooltips.h"
#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/core/QVXMessage.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXNodeHandler_Parameters.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/parameters/QVXTextToValue.h"
#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/controls/QVXButtonStyleBase.h"
#include "framework/ui/controls/QVXDropdown.h"
#include "framework/ui/controls/QVXDropdownStyles.h"
#include "framework/ui/controls/QVXKnobContainer.h"
#include "framework/ui/controls/QVXThreeStateButton.h"
#include "framework/ui/controls/QVXValueReadoutSlider.h"
#include "framework/ui/views/QVXCoreEffectLfoPanel.h"
#include "framework/ui/views/QVXEffectPanelMiniMeter.h"
#include "product/QVXTovrenNode.h"
#include "product/QVXTovrenNotchDisplay.h"

#include <BinaryData.h>

namespace
{
using Slot = QVXTovrenNodeInfo::ParameterSlot;

// Start, end, step and skew in JUCE's order: whole numbers from 1 to 24, spread evenly along the
// slider. The notches slider and its text converter both take this range, so a change here reaches
// both.
const juce::NormalisableRange<double> notchRange { 1.0, 24.0, 1.0, 1.0 };
} // namespace

// An item's id is its position plus one, so inserting or moving a name shifts the ids after it.
// The list is built on the first call and the returned reference stays valid from then on.
const juce::StringArray& QVXTovrenView::getModeNames()
{
    static const juce::StringArray names { "Classic", "Inverted", "Clean", "Low Pass", "High Pass", "Band Pass", "Disperse" };
    return names;
}

QVXTovrenView::QVXTovrenView (QVXProcessorInterface* processorInterface, QVXEffectPanelType type)
    : QVXEffectPanelBase (processorInterface, type, BinaryData::Tovren_Backplate_png, BinaryData::Tovren_Backplate_pngSize)
{
    notchDisplay = std::make_unique<QVXTovrenNotchDisplay> (processorInterface);
    addAndMakeVisible (*notchDisplay);

    center = makeKnobContainer (processorInterface, RotaryMacroSmall, QVXTovrenTooltips::CenterFreq);
    bend = makeKnobContainer (processorInterface, RotaryGear, QVXTovrenTooltips::Bend);
    spread = makeKnobContainer (processorInterface, RotaryGear, QVXTovrenTooltips::CenterSpread);
    modBalance = makeKnobContainer (processorInterface, SliderHorizontalLarge, QVXTovrenTooltips::Balance);
    stereo = makeKnobContainer (processorInterface, RotaryLightSteelMini, QVXTovrenTooltips::StereoAmount);
    feedback = std::make_unique<QVXKnobContainer> (processorInterface);   // keeps the container's default style
    feedback->getKnob().setTooltip (QVXTovrenTooltips::Feedback);
    // Raw pointers, because an initializer list would have to copy the unique_ptrs. Adding a child
    // by reference leaves its ownership with this view's members.
    for (auto* knob : { center.get(), bend.get(), spread.get(), modBalance.get(), stereo.get(), feedback.get() })
        addAndMakeVisible (*knob);

    crossFeedbackButton = std::make_unique<QVXButton> (processorInterface);
    crossFeedbackButton->setButtonStyle (QVXButtonStyle::NeumorphicSVG);
    crossFeedbackButton->getStyle()->primaryIcon.setData (BinaryData::Phaser_Crossfeed_Icon_svg, (size_t) BinaryData::Phaser_Crossfeed_Icon_svgSize);
    crossFeedbackButton->setTooltip (QVXTovrenTooltips::CrossFeedback);
    addAndMakeVisible (*crossFeedbackButton);

    notches = std::make_unique<QVXValueReadoutSlider> (processorInterface);
    notches->getLook().font = QVXInterfaceDefines::Fonts::INTERTEXT_JUMBO;
    notches->getLabel().setFont (QVXInterfaceDefines::Fonts::INTERTEXT_JUMBO);
    notches->getSlider().setNormalisableRange (notchRange);
    // Each lambda below keeps its own copy of the converter, as this local one is gone once the
    // constructor returns.
    const QVXTextToValue_Generic converter (notchRange);
    notches->getLook().valueToText = [converter] (float value, bool withUnit) { return converter (value, withUnit); };
    notches->getLook().textToValue = [converter] (const juce::String& text) { return converter (text); };
    notches->getSlider().setTooltip (QVXTovrenTooltips::Notches);
    addAndMakeVisible (*notches);

    mode = std::make_unique<QVXDropdown> (processorInterface);
    auto modeStyle = std::make_unique<QVXDD_FlatText>();
    modeStyle->showDownArrow = false;
    // The arrows sit close to the mode names; dividers between them would cross the longer names.
    modeStyle->showDividers = false;
    modeStyle->font = QVXInterfaceDefines::Fonts::INTERTEXT_SM;
    // The style's fields have to be set before this line, since the move leaves modeStyle null.
    mode->setStyle (std::move (modeStyle));
    mode->updateFromDropdownStyle();
    auto& box = mode->getComboBox();
    box.dimLabelOnHover = true;
    const auto& names = getModeNames();
    for (int i = 0; i < names.size(); ++i)
    {
        // Ids start at 1 because a JUCE combo box keeps 0 for "nothing selected". Separators use
        // up no id: "Clean" has 3 and "Low Pass", after the separator, still gets 4.
        box.addItem (names[i], i + 1);
        // The groups are found by text, so renaming either mode in getModeNames alone would
        // silently lose its separator. They split the ids into 1 to 3, 4 to 6, and 7.
        if (names[i] == "Clean" || names[i] == "Band Pass")
            box.addSeparator();
    }
    box.setTooltip (QVXTovrenTooltips::PhaserMode);
    addAndMakeVisible (*mode);

    lfoPanel = std::make_unique<QVXCoreEffectLfoPanel> (processorInterface);
    addAndMakeVisible (*lfoPanel);
    lfoPanel->getDepth().getKnob().setTooltip (
        QVXSharedEffectTooltips::getModDepthTooltip ("Bend, Center, and Spread. Use Mod Balance to set the mix"));

    blendLines = std::make_unique<BlendLines> (processorInterface);
    // Added after the controls above, so it lies in front of them; resized stretches it over the
    // whole panel.
    addAndMakeVisible (*blendLines);

    // Registered last, when the controls that messageReceived reaches through
    // verifyEnablementStates exist.
    listenToMessage (QVXMessageIDs::PRESET_LOAD_FINISHED);
    listenToMessage (QVXMessageIDs::SUB_PRESET_LOAD_FINISHED);
}

// Spells out the teardown order, which differs slightly from the reverse member order. The members
// are null after this body, so the getters, which dereference them, must not be used from then on.
QVXTovrenView::~QVXTovrenView()
{
    lfoPanel.reset();
    crossFeedbackButton.reset();
    feedback.reset();
    mode.reset();
    notches.reset();
    // Takes the addresses of the unique_ptrs, so that reset empties the members themselves.
    for (auto* knob : { &modBalance, &stereo, &spread, &bend, &center })
        knob->reset();
    blendLines.reset();
    notchDisplay.reset();
}

// The parameter list is fetched first, since the indices below come from it; layout and enablement
// come last, when the controls are bound. A repeated call binds again and replaces the notches
// callback.
void QVXTovrenView::connectToNode()
{
    using namespace QVXTovrenNodeInfo;
    const auto phaserNodeId = getNodeId();
    auto* graph = mProcessorInterface->getAudioGraphManagerInterface();
    auto* node = graph != nullptr ? graph->getNodeProcessor (phaserNodeId) : nullptr;
    // The node lives as long as the processor; without one (a bare test host) nothing is bound.
    if (node == nullptr)
        return;

    const auto bound = node->getParameterHandler().getBoundParameters();
    // A slot outside the list gives null here and -1 in indexAt, so the list is not read out of
    // range. With 14 parameters bound, slot 13 is the last to yield one and slot 14 gives null.
    const auto parameterAt = [&bound] (int slot) { return juce::isPositiveAndBelow (slot, (int) bound.size()) ? bound[(size_t) slot] : nullptr; };
    const auto indexAt = [&parameterAt] (int slot) { auto* p = parameterAt (slot); return p != nullptr ? p->index : -1; };

    // The Stereo knob takes the slot named CenterSpread, while the Spread knob takes Spread. Go by
    // the slot, not the knob's name, when changing a pair.
    const std::pair<QVXKnobContainer*, int> knobs[] { { center.get(), Slot::CenterFreq }, { bend.get(), Slot::Bend }, { spread.get(), Slot::Spread },
                                                       { modBalance.get(), Slot::ModBalance }, { stereo.get(), Slot::CenterSpread },
                                                       { feedback.get(), Slot::Feedback } };
    for (const auto& [knob, slot] : knobs)
        knob->setParameterID (indexAt (slot));

    // Properties are addressed by node id and identifier, so these bindings do not depend on the
    // parameter list above.
    mode->getComboBox().setNodePropertyID (phaserNodeId, PhaserModePropertyIdentifier);
    crossFeedbackButton->setNodePropertyID (phaserNodeId, CrossFeedbackActivePropertyIdentifier);
    notches->setNodePropertyID (phaserNodeId, NumberOfNotchesPropertyIdentifier);
    // The slider belongs to this view, so the callback does not outlive the captured pointer.
    notches->getSlider().onValueChange = [this] { verifyEnablementStates(); };

    lfoPanel->getDisplay().setNodeId (phaserNodeId);
    lfoPanel->getDepth().setParameterID (indexAt (Slot::ModDepth));
    lfoPanel->getRate().setParameterID (indexAt (Slot::ModRate));
    // The flag sits on the parameter, not on the panel, and this view does not clear it again.
    if (auto* rate = parameterAt (Slot::ModRate))
        rate->keepMusicalValueOnMappingSwitch.store (true);
    lfoPanel->getShape().setParameterID (indexAt (Slot::ModShape));
    lfoPanel->getRandomize().setParameterID (indexAt (Slot::ModRandomize));
    lfoPanel->getStereoOffset().setParameterID (indexAt (Slot::ModPhaseOffset));
    lfoPanel->getBypassButton().setNodePropertyID (phaserNodeId, ModBypassPropertyIdentifier);
    lfoPanel->getSyncButton().setNodePropertyID (phaserNodeId, ModRateCurrentMappingPropertyIdentifier);
    lfoPanel->getSnapButton().setNodePropertyID (phaserNodeId, ModShapeCurrentMappingPropertyIdentifier);
    lfoPanel->getStereoRandomButton().setNodePropertyID (phaserNodeId, StereoRandomizeActivePropertyIdentifier);
    // In JUCE's slider, these arguments make a double click or an Alt-click return the offset to
    // 0.
    lfoPanel->getStereoOffset().getKnob().setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    lfoPanel->verifyEnablementState();

    getInputSendButton().setNodePropertyID (phaserNodeId, InputSendModePropertyIdentifier);
    getLimiterButton().setNodePropertyID (phaserNodeId, OutputLimiterModePropertyIdentifier);

    getInputGain().setParameterID (indexAt (Slot::InputGain));
    getDryWet().setParameterID (indexAt (Slot::DryWet));
    getOutputGain().setParameterID (indexAt (Slot::OutputGain));
    for (auto* knob : { &getInputGain(), &getDryWet(), &getOutputGain() })
        addAndMakeVisible (*knob);

    auto* phaser = dynamic_cast<QVXTovrenNode*> (node);
    // phaser is null when the node is of another type; the display is still told, and the pad's
    // range is then left as it was.
    notchDisplay->setNode (phaser);
    auto& pad = notchDisplay->getPad();
    if (phaser != nullptr)
    {
        const auto& record = phaser->getAnalyzerRecord();
        // Keeps the lower end from passing the upper one: a minimum of 30 with a maximum of 20
        // gives the range 20 to 20.
        pad.setXRange (std::min (record.minimumHz, record.maximumHz), record.maximumHz);
    }
    pad.setParameters (parameterAt (Slot::CenterFreq), parameterAt (Slot::Feedback), parameterAt (Slot::Spread));
    notchDisplay->resized();   // the frequency axis follows the node's range

    auto* balance = parameterAt (Slot::ModBalance);
    auto* parameters = mProcessorInterface->getParameterManagerInterface();
    // The lines start from the balance's live value, or from 0.5 when the parameter or the
    // parameter manager is absent.
    blendLines->setWatchedParameter (balance, balance != nullptr && parameters != nullptr ? parameters->getLiveParameterValue (balance->index) : 0.5f);

    resized();
    verifyEnablementStates();
}

void QVXTovrenView::verifyEnablementStates()
{
    // The base goes first, so its pass cannot overwrite the two states set below.
    QVXEffectPanelBase::verifyEnablementStates();
    // The slider's value is a double, hence the rounding: 1 disables Bend, 2 enables it.
    bend->setEnabled (juce::roundToInt (notches->getSlider().getValue()) > 1);
    modBalance->setEnabled (! lfoPanel->getBypassButton().getToggleState());
}

void QVXTovrenView::messageReceived (const QVXMessage* message)
{
    if (message == nullptr)
        return;
    // A finished load may bring another notch count or LFO bypass state, so both dependent knobs
    // are checked again.
    if (message->mId == QVXMessageIDs::PRESET_LOAD_FINISHED || message->mId == QVXMessageIDs::SUB_PRESET_LOAD_FINISHED)
        verifyEnablementStates();
}

// Positions are in unscaled design pixels. setTopLeftPosition moves a knob and keeps its size, so
// knob sizes are not decided here. The controls are dereferenced unchecked and must exist before
// the first call.
void QVXTovrenView::resized()
{
    notchDisplay->setBounds (196, 36, 458, 158);
    center->setTopLeftPosition (329, 211);
    bend->setTopLeftPosition (209, 231);
    spread->setTopLeftPosition (483, 231);
    stereo->setTopLeftPosition (631, 211);
    modBalance->setTopLeftPosition (307, 340);
    feedback->setTopLeftPosition (620, 291);
    crossFeedbackButton->setBounds (706, 282, 24, 24);
    notches->setBounds (654, 48, 81, 42);
    mode->setBounds (654, 153, 81, 23);
    lfoPanel->setBounds (10, 35, 177, 356);
    blendLines->setBounds (0, 0, getWidth(), getHeight());

    QVXEffectPanelBase::resized();
}
