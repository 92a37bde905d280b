/*
 * Decides whether a click-through from a connection may bring up a modulator's quick view. One
 * method runs a chain of checks on the indices, parameter, graph and panel state, and leaves
 * silently at the first that fails. Only when all pass does it post a message on the bus; the
 * panel state itself is not changed here.
 */
#include "framework/graph/QVXModulationPanelState.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/parameters/QVXParameters.h"

#include <algorithm>

namespace
{
// Modulation connections start at this node; the product's graph has none.
constexpr int modulationSourceNodeId = -1;
} // namespace

QVXModulationPanelState::QVXModulationPanelState (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
}

void QVXModulationPanelState::openModPanelFromConnectionIfPossible (int parameterIndex, int modulatorIndex)
{
    if (parameterIndex < 0 || modulatorIndex < 0 || mProcessorInterface == nullptr)
        return;

    auto* parameters = mProcessorInterface->getParameterManagerInterface();
    auto* graph = mProcessorInterface->getAudioGraphManagerInterface();
    auto* parameter = parameters != nullptr ? parameters->getParameterForID (parameterIndex) : nullptr;
    // Must come before the description and the graph are used below, since either lookup may have
    // given null.
    if (parameter == nullptr || graph == nullptr || ! parameter->description.isModulatable)
        return;

    const auto& info = parameter->description;
    // Each modulator has its own input channel on the parameter's node: with a channel base of 8,
    // modulator 3 is looked for on channel 11.
    if (! graph->connectionExists (modulationSourceNodeId, 0, info.nodeId, info.modulationChannelBase + modulatorIndex))
        return;

    if (std::find (modulatorsWithPanel.begin(), modulatorsWithPanel.end(), modulatorIndex) == modulatorsWithPanel.end())
        return;

    // Requires that some panel is already open: at -1 nothing is posted, nor when this modulator's
    // own panel is the open one.
    if (openModulator < 0 || openModulator == modulatorIndex)
        return;

    if (QVXParameters::getParameterInfo (parameterIndex).nodeId == -1)
        return;

    if (graph->getNodeProcessor (modulationSourceNodeId) == nullptr)
        return;

    if (auto* bus = mProcessorInterface->getMessageManagerInterface())
        bus->postMessage (QVXMessageIDs::SHOW_MODULATOR_QUICK_VIEW, modulatorIndex);
}
