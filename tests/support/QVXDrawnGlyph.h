#pragma once

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/platform/QVXFallbackTypeface.h"
#include "framework/platform/QVXFontFaces.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <map>
#include <vector>

/** What a glyph code of a typeface draws: the face and that face's character (through a fallback
    typeface to the face behind it; any other typeface is its own face and numbers its glyphs by
    character, as JUCE's FreeType typefaces do), the text's character, and whether the glyph stands
    for a character no face has. */
struct QVXDrawnGlyph
{
    juce::Typeface::Ptr face;
    juce::juce_wchar drawn = 0;
    juce::juce_wchar character = 0;
    bool replaced = false;

    static QVXDrawnGlyph of (const juce::Typeface::Ptr& typeface, int glyphCode)
    {
        if (const auto* fallback = dynamic_cast<const QVXFallbackTypeface*> (typeface.get()))
        {
            const auto source = fallback->getGlyphSource (glyphCode);
            return { source.typeface, source.drawn, source.character, source.replaced };
        }

        const auto c = static_cast<juce::juce_wchar> (glyphCode);
        return { typeface, c, c, false };
    }

    /** The face's empty box: a character the face it is drawn from does not have, by the character
        map of the embedded bytes or of the installed file the face was read from. */
    bool isMissingBox() const
    {
        if (face == nullptr || ! QVXInterfaceDefines::Fonts::hasGlyph (face, drawn))
            return true;

        const auto& characters = installedCharacters (face->getName(), face->getStyle());
        return ! characters.empty() && ! std::binary_search (characters.begin(), characters.end(), drawn);
    }

    /** The character map of the installed face of the family and style (empty when none), read once
        per process. Message thread. */
    static const std::vector<juce::juce_wchar>& installedCharacters (const juce::String& family, const juce::String& style)
    {
        static std::map<juce::String, std::vector<juce::juce_wchar>> known;
        const auto key = family + "\n" + style;
        auto found = known.find (key);
        if (found == known.end())
        {
            const auto location = QVXFontFaces::findFace (family, style);
            found = known.emplace (key, location.has_value() ? QVXFontFaces::readCharacterMap (*location) : std::vector<juce::juce_wchar>()).first;
        }
        return found->second;
    }
};
