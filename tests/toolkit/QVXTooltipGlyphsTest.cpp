#include "framework/constants/QVXEffectPanelTooltips.h"
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXSpecialCharacters.h"
#include "framework/ui/toolkit/QVXLookAndFeel.h"
#include "tests/support/QVXDrawnGlyph.h"
#include "tests/support/QVXToolkitFixture.h"
#include "tests/support/QVXTooltipTables.h"

#include <cstdlib>
#include <map>

namespace Fonts = QVXInterfaceDefines::Fonts;

namespace
{
    constexpr float tooltipWidth = 350.0f;   // the look-and-feel's wrapping width

    /** What a laid-out text draws, by the face each glyph comes from. */
    struct DrawnGlyphs
    {
        std::map<juce::String, int> visibleGlyphsPerTypeface;
        juce::String lacking;     // characters drawn from a typeface that lacks them (its empty box),
                                  // and private-use characters, whose glyphs mean something else in every face
        float widestLine = 0.0f;

        int visibleGlyphs() const
        {
            int total = 0;
            for (const auto& [face, count] : visibleGlyphsPerTypeface)
                total += count;
            return total;
        }

        int visibleGlyphsIn (const juce::String& face) const
        {
            const auto found = visibleGlyphsPerTypeface.find (face);
            return found == visibleGlyphsPerTypeface.end() ? 0 : found->second;
        }
    };

    DrawnGlyphs inspect (const juce::TextLayout& layout)
    {
        DrawnGlyphs drawn;

        for (const auto& line : layout)
        {
            drawn.widestLine = juce::jmax (drawn.widestLine, line.getLineBoundsX().getEnd());

            for (const auto* run : line.runs)
            {
                const auto typeface = run->font.getTypefacePtr();

                for (const auto& glyph : run->glyphs)
                {
                    const auto source = QVXDrawnGlyph::of (typeface, glyph.glyphCode);
                    const auto c = source.character;
                    juce::Path outline;
                    typeface->getOutlineForGlyph (glyph.glyphCode, outline);

                    // Spaces and line breaks draw nothing; anything else must be its face's own glyph.
                    if (juce::CharacterFunctions::isWhitespace (c))
                    {
                        if (! outline.isEmpty())
                            drawn.lacking += c;
                        continue;
                    }

                    ++drawn.visibleGlyphsPerTypeface[source.face->getName()];
                    if (source.isMissingBox() || source.replaced || (source.drawn >= 0xE000 && source.drawn <= 0xF8FF))
                        drawn.lacking += c;
                }
            }
        }

        return drawn;
    }

    /** The tooltip as the look-and-feel draws it into its own bounds, with a transparent margin to
        the right and below where nothing may be drawn. */
    juce::Image drawTooltipWithMargin (QVXLookAndFeel& lookAndFeel, const juce::String& text, int margin)
    {
        const auto bounds = lookAndFeel.getTooltipBounds (text, {}, { 0, 0, 4000, 4000 });
        juce::Image image (juce::Image::ARGB, bounds.getWidth() + margin, bounds.getHeight() + margin, true);
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, text, bounds.getWidth(), bounds.getHeight());
        return image;
    }

    /** How many pixels of the right and bottom margin strips are drawn on. */
    int inkedPixelsInMargin (const juce::Image& image, int margin)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto right = image.getWidth() - margin, bottom = image.getHeight() - margin;
        int inked = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = y < bottom ? right : 0; x < image.getWidth(); ++x)
                inked += pixels.getPixelColour (x, y).getAlpha() > 0 ? 1 : 0;

        return inked;
    }

    const juce::String sharpSign { QVXSpecialCharacters::SharpSymbol };
}

using QVXTooltipGlyphsTest = QVXToolkitFixture;

TEST_F (QVXTooltipGlyphsTest, TheBoxDetectorSeesWhatInterAloneWouldDraw)
{
    onMessageThread ([]
    {
        // The faces as this test relies on them: Inter lacks the sharp sign, the fallback face has it.
        ASSERT_FALSE (Fonts::hasGlyph (Fonts::INTER_SEMIBOLD.get(), 0x266F));
        ASSERT_TRUE (Fonts::hasGlyph (Fonts::INTER_SEMIBOLD.get(), 'A'));
        ASSERT_TRUE (Fonts::hasGlyph (Fonts::SYMBOL_FALLBACK.get(), 0x266F));

        // Plain JUCE layout in Inter's face alone draws the sharp sign from Inter, which lacks it: the
        // empty box.
        const auto* interface = dynamic_cast<const QVXFallbackTypeface*> (Fonts::INTER_SEMIBOLD.get().get());
        ASSERT_NE (interface, nullptr);
        juce::AttributedString plain;
        plain.append ("C" + sharpSign + " major", juce::Font (interface->getPrimary().typeface).withPointHeight (10.0f));
        juce::TextLayout layout;
        layout.createLayout (plain, tooltipWidth);
        EXPECT_EQ (inspect (layout).lacking, sharpSign);
    });
}

TEST_F (QVXTooltipGlyphsTest, CharactersInterLacksAreDrawnFromTheFallbackFace)
{
    onMessageThread ([]
    {
        QVXLookAndFeel lookAndFeel;
        const auto inter = Fonts::INTER_SEMIBOLD->getName();
        const auto fallback = Fonts::SYMBOL_FALLBACK->getName();

        struct Case { juce::String text; int interGlyphs, fallbackGlyphs; };
        const Case cases[] = {
            // Symbols Inter has stay in Inter: one run, no fallback.
            { QVXSpecialCharacters::BulletPoint + " Off" + QVXSpecialCharacters::DegreesSymbol, 5, 0 },
            // A lacking symbol inside a word, at the start, at the end and twice in a row.
            { "C" + sharpSign + " major", 6, 1 },
            { sharpSign + "C", 1, 1 },
            { "Key\n\nF" + sharpSign, 4, 1 },
            { "F" + sharpSign + sharpSign, 1, 2 },
            // The fallback face's glyph sits on the same lines as the text around it.
            { "Raise by a semitone (" + sharpSign + ") or two.", 24, 1 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text.toStdString());
            const auto drawn = inspect (lookAndFeel.layoutTooltipText (c.text));
            EXPECT_EQ (drawn.lacking, juce::String());
            EXPECT_EQ (drawn.visibleGlyphsIn (inter), c.interGlyphs);
            EXPECT_EQ (drawn.visibleGlyphsIn (fallback), c.fallbackGlyphs);
        }

        // The fallback face's glyph keeps the text's point height: as tall as in a font of that face
        // at the text's point height.
        const auto layout = lookAndFeel.layoutTooltipText ("C" + sharpSign);
        ASSERT_EQ (layout.getNumLines(), 1);
        ASSERT_EQ (layout.getLine (0).runs.size(), 1);
        const auto& run = *layout.getLine (0).runs[0];
        ASSERT_EQ (run.glyphs.size(), 2);
        juce::Path drawnSharp, ownSharp;
        ASSERT_TRUE (run.font.getTypefacePtr()->getOutlineForGlyph (run.glyphs.getReference (1).glyphCode, drawnSharp));
        const auto fallbackFont = juce::Font (QVXDrawnGlyph::of (run.font.getTypefacePtr(), run.glyphs.getReference (1).glyphCode).face)
                                      .withPointHeight (Fonts::INTERTEXT_SM->getHeightInPoints());
        ASSERT_TRUE (fallbackFont.getTypefacePtr()->getOutlineForGlyph (0x266F, ownSharp));
        EXPECT_NEAR (drawnSharp.getBounds().getHeight() * run.font.getHeight(), ownSharp.getBounds().getHeight() * fallbackFont.getHeight(), 1.0e-3f);
    });
}

TEST_F (QVXTooltipGlyphsTest, PrivateUseWarningSignIsDrawnAsTheWarningSign)
{
    onMessageThread ([]
    {
        QVXLookAndFeel lookAndFeel;
        ASSERT_TRUE (QVXGlobalTooltips::RandomPreset.containsChar (0xE131));   // the text keeps its code point

        const auto layout = lookAndFeel.layoutTooltipText (QVXSpecialCharacters::WarningIcon + " Save first.");
        ASSERT_GT (layout.getNumLines(), 0);
        const auto& run = *layout.getLine (0).runs.getFirst();
        ASSERT_FALSE (run.glyphs.isEmpty());

        EXPECT_EQ (run.glyphs.getReference (0).glyphCode, 0x26A0);
        EXPECT_TRUE (Fonts::hasGlyph (run.font.getTypefacePtr(), 0x26A0));
    });
}

TEST_F (QVXTooltipGlyphsTest, EveryShownTextDrawsAGlyphForEverySymbolWithinTheTooltipWidth)
{
    onMessageThread ([]
    {
        QVXLookAndFeel lookAndFeel;
        const auto inter = Fonts::INTER_SEMIBOLD->getName();
        const auto fallback = Fonts::SYMBOL_FALLBACK->getName();
        int texts = 0, phaserWindowTexts = 0;

        for (const auto& table : QVXTooltipTables::allTables())
            for (const auto& entry : table.entries)
            {
                SCOPED_TRACE (juce::String (table.name) + "::" + entry.key);
                const auto& text = *entry.text;
                const auto drawn = inspect (lookAndFeel.layoutTooltipText (text));
                EXPECT_EQ (drawn.lacking, juce::String());
                EXPECT_LE (drawn.widestLine, tooltipWidth);

                // Every other character is drawn as one glyph of Inter or of the fallback face.
                int visible = 0;
                for (auto p = text.getCharPointer(); ! p.isEmpty();)
                    visible += juce::CharacterFunctions::isWhitespace (p.getAndAdvance()) ? 0 : 1;
                EXPECT_EQ (drawn.visibleGlyphsIn (inter) + drawn.visibleGlyphsIn (fallback), visible);
                EXPECT_EQ (drawn.visibleGlyphs(), visible);

                // Drawn into its own bounds, nothing lands in the margin beyond them.
                const int margin = 24;
                const auto image = drawTooltipWithMargin (lookAndFeel, text, margin);
                EXPECT_EQ (inkedPixelsInMargin (image, margin), 0);

                ++texts;
                phaserWindowTexts += QVXTooltipTables::isPhaserWindowTable (table) ? 1 : 0;
            }

        EXPECT_EQ (texts, 390);
        EXPECT_EQ (phaserWindowTexts, 46);
    });
}

TEST_F (QVXTooltipGlyphsTest, ScreenshotsOfTheWarningAndBulletTooltips)
{
    onMessageThread ([]
    {
        QVXLookAndFeel lookAndFeel;
        juce::TooltipWindow window (nullptr, 0);
        window.setLookAndFeel (&lookAndFeel);

        struct Shot { const char* file; const juce::String& text; };
        for (const auto& shot : { Shot { "tooltip-warning.png", QVXGlobalTooltips::RandomPreset },
                                  Shot { "tooltip-bullets.png", QVXSharedEffectTooltips::SoftClipLimiterButton } })
        {
            SCOPED_TRACE (shot.file);
            window.displayTip ({ 200, 200 }, shot.text);
            const auto image = window.createComponentSnapshot (window.getLocalBounds());
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (window.getBounds(), lookAndFeel.getTooltipBounds (shot.text, { 200, 200 },
                                                                         juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea));

            // The pictures are kept for people to look at when a folder is named.
            if (const auto* folder = std::getenv ("TOVREN_SCREENSHOT_DIR"))
            {
                const auto file = juce::File (folder).getChildFile (shot.file);
                file.deleteFile();
                juce::FileOutputStream stream (file);
                EXPECT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream));
            }
        }

        window.hideTip();
        window.setLookAndFeel (nullptr);
    });
}
