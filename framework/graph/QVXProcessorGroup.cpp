/*
 * Looks up the slot index stored in the group's tree and returns the node id of the processor in
 * that slot.
 */
#include "framework/graph/QVXProcessorGroup.h"

#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/graph/QVXTreeValueParsing.h"

QVXProcessorGroup::QVXProcessorGroup (juce::Identifier activeSlotPropertyToUse, juce::ValueTree groupTree)
    : activeSlotProperty (std::move (activeSlotPropertyToUse)),
      tree (std::move (groupTree))
{
}

int QVXProcessorGroup::getActiveProcessorSlotNodeID() const
{
    // The index comes from stored state: never let it address outside the slots.
    const auto index = qvxParseTreeInt (tree.getProperty (activeSlotProperty), 0, static_cast<int> (slots.size()) - 1);
    // A slot may exist and still hold null; the index is tested first because an empty optional
    // must not be dereferenced.
    if (! index.has_value() || slots[static_cast<size_t> (*index)] == nullptr)
        return -1;

    return slots[static_cast<size_t> (*index)]->getNodeID();
}
