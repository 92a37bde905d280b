/*
 * Draws and edits one modulation connection on behalf of a control that has no knob container. The
 * parameter index is set first and passed to both children; updateModulationState then looks up
 * the parameter, asks the graph which connection to show and binds the depth slider to its amount.
 * Setting the index alone does not rebind, so the update has to follow it, and has to be repeated
 * when the selection or the connections change.
 */
#include "framework/ui/controls/QVXModulationRenderer.h"

#include "framework/core/QVXProcessorInterface.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXModulationManager.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/ui/controls/QVXModulationSlider.h"

namespace
{
// The modulation source node and its output channel every modulation connection starts from.
constexpr int modulationSourceNode = -1;
constexpr int modulationSourceChannel = 0;
} // namespace

QVXModulationRenderer::QVXModulationRenderer (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface),
      depthSlider (std::make_unique<QVXModulationSlider> (processorInterface, nullptr)),
      dropdown (std::make_unique<QVXModulationAssignmentDropdown> (processorInterface))
{
    // The slider was built without an owning knob container, so its menu skips the step that
    // selects the parameter through one. The dropdown is added without being made visible.
    addAndMakeVisible (*depthSlider);
    addChildComponent (*dropdown);
}

QVXModulationRenderer::~QVXModulationRenderer()
{
    // The destructor is defined here because the header only forward-declares both child types,
    // and deleting them needs the full definitions.
    dropdown.reset();
    depthSlider.reset();
}

int QVXModulationRenderer::getShownConnection (QVXProcessorInterface* processorInterface, const QVXParameter* parameter)
{
    auto* manager = processorInterface != nullptr ? processorInterface->getModulationManager() : nullptr;
    auto* graph = processorInterface != nullptr ? processorInterface->getAudioGraphManagerInterface() : nullptr;
    if (parameter == nullptr || manager == nullptr || graph == nullptr || ! parameter->description.isModulatable)
        return -1;

    const auto& highlight = manager->getHighlightState();
    const auto shown = highlight.getSelectedModulator() >= 0 ? highlight.getSelectedModulator() : highlight.getDefaultModulator();
    if (shown < 0)
        return -1;

    // The shown modulator counts only if it is really connected; otherwise the result is -1, the
    // same as with no modulator.
    return graph->connectionExists (modulationSourceNode, modulationSourceChannel, parameter->description.nodeId,
                                    parameter->description.modulationChannelBase + shown)
               ? shown
               : -1;
}

void QVXModulationRenderer::setParameterIndex (int index)
{
    parameterIndex = index;
    depthSlider->parameterIndex = index;
    dropdown->parameterIndex = index;
}

void QVXModulationRenderer::updateModulationState()
{
    if (parameterIndex == -1)
        return;

    auto* parameters = mProcessorInterface != nullptr ? mProcessorInterface->getParameterManagerInterface() : nullptr;
    const auto* parameter = parameters != nullptr ? parameters->getParameterForID (parameterIndex) : nullptr;
    const auto shown = getShownConnection (mProcessorInterface, parameter);

    // The old binding is dropped before the index changes, so the slider is never tied to one
    // connection's property while naming another modulator.
    depthSlider->disconnectFromNodes();
    depthSlider->modulatorIndex = shown;
    // A shown connection implies a non-null parameter, because getShownConnection returns -1 for
    // null.
    if (shown != -1)
        depthSlider->setNodePropertyID (parameter->description.nodeId, parameter->description.getModIdentifier (QVXParamInfo::Amount, shown));

    dropdown->setVisible (false);
}

void QVXModulationRenderer::resized()
{
    depthSlider->setBounds (getLocalBounds());
    dropdown->setBounds (getLocalBounds());
}
