/*
 * Reads font faces through two libraries: fontconfig picks an installed face and FreeType opens
 * it. Both finders build a pattern, let fontconfig match it, check that the answer really is what
 * was asked for, and reduce it to a file and index. That Location can then go to readCharacterMap
 * or openFace, which open the face anew. Each opened face carries a FreeType library of its own,
 * so no FreeType state is shared between calls. Failures come back as null, empty or no value.
 */
#include "framework/platform/QVXFontFaces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <memory>

namespace QVXFontFaces
{
namespace
{
/** A FreeType library and one face opened in it; empty when FreeType could not open the face. */
class FreeTypeFace
{
public:
    FreeTypeFace (const void* data, size_t numBytes)
    {
        // FreeType reads from the caller's bytes without copying them, so they must outlive this
        // object. The open's result code is not needed: face stays null on failure, which is what
        // callers test. Index 0 means the first face of a collection.
        if (data != nullptr && numBytes > 0 && FT_Init_FreeType (&library) == 0)
            FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), static_cast<FT_Long> (numBytes), 0, &face);
    }

    explicit FreeTypeFace (const Location& location)
    {
        if (location.file.existsAsFile() && FT_Init_FreeType (&library) == 0)
            FT_New_Face (library, location.file.getFullPathName().toRawUTF8(), location.index, &face);
    }

    ~FreeTypeFace()
    {
        // The face goes before its library: FT_Done_FreeType also destroys the faces still open in
        // it, so the other order would release the face twice.
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    FT_Face get() const noexcept { return face; }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FreeTypeFace)
};

std::vector<juce::juce_wchar> characterMapOf (FT_Face face)
{
    std::vector<juce::juce_wchar> characters;
    if (face == nullptr)
        return characters;

    FT_UInt glyphIndex = 0;
    // The end of the map is told by a zero glyph index, not by the character code. A face with an
    // empty map gives zero at once, so the loop adds nothing.
    for (auto c = FT_Get_First_Char (face, &glyphIndex); glyphIndex != 0; c = FT_Get_Next_Char (face, c, &glyphIndex))
        characters.push_back (static_cast<juce::juce_wchar> (c));

    std::sort (characters.begin(), characters.end());
    return characters;
}

/** An outline in font units turned into a path of the typeface's units (ascent plus descent is 1,
    y grows downwards), as JUCE's own FreeType typefaces make them. */
juce::Path outlineToPath (FT_Outline& outline, float scale)
{
    // FreeType's callbacks are plain C function pointers, so the lambdas cannot capture; path and
    // scale reach them through the user pointer.
    struct Target
    {
        juce::Path path;
        float scale;
        juce::Point<float> at (const FT_Vector* v) const { return { scale * (float) v->x, -scale * (float) v->y }; }
    };

    // Zeroed shift and delta make FreeType hand over the coordinates unchanged, leaving all
    // scaling to Target::at.
    FT_Outline_Funcs funcs {};
    funcs.move_to = [] (const FT_Vector* to, void* user)
    {
        auto& t = *static_cast<Target*> (user);
        // FreeType reports no end of a contour, only the start of the next one, so the previous
        // contour is closed here and the last one after the decomposition.
        if (! t.path.isEmpty())
            t.path.closeSubPath();
        t.path.startNewSubPath (t.at (to));
        return 0;
    };
    funcs.line_to = [] (const FT_Vector* to, void* user)
    {
        auto& t = *static_cast<Target*> (user);
        t.path.lineTo (t.at (to));
        return 0;
    };
    funcs.conic_to = [] (const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto& t = *static_cast<Target*> (user);
        t.path.quadraticTo (t.at (control), t.at (to));
        return 0;
    };
    funcs.cubic_to = [] (const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
    {
        auto& t = *static_cast<Target*> (user);
        t.path.cubicTo (t.at (control1), t.at (control2), t.at (to));
        return 0;
    };

    Target target { {}, scale };
    // A failure part way drops the contours collected so far. An outline without contours, such as
    // a space, succeeds with an empty path.
    if (FT_Outline_Decompose (&outline, &funcs, &target) != 0)
        return {};

    if (! target.path.isEmpty())
        target.path.closeSubPath();
    return std::move (target.path);
}

/** A typeface on an installed face, its glyphs read on first use. */
class InstalledTypeface : public juce::CustomTypeface
{
public:
    // Needs a face that opened: the constructor reads it unchecked, and openFace tests it
    // beforehand.
    explicit InstalledTypeface (std::unique_ptr<FreeTypeFace> faceToUse) : face (std::move (faceToUse))
    {
        const auto* ft = face->get();
        const auto span = static_cast<float> (ft->ascender - ft->descender);
        // The descender is normally negative, so the difference is the full height. With ascender
        // 1900 and descender -500 the span is 2400, the ascent about 0.79, and a point at y 1200
        // lands at -0.5. Without a positive span the em size serves instead, held to at least 1
        // against division by zero.
        unitScale = span > 0.0f ? 1.0f / span : 1.0f / static_cast<float> (juce::jmax<FT_UShort> (1, ft->units_per_EM));
        setCharacteristics (juce::String::fromUTF8 (ft->family_name != nullptr ? ft->family_name : ""),
                            juce::String::fromUTF8 (ft->style_name != nullptr ? ft->style_name : ""),
                            span > 0.0f ? static_cast<float> (ft->ascender) * unitScale : 0.8f, L' ');
    }

    bool loadGlyphIfPossible (juce::juce_wchar character) override
    {
        auto* ft = face->get();
        const auto glyphIndex = FT_Get_Char_Index (ft, static_cast<FT_ULong> (character));

        // A character the face lacks gets no glyph: not the face's empty box.
        if (glyphIndex == 0
            || FT_Load_Glyph (ft, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
            || ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;

        // FT_LOAD_NO_SCALE leaves outline and advance in font units, so one factor fits both and
        // no size has to be set on the face. The glyph must be added before returning true,
        // because JUCE then looks it up in its own table.
        addGlyph (character, outlineToPath (ft->glyph->outline, unitScale), static_cast<float> (ft->glyph->metrics.horiAdvance) * unitScale);
        return true;
    }

private:
    std::unique_ptr<FreeTypeFace> face;
    float unitScale = 1.0f;
};

/** The file and index of a pattern fontconfig matched; none without a file. */
std::optional<Location> locationOf (FcPattern* pattern)
{
    // The string belongs to the pattern, so it is copied into the Location while the pattern is
    // alive.
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString (pattern, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
        return std::nullopt;
    if (FcPatternGetInteger (pattern, FC_INDEX, 0, &index) != FcResultMatch)
        index = 0;

    // A variable font's named instances share the file; the face index carries the instance above 16 bits.
    return Location { juce::File (juce::String::fromUTF8 (reinterpret_cast<const char*> (file))), index & 0xFFFF };
}

/** Fontconfig's best match for the pattern after its configured and default substitutions. */
struct MatchDeleter { void operator() (FcPattern* p) const { FcPatternDestroy (p); } };
using Pattern = std::unique_ptr<FcPattern, MatchDeleter>;

// Both substitutions alter the caller's pattern in place and must precede FcFontMatch. The caller
// still owns that pattern; the result is a separate one, possibly null, freed by its Pattern.
Pattern match (FcPattern* pattern)
{
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);
    FcResult result = FcResultNoMatch;
    return Pattern (FcFontMatch (nullptr, pattern, &result));
}
} // namespace

bool holdsReadableFace (const void* data, size_t numBytes)
{
    return FreeTypeFace (data, numBytes).get() != nullptr;
}

std::vector<juce::juce_wchar> readCharacterMap (const void* data, size_t numBytes)
{
    // The temporary face lives until the full expression ends, so the map is read before the face
    // closes.
    return characterMapOf (FreeTypeFace (data, numBytes).get());
}

std::vector<juce::juce_wchar> readCharacterMap (const Location& location)
{
    return characterMapOf (FreeTypeFace (location).get());
}

std::optional<Location> findFaceWithCharacter (juce::juce_wchar character)
{
    Pattern pattern (FcPatternCreate());
    auto* characters = FcCharSetCreate();
    if (pattern == nullptr || characters == nullptr)
    {
        // The character set has no owning wrapper, so it is released by hand on this path too.
        if (characters != nullptr)
            FcCharSetDestroy (characters);
        return std::nullopt;
    }

    FcCharSetAddChar (characters, static_cast<FcChar32> (character));
    FcPatternAddCharSet (pattern.get(), FC_CHARSET, characters);
    FcCharSetDestroy (characters);   // the pattern holds its own reference
    FcPatternAddString (pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
    FcPatternAddBool (pattern.get(), FC_SCALABLE, FcTrue);

    // The charset weighs more than the family in fontconfig's match, so the best match has the
    // character whenever any installed face has it; it is checked all the same.
    const auto best = match (pattern.get());
    if (best == nullptr)
        return std::nullopt;

    FcCharSet* has = nullptr;
    FcBool scalable = FcFalse, colour = FcFalse;
    if (FcPatternGetCharSet (best.get(), FC_CHARSET, 0, &has) != FcResultMatch || ! FcCharSetHasChar (has, static_cast<FcChar32> (character)))
        return std::nullopt;
    // An answer that does not state whether it is scalable is refused, whereas below one that does
    // not mention colour is accepted.
    if (FcPatternGetBool (best.get(), FC_SCALABLE, 0, &scalable) != FcResultMatch || scalable != FcTrue)
        return std::nullopt;
    if (FcPatternGetBool (best.get(), FC_COLOR, 0, &colour) == FcResultMatch && colour == FcTrue)
        return std::nullopt;

    return locationOf (best.get());
}

std::optional<Location> findFace (const juce::String& family, const juce::String& style)
{
    Pattern pattern (FcPatternCreate());
    if (pattern == nullptr || family.isEmpty())
        return std::nullopt;

    FcPatternAddString (pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));
    // An empty style is left out of both the request and the check, so whichever style of the
    // family fontconfig prefers is accepted.
    if (style.isNotEmpty())
        FcPatternAddString (pattern.get(), FC_STYLE, reinterpret_cast<const FcChar8*> (style.toRawUTF8()));

    const auto best = match (pattern.get());
    if (best == nullptr)
        return std::nullopt;

    // Fontconfig always answers with some face; only the one asked for counts.
    const auto names = [&best] (const char* element, const juce::String& wanted)
    {
        FcChar8* name = nullptr;
        // A face can carry several names, for instance in different languages, so each value is
        // compared, ignoring case, until the index runs past the last.
        for (int i = 0; FcPatternGetString (best.get(), element, i, &name) == FcResultMatch; ++i)
            if (wanted.equalsIgnoreCase (juce::String::fromUTF8 (reinterpret_cast<const char*> (name))))
                return true;
        return false;
    };

    if (! names (FC_FAMILY, family) || (style.isNotEmpty() && ! names (FC_STYLE, style)))
        return std::nullopt;

    return locationOf (best.get());
}

juce::Typeface::Ptr openFace (const Location& location)
{
    auto face = std::make_unique<FreeTypeFace> (location);
    // A face holding only bitmaps is refused here, since loadGlyphIfPossible takes nothing but
    // outlines.
    if (face->get() == nullptr || (face->get()->face_flags & FT_FACE_FLAG_SCALABLE) == 0)
        return nullptr;

    return new InstalledTypeface (std::move (face));
}
} // namespace QVXFontFaces
