/*
 * Couples a JUCE slider to one parameter in both directions. User input arrives through the
 * slider's own listener callbacks, which write the normalised value inside a change gesture;
 * parameter changes come back through the update methods, which set the slider without
 * notification so that nothing echoes. The slider works in the mapping's units, so its range must
 * be copied from the mapping before a value is shown. All drawing is left to a layer group chosen
 * by style, which also dictates the drag type and may fix the size. Until a style is set there is
 * no group, hence the null checks.
 */
#include "framework/ui/controls/QVXParameterKnob.h"

#include "framework/core/QVXProcessorInterface.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/ui/controls/QVXRotaryKnobLooks.h"
#include "framework/ui/controls/QVXSliderLooks.h"

namespace
{
    // RotaryGear shares its branch with the default label, so a value without a case of its own
    // still yields a group and the result is never null.
    std::unique_ptr<QVXKnobLayerGroupBase> makeLayerGroup (QVXParameterKnob* knob, QVXParameterKnobStyle style)
    {
        switch (style)
        {
            case RotaryMacroSmall:           return std::make_unique<QVXRotaryMacroSmallKnobLayerGroup> (knob);
            case RotaryMacroLarge:           return std::make_unique<QVXRotaryMacroLargeKnobLayerGroup> (knob);
            case RotaryMacroMini:            return std::make_unique<QVXRotaryMacroMiniKnobLayerGroup> (knob);
            case RotaryLightSteelMini:       return std::make_unique<QVXRotaryLightSteelMiniKnobLayerGroup> (knob);
            case RotaryDarkSteelMini:        return std::make_unique<QVXRotaryDarkSteelMiniKnobLayerGroup> (knob);
            case SliderHorizontalSmall:      return std::make_unique<QVXSliderHorizontalSmallLayerGroup> (knob);
            case SliderVerticalSmall:        return std::make_unique<QVXSliderVerticalSmallLayerGroup> (knob);
            case SliderVerticalMini:         return std::make_unique<QVXSliderVerticalMiniLayerGroup> (knob);
            case SliderHorizontalLarge:      return std::make_unique<QVXSliderHorizontalLargeLayerGroup> (knob);
            case SliderHorizontalMeterLarge: return std::make_unique<QVXSliderHorizontalMeterLargeLayerGroup> (knob);
            case SliderVerticalMeterLarge:   return std::make_unique<QVXSliderVerticalMeterLargeLayerGroup> (knob);
            case SliderHorizontalTiny:       return std::make_unique<QVXSliderHorizontalTinyLayerGroup> (knob);
            case SliderHorizontalDryWet:     return std::make_unique<QVXSliderHorizontalDryWetLayerGroup> (knob);
            case RotaryGear:
            case NumKnobStyles:
            default:                         return std::make_unique<QVXRotaryGearKnobLayerGroup> (knob);
        }
    }
} // namespace

QVXParameterKnob::QVXParameterKnob (QVXProcessorInterface* processorInterfaceToUse)
    : QVXParameterControlBase (processorInterfaceToUse)
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);   // no box shown, but its text stays editable
    setSliderSnapsToMousePosition (false);
    // A drag of 185 pixels covers the whole range.
    setMouseDragSensitivity (185);
    setVelocityBasedMode (false);
    // Velocity mode is off, and holding shift swaps it in for the length of the drag.
    setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    // Angles run clockwise from the top: 1.25 pi is 225 degrees (lower left) and 2.75 pi is 495,
    // that is 135 degrees (lower right), a sweep of 270 degrees. The final true stops the knob at
    // its ends instead of letting it wrap.
    setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // The knob listens to itself: this routes the slider's drag and value callbacks to the methods
    // below.
    addListener (this);
}

QVXParameterKnob::~QVXParameterKnob()
{
    removeListener (this);
    // The layers were built with a pointer to this knob, so they go while the knob is still whole.
    layerGroup.reset();
}

void QVXParameterKnob::setKnobStyle (QVXParameterKnobStyle style)
{
    // A style outside 0 to 13 builds the default look.
    knobStyle = juce::isPositiveAndBelow ((int) style, (int) NumKnobStyles) ? style : RotaryGear;
    auto group = makeLayerGroup (this, knobStyle);
    // The assignment deletes the previous group, and a JUCE component leaves its parent when
    // deleted, so no old layers stay behind.
    layerGroup = std::move (group);
    addAndMakeVisible (*layerGroup);
    setSliderStyle (layerGroup->getDragType());

    const auto bounds = layerGroup->getParameterKnobBounds();
    // A zero width means the group prescribes no size and the knob keeps the one it has.
    if (bounds.getWidth() != 0)
        setSize (bounds.getWidth(), bounds.getHeight());
    // Needed even after setSize: when the size does not change, JUCE does not call resized, and
    // the new group would keep empty bounds.
    layerGroup->setBounds (0, 0, getWidth(), getHeight());
}

void QVXParameterKnob::repaintAnimatedComponents()
{
    auto* bound = getParameter();
    auto* manager = getParameterProcessorInterface()->getParameterManagerInterface();
    if (! isConnected() || bound == nullptr || manager == nullptr)
        return;

    const auto value = bound->getValue();
    const auto live = manager->getLiveParameterValue (getParameterIndex());
    // The stored values start at -1, outside the normalised range, so the first call after binding
    // repaints. Later calls repaint as soon as either number differs, for example when a
    // modulation moves the live value while the parameter itself rests.
    if (value == paintableState.value && live == paintableState.liveValue)
        return;
    paintableState.value = value;
    paintableState.liveValue = live;
    if (layerGroup != nullptr)
        layerGroup->repaintAnimatedLayers();
}

void QVXParameterKnob::mouseDown (const juce::MouseEvent& e)
{
    // Gives this press a number of its own for as long as the base call runs, then restores 0. A
    // gesture that starts and ends within the call sees the same number twice, which
    // sliderDragEnded relies on.
    const juce::ScopedValueSetter<int> click (clickInProgress, ++clicksHandled);
    juce::Slider::mouseDown (e);
}

void QVXParameterKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    const juce::ScopedValueSetter<int> click (clickInProgress, ++clicksHandled);
    juce::Slider::mouseDoubleClick (e);
}

void QVXParameterKnob::enablementChanged()
{
    setAlpha (isEnabled() ? 1.0f : 0.75f);
}

void QVXParameterKnob::resized()
{
    if (layerGroup == nullptr)
        return;
    // A group with a fixed size overrules whatever size the parent gave. The setSize call
    // re-enters this method once; the nested call finds the size already right, so the recursion
    // ends there.
    const auto bounds = layerGroup->getParameterKnobBounds();
    if (bounds.getWidth() != 0)
        setSize (bounds.getWidth(), bounds.getHeight());
    layerGroup->setBounds (0, 0, getWidth(), getHeight());
}

void QVXParameterKnob::connectedParameterChanged()
{
    updateParameterMapping();
}

void QVXParameterKnob::updateParameterMapping()
{
    auto* bound = getParameter();
    if (! isConnected() || bound == nullptr)
        return;

    setName (bound->getName (100));
    const auto& mapping = bound->getCurrentMapping();
    // The modifier makes a single alt-click do the same as a double-click.
    setDoubleClickReturnValue (true, mapping.defaultValue, juce::ModifierKeys::altModifier);
    // The range has to precede setValue, which clips to the range in force: with an old range of 0
    // to 1, a mapped value of 440 would show as 1.
    setNormalisableRange (mapping.range);
    setValue (bound->mappedValue.load(), juce::dontSendNotification);
    if (layerGroup != nullptr)
        layerGroup->repaintAllLayers();
}

bool QVXParameterKnob::_isHeldByPointer() const
{
    if (isHeldByPointer)
        return isHeldByPointer (*this);
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging() && source.getComponentUnderMouse() == this)
            return true;
    return false;
}

void QVXParameterKnob::updateFromParameter (float, float mappedValue)
{
    // A value arriving in mid-drag would pull the slider away from the pointer. What is skipped
    // here is caught up at the end of sliderDragEnded.
    if (_isHeldByPointer())
        return;
    setValue (mappedValue, juce::dontSendNotification);
    if (layerGroup != nullptr)
        layerGroup->repaintAllLayers();
}

void QVXParameterKnob::updateDisplayedModulators()
{
    if (layerGroup != nullptr)
        layerGroup->repaintAllLayers();
}

void QVXParameterKnob::sliderValueChanged (juce::Slider*)
{
    auto* bound = getParameter();
    if (isConnected() && bound != nullptr)
    {
        // The slider's range is a copy of the mapping's, so its conversion (custom curve, skew,
        // symmetric skew) is the mapping's own.
        _write (*bound, (float) juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue())));
    }
    if (layerGroup != nullptr)
        layerGroup->repaintAllLayers();
}

// The value is stored before the listeners are told, so one that reads the parameter back finds
// the new value. Callers open the gesture around it.
void QVXParameterKnob::_write (QVXParameter& bound, float normalisedValue)
{
    bound.setValue (normalisedValue);
    bound.sendValueChangedMessageToListeners (normalisedValue);
}

void QVXParameterKnob::sliderDragStarted (juce::Slider*)
{
    // Stays 0 for gestures begun outside a press or double-click, such as a wheel step.
    clickOfGesture = clickInProgress;
    if (auto* bound = getParameter(); isConnected() && bound != nullptr)
        bound->beginChangeGesture();
}

void QVXParameterKnob::sliderDragEnded (juce::Slider*)
{
    // Press number 5 that starts a drag stores 5, but at the release clickInProgress is 0 again,
    // so this is false. An alt-click handled as press 6 opens and closes its gesture while both
    // are 6, so this is true.
    const auto endsInTheClickItBeganIn = clickOfGesture != 0 && clickOfGesture == clickInProgress;
    clickOfGesture = 0;

    auto* bound = getParameter();
    if (! isConnected() || bound == nullptr)
        return;

    // A gesture that opens and closes inside one press or double-click is the slider's return to its
    // double-click value (a drag ends on a later release). The slider sets nothing when it already
    // shows that value, yet the parameter may lie between two of its steps: the parameter is put on
    // the value inside the same gesture, so a host recording the gesture records the reset.
    if (endsInTheClickItBeganIn && isDoubleClickReturnEnabled())
    {
        // With a linear range of 0 to 200 and a return value of 50 the target is 0.25.
        const auto target = (float) juce::jlimit (0.0, 1.0, valueToProportionOfLength (getDoubleClickReturnValue()));
        if (bound->getValue() != target)
            _write (*bound, target);
    }

    bound->endChangeGesture();
    // Shows the value the parameter really took, including changes that updateFromParameter held
    // back during the drag; on a release the button no longer counts as held.
    updateFromParameter (bound->getValue(), bound->mappedValue.load());
}
