#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Writes sub-preset files so that the file on disk is always whole: the old one until the new one is
    complete, then the new one, never a missing or half-written file (a full disk, a crash midway).
    Both the save button and the developer's resave of the shipped sub-presets write through it. */
class QVXPresetFileWriter
{
public:
    /** Any thread. The file text of a node's sub-preset tree: its child "Meta" (added when missing)
        gets "PRODUCT_ID" "tovren" and "VERSION" the product's version; XML with the declaration,
        lines wrapped at 60 characters and CR LF line ends. Empty for an invalid tree. */
    static juce::String makeSubPresetText (juce::ValueTree tree);

    /** Any thread, any program. Writes text (UTF-8 without byte-order mark, unchanged) to a hidden
        temporary file of this write's own in the target's folder and renames it over the target
        (QVXPlatform::replaceFile). False when any step fails; the target is then as it was and no
        temporary file is left. */
    static bool writeReplacing (const juce::File& target, const juce::String& text);

    /** makeSubPresetText, then writeReplacing; false for an invalid tree. */
    static bool writeSubPreset (const juce::ValueTree& tree, const juce::File& target);
};
