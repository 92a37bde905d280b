/*
 * Builds sub-preset text from a node's tree and puts it on disk in one replacement. The whole text
 * exists in memory before the disk is touched, so an empty result stops writeSubPreset and leaves
 * the target alone.
 */
#include "framework/graph/QVXPresetFileWriter.h"

#include "framework/core/QVXProductIdentity.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/platform/QVXPlatformFiles.h"

juce::String QVXPresetFileWriter::makeSubPresetText (juce::ValueTree tree)
{
    if (! tree.isValid())
        return {};

    // A ValueTree copy shares its data with the original, so this child and both properties also
    // appear in the caller's tree.
    auto meta = tree.getOrCreateChildWithName ("Meta", nullptr);
    meta.setProperty ("PRODUCT_ID", QVXProductIdentity::getSlug(), nullptr);
    meta.setProperty ("VERSION", QVXCurrentPresetInfo::getProductVersion(), nullptr);

    const auto xml = tree.createXml();
    // The default format: XML declaration, lines wrapped at 60 characters, CR LF line ends.
    return xml != nullptr ? xml->toString() : juce::String();
}

bool QVXPresetFileWriter::writeReplacing (const juce::File& target, const juce::String& text)
{
    return QVXPlatform::replaceFileWithText (target, text).wasOk();
}

bool QVXPresetFileWriter::writeSubPreset (const juce::ValueTree& tree, const juce::File& target)
{
    const auto text = makeSubPresetText (tree);
    return text.isNotEmpty() && writeReplacing (target, text);
}
