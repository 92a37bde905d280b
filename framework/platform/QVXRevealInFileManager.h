#pragma once

#include <juce_core/juce_core.h>

namespace QVXPlatform
{
/** Any thread. Shows the folder that holds file in the desktop's file manager by starting
    "xdg-open" with the folder's full path as its one argument: an argument list, never a shell, so
    no character of the path can change what runs. Does not wait for the file manager. False when
    the folder does not exist or the program could not be started. */
bool revealInFileManager (const juce::File& file);
} // namespace QVXPlatform
