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
    const auto* text = bytes + 8;
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) available));
    const auto textLength = zero != nullptr ? (int) (zero - text) : available;

    // Invalid UTF-8 from a damaged state gives an empty text: nothing to restore.
    return QVXSafeText::fromBytes (text, static_cast<size_t> (textLength)).value_or (juce::String());
}
