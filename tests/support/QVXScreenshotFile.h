#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

/** Keeps a test's picture for people to look at: written as PNG under the folder named by
    TOVREN_SCREENSHOT_DIR, and nowhere when that is not set. */
inline void qvxKeepScreenshot (const juce::Image& image, const juce::String& fileName)
{
    const auto* folder = std::getenv ("TOVREN_SCREENSHOT_DIR");
    if (folder == nullptr || ! image.isValid())
        return;

    juce::FileOutputStream stream (juce::File (folder).getChildFile (fileName));
    if (stream.openedOk())
    {
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
}
