#include "framework/platform/QVXRevealInFileManager.h"

bool QVXPlatform::revealInFileManager (const juce::File& file)
{
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    if (! folder.isDirectory())
        return false;

    // Without output pipes: nothing reads them, and a full pipe would stall the file manager.
    juce::ChildProcess process;
    return process.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0);
}
