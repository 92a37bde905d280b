#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Node vocabulary of the processing graph. Built once when the module loads; read-only afterwards,
// any thread may read without a lock.

namespace QVXNodeDefines
{
    /** Node type names, indexed by node type; the text is the class name of the product's graph node
        and the root element of its sub-preset files. */
    inline const juce::StringArray NodeTypeString { "QVXTovrenNode" };
} // namespace QVXNodeDefines

/** The properties every graph node carries in its property tree: index 0 the bypass flag, index 1
    the name of the sub-preset loaded into the node. Stored in saved states: never reorder. */
inline const std::vector<juce::Identifier> QVXNodeBasePropertyIdentifiers {
    juce::Identifier ("Bypassed"),
    juce::Identifier ("SubPresetName")
};
