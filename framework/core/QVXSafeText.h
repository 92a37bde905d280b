#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** Text and XML that come from outside (preset files, settings, host states, server answers), read
    without trusting them. JUCE's string class walks a UTF-8 sequence by its lead byte, so invalid
    UTF-8 at the end of a buffer makes it read past the buffer, and its XML reader trusts the text
    (isWellFormedXml says how). These functions check both before JUCE sees the bytes. Any thread. */
namespace QVXSafeText
{
/** Deepest nesting accepted by default: the product's own trees are five levels deep. */
constexpr int defaultMaxXmlDepth = 64;

/** The text of numBytes bytes: UTF-8 (a byte-order mark is skipped), ending at the first zero byte,
    or UTF-16 in the order its byte-order mark gives, ending at the first zero unit. None when the
    UTF-8 is invalid (overlong forms, surrogate halves and values above U+10FFFF included), or the
    UTF-16 holds a surrogate half that is not one of a high-then-low pair or ends inside a unit. */
std::optional<juce::String> fromBytes (const void* data, size_t numBytes);

/** The whole file's text as fromBytes reads it; none when the file cannot be read or is invalid. */
std::optional<juce::String> loadFile (const juce::File& file);

/** The parsed document; null when the text is not well-formed (isWellFormedXml). */
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, int maxDepth = defaultMaxXmlDepth);

/** loadFile, then parseXml; null on any failure. */
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, int maxDepth = defaultMaxXmlDepth);

/** True when the text is one whole XML document that JUCE's reader reads as written: an optional
    declaration, comments and instructions, then one root element, then only comments and blanks.
    Every tag, comment, CDATA section, attribute value and reference is complete, end tags match
    their start tags, no element names an attribute twice, and elements nest at most maxDepth deep.
    References are the five named ones or a character number of at most 8 hexadecimal or 12 decimal
    digits naming a Unicode character.

    JUCE 7's reader trusts its input in ways this rules out: it steps past the end of a text that
    stops inside a hexadecimal reference ("&#x1"), takes a truncated document for a whole one (a
    start tag or end tag cut off, "<a b=" or "<a></a"), recurses once per nesting level, loops for
    ever on an instruction inside an element followed by text ("<a><?x?> b</a>"), and expands the
    entities a document type declaration defines by parsing them again, without bound; so
    instructions after the root's start and document type declarations are refused too (the product
    writes neither). Names are read as JUCE reads them (letters, digits and "_-:."). */
bool isWellFormedXml (const juce::String& text, int maxDepth = defaultMaxXmlDepth);
} // namespace QVXSafeText
