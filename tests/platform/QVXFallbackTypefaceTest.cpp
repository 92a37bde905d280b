#include "framework/platform/QVXFallbackTypeface.h"

#include "framework/platform/QVXFontFaces.h"
#include "tests/support/QVXTestMessageThread.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <memory>

namespace
{
/** A face read from embedded bytes with its character map, as the interface's typefaces are made. */
QVXFallbackTypeface::Face embeddedFace (const char* data, int numBytes)
{
    return { juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (numBytes)),
             std::make_shared<const std::vector<juce::juce_wchar>> (QVXFontFaces::readCharacterMap (data, static_cast<size_t> (numBytes))) };
}

/** Inter, DejaVu Sans and the rounded face, made once per test. */
struct Faces
{
    QVXFallbackTypeface::Face inter = embeddedFace (BinaryData::InterSemiBold_otf, BinaryData::InterSemiBold_otfSize);
    QVXFallbackTypeface::Face dejaVu = embeddedFace (BinaryData::DejaVuSans_ttf, BinaryData::DejaVuSans_ttfSize);
    QVXFallbackTypeface::Face rounded = embeddedFace (BinaryData::MTLmr3m_ttf, BinaryData::MTLmr3m_ttfSize);

    /** Inter with the carried faces behind it, and no installed ones: the same answer on every machine. */
    juce::Typeface::Ptr carriedOnly() const { return new QVXFallbackTypeface (inter, { dejaVu, rounded }, false); }
};

struct Laid
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
};

Laid lay (juce::Typeface& typeface, const juce::String& text)
{
    Laid laid;
    typeface.getGlyphPositions (text, laid.glyphs, laid.offsets);
    return laid;
}

/** The text drawn in white on black, 32 points high, with its baseline at y = 40. */
juce::Image draw (const juce::Typeface::Ptr& typeface, const juce::String& text)
{
    juce::Image image (juce::Image::RGB, 200, 60, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (typeface).withPointHeight (32.0f));
    g.drawSingleLineText (text, 10, 40);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return differing;
}

int inkedPixels (const juce::Image& image)
{
    return differingPixels (image, juce::Image (juce::Image::RGB, image.getWidth(), image.getHeight(), true));
}

const juce::String germanAndKanji { juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e J\xc3\xb6rg \xe9\x9f\xb3") };   // Grüße Jörg 音
constexpr juce::juce_wchar kanjiSound = 0x97F3, sharpSign = 0x266F, hangulGa = 0xAC00;
} // namespace

class QVXFallbackTypefaceTest : public testing::Test
{
protected:
    void onMessageThread (std::function<void()> fn) { qvxOnMessageThread (std::move (fn)); }
};

TEST_F (QVXFallbackTypefaceTest, DrawsEachCharacterFromTheFirstFaceThatHasItAndAReplacementWhereNoneHas)
{
    onMessageThread ([]
    {
        const Faces faces;
        // The faces as the cases rely on them.
        ASSERT_FALSE (faces.inter.has (kanjiSound) || faces.dejaVu.has (kanjiSound) || faces.inter.has (sharpSign));
        ASSERT_TRUE (faces.rounded.has (kanjiSound) && faces.dejaVu.has (sharpSign) && faces.rounded.has (sharpSign));
        ASSERT_FALSE (faces.inter.has (hangulGa) || faces.dejaVu.has (hangulGa) || faces.rounded.has (hangulGa));

        auto typeface = faces.carriedOnly();
        auto& fallback = dynamic_cast<QVXFallbackTypeface&> (*typeface);
        EXPECT_EQ (fallback.getName(), faces.inter.typeface->getName());

        struct Case { juce::String text; juce::String facePerCharacter; };   // I(nter), D(ejaVu), R(ounded), ? replaced
        const Case cases[] = {
            { germanAndKanji, "IIIIIIIIIIIR" },
            // DejaVu comes first where both carried faces have the character.
            { juce::String ("C") + juce::String::charToString (sharpSign), "ID" },
            { juce::String::charToString (hangulGa) + "a" + juce::String::charToString (hangulGa), "?I?" },
            // A line break stays with the face whatever it maps.
            { juce::String::charToString (kanjiSound) + "\nx", "RII" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text.toStdString());
            const auto laid = lay (fallback, c.text);
            ASSERT_EQ (laid.glyphs.size(), c.text.length());
            ASSERT_EQ (laid.offsets.size(), c.text.length() + 1);

            for (int i = 0; i < laid.glyphs.size(); ++i)
            {
                const auto source = fallback.getGlyphSource (laid.glyphs[i]);
                const auto expected = c.facePerCharacter[i];
                EXPECT_EQ (source.character, c.text[i]) << i;
                EXPECT_EQ (source.replaced, expected == '?') << i;
                const auto& face = expected == 'D' || expected == '?' ? faces.dejaVu : expected == 'R' ? faces.rounded : faces.inter;
                EXPECT_EQ (source.typeface, face.typeface) << i;
                EXPECT_EQ (source.drawn, expected == '?' ? QVXFallbackTypeface::replacementCharacter : c.text[i]) << i;

                // Never a face's empty box: the face drawn from has the character drawn.
                if (c.text[i] >= 0x20)
                {
                    EXPECT_TRUE (face.has (source.drawn)) << i;
                    juce::Path outline;
                    EXPECT_TRUE (fallback.getOutlineForGlyph (laid.glyphs[i], outline)) << i;
                    EXPECT_EQ (outline.isEmpty(), c.text[i] == ' ') << i;
                }
            }
        }
    });
}

TEST_F (QVXFallbackTypefaceTest, MeasuresAndDrawsTheFacesOwnTextAsTheFaceAndOtherFacesAtTheTextsPointHeight)
{
    onMessageThread ([]
    {
        const Faces faces;
        auto typeface = faces.carriedOnly();

        // A text the face has whole: the face's own positions (its kerning pairs included) and pixels.
        for (const auto& text : { juce::String ("AVATAR To"), germanAndKanji.dropLastCharacters (2) })
        {
            SCOPED_TRACE (text.toStdString());
            const auto own = lay (*faces.inter.typeface, text), laid = lay (*typeface, text);
            EXPECT_EQ (laid.glyphs, own.glyphs);
            EXPECT_EQ (laid.offsets, own.offsets);
            EXPECT_EQ (typeface->getStringWidth (text), faces.inter.typeface->getStringWidth (text));
            EXPECT_EQ (differingPixels (draw (typeface, text), draw (faces.inter.typeface, text)), 0);
        }

        // Another face's glyph as that face draws it at the text's point height, on the same baseline.
        const auto kanji = juce::String::charToString (kanjiSound);
        const auto drawn = draw (typeface, kanji), own = draw (faces.rounded.typeface, kanji);
        EXPECT_GT (inkedPixels (own), 100);
        EXPECT_EQ (differingPixels (drawn, own), 0);

        // Runs follow one another: each run's advance is its face's at the text's point height.
        const auto scale = faces.inter.typeface->getHeightToPointsFactor() / faces.rounded.typeface->getHeightToPointsFactor();
        const auto mixed = lay (*typeface, "To" + kanji + "To");
        const auto interTo = lay (*faces.inter.typeface, "To"), roundedKanji = lay (*faces.rounded.typeface, kanji);
        ASSERT_EQ (mixed.offsets.size(), 6);
        EXPECT_FLOAT_EQ (mixed.offsets[2], interTo.offsets[2]);
        EXPECT_NEAR (mixed.offsets[3] - mixed.offsets[2], roundedKanji.offsets[1] * scale, 1.0e-5f);
        EXPECT_NEAR (mixed.offsets[5] - mixed.offsets[3], interTo.offsets[2], 1.0e-5f);
        EXPECT_NEAR (typeface->getStringWidth ("To" + kanji + "To"), mixed.offsets[5], 1.0e-5f);
    });
}

TEST_F (QVXFallbackTypefaceTest, TakesACharacterNoCarriedFaceHasFromTheInstalledFaceFontconfigNames)
{
    onMessageThread ([]
    {
        const Faces faces;
        // The build installs the rounded face's package, so fontconfig knows a face with the kanji.
        const auto location = QVXFontFaces::findFaceWithCharacter (kanjiSound);
        ASSERT_TRUE (location.has_value());
        const auto installedCharacters = QVXFontFaces::readCharacterMap (*location);
        ASSERT_TRUE (std::binary_search (installedCharacters.begin(), installedCharacters.end(), kanjiSound));

        juce::Typeface::Ptr first = new QVXFallbackTypeface (faces.inter, {}, true);
        juce::Typeface::Ptr second = new QVXFallbackTypeface (faces.dejaVu, {}, true);
        const auto kanji = juce::String::charToString (kanjiSound);
        juce::Typeface::Ptr installedFace;

        for (auto* typeface : { first.get(), second.get() })
        {
            auto& fallback = dynamic_cast<QVXFallbackTypeface&> (*typeface);
            const auto laid = lay (fallback, "a" + kanji);
            ASSERT_EQ (laid.glyphs.size(), 2);
            const auto source = fallback.getGlyphSource (laid.glyphs[1]);
            EXPECT_FALSE (source.replaced);
            ASSERT_NE (source.typeface, nullptr);
            EXPECT_NE (source.typeface, fallback.getPrimary().typeface);

            // One installed face for every typeface of the process, drawing outlines.
            if (installedFace == nullptr)
                installedFace = source.typeface;
            EXPECT_EQ (source.typeface, installedFace);
            juce::Path outline;
            EXPECT_TRUE (fallback.getOutlineForGlyph (laid.glyphs[1], outline));
            EXPECT_FALSE (outline.getBounds().isEmpty());
            EXPECT_GT (inkedPixels (draw (typeface, kanji)), 100);
        }

        // Without installed faces the same character has no face: the replacement shows it is missing.
        juce::Typeface::Ptr carriedOnly = new QVXFallbackTypeface (faces.inter, { faces.dejaVu }, false);
        auto& fallback = dynamic_cast<QVXFallbackTypeface&> (*carriedOnly);
        EXPECT_TRUE (fallback.getGlyphSource (lay (fallback, kanji).glyphs[0]).replaced);
    });
}
