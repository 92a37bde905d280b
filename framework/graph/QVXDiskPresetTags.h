#pragma once

#include "framework/core/QVXProcessorAccess.h"

#include <juce_core/juce_core.h>

#include <map>

/** The tags of every preset file, read once from the "Meta" element ("TAGS", ";"-separated) of each
    "*.xml" file in the preset folders, upper-cased and without the word "Favorites". A file saved
    later has no entry until the next instance is created. Message thread. */
class QVXDiskPresetTags : public QVXProcessorAccess
{
public:
    /** Message thread. Scans every preset folder; one XML parse per preset file. */
    explicit QVXDiskPresetTags (QVXProcessorInterface* processorInterface);

    /** The tags of a preset file: empty for a file that did not parse, has no "Meta" element or was not
        scanned; the single tag "ERROR" when "Meta" has no "TAGS". */
    juce::StringArray getTagsForFile (const juce::File& file) const;
    bool hasEntryForFile (const juce::File& file) const { return tagsByFile.count (file) != 0; }
    const std::map<juce::File, juce::StringArray>& getTagMap() const noexcept { return tagsByFile; }

    /** The tags of one preset file read from disk, by the rules above. */
    static juce::StringArray readTagsFromFile (const juce::File& file);

private:
    std::map<juce::File, juce::StringArray> tagsByFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXDiskPresetTags)
};
