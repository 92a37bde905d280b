#include "framework/processor/QVXHostStateFrame.h"

#include "framework/core/QVXSafeText.h"

void QVXHostStateFrame::write (const juce::String& text, juce::MemoryBlock& destination)
{
    juce::MemoryOutputStream out (destination, false);
    out.writeInt ((int) magic);
    out.writeInt (0);   // the length, filled in once the size is known
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();

    destination.setSize (out.getDataSize());
    const auto length = (juce::uint32) (destination.getSize() - 9);
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (length);
    destination.copyFrom (&littleEndian, 4, 4);
}

std::optional<juce::String> QVXHostStateFrame::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return std::nullopt;

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return std::nullopt;

    const auto available = juce::jmin (length, sizeInBytes - 8);

    // The text ends at its terminator, which the safe reader finds: a zero byte in UTF-8, a zero unit in
    // UTF-16 (whose other characters hold zero bytes too). Invalid text from a damaged state gives an
    // empty text: nothing to restore.
    return QVXSafeText::fromBytes (bytes + 8, static_cast<size_t> (available)).value_or (juce::String());
}
