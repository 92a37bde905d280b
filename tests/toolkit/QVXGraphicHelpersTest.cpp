#include "framework/ui/toolkit/QVXGraphicHelpers.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXSharedEffectTooltips.h"
#include "framework/constants/QVXSpecialCharacters.h"
#include "tests/support/QVXToolkitFixture.h"

#include <set>

namespace Colors = QVXInterfaceDefines::Colors;
namespace Symbols = QVXSpecialCharacters;

TEST (QVXGraphicHelpersTest, AccidentalsAreSpelledInAscii)
{
    struct Case { juce::String in; juce::String out; };
    const Case cases[] = {
        { "F" + Symbols::SharpSymbol + "m", "F#m" },
        { "B" + Symbols::FlatSymbol, "Bb" },
        { "C" + Symbols::DoubleSharpSymbol + " D" + Symbols::DoubleFlatSymbol, "C## Dbb" },
        { "Plain text 42%", "Plain text 42%" },
        { {}, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QVXGraphicHelpers::getEscapedMusicNoteString (c.in), c.out) << c.out;
}

TEST (QVXGraphicHelpersTest, DepthTooltipInsertsTheTrimmedTarget)
{
    EXPECT_EQ (QVXSharedEffectTooltips::getModDepthTooltip ("  Phaser Rate \t"),
               "Modulation Depth\n\nAdjust the depth of the internal modulation applied to Phaser Rate. "
               "Setting this to 0% will enable manual control with no modulation.");
}

TEST (QVXGraphicHelpersTest, CrescentIsClosedWithItsTipsOnTheInnerCircle)
{
    const auto areaOf = [] (const juce::Path& path)
    {
        double area = 0.0;
        juce::Point<float> first, previous;
        bool started = false;
        for (juce::PathFlatteningIterator i (path); i.next();)
        {
            if (! started) { first = { i.x1, i.y1 }; started = true; }
            area += static_cast<double> (i.x1) * i.y2 - static_cast<double> (i.x2) * i.y1;
            previous = { i.x2, i.y2 };
        }
        EXPECT_LT (previous.getDistanceFrom (first), 1.0e-3f);  // closed
        return std::abs (area) / 2.0;
    };

    EXPECT_NEAR (areaOf (QVXGraphicHelpers::createCrescent (50.0f, 50.0f, 10.0f, 10.0f, 0.7f)), 0.0, 1.0e-3);

    // Half an ellipse minus half a circle: pi R r / 2 - pi r^2 / 2, bulging right before turning.
    const auto crescent = QVXGraphicHelpers::createCrescent (0.0f, 0.0f, 12.0f, 8.0f, 0.0f);
    EXPECT_NEAR (areaOf (crescent), juce::MathConstants<double>::pi * (12.0 * 8.0 - 64.0) / 2.0, 0.5);
    EXPECT_NEAR (crescent.getBounds().getRight(), 12.0f, 0.05f);
    EXPECT_NEAR (crescent.getBounds().getX(), 0.0f, 0.05f);

    const auto turned = QVXGraphicHelpers::createCrescent (100.0f, 50.0f, 12.0f, 8.0f, juce::MathConstants<float>::pi);
    EXPECT_NEAR (turned.getBounds().getX(), 88.0f, 0.05f);   // now bulging left of the centre
    EXPECT_NEAR (turned.getBounds().getRight(), 100.0f, 0.05f);
}

class QVXGraphicHelpersDrawingTest : public QVXToolkitFixture {};

TEST_F (QVXGraphicHelpersDrawingTest, AngleGradientTurnsWithTheOffset)
{
    onMessageThread ([]
    {
        const auto draw = [] (const juce::ColourGradient& gradient, juce::Rectangle<int> area, float offset)
        {
            juce::Image image (juce::Image::ARGB, 120, 120, true);
            juce::Graphics g (image);
            QVXGraphicHelpers::fillAngleGradient (g, gradient, area, offset);
            return image;
        };
        const auto equal = [] (const juce::Image& a, const juce::Image& b)
        {
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                        return false;
            return true;
        };

        const juce::ColourGradient blackToWhite (juce::Colours::black, 0.0f, 0.0f, juce::Colours::white, 100.0f, 0.0f, false);
        const juce::Rectangle<int> area (10, 10, 100, 100);
        const auto still = draw (blackToWhite, area, 0.0f);
        EXPECT_TRUE (equal (still, draw (blackToWhite, area, 1.25f)));  // 0.8 x 1.25 is one whole turn
        EXPECT_FALSE (equal (still, draw (blackToWhite, area, 0.3f)));

        // The first colour starts at the left, the last ends there too; halfway round (right) is grey.
        EXPECT_LT (still.getPixelAt (10, 60).getBrightness(), 0.05f);
        EXPECT_NEAR (still.getPixelAt (109, 60).getBrightness(), 0.5f, 0.05f);
        EXPECT_EQ (opaqueBounds (still), area);

        // The lookup table has 3 x the distance of the gradient's points entries, at most 256 for two
        // colours: a disc large enough to show every entry shows about that many shades.
        const auto shadesFor = [] (float distance)
        {
            juce::Image large (juce::Image::ARGB, 400, 400, true);
            {
                juce::Graphics g (large);
                const juce::ColourGradient gradient (juce::Colours::black, 0.0f, 0.0f, juce::Colours::white, distance, 0.0f, false);
                QVXGraphicHelpers::fillAngleGradient (g, gradient, large.getBounds(), 0.0f);
            }
            std::set<juce::uint32> shades;
            for (int y = 0; y < 400; ++y)
                for (int x = 0; x < 400; ++x)
                    shades.insert (large.getPixelAt (x, y).getARGB());
            return static_cast<int> (shades.size());
        };
        const auto capped = shadesFor (100.0f), small = shadesFor (20.0f);
        EXPECT_GE (capped, 250);
        EXPECT_LE (capped, 256);
        EXPECT_GE (small, 55);
        EXPECT_LE (small, 60);

        // Translucent colours are premultiplied a second time: half-alpha white comes out at half grey.
        const juce::ColourGradient translucent (juce::Colours::white.withAlpha (0.5f), 0.0f, 0.0f,
                                                juce::Colours::white.withAlpha (0.5f), 100.0f, 0.0f, false);
        const auto faded = draw (translucent, area, 0.0f).getPixelAt (50, 50);
        EXPECT_NEAR (faded.getAlpha(), 128, 1);
        EXPECT_NEAR (faded.getRed(), 126, 2);   // 255 in an ordinary fill
    });
}

TEST_F (QVXGraphicHelpersDrawingTest, InnerShadowStaysInsideThePath)
{
    onMessageThread ([]
    {
        juce::Image image (juce::Image::ARGB, 60, 60, true);
        juce::Path circle;
        circle.addEllipse (10.0f, 10.0f, 40.0f, 40.0f);
        {
            juce::Graphics g (image);
            QVXGraphicHelpers::drawInnerShadow (g, circle, juce::Colours::black, 3, { 0, 1 });
        }

        // Nothing outside the circle's bounds (one pixel of anti-aliasing allowed).
        EXPECT_TRUE (opaqueBounds (image).toFloat().reduced (1.0f).getIntersection (circle.getBounds()) == opaqueBounds (image).toFloat().reduced (1.0f));
        EXPECT_FALSE (opaqueBounds (image).isEmpty());

        EXPECT_GT (image.getPixelAt (30, 11).getAlpha(), image.getPixelAt (30, 30).getAlpha());  // shade at the top edge
    });
}

TEST_F (QVXGraphicHelpersDrawingTest, DividerAndPanelsUseThePalette)
{
    onMessageThread ([]
    {
        juce::Image image (juce::Image::ARGB, 100, 60, true);
        {
            juce::Graphics g (image);
            QVXGraphicHelpers::drawHorizontalDividerLine (g, 5.5f, 0.0f, 100.0f, juce::Colours::transparentBlack, Colors::MONO_400, 1.0f);
            QVXGraphicHelpers::paintPopupPanelBackplate (g, { 0, 10, 100, 50 }, 4.0f, false);
        }

        EXPECT_EQ (image.getPixelAt (50, 5), Colors::MONO_400);
        EXPECT_LT (image.getPixelAt (1, 5).getAlpha(), 20);
        EXPECT_EQ (image.getPixelAt (50, 11).getAlpha(), 255);
        // The fill runs from MONO_500 at the top to MONO_700 at the bottom.
        EXPECT_GT (image.getPixelAt (50, 12).getBrightness(), image.getPixelAt (50, 57).getBrightness());
    });
}

TEST_F (QVXGraphicHelpersDrawingTest, PresetScrollBarIsThinInThePaletteColours)
{
    onMessageThread ([]
    {
        juce::Viewport viewport;
        QVXGraphicHelpers::setPresetScrollBarStyle (viewport);
        EXPECT_EQ (viewport.getScrollBarThickness(), 4);
        EXPECT_EQ (viewport.getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId), Colors::MONO_400);
        EXPECT_EQ (viewport.getVerticalScrollBar().findColour (juce::ScrollBar::backgroundColourId), Colors::MONO_100);
    });
}

TEST_F (QVXGraphicHelpersDrawingTest, SharpsAndFlatsTakeTheRoundedFaceAtTwoThirdsHeight)
{
    onMessageThread ([]
    {
        const juce::Font& base = QVXInterfaceDefines::Fonts::INTERTEXT_BASE;
        const auto text = QVXGraphicHelpers::escapeMusicalNotes ("C" + Symbols::SharpSymbol + "D" + Symbols::DoubleSharpSymbol,
                                                                 base, Colors::PURPS_200);
        // JUCE merges neighbouring runs with equal attributes: C, the sharp, then D with the double sharp.
        ASSERT_EQ (text.getNumAttributes(), 3);

        const auto roundedName = QVXInterfaceDefines::Fonts::MPLUS_ROUNDED->getName();
        EXPECT_EQ (text.getAttribute (0).font.getTypefaceName(), base.getTypefaceName());
        EXPECT_EQ (text.getAttribute (1).font.getTypefaceName(), roundedName);
        EXPECT_NEAR (text.getAttribute (1).font.getHeightInPoints(), base.getHeightInPoints() * 2.0f / 3.0f, 1.0e-3f);
        EXPECT_EQ (text.getAttribute (2).font.getTypefaceName(), base.getTypefaceName());  // the double sharp keeps the font
        EXPECT_EQ (text.getAttribute (2).range.getLength(), 2);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (text.getAttribute (i).colour, Colors::PURPS_200);
        EXPECT_EQ (text.getText(), "C" + Symbols::SharpSymbol + "D" + Symbols::DoubleSharpSymbol);
    });
}

TEST (QVXGraphicHelpersTest, ThinnedPathKeepsItsShapeWithPointsAPixelApart)
{
    // A jagged spectrum-like outline with rounded corners (sampled far below a pixel by the
    // flattening), closed along the bottom, and a second closed sub-path.
    juce::Path jagged;
    jagged.startNewSubPath (0.0f, 100.0f);
    for (int i = 0; i <= 200; ++i)
        jagged.lineTo ((float) i, 50.0f + 30.0f * std::sin ((float) i * 0.7f) * std::sin ((float) i * 0.05f));
    jagged.lineTo (200.0f, 100.0f);
    jagged.closeSubPath();
    auto source = jagged.createPathWithRoundedCorners (10.0f);
    source.addEllipse (20.0f, 60.0f, 30.0f, 20.0f);

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto spacing = 1.0f / scale;
        juce::Path thinned;
        QVXGraphicHelpers::thinPath (source, spacing, juce::Path::defaultToleranceForMeasurement / scale, thinned);

        int sourcePoints = 0, subPaths = 0, closes = 0;
        juce::Rectangle<float> sourceBounds;
        for (juce::PathFlatteningIterator it (source, {}, juce::Path::defaultToleranceForMeasurement / scale); it.next();)
        {
            ++sourcePoints;
            sourceBounds = sourceBounds.getUnion (juce::Rectangle<float> (juce::Point<float> (it.x1, it.y1), juce::Point<float> (it.x2, it.y2)));
        }

        // Fewer points, all of them on the source.
        int thinnedPoints = 0;
        for (juce::Path::Iterator it (thinned); it.next();)
        {
            if (it.elementType == juce::Path::Iterator::startNewSubPath)
                ++subPaths;
            else if (it.elementType == juce::Path::Iterator::closePath)
                ++closes;
            const juce::Point<float> p (it.x1, it.y1);
            if (it.elementType == juce::Path::Iterator::lineTo)
            {
                ++thinnedPoints;
                juce::Point<float> nearest;
                source.getNearestPoint (p, nearest);
                EXPECT_LT (nearest.getDistanceFrom (p), 0.25f);   // the search flattens on its own
            }
        }
        EXPECT_EQ (subPaths, 2);
        EXPECT_EQ (closes, 2);
        EXPECT_LT (thinnedPoints, sourcePoints * 3 / 4);
        // A peak loses less than the spacing.
        const auto bounds = thinned.getBounds();
        EXPECT_LT (std::abs (bounds.getY() - sourceBounds.getY()), spacing);
        EXPECT_LT (std::abs (bounds.getBottom() - sourceBounds.getBottom()), spacing);
        EXPECT_LT (std::abs (bounds.getX() - sourceBounds.getX()), spacing);
        EXPECT_LT (std::abs (bounds.getRight() - sourceBounds.getRight()), spacing);

        // Filled at the scale, both cover the same pixels but at the edges.
        const auto fill = [scale] (const juce::Path& path)
        {
            juce::Image image (juce::Image::SingleChannel, juce::roundToInt (210 * scale), juce::roundToInt (110 * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setColour (juce::Colours::white);
            g.fillPath (path);
            return image;
        };
        const auto a = fill (source), b = fill (thinned);
        int differing = 0, covered = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto pa = (int) a.getPixelAt (x, y).getAlpha(), pb = (int) b.getPixelAt (x, y).getAlpha();
                covered += pa > 0 ? 1 : 0;
                differing += std::abs (pa - pb) > 64 ? 1 : 0;
            }
        EXPECT_LT (differing, covered / 200);
    }
}

TEST (QVXGraphicHelpersTest, ThinningAnEmptyPathGivesAnEmptyPath)
{
    juce::Path thinned;
    thinned.addRectangle (0.0f, 0.0f, 5.0f, 5.0f);
    QVXGraphicHelpers::thinPath ({}, 1.0f, 0.1f, thinned);
    EXPECT_TRUE (thinned.isEmpty());
}

namespace
{
/** Every character one unit wide: the lines' breaks can be told by counting. */
float characterCount (const juce::String& text)
{
    return static_cast<float> (text.length());
}
} // namespace

TEST (QVXGraphicHelpersTest, WrapsBetweenWordsAndARunTooWideAtItsSeparatorsElseAnywhere)
{
    struct Case { const char* text; std::vector<juce::String> lines; };
    const Case cases[] = {
        { "one two three", { "one two", "three" } },
        { "a\nb  c", { "a", "b c" } },
        // A path after words fills the line up to a separator, then breaks at separators.
        { "see /usr/local/share", { "see /usr/", "local/", "share" } },
        { "https://example.org/a-b", { "https://", "example.", "org/a-b" } },
        // No separator to end the line with: the run starts a line of its own, and breaks anywhere.
        { "ab cdefghijklmnop", { "ab", "cdefghijkl", "mnop" } },
        // A separator early in a line of its own would leave the line nearly empty.
        { "/abcdefghijklmnop", { "/abcdefghi", "jklmnop" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto lines = QVXGraphicHelpers::wrapText (c.text, 10.0f, characterCount);
        EXPECT_EQ (std::vector<juce::String> (lines.begin(), lines.end()), c.lines);
    }
}

TEST (QVXGraphicHelpersTest, ATextTooLongForItsPlaceGivesUpThePathsStartElseItsEnd)
{
    const auto inTwoLines = [] (const juce::String& text) { return QVXGraphicHelpers::wrapText (text, 10.0f, characterCount).size() <= 2; };

    struct Case { const char* text; const char* shown; };
    const Case cases[] = {
        { "to: /aaaa/bbbb", "to: /aaaa/bbbb" },
        { "to: /aaaa/bbbb/cccc/dddd", "to: \u2026bbbb/cccc/dddd" },
        { "one two three four five six", "one two three fou\u2026" },
        // Without the whole path the words alone are still too many.
        { "one two three four five six /a", "one two three fou\u2026" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto shown = QVXGraphicHelpers::shortenToFit (juce::CharPointer_UTF8 (c.text), inTwoLines);
        EXPECT_EQ (shown, juce::String (juce::CharPointer_UTF8 (c.shown)));
        EXPECT_TRUE (inTwoLines (shown));
    }
}
