#pragma once

#include <juce_core/juce_core.h>

/** Names of the six sections of a saved state (children of "App_State"), indexed by the section
    enumeration. Stored in saved states and preset files: never reorder or rename. Reading past the
    end gives the empty text. Read-only after load; any thread. */
inline const juce::StringArray PresetSectionStrings {
    "Node_Properties", "Processor_Group_States", "Processor_Group_Bank_States",
    "Parameters", "Global_Properties", "Connections"
};
