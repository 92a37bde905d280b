#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class QVXProcessorNodeBase;

/** A group of alternative processor slots whose active slot index is an int property of the group's
    tree. No group exists in this product. */
class QVXProcessorGroup
{
public:
    QVXProcessorGroup (juce::Identifier activeSlotPropertyToUse, juce::ValueTree groupTree);

    /** Message thread. The node id of the active slot; -1 when the stored index names no slot. */
    int getActiveProcessorSlotNodeID() const;

    const juce::Identifier activeSlotProperty;
    std::vector<QVXProcessorNodeBase*> slots;
    juce::ValueTree tree;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXProcessorGroup)
};
