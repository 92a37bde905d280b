#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/parameters/QVXParameterManagerInterface.h"

#include <map>
#include <vector>

/** Builds the 14 parameters of the parameter table, hands them to the host processor (which owns
    them; host index = table index) and finds them by index and id. Turns their values into the
    "Parameters" state tree and back. Message thread. */
class QVXParameterManager : public QVXParameterManagerInterface,
                            public QVXProcessorAccess
{
public:
    /** Message thread, inside the service container's construction: the host processor
        (getProcessor()) must exist. */
    explicit QVXParameterManager (QVXProcessorInterface* processorInterface);
    ~QVXParameterManager() override;

    static const juce::Identifier unmapped_value_identifier;
    static const juce::Identifier mapped_value_identifier;

    QVXParameter* getParameterForID (int index) override;
    float getLiveParameterValue (int index) override;
    float getLiveParameterMappedValue (int index) override;
    QVXParameter* getParameterForIdString (juce::String id) override;
    juce::ValueTree getParameterValueTree() override;
    juce::ValueTree getParameterSubPresetValueTree (int nodeId) override;
    void setParameterValueTree (juce::ValueTree tree, bool hostState) override;
    void setParameterSubPresetValueTree (juce::ValueTree tree, int nodeId) override;
    juce::ValueTree& getNodeValueTree (int nodeId) override;

private:
    std::vector<QVXParameter*> _getParametersOfNode (int nodeId) const;
    static juce::ValueTree _makeChild (const juce::Identifier& type, const QVXParameter& parameter);
    void _applyStoredMappedValue (QVXParameter& parameter, const juce::ValueTree& child, bool notifyHost);
    /** The child's "mapped_value" as the parameter's normalised value: 0 when missing, clamped into
        the range, and the parameter's default when it is not a finite number (logged). */
    float _readStoredMappedValue (const QVXParameter& parameter, const juce::ValueTree& child);
    bool _isLocked (const QVXParameter& parameter) const;

    std::vector<QVXParameter*> parametersByIndex;
    std::map<juce::String, QVXParameter*> parametersById;
    juce::ValueTree missingNodeTree;   // handed out for a node that does not exist: writes go nowhere

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXParameterManager)
};
