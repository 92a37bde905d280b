#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Drawing and text helpers shared by the looks, labels and views. Message thread; no state. */
namespace QVXGraphicHelpers
{
    /** A shadow inside the path only: JUCE's drop shadow of the area around the shape, clipped to it. */
    void drawInnerShadow (juce::Graphics& g, juce::Path path, juce::Colour colour, int radius, juce::Point<int> offset);

    /** Fills the rectangle with the gradient's colours swept once around its centre, starting at the
        left; the offset turns it by 0.8 of a turn per unit. */
    void fillAngleGradient (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<int> area, float angleOffset);

    /** A crescent about (centreX, centreY): half an ellipse of horizontal radius outerRadius and
        vertical radius innerRadius, closed by half a circle of innerRadius, turned by angle (radians).
        Bulges to the right before turning; equal radii give a closed outline of zero area. */
    juce::Path createCrescent (float centreX, float centreY, float outerRadius, float innerRadius, float angle);

    /** The path flattened as the renderer flattens it (tolerance in path units) and thinned to
        points at least `spacing` apart in x or in y: a curve sampled more finely than the pixels it
        covers draws the same with far fewer edges. Sub-paths, their first and last points and
        their closing stay; the result replaces what `result` held (its storage is reused). */
    void thinPath (const juce::Path& source, float spacing, float tolerance, juce::Path& result);

    /** The backplate of a floating panel: a vertical gradient fill and a gradient outline. The flag
        does not change the drawing. */
    void paintPopupPanelBackplate (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize, bool isDark);

    /** A dark panel fill with a shade along its top edge. */
    void paintPopupDarkFill (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize);

    /** A horizontal line from x1 to x2 at y, the edge colour fading to the middle colour over its
        central fifth. */
    void drawHorizontalDividerLine (juce::Graphics& g, float y, float x1, float x2,
                                    juce::Colour edgeColour, juce::Colour middleColour, float thickness);

    /** The preset lists' vertical scroll bar: MONO_100 track, MONO_400 thumb, 4 pixels thick. */
    void setPresetScrollBarStyle (juce::Viewport& viewport);

    /** The text as one-character runs in the colour: sharps and flats in the rounded typeface at two
        thirds of the font's point height (the interface font has no such signs), the rest in font. */
    juce::AttributedString escapeMusicalNotes (const juce::String& text, const juce::Font& font, juce::Colour colour);

    /** The readable limits of fitting a text to its place: down to 0.85 of the font's width, and no
        smaller than 8 points (the smallest text style). */
    inline constexpr float minimumFittedHorizontalScale = 0.85f;
    inline constexpr float minimumFittedPointHeight = 8.0f;

    /** The font a one-line text is drawn in to fit the width: the font itself when the text fits in
        it; else the font narrowed, then, narrowed to the limit, made smaller, as far as the readable
        limits allow (a font already below them stays its size). widthIn measures the text in a font;
        the width it gives for the result may still exceed the width, when even the limits are too
        wide (the caller then ends a free name with an ellipsis, see ellipsise). */
    juce::Font fitFontToWidth (const juce::Font& font, float width, const std::function<float (const juce::Font&)>& widthIn);

    /** The bounds of the ink the text draws (its glyphs' outlines) when laid out and drawn in the area
        as AttributedString::draw does; empty when it draws nothing. */
    juce::Rectangle<float> getInkBounds (const juce::AttributedString& text, juce::Rectangle<float> area);

    /** The longest start of the text that, followed by an ellipsis, is no wider than the width as
        widthOf measures it (the text itself when it fits; the ellipsis alone when nothing more
        does). Whole characters only, with the blanks before the ellipsis left out. */
    juce::String ellipsise (const juce::String& text, float width, const std::function<float (const juce::String&)>& widthOf);

    /** The text in lines no wider than the width as widthOf measures them: broken at its line feeds
        and between words, and a run without blanks too wide for a line (a path, an address) broken
        after one of its separators (a slash or backslash, - _ . ? & = # : ; or a comma) where that
        lets a piece fit, else after the last character that fits (one at least). A run starts on a
        line of its own when no separator lets a piece of it end the line before. The blanks
        between the lines are left out. */
    juce::StringArray wrapText (const juce::String& text, float width, const std::function<float (const juce::String&)>& widthOf);

    /** The text itself when fits says it fits; else shortened until it does: when it holds a path (a
        run starting with a slash) the path's start gives way to an ellipsis, keeping as much of its
        end as fits (the longest such path, if several); when even the path's end alone is too much,
        or there is no path, the text ends with an ellipsis instead after as much of its start as fits. */
    juce::String shortenToFit (const juce::String& text, const std::function<bool (const juce::String&)>& fits);

    /** The text with the accidental signs spelled in ASCII (sharp "#", flat "b", double sharp "##",
        double flat "bb"), the form in which the user edits it. */
    juce::String getEscapedMusicNoteString (const juce::String& text);
} // namespace QVXGraphicHelpers
