#include "framework/ui/toolkit/QVXGraphicHelpers.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXSpecialCharacters.h"

#include <cmath>

namespace
{
/** Where a run of letters without blanks (a path, an address) breaks best: after one of these. */
const char* const runBreaks = "/\\-_.?&=#:;,";

const juce::String& ellipsisCharacter()
{
    static const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    return ellipsis;
}

/** The largest value from low to high for which holds is true, holds being true for low and, once
    false, for no larger value: galloping up from low, then halving, so that the cost follows the
    answer rather than high (a run of many thousand letters costs a line's worth per line). */
int longestThatHolds (int low, int high, const std::function<bool (int)>& holds)
{
    auto step = 1;
    auto tooFar = high + 1;
    while (low < high)
    {
        const auto probe = juce::jmin (high, low + step);
        if (! holds (probe))
        {
            tooFar = probe;
            break;
        }
        low = probe;
        step *= 2;
    }

    while (tooFar - low > 1)
    {
        const auto middle = low + (tooFar - low) / 2;
        if (holds (middle))
            low = middle;
        else
            tooFar = middle;
    }

    return low;
}
} // namespace

namespace QVXGraphicHelpers
{
namespace Colors = QVXInterfaceDefines::Colors;

void drawInnerShadow (juce::Graphics& g, juce::Path path, juce::Colour colour, int radius, juce::Point<int> offset)
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (path);

    auto surround = path;
    const auto bounds = path.getBounds().expanded (10.0f);
    surround.addRectangle (bounds.getX(), bounds.getY(), std::max (0.0f, bounds.getWidth()), std::max (0.0f, bounds.getHeight()));
    // Even-odd, whatever the path's own rule: with non-zero winding a shape drawn in the same direction
    // as the rectangle would merge with it, and the "shadow" would fill the whole shape.
    surround.setUsingNonZeroWinding (false);

    juce::DropShadow (colour, radius, offset).drawForPath (g, surround);
}

void fillAngleGradient (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<int> area, float angleOffset)
{
    if (area.isEmpty())
        return;

    juce::HeapBlock<juce::PixelARGB> table;
    const auto numEntries = gradient.createLookupTable ({}, table);  // premultiplied, as JUCE fills with it

    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        const auto centreX = area.getX() + area.getWidth() / 2, centreY = area.getY() + area.getHeight() / 2;
        const auto turn = 0.8 * static_cast<double> (angleOffset);
        constexpr double lastBelowOne = 0.99999988;

        for (int i = 0; i < area.getHeight(); ++i)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (i));
            const auto dy = static_cast<double> (area.getY() + i - centreY);

            for (int j = 0; j < area.getWidth(); ++j)
            {
                const auto dx = static_cast<double> (area.getX() + j - centreX);
                auto t = (std::atan2 (dy, dx) + juce::MathConstants<double>::pi) / juce::MathConstants<double>::twoPi + turn;
                t = juce::jlimit (0.0, lastBelowOne, t - std::floor (t));
                auto colour = table[juce::roundToInt (t * (numEntries - 1))];
                const auto alpha = static_cast<juce::uint32> (colour.getAlpha());

                // Translucent entries are premultiplied a second time: they come out darker than in an
                // ordinary gradient fill, which the looks' colours were chosen with.
                if (alpha < 255)
                {
                    const auto scale = [alpha] (juce::uint32 c) { return static_cast<juce::uint8> ((c * alpha + 127) >> 8); };
                    colour.setARGB (static_cast<juce::uint8> (alpha), scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()));
                }

                line[j] = colour;
            }
        }
    }

    g.drawImageAt (image, area.getX(), area.getY());
}

void thinPath (const juce::Path& source, float spacing, float tolerance, juce::Path& result)
{
    result.clear();
    juce::PathFlatteningIterator segments (source, {}, tolerance);
    juce::Point<float> last, pending;
    bool hasPending = false;

    while (segments.next())
    {
        if (segments.subPathIndex == 0)
        {
            if (hasPending)
                result.lineTo (pending);
            hasPending = false;
            last = { segments.x1, segments.y1 };
            result.startNewSubPath (last);
        }

        const juce::Point<float> end (segments.x2, segments.y2);
        if (std::abs (end.x - last.x) >= spacing || std::abs (end.y - last.y) >= spacing)
        {
            result.lineTo (end);
            last = end;
            hasPending = false;
        }
        else
        {
            pending = end;
            hasPending = true;
        }

        if (segments.closesSubPath)
        {
            if (hasPending)
                result.lineTo (pending);
            hasPending = false;
            result.closeSubPath();
        }
    }

    if (hasPending)
        result.lineTo (pending);
}

juce::Path createCrescent (float centreX, float centreY, float outerRadius, float innerRadius, float angle)
{
    constexpr auto step = juce::MathConstants<float>::twoPi / 100.0f;
    const auto pi = juce::MathConstants<float>::pi;

    juce::Path path;
    path.startNewSubPath (0.0f, innerRadius);

    for (int i = 1; i <= 49; ++i)
        path.lineTo (outerRadius * std::sin (static_cast<float> (i) * step), innerRadius * std::cos (static_cast<float> (i) * step));

    for (int i = 0; i <= 49; ++i)
        path.lineTo (innerRadius * std::sin (pi - static_cast<float> (i) * step), innerRadius * std::cos (pi - static_cast<float> (i) * step));

    path.closeSubPath();
    path.applyTransform (juce::AffineTransform::rotation (angle).translated (centreX, centreY));
    return path;
}

void paintPopupPanelBackplate (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize, bool)
{
    const auto bounds = area.toFloat();
    g.setGradientFill (juce::ColourGradient::vertical (Colors::MONO_500, bounds.getY(), Colors::MONO_700, bounds.getBottom()));
    g.fillRoundedRectangle (bounds, cornerSize);

    const juce::Rectangle<float> edge (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                       std::max (0.0f, bounds.getWidth() - 1.0f), std::max (0.0f, bounds.getHeight() - 1.0f));
    g.setGradientFill (juce::ColourGradient::vertical (Colors::MONO_400, bounds.getY(), Colors::MONO_600, bounds.getBottom()));
    g.drawRoundedRectangle (edge, cornerSize, 1.0f);
}

void paintPopupDarkFill (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize)
{
    const auto bounds = area.toFloat();
    g.setColour (Colors::MONO_900);
    g.fillRoundedRectangle (bounds, cornerSize);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x40)), bounds.getY(),
                                                       juce::Colours::transparentBlack, bounds.getY() + 8.0f));
    g.fillRoundedRectangle (bounds, cornerSize);
}

void drawHorizontalDividerLine (juce::Graphics& g, float y, float x1, float x2,
                                juce::Colour edgeColour, juce::Colour middleColour, float thickness)
{
    juce::ColourGradient gradient (edgeColour, x1, y, edgeColour, x2, y, false);
    gradient.addColour (0.4, middleColour);
    gradient.addColour (0.6, middleColour);
    g.setGradientFill (gradient);
    g.drawLine (x1, y, x2, y, thickness);
}

void setPresetScrollBarStyle (juce::Viewport& viewport)
{
    auto& scrollBar = viewport.getVerticalScrollBar();
    scrollBar.setColour (juce::ScrollBar::backgroundColourId, Colors::MONO_100);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, Colors::MONO_400);
    viewport.setScrollBarThickness (4);
}

juce::AttributedString escapeMusicalNotes (const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    const auto symbolFont = juce::Font (QVXInterfaceDefines::Fonts::MPLUS_ROUNDED.get())
                                .withPointHeight (font.getHeightInPoints() * 2.0f / 3.0f);
    const auto sharp = QVXSpecialCharacters::SharpSymbol[0];
    const auto flat = QVXSpecialCharacters::FlatSymbol[0];

    juce::AttributedString result;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        result.append (juce::String::charToString (c), c == sharp || c == flat ? symbolFont : font, colour);
    }

    return result;
}

juce::Font fitFontToWidth (const juce::Font& font, float width, const std::function<float (const juce::Font&)>& widthIn)
{
    const auto natural = widthIn (font);
    if (natural <= width || natural <= 0.0f)
        return font;

    // A hair under the proportion: the width measured in the fitted font then never rounds above.
    auto fitted = font;
    const auto needed = width / natural * 0.9999f;
    if (needed >= minimumFittedHorizontalScale)
    {
        fitted.setHorizontalScale (font.getHorizontalScale() * needed);
        return fitted;
    }

    // Narrowed to the limit, then smaller: a size step shrinks the letters' width and height alike.
    fitted.setHorizontalScale (font.getHorizontalScale() * minimumFittedHorizontalScale);
    const auto points = font.getHeightInPoints();
    const auto smallest = juce::jmin (points, minimumFittedPointHeight);
    auto shrunk = fitted.withPointHeight (juce::jmax (smallest, points * needed / minimumFittedHorizontalScale));

    // Parts the narrowing leaves alone (the sharp and flat signs' own font) shrink less than the
    // rest: a few more steps take what they leave over.
    for (int step = 0; step < 8 && widthIn (shrunk) > width && shrunk.getHeightInPoints() > smallest; ++step)
        shrunk = shrunk.withPointHeight (juce::jmax (smallest, shrunk.getHeightInPoints() * width / widthIn (shrunk)));

    return shrunk;
}

juce::Rectangle<float> getInkBounds (const juce::AttributedString& text, juce::Rectangle<float> area)
{
    juce::TextLayout layout;
    layout.createLayout (text, area.getWidth());
    const auto origin = text.getJustification().appliedToRectangle (juce::Rectangle<float> (layout.getWidth(), layout.getHeight()), area).getPosition();

    juce::Rectangle<float> ink;
    for (const auto& line : layout)
        for (const auto* run : line.runs)
        {
            const auto height = run->font.getHeight();
            for (const auto& glyph : run->glyphs)
            {
                juce::Path outline;
                if (! run->font.getTypefacePtr()->getOutlineForGlyph (glyph.glyphCode, outline) || outline.isEmpty())
                    continue;

                const auto at = origin + line.lineOrigin + glyph.anchor;
                const auto bounds = outline.getBoundsTransformed (juce::AffineTransform::scale (height * run->font.getHorizontalScale(), height)
                                                                      .translated (at.x, at.y));
                ink = ink.isEmpty() ? bounds : ink.getUnion (bounds);
            }
        }

    return ink;
}

juce::String ellipsise (const juce::String& text, float width, const std::function<float (const juce::String&)>& widthOf)
{
    if (widthOf (text) <= width)
        return text;

    const auto start = longestThatHolds (0, text.length(), [&] (int length)
    {
        return widthOf (text.substring (0, length).trimEnd() + ellipsisCharacter()) <= width;
    });
    return text.substring (0, start).trimEnd() + ellipsisCharacter();
}

juce::StringArray wrapText (const juce::String& text, float width, const std::function<float (const juce::String&)>& widthOf)
{
    juce::StringArray lines;

    for (const auto& paragraph : juce::StringArray::fromLines (text))
    {
        juce::String line;

        for (auto word : juce::StringArray::fromTokens (paragraph, " \t", {}))
        {
            if (word.isEmpty())
                continue;

            const auto joined = line.isEmpty() ? word : line + " " + word;
            if (widthOf (joined) <= width)
            {
                line = joined;
                continue;
            }

            if (widthOf (word) <= width)
            {
                lines.add (line);
                line = word;
                continue;
            }

            // A run too wide for any line (a path, an address): its pieces fill the lines, each
            // ending after a separator where one lets it fit, else after the last letter that fits.
            // The run is walked, not copied piece by piece: a line's worth of work per line.
            auto prefix = line.isEmpty() ? juce::String() : line + " ";
            auto rest = word.getCharPointer();
            auto restLength = word.length();

            for (;;)
            {
                const auto fitting = longestThatHolds (0, restLength, [&] (int length)
                {
                    return widthOf (prefix + juce::String (rest, rest + length)) <= width;
                });
                if (fitting == restLength)
                    break;

                auto cut = juce::String (rest, rest + fitting).lastIndexOfAnyOf (runBreaks) + 1;

                if (prefix.isNotEmpty() && cut == 0)
                {
                    lines.add (line);   // the run starts a line of its own rather than break a name
                    prefix.clear();
                    continue;
                }

                // On a line of its own, a separator early in the line would leave most of it empty.
                if (prefix.isEmpty() && cut < fitting / 2)
                    cut = juce::jmax (1, fitting);

                lines.add (prefix + juce::String (rest, rest + cut));
                rest += cut;
                restLength -= cut;
                prefix.clear();
            }

            line = prefix + juce::String (rest);
        }

        lines.add (line);
    }

    return lines;
}

juce::String shortenToFit (const juce::String& text, const std::function<bool (const juce::String&)>& fits)
{
    if (fits (text))
        return text;

    // The longest path: a run that starts with a slash at the text's start or after a blank.
    int pathStart = -1, pathEnd = -1, runStart = -1;
    auto afterBlank = true;
    auto p = text.getCharPointer();
    for (int index = 0;; ++index)
    {
        const auto c = p.getAndAdvance();
        const auto blank = c == 0 || juce::CharacterFunctions::isWhitespace (c);

        if (blank && runStart >= 0)
        {
            if (index - runStart > pathEnd - pathStart)
            {
                pathStart = runStart;
                pathEnd = index;
            }
            runStart = -1;
        }
        else if (afterBlank && c == '/')
        {
            runStart = index;
        }

        if (c == 0)
            break;
        afterBlank = blank;
    }

    if (pathStart >= 0)
    {
        // What the user needs to find the place is mostly its end: the start gives way first.
        const auto before = text.substring (0, pathStart) + ellipsisCharacter();
        const auto path = text.substring (pathStart, pathEnd);
        const auto after = text.substring (pathEnd);
        const auto keepingLast = [&] (int kept) { return before + path.getLastCharacters (kept) + after; };

        if (fits (keepingLast (0)))
            return keepingLast (longestThatHolds (0, path.length() - 1, [&] (int kept) { return fits (keepingLast (kept)); }));
    }

    const auto start = longestThatHolds (0, text.length() - 1, [&] (int length)
    {
        return fits (text.substring (0, length).trimEnd() + ellipsisCharacter());
    });
    return text.substring (0, start).trimEnd() + ellipsisCharacter();
}

juce::String getEscapedMusicNoteString (const juce::String& text)
{
    return text.replace (QVXSpecialCharacters::FlatSymbol, "b")
               .replace (QVXSpecialCharacters::SharpSymbol, "#")
               .replace (QVXSpecialCharacters::DoubleSharpSymbol, "##")
               .replace (QVXSpecialCharacters::DoubleFlatSymbol, "bb");
}
} // namespace QVXGraphicHelpers
