/*
 * Keeps a small file beside an installer that holds its byte count, and later accepts the
 * installer only while its present size equals that count. A missing, unreadable or malformed
 * record counts as not whole.
 */
#include "framework/online/QVXInstallerRecord.h"

#include "framework/platform/QVXPlatformFiles.h"

#include <charconv>

juce::File QVXInstallerRecord::getRecordFile (const juce::File& installer)
{
    return installer.getSiblingFile ("." + installer.getFileName() + ".size");
}

bool QVXInstallerRecord::isWhole (const juce::File& installer)
{
    if (! installer.existsAsFile())
        return false;

    const auto record = QVXPlatform::readWholeFile (getRecordFile (installer), MAXIMUM_RECORD_BYTES);
    if (! record.has_value())
        return false;

    // Decimal digits and nothing else but a line end: anything else is not a record of ours.
    const auto* first = static_cast<const char*> (record->getData());
    auto* last = first + record->getSize();
    while (last != first && (last[-1] == '\n' || last[-1] == '\r'))
        --last;

    // The parse must use up everything to last, so "12a", an empty record or a number too large
    // for 64 bits is refused; "1048576\n" matches only a file of 1048576 bytes.
    juce::int64 recorded = -1;
    const auto parsed = std::from_chars (first, last, recorded);
    return first != last && parsed.ec == std::errc() && parsed.ptr == last && recorded >= 0
        && recorded == installer.getSize();
}

juce::Result QVXInstallerRecord::recordWhole (const juce::File& installer)
{
    if (! installer.existsAsFile())
        return juce::Result::fail ("the installer is gone");

    return QVXPlatform::replaceFileWithText (getRecordFile (installer), juce::String (installer.getSize()) + "\n");
}
