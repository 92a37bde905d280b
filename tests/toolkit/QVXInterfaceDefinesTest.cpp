/*
 * Checks the product's colour steps and embedded fonts against tables of expected values. The
 * colour test is plain, while the font tests take the toolkit fixture and run their bodies through
 * onMessageThread. They build on one another: each style is tied to its typeface object, each
 * typeface to a family name and real outlines, then the character lookup and the fallback for bad
 * bytes are tried. Typefaces are compared by pointer, so the tests count on get() handing back a
 * shared object.
 */
#include "framework/constants/QVXInterfaceDefines.h"

#include "framework/constants/QVXSpecialCharacters.h"
#include "tests/support/QVXToolkitFixture.h"

#include <BinaryData.h>

namespace Colors = QVXInterfaceDefines::Colors;
namespace Fonts = QVXInterfaceDefines::Fonts;

// A step goes to the next lower number of the same family, as from MONO_1000 to MONO_900. The
// lightest entry of a family has nowhere to go and returns itself, and so does a colour that
// belongs to no family, such as 0xFF123456.
TEST (QVXInterfaceColorsTest, LighterShadeStepsOneUpItsFamilyKeepingAlpha)
{
    struct Case { juce::Colour in, expected; };
    const Case cases[] = {
        { Colors::MONO_400, Colors::MONO_300 },   { Colors::MONO_100, Colors::MONO_000 },
        { Colors::MONO_000, Colors::MONO_000 },   { Colors::MONO_1000, Colors::MONO_900 },
        { Colors::PURPS_200, Colors::PURPS_100 }, { Colors::YELLOW_200, Colors::YELLOW_100 },
        { Colors::GREEN_200, Colors::GREEN_100 }, { Colors::RED_100, Colors::RED_100 },
        { Colors::ORANGE_400, Colors::ORANGE_300 }, { Colors::BLUE_100, Colors::BLUE_100 },
        { Colors::TEAL_300, Colors::TEAL_200 },   { Colors::PINK_200, Colors::PINK_100 },
        { Colors::WHITE, Colors::WHITE },         { Colors::BLACK, Colors::BLACK },
        { juce::Colour (0xFF123456), juce::Colour (0xFF123456) },
        // A translucent copy is still recognised and keeps its alpha.
        { Colors::MONO_700.withAlpha (static_cast<juce::uint8> (0x40)), Colors::MONO_600.withAlpha (static_cast<juce::uint8> (0x40)) },
        { juce::Colour (0x00F2F2F5), juce::Colour (0x00F2F2F5) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in.toDisplayString (true).toStdString());
        // Comparing the packed 32-bit values makes alpha count, and also the red, green and blue
        // of the fully transparent last row, which must come back unchanged.
        EXPECT_EQ (Colors::getLighterShade (c.in).getARGB(), c.expected.getARGB());
    }
}

class QVXInterfaceFontsTest : public QVXToolkitFixture {};

TEST_F (QVXInterfaceFontsTest, EveryStyleHasItsTypefacePointHeightAndKerning)
{
    onMessageThread ([]
    {
        // The members are references, so the identity checks below look at the product's own font
        // objects and not at copies in the table.
        struct Case { const char* name; const Fonts::EmbeddedFont& font; const Fonts::EmbeddedTypeface& typeface; float points, kerning; };
        // Kerning is a share of the font height, and the Inter and Shapiro rows follow 0.2 divided
        // by the points: 0.2 / 8 = 0.025 and 0.2 / 40 = 0.005. Uneven results are rounded to four
        // places, 0.2 / 12 giving 0.0167, and the float comparison is tight enough to tell that
        // from the unrounded quotient.
        const Case cases[] = {
            { "INTERTEXT_XSM", Fonts::INTERTEXT_XSM, Fonts::INTER_SEMIBOLD, 8.0f, 0.025f },
            { "INTERTEXT_SM", Fonts::INTERTEXT_SM, Fonts::INTER_SEMIBOLD, 10.0f, 0.02f },
            { "INTERTEXT_BASE", Fonts::INTERTEXT_BASE, Fonts::INTER_SEMIBOLD, 12.0f, 0.0167f },
            { "INTERTEXT_LG", Fonts::INTERTEXT_LG, Fonts::INTER_SEMIBOLD, 14.0f, 0.0143f },
            { "INTERTEXT_JUMBO", Fonts::INTERTEXT_JUMBO, Fonts::INTER_SEMIBOLD, 40.0f, 0.005f },
            { "DISPLAYTEXT_SM", Fonts::DISPLAYTEXT_SM, Fonts::SHAPIRO_SUPER_EXTD, 16.0f, 0.0125f },
            { "DISPLAYTEXT_BASE", Fonts::DISPLAYTEXT_BASE, Fonts::SHAPIRO_SUPER_EXTD, 20.0f, 0.01f },
            { "A2RGMono12pt", QVXInterfaceDefines::Brisel::A2RGMono12pt, QVXInterfaceDefines::Brisel::A2RGMono, 12.0f, 0.0f },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const juce::Font& font = c.font;
            // The same object is required, not just an equal name: a style that loaded a second
            // copy of its face would fail here.
            EXPECT_EQ (font.getTypefacePtr().get(), c.typeface.get().get());
            // The point height is computed back from the font's height through the typeface's own
            // metrics, so it gets a tolerance.
            EXPECT_NEAR (font.getHeightInPoints(), c.points, 1.0e-3f);
            EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.kerning);
            EXPECT_EQ (font.getTypefaceName(), c.typeface->getName());
        }

        // The same object on every read: built once.
        EXPECT_EQ (&Fonts::INTERTEXT_SM.get(), &Fonts::INTERTEXT_SM.get());
    });
}

TEST_F (QVXInterfaceFontsTest, EveryEmbeddedFaceLoadsFromItsBytesAndDrawsGlyphs)
{
    onMessageThread ([]
    {
        struct Case { const Fonts::EmbeddedTypeface& typeface; const char* family; juce::String text; };
        const Case cases[] = {
            { Fonts::INTER_SEMIBOLD, "Inter", "Ag" },
            { Fonts::SHAPIRO_SUPER_EXTD, "League Mono", "Ag" },
            { QVXInterfaceDefines::Brisel::A2RGMono, "League Mono", "Ag" },
            // The rounded face exists for the signs the interface face lacks.
            { Fonts::MPLUS_ROUNDED, "Motoya", QVXSpecialCharacters::SharpSymbol + QVXSpecialCharacters::FlatSymbol },
            // The tooltips' fallback face exists for the symbols Inter lacks.
            { Fonts::SYMBOL_FALLBACK, "DejaVu Sans", QVXSpecialCharacters::SharpSymbol + QVXSpecialCharacters::FlatSymbol },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.family);
            // An ASSERT leaves only the lambda it stands in, which is enough here to keep the null
            // pointer from being used below.
            ASSERT_NE (c.typeface.get(), nullptr);
            EXPECT_TRUE (c.typeface->getName().containsIgnoreCase (c.family)) << c.typeface->getName();

            // Walks the text by code point and asks for one character at a time, so no ligature or
            // kerning pair can merge or shift the glyphs.
            for (auto p = c.text.getCharPointer(); ! p.isEmpty();)
            {
                const auto character = p.getAndAdvance();
                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                c.typeface->getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
                ASSERT_EQ (glyphs.size(), 1);
                // Glyph 0 is the "missing character" glyph of an OpenType font, so only a number
                // above it proves that the face maps the character.
                EXPECT_GT (glyphs[0], 0) << "no glyph for U+" << juce::String::toHexString (static_cast<int> (character));

                juce::Path outline;
                EXPECT_TRUE (c.typeface->getOutlineForGlyph (glyphs[0], outline));
                // A blank glyph such as a space has no outline, so the sample texts must hold
                // visible characters only.
                EXPECT_FALSE (outline.getBounds().isEmpty());
            }
        }
    });
}

TEST_F (QVXInterfaceFontsTest, HasGlyphReadsTheCharacterMapOfEmbeddedFaces)
{
    onMessageThread ([]
    {
        const juce::Typeface::Ptr defaultSans = juce::Font::getDefaultTypefaceForFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain));

        struct Case { const char* name; juce::Typeface::Ptr typeface; juce::juce_wchar character; bool has; };
        // The rows cover both answers and the edges: a control character has no glyph, and
        // 0x10FFFF, the highest Unicode code point, must end the lookup with false.
        const Case cases[] = {
            { "Inter A", Fonts::INTER_SEMIBOLD.get(), 'A', true },
            { "Inter bullet", Fonts::INTER_SEMIBOLD.get(), 0x2022, true },
            { "Inter warning sign", Fonts::INTER_SEMIBOLD.get(), 0x26A0, true },
            { "Inter sharp", Fonts::INTER_SEMIBOLD.get(), 0x266F, false },
            { "Inter line break", Fonts::INTER_SEMIBOLD.get(), '\n', false },
            { "DejaVu sharp", Fonts::SYMBOL_FALLBACK.get(), 0x266F, true },
            { "DejaVu last code point", Fonts::SYMBOL_FALLBACK.get(), 0x10FFFF, false },
            // A typeface not made from embedded bytes is not known: every character counts as present.
            { "default sans", defaultSans, 0x266F, true },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            EXPECT_EQ (Fonts::hasGlyph (c.typeface, c.character), c.has);
        }
    });
}

TEST_F (QVXInterfaceFontsTest, UnreadableFontBytesFallBackToTheDefaultSans)
{
    onMessageThread ([]
    {
        // The size passed below is that of the whole array, 31 bytes with the terminating zero.
        const char garbage[] = "this is not a font file at all";
        const auto fallback = Fonts::createTypefaceOrDefault (garbage, sizeof (garbage), "Broken");
        ASSERT_NE (fallback, nullptr);
        EXPECT_TRUE (fallback->getName().isNotEmpty());

        const auto none = Fonts::createTypefaceOrDefault (nullptr, 0, "Missing");
        ASSERT_NE (none, nullptr);
        // Unreadable bytes and no bytes at all must end in the same default face.
        EXPECT_EQ (none->getName(), fallback->getName());

        // The counter-check: with readable bytes the name must differ, or a function that returned
        // the default every time would pass the checks above.
        const auto inter = Fonts::createTypefaceOrDefault (BinaryData::InterSemiBold_otf, BinaryData::InterSemiBold_otfSize, "Inter");
        EXPECT_NE (inter->getName(), fallback->getName());
    });
}
