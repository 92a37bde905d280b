#pragma once

#include <juce_data_structures/juce_data_structures.h>

class QVXParameter;

/** The instance's directory of its parameters: by index and id, live values including the modulation
    the graph applies, and the "Parameters" state tree. Reached through
    QVXProcessorInterface::getParameterManagerInterface. Message thread. The order of the operations is
    part of the contract. */
class QVXParameterManagerInterface
{
public:
    virtual ~QVXParameterManagerInterface() = default;

    /** The parameter of table row index; null outside 0..13. */
    virtual QVXParameter* getParameterForID (int index) = 0;
    /** Normalised value plus the node's modulation offset for it, clamped to 0..1. Index 0..13. */
    virtual float getLiveParameterValue (int index) = 0;
    /** The live value through the current mapping, snapped. Index 0..13. */
    virtual float getLiveParameterMappedValue (int index) = 0;
    /** Null for an unknown id. */
    virtual QVXParameter* getParameterForIdString (juce::String id) = 0;
    /** "Parameters" with one child per parameter (type = id) in host order. */
    virtual juce::ValueTree getParameterValueTree() = 0;
    /** "Parameters" with one child per parameter bound to the node (type = id suffix), in slot order. */
    virtual juce::ValueTree getParameterSubPresetValueTree (int nodeId) = 0;
    /** Applies a "Parameters" tree; with hostState false, locked parameters keep their values. */
    virtual void setParameterValueTree (juce::ValueTree tree, bool hostState) = 0;
    /** Applies a sub-preset tree to one node's parameters; locks always apply. */
    virtual void setParameterSubPresetValueTree (juce::ValueTree tree, int nodeId) = 0;
    /** The property tree of the node's processor; an invalid tree when the node does not exist. */
    virtual juce::ValueTree& getNodeValueTree (int nodeId) = 0;
};
