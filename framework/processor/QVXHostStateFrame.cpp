#include "framework/processor/QVXHostStateFrame.h"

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

    // Invalid UTF-8 from a damaged state must not reach the string class, which asserts on it.
    if (! juce::CharPointer_UTF8::isValidString (text, textLength))
        return juce::String();

    return juce::String::fromUTF8 (text, textLength);
}

bool QVXHostStateFrame::nestsDeeperThan (const juce::String& text, int maxDepth) noexcept
{
    int depth = 0;
    auto previous = (juce::juce_wchar) 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (previous == '<')
        {
            if (c == '/')
                --depth;
            else if (c != '?' && c != '!')
                if (++depth > maxDepth)
                    return true;
        }
        else if (previous == '/' && c == '>')
        {
            --depth;
        }

        previous = c;
    }

    return false;
}
