#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// Node vocabulary of the processing graph. Built once when the module loads; read-only afterwards,
// any thread may read without a lock.

namespace QVXNodeDefines
{
    /** Node type names, indexed by node type; the text is the class name of the product's graph node
        and the root element of its sub-preset files. */
    inline const juce::StringArray NodeTypeString { "QVXTovrenNode" };

    // Names of the product graph's five nodes, in both directions. Stored states and presets name
    // nodes by these texts, never by number.

    /** Node name to node id; exact, case-sensitive keys. */
    inline const std::map<juce::String, int> NodeStringToIDMap {
        { "AudioInputNode", 1 },
        { "MidiInputNode", 2 },
        { "QVXTovrenNode_Main", 3 },
        { "AudioOutputNode", 4 },
        { "MidiOutputNode", 5 }
    };

    /** The id NodeStringToIDMap holds for name, or -1 when name is not a node name. */
    inline int getNodeID (juce::String name)
    {
        const auto found = NodeStringToIDMap.find (name);
        return found != NodeStringToIDMap.end() ? found->second : -1;
    }

    /** The node name of ids 1 to 5; "ERROR" for any other id. */
    inline juce::String getNodeString (int nodeId)
    {
        static const char* const names[] { "AudioInputNode", "MidiInputNode", "QVXTovrenNode_Main",
                                           "AudioOutputNode", "MidiOutputNode" };
        return nodeId >= 1 && nodeId <= 5 ? juce::String (names[nodeId - 1]) : juce::String ("ERROR");
    }

    /** The type name of a node type index; empty for an index outside NodeTypeString. */
    inline juce::String getNodeTypeString (int nodeTypeIndex)
    {
        return NodeTypeString[nodeTypeIndex];
    }
} // namespace QVXNodeDefines

/** The properties every graph node carries in its property tree: index 0 the bypass flag, index 1
    the name of the sub-preset loaded into the node. Stored in saved states: never reorder. */
inline const std::vector<juce::Identifier> QVXNodeBasePropertyIdentifiers {
    juce::Identifier ("Bypassed"),
    juce::Identifier ("SubPresetName")
};
