/*
 * Builds the frame that effect panels share and places its parts at fixed coordinates. The
 * constructor makes the children back to front, so the backplate lies behind whatever is added
 * after it, and setPresetBar() takes over the bar later. The three knob containers are created but
 * not added as children here, so a subclass has to add them before they show. resized() still
 * positions them, whether or not they have been added.
 */
#include "framework/ui/views/QVXEffectPanelBase.h"

#include "framework/constants/QVXEffectPanelTooltips.h"
#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/controls/QVXButtonStyleBase.h"
#include "framework/ui/controls/QVXKnobContainer.h"
#include "framework/ui/controls/QVXThreeStateButton.h"
#include "framework/ui/views/QVXEffectPanelBackplate.h"
#include "framework/ui/views/QVXEffectPanelMiniMeter.h"

#include <BinaryData.h>

namespace
{
constexpr auto bottomStripShadowMode = static_cast<QVXNewShadows::QVXNewShadowsMode> (18);
constexpr float panelCornerSize = 8.0f;
} // namespace

std::unique_ptr<QVXKnobContainer> QVXEffectPanelBase::makeKnobContainer (QVXProcessorInterface* processorInterface, int knobStyle,
                                                                         const juce::String& tooltip)
{
    auto knob = std::make_unique<QVXKnobContainer> (processorInterface);
    knob->setKnobStyle (static_cast<QVXParameterKnobStyle> (knobStyle));
    knob->getKnob().setTooltip (tooltip);
    return knob;
}

QVXEffectPanelBase::QVXEffectPanelBase (QVXProcessorInterface* processorInterface, QVXEffectPanelType type,
                                        const void* backplateData, int backplateSize)
    : QVXComponent (processorInterface), panelType (type), optionsConfig (0x100)
{
    backplate = std::make_unique<QVXEffectPanelBackplate> (processorInterface, backplateData, backplateSize);
    addAndMakeVisible (*backplate);

    inputMeter = std::make_unique<QVXEffectPanelMiniMeter> (processorInterface);
    addAndMakeVisible (*inputMeter);
    outputMeter = std::make_unique<QVXEffectPanelMiniMeter> (processorInterface);
    addAndMakeVisible (*outputMeter);

    inputGain = makeKnobContainer (processorInterface, SliderHorizontalTiny, QVXSharedEffectTooltips::EffectInputGain);
    outputGain = makeKnobContainer (processorInterface, SliderHorizontalTiny, QVXSharedEffectTooltips::EffectOutputGain);
    dryWet = makeKnobContainer (processorInterface, SliderHorizontalDryWet, QVXSharedEffectTooltips::EffectDryWet);

    inputSendButton = std::make_unique<QVXButton> (processorInterface);
    inputSendButton->setButtonStyle (QVXButtonStyle::NeumorphicSVG);
    inputSendButton->getStyle()->primaryIcon.setData (BinaryData::Send_Icon_svg, (size_t) BinaryData::Send_Icon_svgSize);
    inputSendButton->setTooltip (QVXSharedEffectTooltips::EffectInputSend);
    // A style may come without a shadow, so the mode is set only when there is one. The limiter
    // button below takes the same mode through its component shadow instead.
    if (auto& styleShadow = inputSendButton->getStyle()->shadow)
        styleShadow->setShadowMode (bottomStripShadowMode);
    addAndMakeVisible (*inputSendButton);

    limiterButton = std::make_unique<QVXThreeStateButton> (processorInterface);
    limiterButton->icon.setData (BinaryData::Output_Clip_Small_svg, (size_t) BinaryData::Output_Clip_Small_svgSize);
    limiterButton->setTooltip (QVXSharedEffectTooltips::SoftClipLimiterButton);
    limiterButton->getShadow().setShadowMode (bottomStripShadowMode);
    addAndMakeVisible (*limiterButton);
}

// The resets run while this panel is still a complete component, so each child can detach from a
// live parent as it goes. Afterwards the reference getters have nothing to refer to and must not
// be called.
QVXEffectPanelBase::~QVXEffectPanelBase()
{
    dryWet.reset();
    outputGain.reset();
    inputGain.reset();
    outputMeter.reset();
    inputMeter.reset();
    backplate.reset();
    presetBar.reset();
    limiterButton.reset();
    inputSendButton.reset();
}

void QVXEffectPanelBase::setPresetBar (std::unique_ptr<juce::Component> bar)
{
    // A bar already held is deleted by this assignment and leaves the child list in its
    // destructor. Passing null removes the bar, which is why resized() tests for it.
    presetBar = std::move (bar);
    if (presetBar != nullptr)
    {
        addAndMakeVisible (*presetBar);
        // Placed here as well as in resized(), because a bar set after the panel got its size
        // would otherwise stay without bounds until the next resize.
        presetBar->setBounds (0, 1, getWidth(), 26);
    }
}

void QVXEffectPanelBase::verifyEnablementStates()
{
    // This reaches the gains and dry/wet only once they have been added as children.
    for (auto* child : getChildren())
        child->setEnabled (true);
    backplate->setEnabled (true);
}

void QVXEffectPanelBase::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    juce::Path outline;
    outline.addRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, panelCornerSize, panelCornerSize, true, true, true, true);
    getShadow().setCustomPath (outline);

    backplate->setBounds (0, 0, w, h);
    if (presetBar != nullptr)
        presetBar->setBounds (0, 1, w, 26);
    inputGain->setBounds (9, 405, 130, 22);
    // Centred by its own width, which must therefore be set beforehand. Both halves are whole
    // numbers: a panel 717 wide and a control 101 wide give 358 - 50 = 308.
    dryWet->setTopLeftPosition (w / 2 - dryWet->getWidth() / 2, 406);
    outputGain->setBounds (569, 405, 130, 22);
    inputMeter->setBounds (174, 406, 29, 20);
    outputMeter->setBounds (543, 406, 29, 20);
    inputSendButton->setBounds (148, 405, 20, 20);
    limiterButton->setBounds (708, 405, 20, 20);
}
