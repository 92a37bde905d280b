#pragma once

#include <juce_core/juce_core.h>

namespace QVXPresetNames
{
/** Any thread. True when a preset, sub-preset or group name, typed by a user or read from a file,
    can only ever name something inside its own folder: no path separator of any platform and no
    "..". Names are turned into file and folder names, so anything else could step outside. */
inline bool isSafeName (const juce::String& name)
{
    return ! name.containsAnyOf ("/\\") && ! name.contains ("..");
}
} // namespace QVXPresetNames
