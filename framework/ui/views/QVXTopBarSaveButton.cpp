#include "framework/ui/views/QVXTopBarSaveButton.h"

QVXTopBarSaveButton::QVXTopBarSaveButton (QVXProcessorInterface* processorInterface) : QVXButton (processorInterface)
{
}

QVXTopBarSaveButton::~QVXTopBarSaveButton() = default;

void QVXTopBarSaveButton::setSubPresetMode (bool shouldUseSubPresets) { subPresetMode = shouldUseSubPresets; }
void QVXTopBarSaveButton::setNodeId (int newNodeId) { nodeId = newNodeId; }
void QVXTopBarSaveButton::setSubPresetGroupName (const juce::String& newGroupName) { groupName = newGroupName; }
