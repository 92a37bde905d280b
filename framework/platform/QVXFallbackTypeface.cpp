/*
 * Draws text with a primary face and fills in the characters it lacks from other faces, behind the
 * interface of one typeface. _sourceOf picks a face for each character and remembers the choice.
 * getGlyphPositions cuts the text into runs by that choice and packs the face's index into the
 * glyph codes, which the drawing methods unpack through _decode. Codes already handed out
 * therefore stay valid only while sources keeps its order and grows at its end. Installed faces
 * are opened through one process-wide list and join sources when a text first needs them.
 */
#include "framework/platform/QVXFallbackTypeface.h"

#include "framework/platform/QVXFontFaces.h"

#include <algorithm>
#include <optional>

namespace
{
/** The installed faces fontconfig named for characters, each opened once for every typeface of the
    process, and its answer for every character asked about (none included). Released when JUCE
    shuts down; the typefaces live on in whatever still holds them. Message thread. */
class InstalledFaces : private juce::DeletedAtShutdown
{
public:
    InstalledFaces() = default;
    // Clears the singleton's pointer, which would otherwise dangle once JUCE deletes the object at
    // shutdown.
    ~InstalledFaces() override { clearSingletonInstance(); }

    std::optional<QVXFallbackTypeface::Face> faceFor (juce::juce_wchar character)
    {
        // The -1 goes in before the search, so a character without a face is remembered too and
        // fontconfig is asked once per character. _open leaves answers alone, so the iterator
        // stays valid across the call.
        const auto [known, isNew] = answers.try_emplace (character, -1);
        if (isNew)
            known->second = _open (QVXFontFaces::findFaceWithCharacter (character), character);

        if (known->second < 0)
            return std::nullopt;
        return faces[static_cast<size_t> (known->second)].face;
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (InstalledFaces)

private:
    struct Opened
    {
        QVXFontFaces::Location location;
        QVXFallbackTypeface::Face face;
    };

    // A bound on what one process opens: a text in a hundred scripts draws the rest as replacements.
    static constexpr size_t maximumFaces = 64;

    int _open (const std::optional<QVXFontFaces::Location>& location, juce::juce_wchar character)
    {
        if (! location.has_value())
            return -1;

        // Two characters can lead to the same face. Reusing the opened one keeps a single typeface
        // pointer per location, by which _findOrAddSource recognises duplicates.
        const auto same = std::find_if (faces.begin(), faces.end(), [&] (const Opened& o) { return o.location == *location; });
        if (same != faces.end())
            return same->face.has (character) ? static_cast<int> (same - faces.begin()) : -1;

        if (faces.size() >= maximumFaces)
            return -1;

        auto typeface = QVXFontFaces::openFace (*location);
        auto characters = std::make_shared<const std::vector<juce::juce_wchar>> (QVXFontFaces::readCharacterMap (*location));
        if (typeface == nullptr)
            return -1;

        // The face is kept even when its map lacks this character, as a later character may be
        // found in it. An index is returned because push_back can move the elements.
        faces.push_back ({ *location, { typeface, characters } });
        return faces.back().face.has (character) ? static_cast<int> (faces.size() - 1) : -1;
    }

    std::vector<Opened> faces;
    std::unordered_map<juce::juce_wchar, int> answers;   // index in faces, or -1
};

JUCE_IMPLEMENT_SINGLETON (InstalledFaces)

/** Characters that draw nothing of a face's and mean something to the layout (line breaks, tabs). */
bool isControl (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}
} // namespace

bool QVXFallbackTypeface::Face::has (juce::juce_wchar character) const
{
    // The binary search relies on the map being in ascending order; a face without a map counts as
    // having no characters.
    return characters != nullptr && std::binary_search (characters->begin(), characters->end(), character);
}

// The primary's typeface must not be null: the base class reads its name and style before the body
// moves the face into sources.
QVXFallbackTypeface::QVXFallbackTypeface (Face primary, std::vector<Face> carried, bool useInstalled)
    : juce::Typeface (primary.typeface->getName(), primary.typeface->getStyle()),
      useInstalledFaces (useInstalled)
{
    sources.push_back ({ std::move (primary), 1.0f });
    primaryPlane.assign (0x10000 / 64, 0);
    // U+00E9 is 233, so it sets bit 41 of word 3 (3 * 64 + 41).
    if (const auto& characters = sources.front().face.characters)
        for (const auto c : *characters)
            if (c >= 0 && c < 0x10000)
                primaryPlane[static_cast<size_t> (c) / 64] |= std::uint64_t (1) << (c % 64);
    for (auto& face : carried)
        _findOrAddSource (face);

    // Runs after the carried faces are in and before any installed one can be, so the replacement
    // character comes from the primary or a carried face.
    for (size_t i = 0; i < sources.size() && replacementFace < 0; ++i)
        if (sources[i].face.has (replacementCharacter))
            replacementFace = static_cast<int> (i);
}

QVXFallbackTypeface::~QVXFallbackTypeface() = default;

int QVXFallbackTypeface::_findOrAddSource (const Face& face)
{
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i].face.typeface == face.typeface)
            return static_cast<int> (i);

    // An index must stay below replacementSource (1023), which marks replaced characters in glyph
    // codes; the highest index given out is 1022.
    if (face.typeface == nullptr || static_cast<int> (sources.size()) >= replacementSource)
        return -1;

    // The other face's glyphs at the text's point height: JUCE sizes a font by ascent plus descent,
    // which differ from face to face.
    const auto& primary = *sources.front().face.typeface;
    // With factors of 0.8 for the primary and 0.64 for this face, the scale is 1.25: this face
    // needs a height 1.25 times as large to reach the same points. A factor of zero leaves the
    // size as it is.
    const auto factor = face.typeface->getHeightToPointsFactor();
    sources.push_back ({ face, factor > 0.0f ? primary.getHeightToPointsFactor() / factor : 1.0f });
    return static_cast<int> (sources.size() - 1);
}

bool QVXFallbackTypeface::_primaryHas (juce::juce_wchar character) const noexcept
{
    if (character >= 0 && character < 0x10000)
        return (primaryPlane[static_cast<size_t> (character) / 64] >> (character % 64) & 1) != 0;
    return sources.front().face.has (character);
}

int QVXFallbackTypeface::_sourceOf (juce::juce_wchar character)
{
    // Returned before the cache is touched, so sourceByCharacter holds no entry for controls or
    // the primary's own characters.
    if (isControl (character) || _primaryHas (character))
        return 0;

    if (const auto known = sourceByCharacter.find (character); known != sourceByCharacter.end())
        return known->second;

    auto source = -1;
    for (size_t i = 1; i < sources.size() && source < 0; ++i)
        if (sources[i].face.has (character))
            source = static_cast<int> (i);

    // May append to sources, so a reference to one of its elements must not be held across a call
    // to _sourceOf. When the list is full the -1 falls through to the replacement.
    if (source < 0 && useInstalledFaces)
        if (const auto installed = InstalledFaces::getInstance()->faceFor (character))
            source = _findOrAddSource (*installed);

    // Without a face for U+FFFD the character stays with the primary, which draws whatever it has
    // for a missing one.
    if (source < 0)
        source = replacementFace >= 0 ? replacementSource : 0;

    sourceByCharacter[character] = source;
    return source;
}

const QVXFallbackTypeface::Source* QVXFallbackTypeface::_decode (int glyphCode, juce::juce_wchar& drawn) const
{
    // The bits above the low 21 are the source's index. The primary's codes are its own glyph
    // numbers and pass through whole, negative ones included.
    const auto source = glyphCode >= 0 ? glyphCode >> characterBits : 0;
    drawn = static_cast<juce::juce_wchar> (source == 0 ? glyphCode : glyphCode & ((1 << characterBits) - 1));

    if (source == replacementSource)
    {
        drawn = replacementCharacter;
        return replacementFace >= 0 ? &sources[static_cast<size_t> (replacementFace)] : nullptr;
    }

    return source < static_cast<int> (sources.size()) ? &sources[static_cast<size_t> (source)] : nullptr;
}

QVXFallbackTypeface::GlyphSource QVXFallbackTypeface::getGlyphSource (int glyphCode) const
{
    juce::juce_wchar drawn = 0;
    const auto* source = _decode (glyphCode, drawn);
    // Taken from the code and not from drawn, so a replaced character can still be told apart
    // although U+FFFD is what appears.
    const auto character = static_cast<juce::juce_wchar> (glyphCode >= 0 ? glyphCode & ((1 << characterBits) - 1) : glyphCode);
    return { source != nullptr ? source->face.typeface : nullptr, drawn, character, (glyphCode >> characterBits) == replacementSource };
}

// Line metrics are the primary's alone, so a fallback glyph does not change the height of a line.
float QVXFallbackTypeface::getAscent() const                 { return sources.front().face.typeface->getAscent(); }
float QVXFallbackTypeface::getDescent() const                { return sources.front().face.typeface->getDescent(); }
float QVXFallbackTypeface::getHeightToPointsFactor() const   { return sources.front().face.typeface->getHeightToPointsFactor(); }
bool QVXFallbackTypeface::isHinted() const                   { return sources.front().face.typeface->isHinted(); }

float QVXFallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    // The last offset is the right edge of the last glyph, hence the width.
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

void QVXFallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    auto& primary = *sources.front().face.typeface;

    // Most texts: the face alone, kerned as it kerns.
    auto whole = true;
    for (auto p = text.getCharPointer(); whole && ! p.isEmpty();)
        whole = _sourceOf (p.getAndAdvance()) == 0;

    if (whole)
    {
        primary.getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // The leading zero is added here because the whole-text path above gets its own from the
    // primary.
    xOffsets.add (0.0f);
    auto x = 0.0f;
    juce::Array<int> runGlyphs;
    juce::Array<float> runOffsets;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto start = p;
        const auto source = _sourceOf (*p);
        auto count = 0;
        // _sourceOf gives the same answer when asked again, so each run takes at least one
        // character and the outer loop moves on.
        while (! p.isEmpty() && _sourceOf (*p) == source)
        {
            ++p;
            ++count;
        }

        // replacementSource is a marker and no index, so the face is looked up through
        // replacementFace. One U+FFFD per character keeps the glyphs in step with the text.
        const auto replaced = source == replacementSource;
        const auto& from = sources[static_cast<size_t> (replaced ? replacementFace : source)];
        const auto runText = replaced ? juce::String::repeatedString (juce::String::charToString (replacementCharacter), count)
                                      : juce::String (start, p);

        runGlyphs.clearQuick();
        runOffsets.clearQuick();
        from.face.typeface->getGlyphPositions (runText, runGlyphs, runOffsets);

        auto character = start;
        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            const auto c = character.isEmpty() ? juce::juce_wchar() : character.getAndAdvance();
            // The code carries the text's character, not the run's glyph number, which works
            // because faces number glyphs by character. U+4E2D from source 2 becomes (2 << 21) |
            // 20013 = 4214317.
            glyphs.add (source == 0 ? runGlyphs[i] : (source << characterBits) | static_cast<int> (c));
            // Entry 0 is the run's start, so glyph i ends at entry i + 1. With x at 10, a scale of
            // 1.25 and an end at 8, the offset is 20.
            xOffsets.add (x + runOffsets[i + 1] * from.scale);
        }

        x += (runOffsets.isEmpty() ? 0.0f : runOffsets.getLast()) * from.scale;
    }
}

bool QVXFallbackTypeface::getOutlineForGlyph (int glyphCode, juce::Path& path)
{
    juce::juce_wchar drawn = 0;
    const auto* source = _decode (glyphCode, drawn);
    if (source == nullptr || ! source->face.typeface->getOutlineForGlyph (static_cast<int> (drawn), path))
        return false;

    // Scaling about the origin leaves the baseline, at y = 0, where it is.
    if (source->scale != 1.0f)
        path.applyTransform (juce::AffineTransform::scale (source->scale));
    return true;
}

juce::EdgeTable* QVXFallbackTypeface::getEdgeTableForGlyph (int glyphCode, const juce::AffineTransform& transform, float fontHeight)
{
    juce::juce_wchar drawn = 0;
    const auto* source = _decode (glyphCode, drawn);
    if (source == nullptr)
        return nullptr;

    // The face's scale applies before the caller's transform, and the height is scaled to match:
    // 20 at a scale of 1.25 asks the face for 25.
    return source->face.typeface->getEdgeTableForGlyph (static_cast<int> (drawn), juce::AffineTransform::scale (source->scale).followedBy (transform),
                                                        fontHeight * source->scale);
}
