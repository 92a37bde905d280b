#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** Text and XML that come from outside (preset files, settings, host states, server answers), read
    without trusting them. JUCE's string class walks a UTF-8 sequence by its lead byte, so invalid
    UTF-8 at the end of a buffer makes it read past the buffer; and its XML reader recurses once per
    nesting level. These functions check both before JUCE sees the bytes. Any thread. */
namespace QVXSafeText
{
/** Deepest nesting accepted by default: the product's own trees are five levels deep. */
constexpr int defaultMaxXmlDepth = 64;

/** The text of numBytes bytes: UTF-8 (a byte-order mark is skipped) or UTF-16 with its byte-order
    mark; the text ends at the first zero byte. None when the UTF-8 is invalid. */
std::optional<juce::String> fromBytes (const void* data, size_t numBytes);

/** The whole file's text as fromBytes reads it; none when the file cannot be read or is invalid. */
std::optional<juce::String> loadFile (const juce::File& file);

/** The parsed document; null when the text is not XML, nests deeper than maxDepth or holds an
    instruction after its prolog. */
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, int maxDepth = defaultMaxXmlDepth);

/** loadFile, then parseXml; null on any failure. */
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, int maxDepth = defaultMaxXmlDepth);

/** True when a processing instruction ("<?...?>") follows the root element's start. JUCE 7's XML
    reader loops for ever on an instruction inside an element followed by text ("<a><?x?> b</a>"),
    and the product never writes one there. */
bool hasInstructionAfterProlog (const juce::String& text) noexcept;

/** True when the text nests elements deeper than maxDepth (counted from the tags, roughly: enough to
    keep damaged input away from the recursive reader). */
bool nestsDeeperThan (const juce::String& text, int maxDepth) noexcept;
} // namespace QVXSafeText
