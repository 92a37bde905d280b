#pragma once

#include <juce_core/juce_core.h>

/** One preset pack as the editor lists it: a folder of the presets folder and its preset files, with
    the type read from the folder's "metadata.json". A plain copyable value. */
struct QVXPresetPackData
{
    /** The folder's name without extension. */
    juce::String name;
    juce::String description;
    juce::StringArray tags;
    /** Index into QVXPresetViewModelHelpers::PresetPackTypeStrings; 0 when the pack names none. */
    int packType = 0;
    /** The folder's full path. */
    juce::String folder;
    /** Full paths of the pack's preset files, in listing order. */
    juce::StringArray presets;
};
