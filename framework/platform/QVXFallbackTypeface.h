#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

/** A typeface that draws every character its face has from that face, and each other one from the
    first face that has it: the carried faces given, in order, then the installed face fontconfig
    names for it. A character no face has is drawn as the replacement character U+FFFD of the first
    face that has that one, so the text shows that something is missing. Control characters stay
    with the face. JUCE 7 on Linux has no fallback of its own: a font draws the face's empty box.

    Other faces' glyphs keep the text's point height and its baseline. A text the face has whole is
    measured and drawn by the face alone, kerning included; otherwise each run of characters from
    one face is measured by that face. Glyph codes of the face are its characters; a glyph from
    another face carries that face's place in its code (see getGlyphSource). Where each character
    comes from is worked out once per typeface. Every face must number its glyphs by character, as
    JUCE's FreeType typefaces do.

    Message thread, or a thread holding its lock, as JUCE's own typefaces. */
class QVXFallbackTypeface : public juce::Typeface
{
public:
    /** A face and the characters it maps to glyphs of its own, ascending. */
    struct Face
    {
        juce::Typeface::Ptr typeface;
        std::shared_ptr<const std::vector<juce::juce_wchar>> characters;

        bool has (juce::juce_wchar character) const;
    };

    /** The name and style are the primary face's. useInstalledFaces: ask fontconfig for characters
        no carried face has. */
    QVXFallbackTypeface (Face primary, std::vector<Face> carried, bool useInstalledFaces);
    ~QVXFallbackTypeface() override;

    static constexpr juce::juce_wchar replacementCharacter = 0xFFFD;

    /** What a glyph code of this typeface draws: the face, the character of that face drawn
        (U+FFFD for a replaced one), and the character of the text. */
    struct GlyphSource
    {
        juce::Typeface::Ptr typeface;
        juce::juce_wchar drawn = 0;
        juce::juce_wchar character = 0;
        bool replaced = false;
    };
    GlyphSource getGlyphSource (int glyphCode) const;

    const Face& getPrimary() const noexcept { return sources.front().face; }

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphCode, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphCode, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override;

private:
    struct Source
    {
        Face face;
        float scale = 1.0f;   // of this face's units in the primary's: the same point height
    };

    /** The index in sources of the face that draws the character (replacementSource when none). */
    int _sourceOf (juce::juce_wchar character);
    int _findOrAddSource (const Face& face);
    /** The source and the character its face draws for a glyph code; null source for a code this
        typeface never gave. */
    const Source* _decode (int glyphCode, juce::juce_wchar& drawn) const;

    static constexpr int characterBits = 21;   // Unicode ends at U+10FFFF
    static constexpr int replacementSource = (1 << (31 - characterBits)) - 1;

    /** Whether the primary face has the character: a bit per character of the Basic Multilingual
        Plane (8 KiB), its map beyond, so that a text the face has whole costs one look per character. */
    bool _primaryHas (juce::juce_wchar character) const noexcept;

    std::vector<Source> sources;   // the primary first, then the carried faces, then installed ones
    std::vector<std::uint64_t> primaryPlane;
    int replacementFace = -1;      // the source whose face draws U+FFFD; -1 when none does
    bool useInstalledFaces = true;
    std::unordered_map<juce::juce_wchar, int> sourceByCharacter;   // characters the primary lacks

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXFallbackTypeface)
};
