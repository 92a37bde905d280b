#pragma once

#include "framework/ui/controls/QVXButton.h"

/** Stand-in until the real button lands: a flat icon button with the setters the preset bar calls. */
class QVXTopBarRandomPresetButton : public QVXButton
{
public:
    explicit QVXTopBarRandomPresetButton (QVXProcessorInterface* processorInterface);
    ~QVXTopBarRandomPresetButton() override;

    void setSubPresetMode (bool shouldUseSubPresets);
    void setNodeId (int newNodeId);
    void setSubPresetGroupName (const juce::String& newGroupName);

private:
    bool subPresetMode = false;
    int nodeId = -1;
    juce::String groupName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXTopBarRandomPresetButton)
};
