/*
 * Builds the tag map in one pass at construction: each preset file is parsed once and its tags are
 * stored under the file, so later lookups touch no disk.
 */
#include "framework/graph/QVXDiskPresetTags.h"

#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXSafeText.h"

QVXDiskPresetTags::QVXDiskPresetTags (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
    // A file that yields no tags still gets an entry, an empty one, which keeps it distinct from a
    // file that was never scanned.
    for (const auto& folder : QVXFolderManager::getPresetFolders())
        for (const auto& file : QVXFolderManager::getPresetsForFolder (folder))
            tagsByFile[file] = readTagsFromFile (file);
}

juce::StringArray QVXDiskPresetTags::getTagsForFile (const juce::File& file) const
{
    const auto found = tagsByFile.find (file);
    return found != tagsByFile.end() ? found->second : juce::StringArray();
}

juce::StringArray QVXDiskPresetTags::readTagsFromFile (const juce::File& file)
{
    const auto document = QVXSafeText::parseXmlFile (file);
    if (document == nullptr)
        return {};

    const juce::XmlElement* meta = nullptr;
    // Looks at direct children of the root only, and the first match in any letter case wins.
    for (auto* child : document->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("Meta"))
        {
            meta = child;
            break;
        }
    }

    if (meta == nullptr)
        return {};

    const auto text = meta->hasAttribute ("TAGS") ? meta->getStringAttribute ("TAGS") : juce::String ("ERROR");

    juce::StringArray pieces;
    pieces.addTokens (text, ";", {});

    juce::StringArray tags;
    // "Bass;favorites;;Warm" gives BASS and WARM.
    for (const auto& piece : pieces)
        if (piece.isNotEmpty() && ! piece.equalsIgnoreCase ("Favorites"))
            tags.add (piece.toUpperCase());

    return tags;
}
