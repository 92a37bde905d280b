#include "framework/constants/QVXInterfaceDefines.h"

#include <BinaryData.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace QVXInterfaceDefines
{
namespace Colors
{
namespace
{
    // Lightest first; the two-member pairs act as families of their own.
    const std::initializer_list<const juce::Colour*> families[] = {
        { &MONO_000, &MONO_100, &MONO_200, &MONO_300, &MONO_400, &MONO_500, &MONO_600, &MONO_700, &MONO_800, &MONO_900, &MONO_1000 },
        { &PURPS_100, &PURPS_200, &PURPS_300, &PURPS_400 },
        { &YELLOW_100, &YELLOW_200 },
        { &ORANGE_100, &ORANGE_200, &ORANGE_300, &ORANGE_400 },
        { &BLUE_100, &BLUE_200, &BLUE_300, &BLUE_400 },
        { &TEAL_100, &TEAL_200, &TEAL_300, &TEAL_400 },
        { &PINK_100, &PINK_200, &PINK_300, &PINK_400 },
        { &RED_100, &RED_200 },
        { &GREEN_100, &GREEN_200 },
    };
} // namespace

juce::Colour getLighterShade (juce::Colour colour)
{
    const auto opaque = colour.withAlpha (static_cast<juce::uint8> (0xFF));

    for (const auto& family : families)
    {
        const juce::Colour* lighter = nullptr;

        for (const auto* member : family)
        {
            if (*member == opaque)
                return lighter != nullptr ? lighter->withAlpha (colour.getAlpha()) : colour;

            lighter = member;
        }
    }

    return colour;
}
} // namespace Colors

namespace Fonts
{
namespace
{
/** Opens the face in the bytes with FreeType and hands it to use; false, without calling use, when
    FreeType cannot read a face there. */
template <typename Use>
bool withFreeTypeFace (const void* data, size_t numBytes, Use&& use)
{
    if (data == nullptr || numBytes == 0)
        return false;

    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    const auto readable = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), static_cast<FT_Long> (numBytes), 0, &face) == 0;

    if (readable)
        use (face);

    if (face != nullptr)
        FT_Done_Face (face);

    FT_Done_FreeType (library);
    return readable;
}

/** Whether FreeType reads a face from the bytes. JUCE's in-memory typeface must not be given bytes it
    cannot read: its FreeType wrapper then dereferences a null face. */
bool holdsReadableFace (const void* data, size_t numBytes)
{
    return withFreeTypeFace (data, numBytes, [] (FT_Face) {});
}

/** The characters the face in the bytes maps to a glyph (its character map), ascending; empty when
    FreeType cannot read a face there. */
std::vector<juce::juce_wchar> readCharacterMap (const void* data, size_t numBytes)
{
    std::vector<juce::juce_wchar> characters;
    withFreeTypeFace (data, numBytes, [&characters] (FT_Face face)
    {
        FT_UInt glyphIndex = 0;
        for (auto c = FT_Get_First_Char (face, &glyphIndex); glyphIndex != 0; c = FT_Get_Next_Char (face, c, &glyphIndex))
            characters.push_back (static_cast<juce::juce_wchar> (c));
    });

    std::sort (characters.begin(), characters.end());
    return characters;
}
} // namespace

juce::Typeface::Ptr createTypefaceOrDefault (const void* data, size_t numBytes, const juce::String& faceName)
{
    if (holdsReadableFace (data, numBytes))
        if (auto typeface = juce::Typeface::createSystemTypefaceFor (data, numBytes); typeface != nullptr && typeface->getName().isNotEmpty())
            return typeface;

    juce::Logger::writeToLog ("Interface font '" + faceName + "' could not be read; using the default sans-serif typeface");
    const juce::Font fallback (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    return juce::Font::getDefaultTypefaceForFont (fallback);
}

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float pointHeight, float kerningFactor)
{
    auto font = juce::Font (typeface).withPointHeight (pointHeight);
    font.setExtraKerningFactor (kerningFactor);
    return font;
}

namespace
{
/** The typefaces and fonts, made on first use and released when JUCE shuts down (its glyph caches
    must not outlive its leak checks); read again after that, they are made anew. */
class EmbeddedFaces : private juce::DeletedAtShutdown
{
public:
    EmbeddedFaces() = default;
    ~EmbeddedFaces() override { clearSingletonInstance(); }

    juce::Typeface::Ptr interSemiBold, shapiroSuperExtd, mPlusRounded, dejaVuSans, a2rgMono;
    /** The character map of every typeface made from readable embedded bytes; the default sans that
        stands in for an unreadable face has none. */
    std::map<const juce::Typeface*, std::vector<juce::juce_wchar>> characterMaps;
    std::optional<juce::Font> intertextXsm, intertextSm, intertextBase, intertextLg, intertextJumbo,
        displaytextSm, displaytextBase, a2rgMono12pt;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (EmbeddedFaces)
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedFaces)

const juce::Typeface::Ptr& typeface (juce::Typeface::Ptr EmbeddedFaces::*slot, const char* data, int numBytes, const char* faceName)
{
    auto& held = EmbeddedFaces::getInstance()->*slot;
    if (held == nullptr)
    {
        held = createTypefaceOrDefault (data, static_cast<size_t> (numBytes), faceName);
        if (auto characters = readCharacterMap (data, static_cast<size_t> (numBytes)); ! characters.empty())
            EmbeddedFaces::getInstance()->characterMaps[held.get()] = std::move (characters);
    }
    return held;
}

const juce::Font& font (std::optional<juce::Font> EmbeddedFaces::*slot, const juce::Typeface::Ptr& face, float pointHeight, float kerningFactor)
{
    auto& held = EmbeddedFaces::getInstance()->*slot;
    if (! held.has_value())
        held = makeFont (face, pointHeight, kerningFactor);
    return *held;
}
} // namespace

bool hasGlyph (const juce::Typeface::Ptr& typeface, juce::juce_wchar character)
{
    const auto& maps = EmbeddedFaces::getInstance()->characterMaps;
    const auto found = maps.find (typeface.get());
    return found == maps.end() || std::binary_search (found->second.begin(), found->second.end(), character);
}

namespace Makers
{
const juce::Typeface::Ptr& interSemiBold()
{
    return typeface (&EmbeddedFaces::interSemiBold, BinaryData::InterSemiBold_otf, BinaryData::InterSemiBold_otfSize, "Inter SemiBold");
}

const juce::Typeface::Ptr& shapiroSuperExtd()
{
    return typeface (&EmbeddedFaces::shapiroSuperExtd, BinaryData::LeagueMonoExtendedSemiBold_otf,
                     BinaryData::LeagueMonoExtendedSemiBold_otfSize, "League Mono Extended SemiBold");
}

const juce::Typeface::Ptr& mPlusRounded()
{
    return typeface (&EmbeddedFaces::mPlusRounded, BinaryData::MTLmr3m_ttf, BinaryData::MTLmr3m_ttfSize, "Motoya L Maruberi");
}

const juce::Typeface::Ptr& dejaVuSans()
{
    return typeface (&EmbeddedFaces::dejaVuSans, BinaryData::DejaVuSans_ttf, BinaryData::DejaVuSans_ttfSize, "DejaVu Sans");
}

// Every style gets the same extra letter spacing: kerning factor x point height = 0.2.
const juce::Font& intertextXsm()    { return font (&EmbeddedFaces::intertextXsm, interSemiBold(), 8.0f, 0.025f); }
const juce::Font& intertextSm()     { return font (&EmbeddedFaces::intertextSm, interSemiBold(), 10.0f, 0.02f); }
const juce::Font& intertextBase()   { return font (&EmbeddedFaces::intertextBase, interSemiBold(), 12.0f, 0.0167f); }
const juce::Font& intertextLg()     { return font (&EmbeddedFaces::intertextLg, interSemiBold(), 14.0f, 0.0143f); }
const juce::Font& intertextJumbo()  { return font (&EmbeddedFaces::intertextJumbo, interSemiBold(), 40.0f, 0.005f); }
const juce::Font& displaytextSm()   { return font (&EmbeddedFaces::displaytextSm, shapiroSuperExtd(), 16.0f, 0.0125f); }
const juce::Font& displaytextBase() { return font (&EmbeddedFaces::displaytextBase, shapiroSuperExtd(), 20.0f, 0.01f); }
} // namespace Makers
} // namespace Fonts

namespace Brisel::Makers
{
const juce::Typeface::Ptr& a2rgMono()
{
    return Fonts::typeface (&Fonts::EmbeddedFaces::a2rgMono, BinaryData::LeagueMonoMedium_otf, BinaryData::LeagueMonoMedium_otfSize, "League Mono Medium");
}

const juce::Font& a2rgMono12pt()
{
    return Fonts::font (&Fonts::EmbeddedFaces::a2rgMono12pt, a2rgMono(), 12.0f, 0.0f);
}
} // namespace Brisel::Makers
} // namespace QVXInterfaceDefines
