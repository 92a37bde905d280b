#include "framework/core/QVXSafeText.h"

#include "framework/platform/QVXPlatformFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
/** A reader over a string's characters that never moves past its terminating zero: JUCE's
    getAndAdvance stops at the zero even inside a cut-off UTF-8 sequence, and every step here checks
    for the end first. */
class XmlCursor
{
public:
    /** A name as it stands in the text: where it starts and how many characters it has. */
    struct Span
    {
        juce::String::CharPointerType start { nullptr };
        int length = 0;
    };

    explicit XmlCursor (juce::String::CharPointerType text) noexcept : position (text) {}

    bool atEnd() const noexcept { return position.isEmpty(); }
    juce::juce_wchar peek() const noexcept { return *position; }

    void advance() noexcept
    {
        if (! atEnd())
            position.getAndAdvance();
    }

    bool startsWith (const char* ascii) const noexcept
    {
        auto probe = position;
        for (; *ascii != 0; ++ascii)
            if (probe.getAndAdvance() != static_cast<juce::juce_wchar> (*ascii))
                return false;  // a mismatch or the end: never read on from there
        return true;
    }

    bool skip (const char* ascii) noexcept
    {
        if (! startsWith (ascii))
            return false;
        position += static_cast<int> (std::strlen (ascii));
        return true;
    }

    /** Moves past the next occurrence of ascii; false, at the end, when there is none. */
    bool skipPast (const char* ascii) noexcept
    {
        for (; ! atEnd(); advance())
            if (skip (ascii))
                return true;
        return false;
    }

    /** XML's blanks only (JUCE's reader also takes other Unicode spaces). True when any were skipped. */
    bool skipBlanks() noexcept
    {
        const auto start = position;
        while (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n')
            advance();
        return position != start;
    }

    bool readName (Span& name) noexcept
    {
        name = { position, 0 };
        for (; isNameCharacter (peek()); advance())
            ++name.length;
        return name.length > 0;
    }

    static bool sameName (const Span& a, const Span& b) noexcept
    {
        return a.length == b.length && a.start.compareUpTo (b.start, a.length) == 0;
    }

private:
    // The characters JUCE's reader takes into a tag or attribute name.
    static bool isNameCharacter (juce::juce_wchar c) noexcept
    {
        if (c < 128)
            return juce::CharacterFunctions::isLetterOrDigit (static_cast<char> (c)) || c == '_' || c == '-'
                || c == ':' || c == '.';
        return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
    }

    juce::String::CharPointerType position;
};

// A Unicode scalar value other than zero (which a string cannot hold).
bool isCharacterCode (juce::uint64 code) noexcept
{
    return code > 0 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
}

/** At "&": one whole reference, in the forms and lengths JUCE's reader reads correctly. */
bool readReference (XmlCursor& in) noexcept
{
    in.advance();

    if (in.skip ("#"))
    {
        const bool hex = in.skip ("x");
        // JUCE's reader takes at most 8 hexadecimal or 12 decimal digits and misreads longer numbers.
        const int maxDigits = hex ? 8 : 12;
        juce::uint64 code = 0;
        int digits = 0;

        for (; in.peek() != ';'; in.advance())
        {
            const auto c = in.peek();
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue (c) : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (digit < 0 || ++digits > maxDigits)
                return false;
            code = code * (hex ? 16u : 10u) + static_cast<juce::uint64> (digit);
        }

        in.advance();
        return digits > 0 && isCharacterCode (code);
    }

    for (const auto* entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        if (in.skip (entity))
            return true;

    return false;
}

bool readComment (XmlCursor& in) noexcept
{
    return in.skip ("<!--") && in.skipPast ("-->");
}

bool readInstruction (XmlCursor& in) noexcept
{
    XmlCursor::Span target;
    return in.skip ("<?") && in.readName (target) && in.skipPast ("?>");
}

/** True when no name is given twice. XML allows an attribute once per element; JUCE's reader keeps
    every copy, and a tree made from them holds the name twice: it reads and writes the first copy
    only and saves both, so a state restores otherwise than it ran. */
bool areDistinct (std::vector<juce::String>& names)
{
    std::sort (names.begin(), names.end());
    return std::adjacent_find (names.begin(), names.end()) == names.end();
}

/** At "<" of a start tag: its name and attributes, each named once, up to its ">" or "/>". An element
    left open goes on the stack. */
bool readStartTag (XmlCursor& in, std::vector<XmlCursor::Span>& open, int maxDepth)
{
    XmlCursor::Span name;
    in.advance();

    if (! in.readName (name) || static_cast<int> (open.size()) >= maxDepth)
        return false;

    std::vector<juce::String> attributeNames;

    for (;;)
    {
        const bool blank = in.skipBlanks();

        if (in.skip ("/>"))
            return areDistinct (attributeNames);

        if (in.skip (">"))
        {
            open.push_back (name);
            return areDistinct (attributeNames);
        }

        XmlCursor::Span attribute;
        if (! blank || ! in.readName (attribute))
            return false;

        attributeNames.emplace_back (attribute.start, static_cast<size_t> (attribute.length));

        in.skipBlanks();
        if (! in.skip ("="))
            return false;
        in.skipBlanks();

        const auto quote = in.peek();
        if (quote != '"' && quote != '\'')
            return false;

        for (in.advance(); in.peek() != quote;)
        {
            if (in.atEnd() || in.peek() == '<')
                return false;
            if (in.peek() != '&')
                in.advance();
            else if (! readReference (in))
                return false;
        }

        in.advance();
    }
}

/** At "<" of the root: the whole element with everything inside it. */
bool readRootElement (XmlCursor& in, int maxDepth)
{
    std::vector<XmlCursor::Span> open;
    open.reserve (static_cast<size_t> (juce::jlimit (0, 256, maxDepth)));

    if (in.peek() != '<' || ! readStartTag (in, open, maxDepth))
        return false;

    while (! open.empty())
    {
        if (in.skip ("</"))
        {
            XmlCursor::Span name;
            if (! in.readName (name) || ! XmlCursor::sameName (name, open.back()))
                return false;
            in.skipBlanks();
            if (! in.skip (">"))
                return false;
            open.pop_back();
        }
        else if (in.startsWith ("<!--"))
        {
            if (! readComment (in))
                return false;
        }
        else if (in.skip ("<![CDATA["))
        {
            if (! in.skipPast ("]]>"))
                return false;
        }
        else if (in.peek() == '<')
        {
            // Instructions and declarations in here have no name and fail as start tags.
            if (! readStartTag (in, open, maxDepth))
                return false;
        }
        else if (in.peek() == '&')
        {
            if (! readReference (in))
                return false;
        }
        else if (in.atEnd())
        {
            return false;
        }
        else
        {
            in.advance();
        }
    }

    return true;
}

/** UTF-8 by RFC 3629: each character in its shortest form, no surrogate halves, nothing above
    U+10FFFF. JUCE's own check lets overlong forms through ("\xc0\x80" for a zero), and its string
    class counts such a text by its characters but copies it by its bytes: a copy then writes past
    the storage it counted. The bytes hold no zero. */
bool isStrictUtf8 (const unsigned char* bytes, int size) noexcept
{
    for (int i = 0; i < size;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The sequence's length, and the range of its second byte that keeps it in shortest form
        // and below the surrogates (after 0xed) or U+10FFFF (after 0xf4).
        int length = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            length = 2;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
        {
            return false;   // a continuation byte, 0xc0 or 0xc1 (always overlong), or above 0xf4
        }

        if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;

        for (int k = 2; k < length; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

        i += length;
    }

    return true;
}

/** UTF-16 by RFC 2781, after its byte-order mark (which gives the order), up to the first zero unit or
    the end: a high surrogate followed by a low one is one character. An unpaired or reversed surrogate
    half is damaged, and so is a byte left over at the end (a unit cut off). JUCE's own reader keeps
    each unit as a character, so a pair became two surrogate code points, which its writer then writes
    as two references no reader takes. The bytes need no alignment. */
std::optional<juce::String> decodeUtf16 (const unsigned char* bytes, int size)
{
    const bool bigEndian = bytes[0] == 0xfe;
    const auto unitAt = [bytes, bigEndian] (int i) -> juce::juce_wchar
    {
        return bigEndian ? static_cast<juce::juce_wchar> ((bytes[i] << 8) | bytes[i + 1])
                         : static_cast<juce::juce_wchar> (bytes[i] | (bytes[i + 1] << 8));
    };
    const auto isHigh = [] (juce::juce_wchar unit) { return unit >= 0xd800 && unit <= 0xdbff; };
    const auto isLow = [] (juce::juce_wchar unit) { return unit >= 0xdc00 && unit <= 0xdfff; };

    std::vector<juce::juce_wchar> characters;
    characters.reserve (static_cast<std::size_t> (size / 2));
    int i = 2;

    for (; i + 1 < size; i += 2)
    {
        const auto unit = unitAt (i);

        if (unit == 0)
            break;

        if (isLow (unit))
            return std::nullopt;

        if (! isHigh (unit))
        {
            characters.push_back (unit);
            continue;
        }

        if (i + 3 >= size || ! isLow (unitAt (i + 2)))
            return std::nullopt;

        characters.push_back (0x10000 + ((unit - 0xd800) << 10) + (unitAt (i + 2) - 0xdc00));
        i += 2;
    }

    if (i + 1 == size)
        return std::nullopt;

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
} // namespace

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

    // UTF-16 is known by its byte-order mark alone.
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return decodeUtf16 (reinterpret_cast<const unsigned char*> (bytes), size);

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    if (const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, static_cast<size_t> (size))))
        size = static_cast<int> (zero - bytes);

    if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (bytes), size))
        return std::nullopt;

    return juce::String::fromUTF8 (bytes, size);
}

std::optional<juce::String> loadFile (const juce::File& file)
{
    // Read from the opened file to its end: a writer renaming a new file into place meanwhile leaves
    // this read the old text whole, where a read sized by the path would mix the two.
    const auto data = QVXPlatform::readWholeFile (file);

    if (! data.has_value())
        return std::nullopt;

    return fromBytes (data->getData(), data->getSize());
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, int maxDepth)
{
    if (! isWellFormedXml (text, maxDepth))
        return nullptr;

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, int maxDepth)
{
    const auto text = loadFile (file);
    return text.has_value() ? parseXml (*text, maxDepth) : nullptr;
}

bool isWellFormedXml (const juce::String& text, int maxDepth)
{
    XmlCursor in (text.getCharPointer());

    for (in.skipBlanks(); in.startsWith ("<?") || in.startsWith ("<!--"); in.skipBlanks())
        if (! (in.startsWith ("<?") ? readInstruction (in) : readComment (in)))
            return false;

    if (! readRootElement (in, maxDepth))
        return false;

    for (in.skipBlanks(); ! in.atEnd(); in.skipBlanks())
        if (! in.startsWith ("<!--") || ! readComment (in))
            return false;

    return true;
}
} // namespace QVXSafeText
