#include "framework/ui/controls/QVXKnobContainer.h"

#include "framework/constants/QVXEffectPanelTooltips.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/ui/toolkit/QVXMouseClicks.h"
#include "framework/ui/toolkit/QVXParameterOptionsPopupMenu.h"

namespace
{
    template <typename Label>
    std::unique_ptr<Label> makeLabel (QVXProcessorInterface* processorInterface)
    {
        auto label = std::make_unique<Label> (processorInterface);
        label->setEditable (true, false, false);
        label->setJustificationType (juce::Justification (36));
        label->setWantsKeyboardFocus (false);
        label->setBufferedToImage (true);
        return label;
    }

    bool anyModifier (const juce::ModifierKeys& mods)
    {
        return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown() || mods.isRightButtonDown();
    }
} // namespace

QVXKnobContainer::QVXKnobContainer (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface),
      QVXParameterControlBase (processorInterface),
      QVXModulationHighlightState::Listener (processorInterface),
      knob (processorInterface)
{
    knob.owner = this;

    // Events of the children reach the container through these listeners; its own arrive directly
    // (listening to itself as well would deliver those twice).
    knob.addMouseListener (this, true);

    if (mProcessorInterface != nullptr && mProcessorInterface->getMessageManagerInterface() != nullptr)
        for (auto* id : { "PRESET_LOAD_FINISHED", "BEGIN_CUSTOM_MOD_CHANGES", "CUSTOM_MOD_CHANGED", "END_CUSTOM_MOD_CHANGES" })
            listenToMessage (id);

    lockable = true;

    addAndMakeVisible (knob);
    knob.toBack();

    nameLabel = makeLabel<QVXParameterLabel> (processorInterface);
    addChildComponent (*nameLabel);
    nameLabel->addMouseListener (this, true);
    propertyLabel = makeLabel<QVXPropertyLabel> (processorInterface);
    addChildComponent (*propertyLabel);
    propertyLabel->addMouseListener (this, true);

    modulationSlider = std::make_unique<QVXModulationSlider> (processorInterface, this);
    addChildComponent (*modulationSlider);
    modulationSlider->addMouseListener (this, true);

    modulationDropdown = std::make_unique<QVXModulationAssignmentDropdown> (processorInterface);
    modulationDropdown->openMatrixCallback = [this] { setSelectedModMatrixParameter(); };
    addChildComponent (*modulationDropdown);
    modulationDropdown->addMouseListener (this, true);

    setKnobStyle (RotaryGear);
    setWantsKeyboardFocus (false);

    const auto light = knob.getLayerGroup()->getLabelColorLight();
    nameLabel->textColour = light;
    propertyLabel->textColour = light;

    setCallVBlankCallback (true);
}

QVXKnobContainer::~QVXKnobContainer()
{
    setCallVBlankCallback (false);
    modulationDropdown.reset();
    modulationSlider.reset();
    nameLabel.reset();
    propertyLabel.reset();
}

void QVXKnobContainer::setKnobStyle (QVXParameterKnobStyle style)
{
    knob.setKnobStyle (style);
    knobStyle = knob.getKnobStyle();
    auto* group = knob.getLayerGroup();

    if (group->hasFixedSize())
        setSize (group->getKnobContainerSize().getWidth(), group->getKnobContainerSize().getHeight());

    nameLabel->setVisible (group->hasLabel());
    propertyLabel->setVisible (false);

    if (knobStyle == SliderHorizontalDryWet)
    {
        nameLabel->nameOverride = "Wet";
        nameLabel->update (nameLabel->getLastDisplay(), -1, 1.0f);
        nameLabel->setFont (group->getLabelFont());
    }
    else
    {
        nameLabel->nameOverride.clear();
        nameLabel->update (nameLabel->getLastDisplay(), -1, 1.0f);
    }

    if (isConnected())
        updateDisplayedModulators();
    resized();
}

void QVXKnobContainer::resized()
{
    auto* group = knob.getLayerGroup();
    if (group == nullptr)
        return;

    for (auto* label : { static_cast<juce::Label*> (propertyLabel.get()), static_cast<juce::Label*> (nameLabel.get()) })
    {
        label->setFont (group->getLabelFont());
        label->setJustificationType (group->getLabelJustification());
    }
    modulationSlider->setBounds (group->getModSliderBounds());
    modulationDropdown->setBounds (group->getModDropdownBounds());

    if (group->hasFixedSize())
    {
        const auto size = group->getKnobContainerSize();
        if (size.getWidth() != getWidth() || size.getHeight() != getHeight())
        {
            const auto centreX = getX() + getWidth() / 2, centreY = getY() + getHeight() / 2;
            setBounds (centreX - size.getWidth() / 2, centreY - size.getHeight() / 2, size.getWidth(), size.getHeight());
            return;   // setBounds calls resized again with the new size
        }
    }

    knob.setBounds (group->getParameterKnobBounds());

    const auto width = getWidth(), height = getHeight();
    juce::Rectangle<int> label;
    label.setWidth ((int) (group->getLabelWidth() * (float) width));
    if (group->getLabelY() != 0)
        label.setY (group->getLabelY()), label.setHeight (14);
    else
        label.setY (height - 20), label.setHeight (16);

    const auto layout = group->getLabelLayout();
    if (layout == 1)
        label.setX (knob.getX() + knob.getWidth() / 2 - label.getWidth() / 2);
    else if (layout == 0)
        label.setX (width / 2 - label.getWidth() / 2);
    else
        label.setX (0);

    if (knobStyle == RotaryLightSteelMini || knobStyle == RotaryDarkSteelMini)
        label = label.withY (label.getY() + 4).withHeight (label.getHeight() - 3);
    if (knobStyle == SliderHorizontalDryWet)
        label = { width - 59, 2, 35, height - 6 };

    propertyLabel->setBounds (label);
    nameLabel->setBounds (label);
}

bool QVXKnobContainer::_isDisabled() const
{
    return ! isEnabled();
}

bool QVXKnobContainer::_pointerIsOver() const
{
    if (isPointerOverContainer)
        return isPointerOverContainer();
    return isMouseOverOrDragging (true);
}

bool QVXKnobContainer::_isOverOrDragging (const juce::Component& component) const
{
    return component.isVisible() && component.isMouseOverOrDragging (true);
}

bool QVXKnobContainer::_isEditingLabel() const
{
    return nameLabel->isBeingEdited();
}

void QVXKnobContainer::mouseEnter (const juce::MouseEvent& e)
{
    if (_isDisabled() || e.originalComponent == modulationSlider.get())
        return;
    if (_pointerIsOver() && ! _isEditingLabel())
        nameLabel->update (QVXParameterLabel::ParameterValue, -1, 1.0f);
}

void QVXKnobContainer::mouseExit (const juce::MouseEvent& e)
{
    if (_isDisabled() || e.originalComponent == modulationSlider.get())
        return;
    if (! _pointerIsOver() && ! _isEditingLabel() && ! knob.isMouseOverOrDragging())
        nameLabel->update (QVXParameterLabel::ParameterName, -1, 1.0f);
}

void QVXKnobContainer::mouseDown (const juce::MouseEvent& e)
{
    if (_isDisabled())
        return;
    if (QVXMouseClicks::classify (e.mods, false) != QVXMouseClicks::Kind::popupMenu)
        return;
    if (e.originalComponent != nullptr && e.originalComponent->getName() == "ModSlider")
        return;

    QVXParameterOptionsPopupMenu menu (this, true);
    menu.showAt (this, e.getEventRelativeTo (this));
    repaint();
}

void QVXKnobContainer::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto* parameter = isConnected() ? getParameter() : nullptr;
    if (parameter == nullptr || e.originalComponent != &knob || anyModifier (e.mods))
        return;
    parameter->setMappedValueIgnoringListenerNotifyingHost (parameter->getCurrentMapping().defaultValue, nullptr);
}

void QVXKnobContainer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Children's wheel events arrive twice (as listener calls, and passed up by the child itself):
    // only the direct call is handled.
    if (e.eventComponent != this)
        return;
    const auto onKnob = e.originalComponent == &knob || knob.isParentOf (e.originalComponent);
    if (onKnob && knob.isScrollWheelEnabled())
        return;
    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (parent->isEnabled())
        {
            parent->mouseWheelMove (e.getEventRelativeTo (parent), wheel);
            return;
        }
}

void QVXKnobContainer::enablementChanged()
{
    QVXComponent::enablementChanged();
    setAlpha (_isDisabled() ? 0.75f : 1.0f);
}

void QVXKnobContainer::connectedParameterChanged()
{
    knob.setParameterID (getParameterIndex());
    nameLabel->setParameterID (getParameterIndex());
    modulationDropdown->parameterIndex = getParameterIndex();
    updateDisplayedModulators();
    nameLabel->update (QVXParameterLabel::ParameterName, -1, 1.0f);
}

void QVXKnobContainer::updateFromParameter (float, float)
{
    knob.repaint();
    const auto overModulation = _isOverOrDragging (*modulationSlider) || _isOverOrDragging (*modulationDropdown);
    if (! _pointerIsOver() || overModulation || _isEditingLabel())
        nameLabel->update (QVXParameterLabel::ParameterName, -1, 1.0f);
}

void QVXKnobContainer::_restoreBuffering()
{
    setBufferedToImage (knob.getLayerGroup()->shouldBufferToImage());
    animating = false;
}

void QVXKnobContainer::onVBlankCallback()
{
    if (! isShowing() || _isDisabled())
        return;

    auto* manager = mProcessorInterface != nullptr ? mProcessorInterface->getParameterManagerInterface() : nullptr;
    if (! isConnected() || manager == nullptr)
    {
        if (animating)
            _restoreBuffering();
        return;
    }

    const auto live = manager->getLiveParameterValue (getParameterIndex());
    if (live != knob.getPaintableState().liveValue)
    {
        if (! animating)
        {
            setBufferedToImage (false);
            animating = true;
        }
        knob.repaintAnimatedComponents();
        modulationSlider->repaint();
        const auto overModulation = _isOverOrDragging (*modulationSlider) || _isOverOrDragging (*modulationDropdown);
        if (! modulationPreview && _pointerIsOver() && ! overModulation && ! _isEditingLabel())
            nameLabel->update (QVXParameterLabel::ParameterValue, -1, 1.0f);
    }
    else if (animating)
    {
        _restoreBuffering();
    }
}
