#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The byte framing of the host state: the magic 0x21324356 ("VC2!"), the text length (total size
    minus 9) as little-endian unsigned 32-bit words, the UTF-8 text, and a zero byte. */
struct QVXHostStateFrame
{
    static constexpr juce::uint32 magic = 0x21324356;

    /** Replaces the block's content by the framed text. */
    static void write (const juce::String& text, juce::MemoryBlock& destination);

    /** The text of a framed block: none for 8 bytes or fewer, another magic or a length of 0 or less;
        a length beyond the data is cut to the data; the text is read as QVXSafeText::fromBytes reads it
        (UTF-8 up to a zero byte, or UTF-16 after its byte-order mark up to a zero unit), and is empty
        when that refuses it. */
    static std::optional<juce::String> read (const void* data, int sizeInBytes);
};
