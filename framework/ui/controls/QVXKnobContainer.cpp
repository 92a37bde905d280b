/*
 * Joins one parameter's knob, two labels and its modulation controls into a single control and
 * decides what the name label shows at any moment. Mouse events of the children arrive through
 * listeners, parameter changes through updateFromParameter, macro previews through the message bus
 * and the live value through a callback per frame. These paths meet at nameLabel->update, so they
 * consult shared state first: where the pointer is, whether the label is being edited and whether
 * modulationPreview is set. The knob's layer group supplies the sizes and positions, so a style
 * has to be set before the layout can run.
 */
#include "framework/ui/controls/QVXKnobContainer.h"

#include "framework/constants/QVXEffectPanelTooltips.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXMessage.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/core/QVXAnalyticsManagerInterface.h"
#include "framework/graph/QVXModulationManager.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/ui/controls/QVXModulationContainer.h"
#include "framework/ui/controls/QVXModulationRenderer.h"
#include "framework/ui/toolkit/QVXMouseClicks.h"
#include "framework/ui/controls/QVXParameterOptionsPopupMenu.h"
#include "framework/ui/toolkit/QVXEditorScale.h"

namespace
{
    // Common setup of the name and property labels. One click starts editing, a double-click does
    // not, and losing the focus keeps the typed text.
    template <typename Label>
    std::unique_ptr<Label> makeLabel (QVXProcessorInterface* processorInterface)
    {
        auto label = std::make_unique<Label> (processorInterface);
        label->setEditable (true, false, false);
        // 36 is juce's centred flag, horizontallyCentred (4) plus verticallyCentred (32). It holds
        // only until resized() applies the justification of the layer group.
        label->setJustificationType (juce::Justification (36));
        label->setWantsKeyboardFocus (false);
        label->setBufferedToImage (true);
        return label;
    }
} // namespace

// Children are created before setKnobStyle runs, because that method and resized() dereference the
// labels, the slider and the dropdown without null checks.
QVXKnobContainer::QVXKnobContainer (QVXProcessorInterface* processorInterfaceToUse)
    : QVXComponent (processorInterfaceToUse),
      QVXParameterControlBase (processorInterfaceToUse),
      QVXModulationHighlightState::Listener (processorInterfaceToUse),
      knob (processorInterfaceToUse)
{
    knob.owner = this;

    // Events of the children reach the container through these listeners; its own arrive directly
    // (listening to itself as well would deliver those twice).
    knob.addMouseListener (this, true);

    // Without a message bus the control still works but takes part in no macro previews. The ids
    // are literals here while messageReceived compares against the QVXMessageIDs constants, so
    // both spellings have to stay equal.
    if (mProcessorInterface != nullptr && mProcessorInterface->getMessageManagerInterface() != nullptr)
        for (auto* id : { "PRESET_LOAD_FINISHED", "BEGIN_CUSTOM_MOD_CHANGES", "CUSTOM_MOD_CHANGED", "END_CUSTOM_MOD_CHANGES" })
            listenToMessage (id);

    lockable = true;

    addAndMakeVisible (knob);
    // Keeps the knob behind its siblings, so labels and modulation controls that overlap it are
    // drawn over it and get the mouse first.
    knob.toBack();

    nameLabel = makeLabel<QVXParameterLabel> (processorInterfaceToUse);
    addChildComponent (*nameLabel);
    nameLabel->addMouseListener (this, true);
    propertyLabel = makeLabel<QVXPropertyLabel> (processorInterfaceToUse);
    addChildComponent (*propertyLabel);
    propertyLabel->addMouseListener (this, true);

    modulationSlider = std::make_unique<QVXModulationSlider> (processorInterfaceToUse, this);
    addChildComponent (*modulationSlider);
    modulationSlider->addMouseListener (this, true);

    modulationDropdown = std::make_unique<QVXModulationAssignmentDropdown> (processorInterfaceToUse);
    // Capturing this is sound because the container owns the dropdown and destroys it in its own
    // destructor.
    modulationDropdown->openMatrixCallback = [this] { setSelectedModMatrixParameter(); };
    addChildComponent (*modulationDropdown);
    modulationDropdown->addMouseListener (this, true);

    setKnobStyle (RotaryGear);
    setWantsKeyboardFocus (false);

    // The colours are read once, from the group of the style set just above; later calls of
    // setKnobStyle leave them as they are.
    const auto light = knob.getLayerGroup()->getLabelColorLight();
    nameLabel->textColour = light;
    propertyLabel->textColour = light;

    // Switched on last, since onVBlankCallback uses the children and the layer group.
    setCallVBlankCallback (true);
}

QVXKnobContainer::~QVXKnobContainer()
{
    // The frame callback stops before the children go, because it dereferences the slider, the
    // dropdown and the name label.
    setCallVBlankCallback (false);
    modulationDropdown.reset();
    modulationSlider.reset();
    nameLabel.reset();
    propertyLabel.reset();
}

void QVXKnobContainer::setKnobStyle (QVXParameterKnobStyle style)
{
    knob.setKnobStyle (style);
    // Read back from the knob rather than copied from the argument, so both agree on the style in
    // force. The layer group is fetched afterwards because it belongs to that style.
    knobStyle = knob.getKnobStyle();
    auto* group = knob.getLayerGroup();

    // A changed size makes juce call resized() from here. An unchanged size does not, which is why
    // the method ends with its own call: two styles of equal size can still place their children
    // differently.
    if (group->hasFixedSize())
        setSize (group->getKnobContainerSize().getWidth(), group->getKnobContainerSize().getHeight());

    nameLabel->setVisible (group->hasLabel());
    propertyLabel->setVisible (false);

    if (knobStyle == SliderHorizontalDryWet)
    {
        // update() is repeated with the last display mode so that the new override shows at once.
        // The other branch clears it, otherwise a knob switched away from the dry/wet style would
        // keep the text "Wet".
        nameLabel->nameOverride = "Wet";
        nameLabel->update (nameLabel->getLastDisplay(), -1, 1.0f);
        nameLabel->setFont (group->getLabelFont());
    }
    else
    {
        nameLabel->nameOverride.clear();
        nameLabel->update (nameLabel->getLastDisplay(), -1, 1.0f);
    }

    // False while the constructor runs; connectedParameterChanged does this step once a parameter
    // is bound.
    if (isConnected())
        updateDisplayedModulators();
    resized();
}

void QVXKnobContainer::resized()
{
    auto* group = knob.getLayerGroup();
    // A resize can arrive before the knob has a layer group, and then there is nothing to lay out
    // from.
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
            // The container snaps to the fixed size around its present centre. At x 10 and width
            // 100 the centre is 60, so a fixed width of 60 gives x 30. The nested call finds
            // matching sizes and goes on to the layout below.
            const auto centreX = getX() + getWidth() / 2, centreY = getY() + getHeight() / 2;
            setBounds (centreX - size.getWidth() / 2, centreY - size.getHeight() / 2, size.getWidth(), size.getHeight());
            return;   // setBounds calls resized again with the new size
        }
    }

    knob.setBounds (group->getParameterKnobBounds());

    const auto width = getWidth(), height = getHeight();
    juce::Rectangle<int> label;
    // The group gives the label width as a fraction of the container's width, but its y position
    // in pixels. A y of 0 means none is given, and the label then sits 20 pixels above the bottom
    // edge: in a height of 80 it spans 60 to 76.
    label.setWidth ((int) (group->getLabelWidth() * (float) width));
    if (group->getLabelY() != 0)
        label.setY (group->getLabelY()), label.setHeight (14);
    else
        label.setY (height - 20), label.setHeight (16);

    // Layout 1 centres the label on the knob, 0 on the container, and other values put it at the
    // left edge. The two centrings differ when the knob is off centre: a knob at x 10 and width 40
    // puts a 20 wide label at x 20, wherever the container's middle is.
    const auto layout = group->getLabelLayout();
    if (layout == 1)
        label.setX (knob.getX() + knob.getWidth() / 2 - label.getWidth() / 2);
    else if (layout == 0)
        label.setX (width / 2 - label.getWidth() / 2);
    else
        label.setX (0);

    // Moves the top down by 4 and the bottom by only 1, so a label from 60 to 76 becomes 64 to 77.
    if (knobStyle == RotaryLightSteelMini || knobStyle == RotaryDarkSteelMini)
        label = label.withY (label.getY() + 4).withHeight (label.getHeight() - 3);
    // Replaces the position worked out above with a strip near the right edge. In a width of 200
    // it runs from 141 to 176.
    if (knobStyle == SliderHorizontalDryWet)
        label = { width - 59, 2, 35, height - 6 };

    // Both labels share one place; setKnobStyle keeps the property label hidden, so they don't
    // cover each other.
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

// Runs for the container and for its children, so moving from the knob to a label gives an exit
// and then another enter.
void QVXKnobContainer::mouseEnter (const juce::MouseEvent& e)
{
    if (_isDisabled())
        return;
    // Handled first and left early, so the label shows the modulated value for this slider's
    // modulator instead of the parameter's own value.
    if (e.originalComponent == modulationSlider.get())
    {
        hoveredDepthSlider = modulationSlider.get();
        nameLabel->update (QVXParameterLabel::ModulatedValue, modulationSlider->modulatorIndex, 1.0f);
        return;
    }
    // Only the knob and the labels start a macro preview; the bare margin of the container and the
    // modulation controls do not.
    if (_isMacroKnob() && _isFromKnobOrLabels (e))
        _postMacroMessage (QVXMessageIDs::BEGIN_CUSTOM_MOD_CHANGES);
    if (_pointerIsOver() && ! _isEditingLabel())
        nameLabel->update (QVXParameterLabel::ParameterValue, -1, 1.0f);
}

void QVXKnobContainer::mouseExit (const juce::MouseEvent& e)
{
    if (_isDisabled())
        return;
    if (e.originalComponent == modulationSlider.get())
    {
        hoveredDepthSlider = nullptr;
        // If the pointer moves on to the knob, the mouseEnter that follows switches the label to
        // the value.
        nameLabel->update (QVXParameterLabel::ParameterName, -1, 1.0f);
        return;
    }
    if (_isMacroKnob() && _isFromKnobOrLabels (e))
    {
        if (auto* manager = mProcessorInterface != nullptr ? mProcessorInterface->getModulationManager() : nullptr)
            manager->getHighlightState().unhighlightModulator (macroModulatorIndex);
        // Ends the preview begun in mouseEnter: containers that show this macro's value go back to
        // their names.
        _post (QVXMessageIDs::END_CUSTOM_MOD_CHANGES);
    }
    // An exit from one child into another is not an exit from the container, so the pointer is
    // tested again. The knob is asked as well, which keeps the value on show while a drag runs
    // beyond its edge.
    if (! _pointerIsOver() && ! _isEditingLabel() && ! knob.isMouseOverOrDragging())
        nameLabel->update (QVXParameterLabel::ParameterName, -1, 1.0f);
}

void QVXKnobContainer::mouseDown (const juce::MouseEvent& e)
{
    if (_isDisabled())
        return;

    auto* manager = mProcessorInterface != nullptr ? mProcessorInterface->getModulationManager() : nullptr;
    if (_isMacroKnob() && _isFromKnobOrLabels (e))
    {
        if (manager != nullptr)
            manager->getHighlightState().setSelectedModulator (macroModulatorIndex);
        if (auto* analytics = mProcessorInterface != nullptr ? mProcessorInterface->getAnalyticsManagerInterface() : nullptr)
            analytics->pushEditEvent (QVXCreationEditTypes::MacroEdit);
    }

    // Ctrl+click is a Command click only where the matrix gives it an action.
    const auto matrixOffered = manager != nullptr && manager->modulationMatrixEnabled;
    // Clicks that are not popup clicks go to the matrix handler, and only while the matrix is
    // enabled. That test also guarantees the manager which the handler dereferences unchecked.
    if (QVXMouseClicks::classify (e.mods, matrixOffered) != QVXMouseClicks::Kind::popupMenu)
    {
        if (matrixOffered)
            _handleModulationMatrixClick (e);
        return;
    }
    // A popup click on the depth slider does not open the parameter menu.
    if (e.originalComponent != nullptr && e.originalComponent->getName() == "ModSlider")
        return;

    QVXParameterOptionsPopupMenu menu (this, true);
    // The event may come in a child's coordinates, so it is converted to the container's before
    // the menu is placed.
    menu.showAt (this, e.getEventRelativeTo (this));
    repaint();
}

void QVXKnobContainer::_handleModulationMatrixClick (const juce::MouseEvent& e)
{
    auto& matrix = mProcessorInterface->getModulationManager()->getMatrixState();
    const auto fromMacro = _isMacroKnob() && _isFromKnobOrLabels (e);

    // A Command click works as a toggle: on the item already selected in the matrix it closes the
    // matrix, on another it selects first and then asks for the matrix to open, so the selection
    // is in place by then.
    if (e.mods.isCommandDown())
    {
        if (fromMacro)
        {
            if (matrix.getSelectedModulator() == macroModulatorIndex)
                return _post (QVXMessageIDs::CLOSE_MOD_MATRIX);
            setSelectedMacro();
            _post (QVXMessageIDs::OPEN_MOD_MATRIX);
        }
        else if (isConnected() && getParameter() != nullptr && getParameter()->description.isModulatable)
        {
            if (matrix.getSelectedParameter() == getParameterIndex())
                return _post (QVXMessageIDs::CLOSE_MOD_MATRIX);
            setSelectedModMatrixParameter();
            _post (QVXMessageIDs::OPEN_MOD_MATRIX);
        }
    }
    else if (fromMacro && (matrix.getSelectedModulator() >= 0 || matrix.getFlag()))
    {
        // A plain click moves the selection to this macro only if the matrix already has a
        // selected modulator or its flag is set. A plain click on an ordinary parameter knob
        // changes nothing here.
        setSelectedMacro();
    }
}

bool QVXKnobContainer::_isFromKnobOrLabels (const juce::MouseEvent& e) const
{
    // Nested children count too, such as the text editor that a label opens while it is edited.
    for (const juce::Component* c : { static_cast<const juce::Component*> (&knob), static_cast<const juce::Component*> (nameLabel.get()),
                                      static_cast<const juce::Component*> (propertyLabel.get()) })
        if (e.originalComponent == c || c->isParentOf (e.originalComponent))
            return true;
    return false;
}

void QVXKnobContainer::_post (const juce::String& id)
{
    if (auto* bus = mProcessorInterface != nullptr ? mProcessorInterface->getMessageManagerInterface() : nullptr)
        bus->postMessage (id);
}

void QVXKnobContainer::_postMacroMessage (const juce::String& id)
{
    // Receivers read these as mValue1 (modulator), mValue2 (knob value) and mValue3 (display
    // type). The fourth value is left out, so the message is not limited to one parameter.
    if (auto* bus = mProcessorInterface != nullptr ? mProcessorInterface->getMessageManagerInterface() : nullptr)
        bus->postMessage (id, macroModulatorIndex, knob.getValue(), static_cast<int> (QVXParameterLabel::ScaledModulatedValue));
}

//==============================================================================
void QVXKnobContainer::updateDisplayedModulators()
{
    auto* bound = isConnected() ? getParameter() : nullptr;
    auto* manager = mProcessorInterface != nullptr ? mProcessorInterface->getModulationManager() : nullptr;
    if (bound == nullptr || manager == nullptr)
        return;

    const auto shown = QVXModulationRenderer::getShownConnection (mProcessorInterface, bound);
    modulationDropdown->setVisible (false);
    if (shown == modulationSlider->modulatorIndex)
        return;

    // The old nodes are released before the index changes, and also when no connection is left, so
    // a hidden slider stays unbound.
    modulationSlider->disconnectFromNodes();
    modulationSlider->modulatorIndex = shown;

    if (shown < 0)
    {
        modulationSlider->setVisible (false);
        return;
    }

    // Repeating this on each new binding is harmless, as juce's listener list ignores a listener
    // it already holds.
    modulationSlider->addListener (this);
    modulationSlider->parameterIndex = getParameterIndex();
    // The property is the amount of this one connection, found by the parameter's node and the
    // modulator's index, so the slider edits the depth and not the parameter.
    modulationSlider->setNodePropertyID (bound->description.nodeId,
                                         bound->description.getModIdentifier (QVXParamInfo::Amount, shown));
    modulationSlider->setVisible (true);
}

bool QVXKnobContainer::isInterestedInDragSource (const SourceDetails& details)
{
    auto* manager = mProcessorInterface != nullptr ? mProcessorInterface->getModulationManager() : nullptr;
    const auto modulator = QVXModulationContainer::getDraggedModulator (details.description);
    // A negative modulator means the drag carries something other than a modulation source. juce
    // asks this before it delivers a drop, so itemDropped does not repeat the manager's test.
    return manager != nullptr && isConnected() && modulator >= 0 && manager->isNewModConnectionAcceptable (getParameterIndex(), modulator);
}

void QVXKnobContainer::itemDropped (const SourceDetails& details)
{
    auto* manager = mProcessorInterface != nullptr ? mProcessorInterface->getModulationManager() : nullptr;
    const auto modulator = QVXModulationContainer::getDraggedModulator (details.description);
    if (manager != nullptr && isConnected() && modulator >= 0)
        QVXModulationContainer::connectDroppedSource (*manager, getParameterIndex(), modulator);
}

void QVXKnobContainer::sliderValueChanged (juce::Slider* slider)
{
    if (slider == modulationSlider.get())
        nameLabel->update (QVXParameterLabel::ModulatedValue, modulationSlider->modulatorIndex, 1.0f);
}

void QVXKnobContainer::sliderDragStarted (juce::Slider* slider)
{
    // Shows the modulated value as soon as the slider is grabbed, before it has moved.
    sliderValueChanged (slider);
}

void QVXKnobContainer::sliderDragEnded (juce::Slider* slider)
{
    if (slider == modulationSlider.get())
        modulationPreview = false;
}

void QVXKnobContainer::messageReceived (const QVXMessage* message)
{
    if (message == nullptr)
        return;

    if (message->mId == QVXMessageIDs::PRESET_LOAD_FINISHED)
    {
        updateDisplayedModulators();
    }
    else if (message->mId == QVXMessageIDs::BEGIN_CUSTOM_MOD_CHANGES || message->mId == QVXMessageIDs::CUSTOM_MOD_CHANGED)
    {
        const auto macro = static_cast<int> (message->mValue1);
        // Reacts only if the visible depth slider belongs to the macro in the message. With
        // modulator 2 shown, a message for 2 without a fourth value is previewed here; with a
        // fourth value of 7 it is previewed only where the parameter index is 7.
        if (macro >= 0 && macro == modulationSlider->modulatorIndex && modulationSlider->isVisible()
            && (message->mValue4.isVoid() || static_cast<int> (message->mValue4) == getParameterIndex()))
        {
            nameLabel->update (static_cast<QVXParameterLabel::DisplayValueType> (static_cast<int> (message->mValue3)), macro,
                               static_cast<float> (static_cast<double> (message->mValue2)));
            // While this is set, onVBlankCallback does not write the parameter's value over the
            // preview.
            modulationPreview = true;
        }
    }
    else if (message->mId == QVXMessageIDs::END_CUSTOM_MOD_CHANGES && modulationPreview)
    {
        // Only a container that was previewing gets here, so the end message leaves the other
        // labels alone.
        modulationPreview = false;
        nameLabel->update (QVXParameterLabel::ParameterName, -1, 1.0f);
    }
}

//==============================================================================
juce::Rectangle<float> QVXKnobContainer::_getKnobBoundsInEditor (bool scaled) const
{
    auto* editorScale = findParentComponentOfClass<QVXEditorScale>();
    auto* editor = dynamic_cast<const juce::Component*> (editorScale);
    // Outside an editor there are no coordinates to convert to, and the callers get an empty
    // rectangle.
    if (editor == nullptr)
        return {};
    const auto area = editor->getLocalArea (&knob, knob.getLocalBounds()).toFloat();
    if (! scaled)
        return area;
    // Only the size is multiplied; the position stays as converted. A 40 by 40 knob at (100, 50)
    // with a scale of 1.5 gives (100, 50, 60, 60).
    const auto scale = static_cast<float> (editorScale->getScaleFactor());
    return { area.getX(), area.getY(), static_cast<float> (knob.getWidth()) * scale, static_cast<float> (knob.getHeight()) * scale };
}

void QVXKnobContainer::setSelectedModMatrixParameter()
{
    auto* manager = mProcessorInterface != nullptr ? mProcessorInterface->getModulationManager() : nullptr;
    if (manager == nullptr)
        return;

    auto area = getBoundsRelativeToEditor();
    // Extends the area upwards and downwards by the same amount. For the dry/wet style a height of
    // 30 becomes 40 and the top moves up by 5.
    const auto grow = knobStyle == SliderHorizontalLarge ? 2.0f : knobStyle == SliderVerticalMeterLarge ? 4.0f : knobStyle == SliderHorizontalDryWet ? 5.0f : 0.0f;
    area = { area.getX(), area.getY() - grow, area.getWidth(), juce::jmax (0.0f, area.getHeight() + 2.0f * grow) };

    auto knobArea = _getKnobBoundsInEditor (false);
    // Taken off both the left and the right side. An 80 wide RotaryGear knob leaves 32 in the
    // middle; one of 40 would come to -8, which jmax turns into 0.
    const auto narrow = knobStyle == RotaryMacroSmall ? 10.0f : knobStyle == RotaryGear ? 24.0f
                      : knobStyle == SliderHorizontalLarge ? 6.0f : knobStyle == SliderHorizontalDryWet ? 22.0f : 0.0f;
    knobArea = { knobArea.getX() + narrow, knobArea.getY(), juce::jmax (0.0f, knobArea.getWidth() - 2.0f * narrow), knobArea.getHeight() };

    manager->getMatrixState().setSelectedParameter (getParameterIndex(), area, knobArea);
}

bool QVXKnobContainer::selectInModulationMatrix()
{
    if (_isMacroKnob())
        setSelectedMacro();
    else
        setSelectedModMatrixParameter();
    return true;
}

void QVXKnobContainer::setSelectedMacro()
{
    auto* manager = mProcessorInterface != nullptr ? mProcessorInterface->getModulationManager() : nullptr;
    if (manager == nullptr)
        return;

    juce::Path outline;
    outline.addEllipse (_getKnobBoundsInEditor (true));
    manager->getMatrixState().setSelectedModulator (macroModulatorIndex, getBoundsRelativeToEditor(), outline);
}

void QVXKnobContainer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Children's wheel events arrive twice (as listener calls, and passed up by the child itself):
    // only the direct call is handled.
    if (e.eventComponent != this)
        return;
    // When the knob uses the wheel itself, passing the event on would scroll the panel as well.
    const auto onKnob = e.originalComponent == &knob || knob.isParentOf (e.originalComponent);
    if (onKnob && knob.isScrollWheelEnabled())
        return;
    // The event goes to the nearest enabled ancestor, in that component's coordinates; disabled
    // ones in between are skipped.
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
    // The alpha applies to the children too, so the whole control dims, while the mouse and frame
    // handlers test the same state and do nothing.
    setAlpha (_isDisabled() ? 0.75f : 1.0f);
}

void QVXKnobContainer::connectedParameterChanged()
{
    // The ids are handed out before the label is updated, so that the name shown is that of the
    // new parameter.
    knob.setParameterID (getParameterIndex());
    nameLabel->setParameterID (getParameterIndex());
    modulationDropdown->parameterIndex = getParameterIndex();
    updateDisplayedModulators();
    nameLabel->update (QVXParameterLabel::ParameterName, -1, 1.0f);
}

void QVXKnobContainer::updateFromParameter (float, float)
{
    // Each change of a macro's value is announced, whether or not the mouse caused it, so previews
    // on other containers follow.
    if (_isMacroKnob())
        _postMacroMessage (QVXMessageIDs::CUSTOM_MOD_CHANGED);
    knob.repaint();
    const auto overModulation = _isOverOrDragging (*modulationSlider) || _isOverOrDragging (*modulationDropdown);
    // With the pointer on the knob itself the label is left alone, so a value on show is not
    // replaced by the name.
    if (! _pointerIsOver() || overModulation || _isEditingLabel())
        nameLabel->update (QVXParameterLabel::ParameterName, -1, 1.0f);
}

void QVXKnobContainer::_restoreBuffering()
{
    // The layer group decides whether this style is cached as an image at all, so buffering is not
    // simply switched back on.
    setBufferedToImage (knob.getLayerGroup()->shouldBufferToImage());
    animating = false;
}

void QVXKnobContainer::onVBlankCallback()
{
    if (! isShowingInWindow() || _isDisabled())
        return;

    auto* manager = mProcessorInterface != nullptr ? mProcessorInterface->getParameterManagerInterface() : nullptr;
    if (! isConnected() || manager == nullptr)
    {
        // A parameter or manager lost in mid-animation would otherwise leave buffering off.
        if (animating)
            _restoreBuffering();
        return;
    }

    const auto live = manager->getLiveParameterValue (getParameterIndex());
    // A difference between the live value and the one the knob holds for painting starts or
    // continues the animation; the first frame without one ends it.
    if (live != knob.getPaintableState().liveValue)
    {
        if (! animating)
        {
            // Done once at the start of a movement: with buffering on, each animated frame would
            // have to render the cached image again.
            setBufferedToImage (false);
            animating = true;
        }
        knob.repaintAnimatedComponents();
        modulationSlider->repaint();
        const auto overModulation = _isOverOrDragging (*modulationSlider) || _isOverOrDragging (*modulationDropdown);
        // The value follows the live movement only if nothing else has a claim on the label: no
        // macro preview, no pointer on the modulation controls and no text being edited.
        if (! modulationPreview && _pointerIsOver() && ! overModulation && ! _isEditingLabel())
            nameLabel->update (QVXParameterLabel::ParameterValue, -1, 1.0f);
    }
    else if (animating)
    {
        _restoreBuffering();
    }
}
