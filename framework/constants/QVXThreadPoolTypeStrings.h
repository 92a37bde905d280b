#pragma once

#include <juce_core/juce_core.h>

/** Display names of the thread-pool types, indexed by QVXThreadPoolType (0 to 5). Read-only after
    load; any thread. */
inline const juce::StringArray QVXThreadPoolTypeStrings {
    "Primary Action", "Primary Download", "Background Download",
    "Bulk Download Job", "Preset Content Download", "Local File Manipulation"
};
