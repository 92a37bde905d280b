#include "framework/ui/views/QVXTopBarRandomPresetButton.h"

QVXTopBarRandomPresetButton::QVXTopBarRandomPresetButton (QVXProcessorInterface* processorInterface) : QVXButton (processorInterface)
{
}

QVXTopBarRandomPresetButton::~QVXTopBarRandomPresetButton() = default;

void QVXTopBarRandomPresetButton::setSubPresetMode (bool shouldUseSubPresets) { subPresetMode = shouldUseSubPresets; }
void QVXTopBarRandomPresetButton::setNodeId (int newNodeId) { nodeId = newNodeId; }
void QVXTopBarRandomPresetButton::setSubPresetGroupName (const juce::String& newGroupName) { groupName = newGroupName; }
