/*
 * Lets a control that knows nothing of modulation accept dropped modulation sources and open the
 * modulation matrix. hitTest decides which mouse events the layer takes, after which JUCE's drag
 * callbacks lead from the interest check to connectDroppedSource, and a click leads to the matrix
 * selection. Separately, parameter and highlight notifications recompute whether the shown
 * modulator is connected and store the answer in rendererVisible. The bound parameter and the
 * modulation manager may both be null, and each path checks them before use.
 */
#include "framework/ui/controls/QVXModulationContainer.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/parameters/QVXModulationManager.h"

namespace
{
const juce::String modulationSourceTag { "modulation source" };

// The modulation source node and its output channel every modulation connection starts from.
constexpr int modulationSourceNode = -1;
constexpr int modulationSourceChannel = 0;
} // namespace

QVXModulationContainer::QVXModulationContainer (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface),
      QVXModulationHighlightState::Listener (processorInterface),
      modulationManager (processorInterface != nullptr ? processorInterface->getModulationManager() : nullptr)
{
    // The layer itself ignores clicks while its children still get them; hitTest below makes the
    // exceptions.
    setInterceptsMouseClicks (false, true);
}

QVXModulationContainer::~QVXModulationContainer()
{
    // The parameter is touched here, so it must outlive this container or be unbound first with
    // setParameter (nullptr).
    if (parameter != nullptr)
        parameter->removeListener (this);
    onDragHover = nullptr;
}

void QVXModulationContainer::setParameter (QVXParameter* parameterToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (parameter == parameterToUse)
        return;
    // The old registration goes before the pointer changes, so the container listens to one
    // parameter at most and the destructor removes the right one.
    if (parameter != nullptr)
        parameter->removeListener (this);
    parameter = parameterToUse;
    if (parameter != nullptr)
        parameter->addListener (this);
}

int QVXModulationContainer::getDraggedModulator (const juce::var& description)
{
    const auto* array = description.getArray();
    // The checks run left to right, so neither element is read before the size is known. A
    // description of ["modulation source", 3] gives 3.
    if (array == nullptr || array->size() < 2 || ! (*array)[0].isString() || (*array)[0].toString() != modulationSourceTag)
        return -1;
    return static_cast<int> ((*array)[1]);
}

void QVXModulationContainer::connectDroppedSource (QVXModulationManager& manager, int parameterIndex, int modulator)
{
    manager.createModulationConnection (parameterIndex, modulator);
    manager.getPanelState().openModPanelFromConnectionIfPossible (parameterIndex, modulator);

    // Masking drops flags such as the left button, which would otherwise spoil the exact
    // comparison. Shift and Alt with the left button still match; adding Ctrl does not.
    const auto held = juce::ModifierKeys::currentModifiers.getRawFlags()
                      & (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier
                         | juce::ModifierKeys::altModifier | juce::ModifierKeys::rightButtonModifier);
    if (held == (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier))
        manager.setModulationBipolar (parameterIndex, modulator, true);
}

bool QVXModulationContainer::isShownConnectionPresent() const
{
    if (parameter == nullptr || modulationManager == nullptr || ! parameter->description.isModulatable)
        return false;

    const auto& highlight = modulationManager->getHighlightState();
    const auto shown = highlight.getSelectedModulator() >= 0 ? highlight.getSelectedModulator() : highlight.getDefaultModulator();
    if (shown < 0)
        return false;

    // The manager was obtained from the processor interface in the constructor, so the null test
    // on it above also covers this call.
    auto* graph = mProcessorInterface->getAudioGraphManagerInterface();
    return graph != nullptr
           && graph->connectionExists (modulationSourceNode, modulationSourceChannel, parameter->description.nodeId,
                                       parameter->description.modulationChannelBase + shown);
}

bool QVXModulationContainer::hitTest (int x, int y)
{
    // Command (Ctrl outside macOS) makes the layer solid, so that mouseDown receives the click
    // instead of the control below.
    if (juce::ModifierKeys::currentModifiers.isCommandDown())
        return true;

    // JUCE finds a drop target by hit testing, so the layer must also be solid while a drag is
    // under way or it would never be offered the drop.
    if (auto* dragContainer = juce::DragAndDropContainer::findParentDragContainerFor (this))
        if (dragContainer->isDragAndDropActive())
            return true;

    return juce::Component::hitTest (x, y);
}

void QVXModulationContainer::mouseDown (const juce::MouseEvent&)
{
    // No modifier is tested here because hitTest has already let plain clicks through to the
    // control.
    if (parameter != nullptr)
        _selectInMatrixAndOpen();
}

void QVXModulationContainer::_selectInMatrixAndOpen()
{
    if (modulationManager == nullptr)
        return;

    // Callers must have checked that a parameter is bound. The selection is made before the
    // message goes out, so the matrix opens on this parameter.
    const auto bounds = getBoundsRelativeToEditor();
    modulationManager->getMatrixState().setSelectedParameter (parameter->index, bounds, bounds);
    if (auto* bus = mProcessorInterface->getMessageManagerInterface())
        bus->postMessage (QVXMessageIDs::OPEN_MOD_MATRIX);
}

void QVXModulationContainer::modulatorConnectionChanged (const juce::String& parameterId, int)
{
    // The modulator index is ignored: the answer is computed afresh for the shown modulator,
    // whichever connection changed.
    if (parameter != nullptr && parameterId == parameter->getParameterID())
        _updateShownConnection();
}

void QVXModulationContainer::modulatorsHighlightStateChanged()
{
    if (parameter != nullptr)
        _updateShownConnection();
}

void QVXModulationContainer::_updateShownConnection()
{
    rendererVisible = isShownConnectionPresent();
}

bool QVXModulationContainer::isInterestedInDragSource (const SourceDetails& details)
{
    if (parameter == nullptr || modulationManager == nullptr)
        return false;
    const auto modulator = getDraggedModulator (details.description);
    return modulator >= 0 && modulationManager->isNewModConnectionAcceptable (parameter->index, modulator);
}

void QVXModulationContainer::itemDropped (const SourceDetails& details)
{
    const auto modulator = getDraggedModulator (details.description);
    // Whether the connection is acceptable is not asked again, since JUCE drops only on a target
    // that declared its interest.
    if (parameter == nullptr || modulationManager == nullptr || modulator < 0)
        return;

    connectDroppedSource (*modulationManager, parameter->index, modulator);

    if (openMatrixOnDrop)
        _selectInMatrixAndOpen();
}

void QVXModulationContainer::itemDragEnter (const SourceDetails&)
{
    if (onDragHover)
        onDragHover (true);
}

void QVXModulationContainer::itemDragExit (const SourceDetails&)
{
    if (onDragHover)
        onDragHover (false);
}
