#pragma once

#include <juce_core/juce_core.h>

/** What the preset bar tells its save and random buttons about the panel they act for: whether they
    work on the panel's sub-presets (the product's case) or on full presets, the panel's graph node id
    (-1: none) and its sub-preset group name. Message thread. */
class QVXTopBarPresetTarget
{
public:
    void setSubPresetMode (bool shouldUseSubPresets) noexcept { subPresetMode = shouldUseSubPresets; }
    void setNodeId (int newNodeId) noexcept { nodeId = newNodeId; }
    void setSubPresetGroupName (const juce::String& newGroupName) { groupName = newGroupName; }

    bool isSubPresetMode() const noexcept { return subPresetMode; }
    int getNodeId() const noexcept { return nodeId; }
    const juce::String& getSubPresetGroupName() const noexcept { return groupName; }

protected:
    QVXTopBarPresetTarget() = default;
    ~QVXTopBarPresetTarget() = default;

    bool subPresetMode = false;
    int nodeId = -1;
    juce::String groupName;
};
