/*
 * Pins the look-and-feel's typeface choice, popup menu sizes and drawing, and tooltip placement to
 * exact results. Apart from the static item layout, each test hands its body to onMessageThread
 * and builds a look-and-feel of its own there, so no state passes from one test to the next. Sizes
 * are compared with the arithmetic redone in the test, and drawing is checked by rendering into
 * transparent ARGB images and reading pixels or the box of drawn pixels back. The ticked item test
 * takes its sample points from getPopupItemLayout, so they move along with the layout.
 */
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/ui/toolkit/QVXLookAndFeel.h"
#include "tests/support/QVXDrawnGlyph.h"
#include "tests/support/QVXToolkitFixture.h"

namespace Colors = QVXInterfaceDefines::Colors;
namespace Fonts = QVXInterfaceDefines::Fonts;

using QVXLookAndFeelTest = QVXToolkitFixture;

TEST_F (QVXLookAndFeelTest, InterStylesMapToTheEmbeddedSemiBoldOthersResolveThroughJuce)
{
    onMessageThread ([]
    {
        QVXLookAndFeel lookAndFeel;
        const auto embedded = Fonts::INTER_SEMIBOLD.get();

        struct Case { const char* family; const char* style; bool mapped; };
        for (const auto c : { Case { "Inter", "SemiBold", true }, Case { "Inter", "Medium", true },
                              Case { "Inter", "Regular", true }, Case { "Inter", "Bold", false },
                              Case { "Inter", "semibold", false }, Case { "DejaVu Sans", "Regular", false } })
        {
            SCOPED_TRACE (testing::Message() << c.family << " " << c.style);
            const juce::Font font (c.family, c.style, 12.0f);
            // Compares typeface identity, not names: Medium and Regular must yield the very object
            // that holds the embedded SemiBold. Style text is matched exactly, so "semibold" in
            // lower case must resolve to something else.
            EXPECT_EQ (lookAndFeel.getTypefaceForFont (font) == embedded, c.mapped);
        }
    });
}

TEST_F (QVXLookAndFeelTest, InstalledFacesFoundByNameDrawWhatTheyLackFromAFaceThatHasIt)
{
    onMessageThread ([]
    {
        QVXLookAndFeel lookAndFeel;
        const auto kanji = juce::String::charToString (0x97F3);

        // JUCE's own widgets ask for installed faces by name, the default sans among them.
        for (const auto& font : { juce::Font ("DejaVu Sans", "Book", 12.0f), juce::Font ("Inter", "Bold", 12.0f), juce::Font (12.0f) })
        {
            SCOPED_TRACE (font.getTypefaceName().toStdString());
            const auto typeface = lookAndFeel.getTypefaceForFont (font);
            ASSERT_NE (typeface, nullptr);
            EXPECT_EQ (lookAndFeel.getTypefaceForFont (font), typeface);   // made once

            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface->getGlyphPositions ("A" + kanji, glyphs, offsets);
            // One glyph per character is required before the loop indexes both. A failed ASSERT
            // returns from the lambda alone, which skips the remaining fonts as well.
            ASSERT_EQ (glyphs.size(), 2);
            for (int i = 0; i < 2; ++i)
            {
                const auto drawn = QVXDrawnGlyph::of (typeface, glyphs[i]);
                EXPECT_FALSE (drawn.isMissingBox()) << i;
                EXPECT_FALSE (drawn.replaced) << i;
                // Index 0 is the Latin letter and must come from the requested face; index 1 is
                // the kanji and must come from a face with another name. Together with the missing
                // box check this tells a real fallback from a blank or placeholder glyph.
                EXPECT_EQ (drawn.face->getName() == typeface->getName(), i == 0) << i;
            }
        }
    });
}

TEST_F (QVXLookAndFeelTest, IdealItemSizesOfSeparatorsHeadersAndItems)
{
    onMessageThread ([]
    {
        QVXLookAndFeel lookAndFeel;
        int w = 0, h = 0;

        struct Separator { int standard, width, height; };
        for (const auto c : { Separator { 0, 50, 10 }, Separator { 24, 50, 2 } })
        {
            // The width stays 50 whatever the standard height. A standard height of 0 means none
            // was given and yields 10, while 24 yields 2, which agrees with a tenth rounded down.
            lookAndFeel.getIdealPopupMenuItemSize ("", true, c.standard, w, h);
            EXPECT_EQ (w, c.width);
            EXPECT_EQ (h, c.height);
        }

        // The default popup font is 17 units high; a standard height of 21 caps it at 21 / 1.3.
        for (const auto standard : { 0, 21 })
        {
            SCOPED_TRACE (standard);
            auto font = lookAndFeel.getPopupMenuFont();
            // Repeats the cap on the measuring font, since text width depends on it too: 21 / 1.3
            // is about 16.15, below 17, so the smaller font is used. With 0 the font stays at 17.
            if (standard > 0)
                font.setHeight (juce::jmin (font.getHeight(), (float) standard / 1.3f));

            lookAndFeel.getIdealPopupMenuItemSize ("HEADER_Support", false, standard, w, h);
            // Truncated, not rounded: a 17 unit font gives 21 for a header and 25 for an item, the
            // capped 16.15 gives 20 and 24. The width adds twice this integer height, so a change
            // in height rounding shifts the width as well. The header is measured without its
            // prefix.
            EXPECT_EQ (h, (int) (font.getHeight() * 1.25f));
            EXPECT_EQ (w, (int) std::ceil (font.getStringWidthFloat ("Support")) + 2 * h);

            lookAndFeel.getIdealPopupMenuItemSize ("Support", false, standard, w, h);
            EXPECT_EQ (h, (int) (font.getHeight() * 1.5f));
            EXPECT_EQ (w, (int) std::ceil (font.getStringWidthFloat ("Support")) + 2 * h);
        }
    });
}

TEST_F (QVXLookAndFeelTest, ItemAreaIsReducedByFivePercentThenEdgeAndIconColumn)
{
    const auto layout = QVXLookAndFeel::getPopupItemLayout ({ 0, 0, 100, 20 });
    // 5 % of 100 is 5 and of 20 is 1, taken off at both ends: 100 - 10 = 90 and 20 - 2 = 18. The
    // font limit below is then 18 / 1.3.
    EXPECT_EQ (layout.reduced, juce::Rectangle<int> (5, 1, 90, 18));
    EXPECT_NEAR (layout.maxFontHeight, 13.85f, 0.01f);
    EXPECT_EQ (layout.edge, 5);
    // The edge comes off both ends of the reduced area: the icon column starts at 5 + 5 = 10 and
    // the remainder ends at 95 - 5 = 90. The column is 14 wide, the font limit rounded, which
    // leaves 90 - 24 = 66.
    EXPECT_EQ (layout.iconArea, juce::Rectangle<int> (10, 1, 14, 18));
    EXPECT_EQ (layout.remainder, juce::Rectangle<int> (24, 1, 66, 18));

    // 5 % of 50 and of 30 are 2.5 and 1.5: halves go to even.
    const auto halves = QVXLookAndFeel::getPopupItemLayout ({ 0, 0, 50, 30 });
    // Both insets become 2, so 50 - 4 = 46 and 30 - 4 = 26. Rounding halves up would inset 3
    // across and give a width of 44.
    EXPECT_EQ (halves.reduced, juce::Rectangle<int> (2, 2, 46, 26));
}

TEST_F (QVXLookAndFeelTest, TooltipOpensAwayFromTheNearestCornerAndStaysInsideTheParent)
{
    onMessageThread ([]
    {
        QVXLookAndFeel lookAndFeel;
        const juce::String text ("Feedback\n\nHow much of the output returns to the input.");
        const auto layout = lookAndFeel.layoutTooltipText (text);
        // The padding of 23 and 15 is added before truncating to int, the order the expected
        // bounds depend on.
        const auto w = (int) (layout.getWidth() + 23.0f), h = (int) (layout.getHeight() + 15.0f);
        EXPECT_LE (layout.getWidth(), 350.0f);

        const juce::Rectangle<int> parent (0, 0, 1000, 800);
        // The gaps differ by side: the box starts 24 to the right of the pointer but ends 12 to
        // its left, with 6 above or below. The parent's centre is (500, 400), so this pointer
        // opens right and down and the next one left and up.
        EXPECT_EQ (lookAndFeel.getTooltipBounds (text, { 100, 100 }, parent), juce::Rectangle<int> (124, 106, w, h));
        EXPECT_EQ (lookAndFeel.getTooltipBounds (text, { 900, 700 }, parent), juce::Rectangle<int> (900 - w - 12, 700 - h - 6, w, h));

        // Near the right edge in the upper half: to the left of the pointer, below it.
        EXPECT_EQ (lookAndFeel.getTooltipBounds (text, { 990, 10 }, parent), juce::Rectangle<int> (990 - w - 12, 16, w, h));

        // Pushed back inside a parent area too small for it, and shrunk to it.
        const juce::Rectangle<int> tiny (0, 0, 100, 20);
        EXPECT_TRUE (tiny.contains (lookAndFeel.getTooltipBounds (text, { 10, 5 }, tiny)));
    });
}

TEST_F (QVXLookAndFeelTest, TickedItemDrawsDotAndTextInTheLightColourAndHighlightedOnAPill)
{
    onMessageThread ([]
    {
        QVXLookAndFeel lookAndFeel;

        const auto render = [&lookAndFeel] (bool highlighted)
        {
            juce::Image image (juce::Image::ARGB, 200, 24, true);
            juce::Graphics g (image);
            // The flags follow JUCE's order: separator, active, highlighted, ticked, submenu.
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, highlighted, true, false, "Enable", {}, nullptr, nullptr);
            return image;
        };

        // The dot sits in the icon column (x 15 to 34 for this area); its centre takes the tick colour.
        const auto layout = QVXLookAndFeel::getPopupItemLayout ({ 0, 0, 200, 24 });
        const auto dot = layout.iconArea.getCentre();

        const auto plain = render (false);
        // Alpha is forced to 255 first, so this compares colour channels alone; the highlighted
        // checks below compare alpha too.
        EXPECT_EQ (plain.getPixelAt (dot.x, dot.y).withAlpha ((juce::uint8) 255), Colors::MONO_000);
        EXPECT_EQ (plain.getPixelAt (layout.reduced.getX() + 1, dot.y).getAlpha(), 0);   // no pill

        const auto highlighted = render (true);
        EXPECT_EQ (highlighted.getPixelAt (dot.x, dot.y), Colors::MONO_400);
        // The reduced area starts at 10, so this reads x 14, still left of the icon column at 15,
        // and meets the pill instead of the dot. MONO_000 changes role here: it is the dot on a
        // plain item and the pill on a highlighted one.
        EXPECT_EQ (highlighted.getPixelAt (layout.reduced.getX() + 4, dot.y), Colors::MONO_000);  // the pill
    });
}

TEST_F (QVXLookAndFeelTest, SectionHeaderDrawsOnlyTheTitleAfterThePrefix)
{
    onMessageThread ([]
    {
        QVXLookAndFeel lookAndFeel;
        const auto render = [&lookAndFeel] (const juce::String& name)
        {
            juce::Image image (juce::Image::ARGB, 200, 20, true);
            juce::Graphics g (image);
            lookAndFeel.drawPopupMenuSectionHeader (g, { 0, 0, 200, 20 }, name);
            return image;
        };

        const auto titled = opaqueBounds (render ("HEADER_Log"));
        const auto plain = opaqueBounds (render ("Log"));   // no prefix: nothing drawn
        EXPECT_FALSE (titled.isEmpty());
        EXPECT_GE (titled.getX(), 28);
        EXPECT_TRUE (plain.isEmpty());
        EXPECT_LT (titled.getWidth(), 40);   // "Log" alone, the prefix never shows
    });
}
