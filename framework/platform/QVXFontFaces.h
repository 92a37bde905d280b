#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

/** Font faces as the system supplies them: the characters a face maps (FreeType), the installed face
    that has a character or that a family and style name (fontconfig), and a typeface read from an
    installed file. JUCE 7 on Linux neither asks fontconfig nor reads more than the first face of a
    font collection. Message thread, or a thread holding its lock (typefaces are JUCE's). */
namespace QVXFontFaces
{
/** An installed face: its file and its index within the file (a collection holds several). */
struct Location
{
    juce::File file;
    int index = 0;

    bool operator== (const Location& other) const noexcept { return file == other.file && index == other.index; }
};

/** Whether FreeType reads a face from the bytes (JUCE's in-memory typeface must not be given bytes it
    cannot read: its FreeType wrapper then dereferences a null face). */
bool holdsReadableFace (const void* data, size_t numBytes);

/** The characters the face maps to a glyph of its own (its character map), ascending; empty when no
    face can be read there. */
std::vector<juce::juce_wchar> readCharacterMap (const void* data, size_t numBytes);
std::vector<juce::juce_wchar> readCharacterMap (const Location& location);

/** The installed scalable face fontconfig prefers for the character in a sans-serif text, when one
    has the character; colour (bitmap) faces are left out, as JUCE draws outlines only. Fontconfig
    loads its configuration at the first call (tens of milliseconds), callers keep the answers. */
std::optional<Location> findFaceWithCharacter (juce::juce_wchar character);

/** The installed face of exactly this family and style, when fontconfig knows one. */
std::optional<Location> findFace (const juce::String& family, const juce::String& style);

/** A typeface whose glyph outlines are read from the installed face as they are first drawn, as
    JUCE's own typefaces are; null when FreeType cannot open the face. Glyph codes are characters. */
juce::Typeface::Ptr openFace (const Location& location);
} // namespace QVXFontFaces
