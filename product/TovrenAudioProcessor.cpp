/*
 * Supplies the shared processor base with what is particular to this product: its identity, a
 * function that makes its node and one that binds the node's parameters. The class itself adds the
 * editor and an orderly shutdown.
 */
#include "product/TovrenAudioProcessor.h"

#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/graph/QVXNodeHandler_Parameters.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "product/QVXTovrenNode.h"
#include "product/TovrenAudioProcessorEditor.h"
#include "product/TovrenProductIdentity.h"

namespace
{
std::unique_ptr<QVXProcessorNodeBase> createTovrenNode (QVXProcessorInterface& instance, int nodeId)
{
    return std::make_unique<QVXTovrenNode> (&instance, nodeId);
}

// Slot i of the node reads the parameter of index i; the 14 bindings share one modulation cache.
void bindTovrenParameters (QVXProcessorNodeBase& node, QVXProcessorInterface& instance)
{
    QVXNodeHandler_Parameters::ModulationIdentifierCaches caches;
    auto* parameters = instance.getParameterManagerInterface();

    // Slot numbers double as parameter IDs, so reordering the slots changes which parameter each
    // one reads.
    for (int i = 0; i < QVXTovrenNodeInfo::NumParameterSlots; ++i)
        node.getParameterHandler().setParameterPointer (i, parameters->getParameterForID (i), caches);
}
} // namespace

TovrenAudioProcessor::TovrenAudioProcessor()
    : QVXProcessorBase ({ tovrenProductIdentity, createTovrenNode, bindTovrenParameters })
{
}

TovrenAudioProcessor::~TovrenAudioProcessor()
{
    // Called here because the derived object is still whole; by the base destructor's turn it no
    // longer is.
    stopJobsBeforeDestruction();
}

juce::AudioProcessorEditor* TovrenAudioProcessor::createEditor()
{
    return new TovrenAudioProcessorEditor (*this, this);
}
