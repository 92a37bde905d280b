#pragma once

#include <juce_core/juce_core.h>

/** One preset pack as the editor lists it, built from a preset folder's "metadata.json". A plain
    copyable value. */
struct QVXPresetPackData
{
    juce::String name;
    juce::String description;
    juce::StringArray tags;
    int packType = 0;
};
