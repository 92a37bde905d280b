#include "framework/core/QVXSafeText.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace QVXSafeText
{
std::optional<juce::String> fromBytes (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return juce::String();

    // Larger than a string can hold: nothing the product reads comes near this.
    if (numBytes > static_cast<size_t> (std::numeric_limits<int>::max() - 1))
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (data);
    auto size = static_cast<int> (numBytes);

    // UTF-16 with a byte-order mark is decoded unit by unit and cannot run past the buffer. The
    // decoder reads whole 16-bit units, so bytes at an odd address (text inside a larger frame) are
    // first copied to storage aligned for them.
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
    {
        if (reinterpret_cast<std::uintptr_t> (bytes) % alignof (juce::CharPointer_UTF16::CharType) == 0)
            return juce::String::createStringFromData (bytes, size);

        const juce::MemoryBlock aligned (bytes, static_cast<size_t> (size));
        return juce::String::createStringFromData (aligned.getData(), size);
    }

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    if (const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, static_cast<size_t> (size))))
        size = static_cast<int> (zero - bytes);

    if (! juce::CharPointer_UTF8::isValidString (bytes, size))
        return std::nullopt;

    return juce::String::fromUTF8 (bytes, size);
}

std::optional<juce::String> loadFile (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        return std::nullopt;

    return fromBytes (data.getData(), data.getSize());
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, int maxDepth)
{
    if (text.isEmpty() || nestsDeeperThan (text, maxDepth) || hasInstructionAfterProlog (text))
        return nullptr;

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, int maxDepth)
{
    const auto text = loadFile (file);
    return text.has_value() ? parseXml (*text, maxDepth) : nullptr;
}

bool hasInstructionAfterProlog (const juce::String& text) noexcept
{
    // The root element's start: the first "<" that opens neither an instruction nor a comment.
    int index = text.indexOfChar ('<');
    while (index >= 0 && (text[index + 1] == '?' || text[index + 1] == '!'))
        index = text.indexOfChar (index + 1, '<');

    return index >= 0 && text.indexOf (index, "<?") >= 0;
}

bool nestsDeeperThan (const juce::String& text, int maxDepth) noexcept
{
    int depth = 0;
    auto previous = static_cast<juce::juce_wchar> (0);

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
} // namespace QVXSafeText
