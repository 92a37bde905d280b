/*
 * Answers parameter and node-property lookups from memory, so code that needs a parameter manager
 * can run in a test. The constructor fills the whole parameter list, while node trees appear as
 * they are asked for and are then kept. The functions that get or set whole state trees hand back
 * an invalid tree or ignore their input.
 */
#pragma once

#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/parameters/QVXParameters.h"

#include <map>
#include <memory>
#include <vector>

/** The product's parameters without a graph: the 14 parameters of the table, and one property tree
    per node id made on first request (writes to a node id listed in `missingNodes` go nowhere).
    Build and use it on the message thread. */
class QVXTestParameterTable : public QVXParameterManagerInterface
{
public:
    explicit QVXTestParameterTable (QVXProcessorInterface* processorInterface)
    {
        /* Parameters are added in index order, so a parameter's position equals its index, which
           getParameterForID relies on. */
        for (int i = 0; i < QVXParameters::NumParameters; ++i)
            parameters.push_back (std::make_unique<QVXParameter> (processorInterface, i, QVXParameters::getParameterInfo (i)));
    }

    QVXParameter* getParameterForID (int index) override
    {
        return juce::isPositiveAndBelow (index, (int) parameters.size()) ? parameters[(size_t) index].get() : nullptr;
    }
    /* The index must lie within the table, since getParameterForID gives null for any other. */
    float getLiveParameterValue (int index) override { return getParameterForID (index)->getValue(); }
    float getLiveParameterMappedValue (int index) override { return getParameterForID (index)->mappedValue.load(); }
    QVXParameter* getParameterForIdString (juce::String id) override
    {
        for (auto& parameter : parameters)
            if (parameter->getParameterID() == id)
                return parameter.get();
        return nullptr;
    }
    juce::ValueTree getParameterValueTree() override { return {}; }
    juce::ValueTree getParameterSubPresetValueTree (int) override { return {}; }
    void setParameterValueTree (juce::ValueTree, bool) override {}
    void setParameterSubPresetValueTree (juce::ValueTree, int) override {}
    juce::ValueTree& getNodeValueTree (int nodeId) override
    {
        /* Being listed is what counts: an entry mapped to false still makes the node missing.
           Resetting the member each time hands every caller an invalid tree. */
        if (missingNodes.count (nodeId) > 0)
            return invalidTree = juce::ValueTree();
        auto& tree = nodeTrees[nodeId];
        if (! tree.isValid())
            tree = juce::ValueTree ("Node_" + juce::String (nodeId));
        return tree;
    }

    std::vector<std::unique_ptr<QVXParameter>> parameters;
    std::map<int, juce::ValueTree> nodeTrees;
    std::map<int, bool> missingNodes;

private:
    juce::ValueTree invalidTree;
};
