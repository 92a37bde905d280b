#include "framework/graph/QVXPresetFileWriter.h"

#include "framework/core/QVXProductIdentity.h"
#include "framework/graph/QVXCurrentPresetInfo.h"

juce::String QVXPresetFileWriter::makeSubPresetText (juce::ValueTree tree)
{
    if (! tree.isValid())
        return {};

    auto meta = tree.getOrCreateChildWithName ("Meta", nullptr);
    meta.setProperty ("PRODUCT_ID", QVXProductIdentity::getSlug(), nullptr);
    meta.setProperty ("VERSION", QVXCurrentPresetInfo::getProductVersion(), nullptr);

    const auto xml = tree.createXml();
    // The default format: XML declaration, lines wrapped at 60 characters, CR LF line ends.
    return xml != nullptr ? xml->toString() : juce::String();
}

bool QVXPresetFileWriter::writeReplacing (const juce::File& target, const juce::String& text)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return false;

    // Hidden, short (a long preset name still fits the name limit) and not ".xml": a temporary left
    // by a crash is never listed as a preset.
    const auto temporaryFile = folder.getNonexistentChildFile (".saving", ".tmp", false);
    const juce::TemporaryFile temporary (target, temporaryFile);   // deletes the temporary file when it goes

    {
        juce::FileOutputStream stream (temporary.getFile(), 16384);
        if (! stream.openedOk())
            return false;

        if (! stream.writeText (text, false, false, nullptr))
            return false;

        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }

    // JUCE's stream reports a write the system cut short (a full disk) as success: only the size on
    // disk tells.
    if (temporary.getFile().getSize() != (juce::int64) text.getNumBytesAsUTF8())
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool QVXPresetFileWriter::writeSubPreset (const juce::ValueTree& tree, const juce::File& target)
{
    const auto text = makeSubPresetText (tree);
    return text.isNotEmpty() && writeReplacing (target, text);
}
