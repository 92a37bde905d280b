#include "framework/constants/QVXInterfaceDefines.h"

#include "framework/platform/QVXFallbackTypeface.h"
#include "framework/platform/QVXFontFaces.h"

#include <BinaryData.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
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
juce::Typeface::Ptr createTypefaceOrDefault (const void* data, size_t numBytes, const juce::String& faceName)
{
    if (QVXFontFaces::holdsReadableFace (data, numBytes))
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
/** A face read from embedded bytes, the characters it maps (none known for the default sans that
    stands in for unreadable bytes), and the typeface the interface draws with: the face with the
    carried faces and the installed ones behind it. */
struct EmbeddedFace
{
    juce::Typeface::Ptr face;
    std::shared_ptr<const std::vector<juce::juce_wchar>> characters;
    juce::Typeface::Ptr shown;
};

/** The typefaces and fonts, made on first use and released when JUCE shuts down (its glyph caches
    must not outlive its leak checks); read again after that, they are made anew. */
class EmbeddedFaces : private juce::DeletedAtShutdown
{
public:
    EmbeddedFaces() = default;
    ~EmbeddedFaces() override { clearSingletonInstance(); }

    EmbeddedFace interSemiBold, shapiroSuperExtd, mPlusRounded, dejaVuSans, a2rgMono;
    /** The character map of every typeface made from readable embedded bytes, under the face and
        under the typeface shown. */
    std::map<const juce::Typeface*, std::shared_ptr<const std::vector<juce::juce_wchar>>> characterMaps;
    /** Installed faces JUCE found by name, with the carried faces behind them, by family and style. */
    std::map<juce::String, juce::Typeface::Ptr> installedWithFallback;
    std::optional<juce::Font> intertextXsm, intertextSm, intertextBase, intertextLg, intertextJumbo,
        displaytextSm, displaytextBase, a2rgMono12pt;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (EmbeddedFaces)
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedFaces)

const EmbeddedFace& embedded (EmbeddedFace EmbeddedFaces::*slot, const char* data, int numBytes, const char* faceName)
{
    auto& held = EmbeddedFaces::getInstance()->*slot;
    if (held.face == nullptr)
    {
        held.face = createTypefaceOrDefault (data, static_cast<size_t> (numBytes), faceName);
        if (auto characters = QVXFontFaces::readCharacterMap (data, static_cast<size_t> (numBytes)); ! characters.empty())
        {
            held.characters = std::make_shared<const std::vector<juce::juce_wchar>> (std::move (characters));
            EmbeddedFaces::getInstance()->characterMaps[held.face.get()] = held.characters;
        }
    }
    return held;
}

const EmbeddedFace& dejaVuFace()  { return embedded (&EmbeddedFaces::dejaVuSans, BinaryData::DejaVuSans_ttf, BinaryData::DejaVuSans_ttfSize, "DejaVu Sans"); }
const EmbeddedFace& roundedFace() { return embedded (&EmbeddedFaces::mPlusRounded, BinaryData::MTLmr3m_ttf, BinaryData::MTLmr3m_ttfSize, "Motoya L Maruberi"); }

/** The carried faces other faces fall back on, in order: DejaVu Sans for symbols and most alphabets
    (and the replacement character), then the rounded face for kana and kanji. */
std::vector<QVXFallbackTypeface::Face> carriedFacesBesides (const juce::Typeface* face)
{
    std::vector<QVXFallbackTypeface::Face> carried;
    for (const auto* fallback : { &dejaVuFace(), &roundedFace() })
        if (fallback->face.get() != face && fallback->characters != nullptr)
            carried.push_back ({ fallback->face, fallback->characters });
    return carried;
}

const juce::Typeface::Ptr& typeface (EmbeddedFace EmbeddedFaces::*slot, const char* data, int numBytes, const char* faceName)
{
    const auto& face = embedded (slot, data, numBytes, faceName);
    auto& held = EmbeddedFaces::getInstance()->*slot;
    if (held.shown == nullptr)
    {
        // Without a character map nothing tells which characters the face lacks: it draws them all.
        held.shown = face.characters == nullptr
                       ? face.face
                       : juce::Typeface::Ptr (new QVXFallbackTypeface ({ face.face, face.characters }, carriedFacesBesides (face.face.get()), true));
        if (face.characters != nullptr)
            EmbeddedFaces::getInstance()->characterMaps[held.shown.get()] = face.characters;
    }
    return held.shown;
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
    return found == maps.end() || std::binary_search (found->second->begin(), found->second->end(), character);
}

juce::Typeface::Ptr withFallback (const juce::Typeface::Ptr& installed)
{
    if (installed == nullptr || dynamic_cast<const QVXFallbackTypeface*> (installed.get()) != nullptr)
        return installed;

    auto& known = EmbeddedFaces::getInstance()->installedWithFallback;
    const auto key = installed->getName() + "\n" + installed->getStyle();
    if (const auto found = known.find (key); found != known.end())
        return found->second;

    juce::Typeface::Ptr shown = installed;
    if (const auto location = QVXFontFaces::findFace (installed->getName(), installed->getStyle()))
        if (auto characters = QVXFontFaces::readCharacterMap (*location); ! characters.empty())
            shown = new QVXFallbackTypeface ({ installed, std::make_shared<const std::vector<juce::juce_wchar>> (std::move (characters)) },
                                             carriedFacesBesides (nullptr), true);

    known[key] = shown;
    return shown;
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
