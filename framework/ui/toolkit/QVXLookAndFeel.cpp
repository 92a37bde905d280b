/*
 * Draws the shared look of menus, scroll bars, tooltips, carets and the lasso, and picks the
 * typeface behind each font. For a popup menu, getIdealPopupMenuItemSize first sets a row's size,
 * then drawPopupMenuItem splits the row with getPopupItemLayout and paints into the parts.
 * Tooltips are likewise measured in getTooltipBounds and painted in drawTooltip. Both lay the text
 * out through layoutTooltipText, so the wrapping that was measured is the wrapping that is drawn.
 */
#include "framework/ui/toolkit/QVXLookAndFeel.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"

#include <cmath>

namespace
{
    namespace Colors = QVXInterfaceDefines::Colors;
    namespace Fonts = QVXInterfaceDefines::Fonts;

    // Item insets round halves to even (2.5 becomes 2): std::nearbyint in the default rounding mode.
    int roundHalfEven (double value) { return static_cast<int> (std::nearbyint (value)); }

    // Callers pass a size less one pixel for the outline, which is negative for an empty
    // component; the clamp turns that into 0.
    juce::Path roundedRectangle (float x, float y, float w, float h, float corner)
    {
        juce::Path path;
        path.addRoundedRectangle (x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h), corner);
        return path;
    }

    // Both ends share the same x, so the colour changes with y alone and the exact x does not
    // matter.
    juce::ColourGradient verticalGradient (juce::Colour top, juce::Colour bottom, int width, int height)
    {
        const auto x = static_cast<float> (width / 2);
        return { top, x, 0.0f, bottom, x, static_cast<float> (height), false };
    }

    // The private-use warning sign of the tooltip texts has no glyph in any free typeface; it is drawn as
    // the standard warning sign. The texts themselves keep the private-use code point.
    constexpr juce::juce_wchar privateWarningSign = 0xE131;
    constexpr juce::juce_wchar warningSign = 0x26A0;
} // namespace

QVXLookAndFeel::QVXLookAndFeel()
{
    juce::Typeface::clearTypefaceCache();

    // JUCE makes a menu's window opaque only when this colour is, so a transparent one lets the
    // corners outside the rounded background show what lies behind.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentWhite);
    setColour (juce::ScrollBar::thumbColourId, Colors::PURPS_200);
    setColour (juce::ScrollBar::backgroundColourId, Colors::MONO_000);
}

QVXLookAndFeel::~QVXLookAndFeel() = default;

void QVXLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollBar, int x, int y, int width, int height,
                                    bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool)
{
    // A vertical bar of the default width 6 gets a radius of 3, which makes its ends half circles.
    const auto corner = static_cast<float> (width) / 2.0f;
    const auto track = roundedRectangle ((float) x, (float) y, (float) width, (float) height, corner);
    g.setColour (scrollBar.findColour (juce::ScrollBar::backgroundColourId));
    g.fillPath (track);

    juce::Graphics::ScopedSaveState saved (g);
    // The clip keeps the thumb inside the track's rounded ends; the saved state restores the old
    // clip on return.
    g.reduceClipRegion (track);

    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                           : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);
    auto colour = scrollBar.findColour (juce::ScrollBar::thumbColourId);
    if (isMouseOver)
        colour = colour.brighter (0.25f);

    g.setColour (colour);
    g.fillRoundedRectangle (thumb.toFloat(), corner);
}

juce::Typeface::Ptr QVXLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Three style names share the one semi-bold face, so asking for Regular or Medium does not
    // give a lighter text. Any other style of the family takes the general path below.
    if (font.getTypefaceName() == "Inter")
    {
        const auto style = font.getTypefaceStyle();
        if (style == "SemiBold" || style == "Medium" || style == "Regular")
            return Fonts::INTER_SEMIBOLD.get();
    }

    // JUCE's own widgets (the Standalone's window and dialogs, which show device names) draw with
    // installed faces: they fall back as the embedded ones do.
    return Fonts::withFallback (juce::LookAndFeel::getTypefaceForFont (font));
}

// The tick is a round dot. The 10 by 10 size is only a starting shape, since the transform scales
// it to the height asked for.
juce::Path QVXLookAndFeel::getTickShape (float height)
{
    juce::Path dot;
    dot.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
    dot.applyTransform (dot.getTransformToScaleToFit (0.0f, 0.0f, height, height, true));
    return dot;
}

void QVXLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (Colors::MONO_000);
    // A radius of half the height gives the field fully round ends.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) height / 2.0f);
}

// JUCE's text editor takes ownership of the returned caret.
juce::CaretComponent* QVXLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    auto* caret = new juce::CaretComponent (keyFocusOwner);
    caret->setColour (juce::CaretComponent::caretColourId, Colors::MONO_300);
    return caret;
}

void QVXLookAndFeel::drawLasso (juce::Graphics& g, juce::Component& lasso)
{
    // The half-pixel inset centres the one-pixel outline on a pixel row or column, so it stays
    // sharp and is not cut off at the edge. The menu background and the tooltip use the same
    // inset.
    const auto area = roundedRectangle (0.5f, 0.5f, (float) lasso.getWidth() - 1.0f, (float) lasso.getHeight() - 1.0f, 4.0f);
    g.setColour (Colors::RED_100.withAlpha ((juce::uint8) 0x26));
    g.fillPath (area);
    g.setColour (Colors::RED_100);
    g.strokePath (area, juce::PathStrokeType (1.0f));
}

void QVXLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto path = roundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 8.0f);
    g.setGradientFill (verticalGradient (Colors::MONO_500, Colors::MONO_700, width, height));
    g.fillPath (path);
    g.setGradientFill (verticalGradient (Colors::MONO_400, Colors::MONO_600, width, height));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

// An area of 200 by 21 at the origin gives dx = 10 and dy = 1, so reduced is (10, 1, 180, 19) and
// the font limit about 14.6. With an edge of 5 the icon column starts at x = 15 and is 15 wide,
// which leaves a remainder from x = 30, 155 wide.
QVXLookAndFeel::PopupItemLayout QVXLookAndFeel::getPopupItemLayout (juce::Rectangle<int> area)
{
    PopupItemLayout layout;
    const auto dx = roundHalfEven (0.05 * area.getWidth());
    const auto dy = roundHalfEven (0.05 * area.getHeight());
    layout.reduced = { area.getX() + dx, area.getY() + dy,
                       juce::jmax (0, area.getWidth() - 2 * dx), juce::jmax (0, area.getHeight() - 2 * dy) };
    layout.maxFontHeight = (float) layout.reduced.getHeight() / 1.3f;
    // Areas narrower than 100 get a smaller edge through the integer division: 60 gives 3.
    layout.edge = juce::jmin (5, area.getWidth() / 20);

    auto r = layout.reduced;
    r.removeFromLeft (layout.edge);
    r.removeFromRight (layout.edge);
    // The column cannot be wider than what is left, so a very narrow item ends with an empty
    // remainder, not a negative one.
    const auto iconWidth = juce::jmin (r.getWidth(), juce::roundToInt (layout.maxFontHeight));
    layout.iconArea = r.removeFromLeft (iconWidth);
    layout.remainder = r;
    return layout;
}

void QVXLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                        bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                        const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour*)
{
    const auto layout = getPopupItemLayout (area);

    if (isSeparator)
    {
        const auto& r = layout.reduced;
        QVXGraphicHelpers::drawHorizontalDividerLine (g, (float) (r.getY() + r.getHeight() / 2), (float) r.getX(),
                                                      (float) r.getRight(), Colors::MONO_400.withAlpha (0.0f),
                                                      Colors::MONO_400, 1.0f);
        return;
    }

    // This one colour is carried down to the tick, the arrow, the text and the shortcut, so a
    // change in a branch below affects everything drawn after it. An inactive item keeps its
    // colour under the mouse and gets no highlight.
    auto colour = isActive ? Colors::MONO_100 : Colors::MONO_300;

    if (isHighlighted && isActive)
    {
        colour = Colors::MONO_400;
        g.setColour (Colors::MONO_000);
        g.fillRoundedRectangle (layout.reduced.toFloat(), 8.0f);
    }

    // The shortcut's font further down is made from this limited copy, so it shrinks along with a
    // low row.
    auto font = getPopupMenuFont();
    if (font.getHeight() > layout.maxFontHeight)
        font.setHeight (layout.maxFontHeight);
    g.setFont (font);

    auto r = layout.remainder;

    // The icon wins over the tick: an item that has both shows only its icon.
    if (icon != nullptr)
    {
        const auto bounds = icon->getDrawableBounds();
        // Icons are shrunk to fit but not enlarged: one of 30 by 10 in a column of 15 by 19 gets a
        // scale of 0.5 and is drawn 15 by 5. The lower bound of 1 avoids a division by zero for an
        // empty drawable.
        const auto scale = juce::jmin (1.0f, (float) layout.iconArea.getWidth() / juce::jmax (1.0f, bounds.getWidth()),
                                       (float) layout.iconArea.getHeight() / juce::jmax (1.0f, bounds.getHeight()));
        const auto target = layout.iconArea.toFloat().withSizeKeepingCentre (bounds.getWidth() * scale, bounds.getHeight() * scale);
        icon->drawWithin (g, target, juce::RectanglePlacement::centred, 1.0f);
        r.removeFromLeft (juce::jmin (r.getWidth(), juce::roundToInt (layout.maxFontHeight * 0.5f)));
    }
    else if (isTicked)
    {
        // A highlighted item keeps its colour here, because MONO_000 is what its highlight was
        // just filled with and the tick and text would vanish.
        if (! (isHighlighted && isActive))
            colour = Colors::MONO_000;

        // In a column of 15 by 19 this leaves 7 by 11, then 4.2 by 11. The fit keeps the
        // proportions, so the dot is 4.2 across.
        auto tickArea = layout.iconArea.toFloat().reduced (4.0f);
        tickArea = tickArea.reduced (tickArea.getWidth() / 5.0f, 0.0f);
        auto tick = getTickShape (1.0f);
        g.setColour (colour);
        g.fillPath (tick, tick.getTransformToScaleToFit (tickArea, true));
    }

    if (hasSubMenu)
    {
        // With an ascent of 10 the arrow is 6 high and reserves 6 pixels at the right, while its
        // tip reaches only 3 into them; the rest is a gap. Taking that width off r keeps the text
        // clear of the arrow.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto arrowWidth = juce::jmin (r.getWidth(), (int) arrowH);
        const auto x = (float) (r.getRight() - arrowWidth);
        const auto cy = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.startNewSubPath (x, cy - arrowH / 2.0f);
        arrow.lineTo (x + arrowH / 2.0f, cy);
        arrow.lineTo (x, cy + arrowH / 2.0f);
        g.setColour (colour);
        g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
        r.removeFromRight (arrowWidth);
    }

    r.removeFromRight (juce::jmin (r.getWidth(), 3));
    auto label = QVXGraphicHelpers::escapeMusicalNotes (text, Fonts::INTERTEXT_SM, colour);
    label.setJustification (juce::Justification::centredLeft);
    label.draw (g, r.toFloat());

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.setColour (colour);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void QVXLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    // Everything up to and including the prefix is dropped, so "HEADER_Pitch" shows "Pitch". A
    // name without the prefix gives an empty title, and nothing is drawn.
    const auto title = sectionName.contains (headerPrefix) ? sectionName.fromFirstOccurrenceOf (headerPrefix, false, false)
                                                           : juce::String();
    g.setFont (Fonts::INTERTEXT_BASE);
    g.setColour (Colors::MONO_000);
    g.drawFittedText (title, area.getX() + 28, area.getY(), area.getWidth() - 28, area.getHeight(),
                      juce::Justification::centredLeft, 1);
}

// The results are whole numbers, cut off and not rounded. With a font 14 high and a standard
// height of 21, an item becomes 21 high and a section header 17. A separator becomes 2 high, or 10
// when no standard height is given.
void QVXLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont();
    // The same 1.3 ratio limits the font in getPopupItemLayout, there applied to the reduced
    // height.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    // The prefix is left out of the measured text because it is not drawn; counting it would make
    // the menu too wide.
    const auto isHeader = text.startsWith (headerPrefix);
    const auto shown = isHeader ? text.substring (headerPrefix.length()) : text;
    idealHeight = (int) (font.getHeight() * (isHeader ? 1.25f : 1.5f));
    // Two row heights are added to the text's width for what stands beside it, such as the icon
    // column and the arrow.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (shown)) + 2 * idealHeight;
}

juce::Font QVXLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return Fonts::INTERTEXT_SM;
}

// The chosen item is scrolled into view, and the single column makes a long list scroll instead of
// spreading sideways. JUCE passes the height of 21 on to getIdealPopupMenuItemSize as the standard
// height.
juce::PopupMenu::Options QVXLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withMinimumWidth ((int) (box.getWidth() * 1.2))
        .withMaximumNumColumns (1)
        .withStandardItemHeight (21);
}

juce::TextLayout QVXLookAndFeel::layoutTooltipText (const juce::String& text) const
{
    juce::AttributedString string;
    string.setJustification (juce::Justification::left);
    string.setWordWrap (juce::AttributedString::byWord);
    string.setLineSpacing (3.0f);
    // The sign is swapped before the layout is made, so the measured width is that of the glyph
    // drawn.
    string.append (text.replaceCharacter (privateWarningSign, warningSign), Fonts::INTERTEXT_SM, Colors::MONO_100);

    juce::TextLayout layout;
    layout.createLayout (string, 350.0f);
    return layout;
}

juce::Rectangle<int> QVXLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                       juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText);
    // The 23 and 15 are padding: drawTooltip starts the text 12 from the left and 7 from the top,
    // which leaves about 11 on the right and 8 below.
    const auto w = (int) (layout.getWidth() + 23.0f);
    const auto h = (int) (layout.getHeight() + 15.0f);

    // The tip opens towards the middle of the parent. In a parent from 0 to 1000 a tip 123 wide
    // goes to x = 224 for a pointer at 200, but to 665 for one at 800, so that its right edge ends
    // 12 before the pointer.
    const auto x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - (w + 12) : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - (h + 6) : screenPos.y + 6;

    // A tip that still sticks out is moved inside, and made smaller if it exceeds the parent.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void QVXLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    juce::Path path;
    path.addRectangle (0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f), juce::jmax (0.0f, (float) height - 1.0f));
    g.setGradientFill (verticalGradient (Colors::MONO_600, Colors::MONO_700, width, height));
    g.fillPath (path);
    g.setGradientFill (verticalGradient (Colors::MONO_400, Colors::MONO_600, width, height));
    g.strokePath (path, juce::PathStrokeType (1.0f));

    // The layout is made afresh from the text, so a change to the padding here must be matched in
    // getTooltipBounds.
    layoutTooltipText (text).draw (g, juce::Rectangle<float> (12.0f, 7.0f, (float) width, (float) height));
}
