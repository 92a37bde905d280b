/*
 * Builds, places and dims the controls of an effect's LFO column. The bypass button's toggle state
 * is the one state that matters, and the panel keeps no copy of it. A click or a finished preset
 * load leads to verifyEnablementState(), which reads the toggle, switches the other children and
 * repaints; paintOverChildren() then reads the same toggle to decide on the veil. The constructor
 * does not run that check, so it needs calling once the button has its value.
 */
#include "framework/ui/views/QVXCoreEffectLfoPanel.h"

#include "framework/constants/QVXEffectPanelTooltips.h"
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXSharedEffectTooltips.h"
#include "framework/core/QVXMessage.h"
#include "framework/ui/controls/QVXButtonStyleBase.h"

#include <BinaryData.h>

namespace
{
// Calls setButtonText() only when the text really changes.
void setTextIfDifferent (QVXButton& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}
} // namespace

QVXCoreEffectLfoPanel::QVXCoreEffectLfoPanel (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface),
      display (processorInterface),
      depth (processorInterface),
      rate (processorInterface),
      shape (processorInterface),
      randomize (processorInterface),
      stereoOffset (processorInterface),
      bypassButton (processorInterface),
      syncButton (processorInterface),
      snapButton (processorInterface),
      stereoRandomButton (processorInterface)
{
    using namespace QVXInterfaceDefines::Colors;

    // Children in drawing order, back to front.
    addAndMakeVisible (display);

    // Pointers, so that the loop sets up the members themselves. The table's order is also the
    // order in which the knobs are added, above the display.
    const std::pair<QVXKnobContainer*, std::pair<QVXParameterKnobStyle, juce::String>> knobs[] {
        { &depth, { RotaryGear, QVXSharedEffectTooltips::getModDepthTooltip ("the effect") } },
        { &rate, { RotaryDarkSteelMini, QVXMorphingLFOTooltips::Rate } },
        { &shape, { RotaryDarkSteelMini, QVXMorphingLFOTooltips::Shape } },
        { &randomize, { RotaryDarkSteelMini, QVXMorphingLFOTooltips::Randomize } },
        { &stereoOffset, { RotaryDarkSteelMini, QVXSharedEffectTooltips::ModStereoOffset } },
    };
    for (const auto& [knob, settings] : knobs)
    {
        knob->setKnobStyle (settings.first);
        knob->getKnob().setTooltip (settings.second);
        addAndMakeVisible (*knob);
    }

    bypassButton.setButtonStyle (QVXButtonStyle::FlatSVG);
    // Fetched after the style is chosen, so the icon and colours below go to the FlatSVG style.
    auto* bypassStyle = bypassButton.getStyle();
    bypassStyle->primaryIcon.setData (BinaryData::FX_Power_Button_svg, (size_t) BinaryData::FX_Power_Button_svgSize);
    bypassButton.iconRotationOn = juce::MathConstants<float>::halfPi;
    bypassButton.buttonStateChanged();   // applies the rotation at once
    // On means bypassed, so the off colours are the ones seen while the LFO runs.
    bypassStyle->colours.off = PURPS_200;
    bypassStyle->colours.offHover = PURPS_100;
    bypassStyle->colours.on = MONO_400;
    bypassStyle->colours.onHover = MONO_300;
    bypassButton.setTooltip (QVXSharedEffectTooltips::ModBypass);
    // The button writes ModBypass first, then this runs.
    bypassButton.onClick = [this] { verifyEnablementState(); };
    addAndMakeVisible (bypassButton);

    setTextIfDifferent (syncButton, "Sync");
    syncButton.setTooltip (QVXMorphingLFOTooltips::RateSync);
    addAndMakeVisible (syncButton);

    setTextIfDifferent (snapButton, "Snap");
    snapButton.setTooltip (QVXMorphingLFOTooltips::Snap);
    addAndMakeVisible (snapButton);

    stereoRandomButton.setButtonStyle (QVXButtonStyle::NeumorphicSVG);
    stereoRandomButton.getStyle()->primaryIcon.setData (BinaryData::Broken_Link_Icon_24x24_svg, (size_t) BinaryData::Broken_Link_Icon_24x24_svgSize);
    stereoRandomButton.setTooltip (QVXSharedEffectTooltips::ModStereoRandom);
    addAndMakeVisible (stereoRandomButton);

    // A load can change the bypass without a click, in which case onClick alone would leave the
    // controls in their former state.
    listenToMessage (QVXMessageIDs::PRESET_LOAD_FINISHED);
    listenToMessage (QVXMessageIDs::SUB_PRESET_LOAD_FINISHED);
}

QVXCoreEffectLfoPanel::~QVXCoreEffectLfoPanel() = default;

void QVXCoreEffectLfoPanel::verifyEnablementState()
{
    const auto bypassed = bypassButton.getToggleState();
    // Going through all children covers a control added later without a change here. It also
    // disables the bypass button for a moment.
    for (auto* child : getChildren())
        child->setEnabled (! bypassed);
    // Has to come after the loop: otherwise a bypassed panel would lock its own switch and could
    // not be turned on again.
    bypassButton.setEnabled (true);
    repaint();
}

void QVXCoreEffectLfoPanel::messageReceived (const QVXMessage* message)
{
    if (message == nullptr)
        return;
    // The toggle is read at once, so the button must already hold the loaded value when either
    // message arrives.
    if (message->mId == QVXMessageIDs::PRESET_LOAD_FINISHED || message->mId == QVXMessageIDs::SUB_PRESET_LOAD_FINISHED)
        verifyEnablementState();
}

juce::Path QVXCoreEffectLfoPanel::makeVeil()
{
    juce::Path veil;
    // Spans x 1 to 177 and y 24 to 356, with only the bottom corners rounded. The top edge meets
    // the lower edge of the bypass button, which therefore stays undimmed.
    veil.addRoundedRectangle (1.0f, 24.0f, 176.0f, 332.0f, 7.0f, 7.0f, false, false, true, true);
    return veil;
}

void QVXCoreEffectLfoPanel::paintOverChildren (juce::Graphics& g)
{
    if (! bypassButton.getToggleState())
        return;

    // The cast picks the withAlpha() overload that takes 0 to 255, not the one for 0.0 to 1.0.
    // 0x40 is 64 of 255, about a quarter opaque, so the controls show through.
    g.setColour (QVXInterfaceDefines::Colors::MONO_900.withAlpha ((juce::uint8) 0x40));
    g.fillPath (makeVeil());
}

void QVXCoreEffectLfoPanel::resized()
{
    const auto w = getWidth();

    bypassButton.setBounds (1, 0, 24, 24);
    display.setBounds (9, 32, 159, 57);
    // Only the position of a knob container is set here; its width is its own and must be known
    // before this runs, as the centring and the right column are computed from it.
    depth.setTopLeftPosition (w / 2 - depth.getWidth() / 2, 88);
    rate.setTopLeftPosition (4, 198);
    shape.setTopLeftPosition (w - shape.getWidth() - 4, 198);
    randomize.setTopLeftPosition (4, 279);
    stereoOffset.setTopLeftPosition (w - stereoOffset.getWidth() - 4, 279);
    // Centred on its knob, so it must follow the knob's placement: a rate knob 80 wide at x 4 has
    // its middle at 44, and the button runs from 14 to 74.
    syncButton.setBounds (rate.getX() + rate.getWidth() / 2 - 30, 181, 60, 18);
    snapButton.setBounds (shape.getX() + shape.getWidth() / 2 - 30, 181, 60, 18);
    stereoRandomButton.setBounds (w / 2 - 12, 263, 24, 24);
}
