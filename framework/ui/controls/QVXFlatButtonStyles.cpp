/*
 * Draws the flat button looks: an icon, a text or both, some over a filled shape or inside an
 * outline. Most styles set their palette in the constructor, and paint() picks a colour from the
 * toggle, hover and pressed states. Where an icon follows the state, it is recoloured just before
 * it is drawn, because the colour is stored in the icon itself. The styles differ mainly in which
 * states they react to and which one wins.
 */
#include "framework/ui/controls/QVXFlatButtonStyles.h"

#include "framework/ui/controls/QVXButton.h"

namespace C = QVXInterfaceDefines::Colors;
namespace F = QVXInterfaceDefines::Fonts;

QVXBS_FlatSVG::QVXBS_FlatSVG (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_000, C::MONO_300, C::MONO_400, C::PURPS_200 };
}

// The pressed state is ignored, so a press shows only through the hover or toggle colour.
void QVXBS_FlatSVG::paint (juce::Graphics& g, bool highlighted, bool)
{
    primaryIcon.setColour (colours.getToggleColour (isOn(), highlighted));
    drawIconCentred (g, primaryIcon, static_cast<float> (getWidth()) * 0.5f, static_cast<float> (getHeight()) * 0.5f);
}

QVXBS_FlatSVGAlt::QVXBS_FlatSVGAlt (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_100, C::MONO_300, C::YELLOW_100, C::YELLOW_200 };
}

void QVXBS_FlatSVGAlt::paint (juce::Graphics& g, bool highlighted, bool down)
{
    // A press wins over both toggle and hover, and shows the same colour whether the button is on
    // or off.
    primaryIcon.setColour (down ? colours.onHover : colours.getToggleColour (isOn(), highlighted));
    drawIconCentred (g, primaryIcon, static_cast<float> (getWidth()) * 0.5f, static_cast<float> (getHeight()) * 0.5f);
}

QVXBS_FlatSVGFill::QVXBS_FlatSVGFill (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_100, C::MONO_300, C::PURPS_200, C::PURPS_100 };
}

void QVXBS_FlatSVGFill::paint (juce::Graphics& g, bool highlighted, bool)
{
    g.setColour (isOn() ? fillColourOn : fillColourOff);
    // The ellipse fills the button's bounds, so it is a circle only on a square button. It has to
    // be drawn before the icon, which lies on top.
    g.fillEllipse (button->getLocalBounds().toFloat());
    primaryIcon.setColour (colours.getToggleColour (isOn(), highlighted));
    drawIconCentred (g, primaryIcon, static_cast<float> (getWidth()) * 0.5f, static_cast<float> (getHeight()) * 0.5f);
}

QVXBS_FlatSVGBackplate::QVXBS_FlatSVGBackplate (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    // The first colour has zero alpha, so a plate painted with it does not show.
    colours = { C::MONO_500.withAlpha (0.0f), C::MONO_800, C::MONO_500, C::MONO_600 };
}

void QVXBS_FlatSVGBackplate::paint (juce::Graphics& g, bool highlighted, bool)
{
    // Here the palette colours the plate, not the icon, which is drawn in whatever colours it
    // already has. Hover matters only while the button is off; onHover is not read.
    g.setColour (isOn() ? colours.on : (highlighted ? colours.offHover : colours.off));
    g.fillRoundedRectangle (button->getLocalBounds().toFloat(), 4.0f);
    drawIconCentred (g, primaryIcon, static_cast<float> (getWidth()) * 0.5f, static_cast<float> (getHeight()) * 0.5f);
}

void QVXBS_FlatSVGPrimaryColor::paint (juce::Graphics& g, bool highlighted, bool down)
{
    // The colours are fixed here and the palette is not consulted, so setting it does not change
    // this style. A press comes first, then the toggle state, then hover.
    juce::Colour colour;
    if (down)
        colour = C::MONO_000;
    else if (isOn())
        colour = highlighted ? C::MONO_000 : C::MONO_400;
    else
        colour = highlighted ? C::PURPS_200 : C::PURPS_100;
    primaryIcon.setColour (colour);
    // Integer halves put the centre on a whole pixel: a width of 25 gives 12, where the other icon
    // styles use 12.5.
    drawIconCentred (g, primaryIcon, static_cast<float> (getWidth() / 2), static_cast<float> (getHeight() / 2));
}

QVXBS_FlatDualSVG::QVXBS_FlatDualSVG (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_100, C::MONO_300, C::MONO_400, C::PURPS_200 };
}

void QVXBS_FlatDualSVG::paint (juce::Graphics& g, bool highlighted, bool down)
{
    // Only the icon about to be shown is recoloured; the other keeps its last colour until the
    // toggle state brings it back.
    auto& icon = isOn() ? secondIcon : primaryIcon;
    icon.setColour (down ? colours.onHover : colours.getToggleColour (isOn(), highlighted));
    drawIconCentred (g, icon, static_cast<float> (getWidth()) * 0.5f, static_cast<float> (getHeight()) * 0.5f);
}

QVXBS_FlatSVGText::QVXBS_FlatSVGText (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_000, C::MONO_200, C::MONO_400, C::PURPS_200 };
}

// Lays out icon, gap and text as one group and then aligns the group. With width 100, icon 16, gap
// 4 and text 40, the group is 60 wide and starts at 20 when centred; the icon's centre falls at 28
// and the text runs from 40 to 80.
void QVXBS_FlatSVGText::paint (juce::Graphics& g, bool highlighted, bool down)
{
    const auto colour = down ? colours.onHover : colours.getToggleColour (isOn(), highlighted);
    // Without icon data and with the width left to measurement, the group is the text alone.
    const float iw = iconWidth != -1 ? static_cast<float> (iconWidth) : getIconWidth (primaryIcon);
    // Rounded up so that a fractional text width does not leave the rectangle slightly too narrow,
    // which would cut the text with an ellipsis.
    const float tw = std::ceil (getTextWidth (labelFont, button->getButtonText()));
    const float gw = static_cast<float> (gap) + tw + iw;
    const float w = static_cast<float> (getWidth());

    float x0 = 0.0f;
    // Centring is tested before right alignment and wins if both flags are set. With neither flag
    // the group starts at the left edge.
    if ((groupJustification & juce::Justification::horizontallyCentred) != 0)
        x0 = (w - gw) * 0.5f;
    else if ((groupJustification & juce::Justification::right) != 0)
        x0 = w - gw;
    // Applied after alignment, so the offset shifts the group in all three cases.
    x0 += static_cast<float> (horizontalOffset);

    g.setFont (labelFont);
    g.setColour (colour);
    g.drawText (button->getButtonText(), juce::Rectangle<float> (x0 + iw + static_cast<float> (gap), 0.0f,
                                                                 juce::jmax (0.0f, tw), static_cast<float> (getHeight())),
                juce::Justification::centred, true);
    primaryIcon.setColour (colour);
    drawIconCentred (g, primaryIcon, x0 + juce::jmax (0.0f, iw) * 0.5f, static_cast<float> (getHeight()) * 0.5f);
}

QVXBS_FlatStroke::QVXBS_FlatStroke (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_700, C::PURPS_200, C::PURPS_200, C::PURPS_100 };
    font = F::INTERTEXT_BASE;
    cornerRadius = 7.0f;
}

void QVXBS_FlatStroke::paint (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // A press takes on the look of the on state, even while the button is off.
    const bool active = isOn() || down;
    // While inactive, hover changes only the edge and the content keeps contentColourOff. Once
    // active, edge and content share one colour.
    const auto content = active ? (highlighted ? colours.onHover : colours.on) : contentColourOff;
    const auto edge = active ? content : (highlighted ? colours.offHover : colours.off);
    // A text of nothing but spaces counts as no label, which puts the icon in the middle.
    const bool showsLabel = button->getButtonText().trim().isNotEmpty();

    if (primaryIcon.getDrawable() != nullptr)
    {
        primaryIcon.setColour (content);
        // Beside a label the icon is centred in a square as high as the button, 2 pixels from the
        // left: at height 24 its centre is at x = 14. The offsets are added with or without a
        // label.
        drawIconCentred (g, primaryIcon, (showsLabel ? 2.0f + h * 0.5f : w * 0.5f) + iconOffsetX, h * 0.5f + iconOffsetY);
    }
    if (showsLabel)
    {
        g.setColour (content);
        g.setFont (font);
        g.drawText (button->getButtonText(), juce::Rectangle<float> (w, h), juce::Justification::centred, true);
    }
    g.setColour (edge);
    // The half-pixel inset lets the 1-pixel line fill whole pixels inside the bounds. The radius
    // is capped at half the shorter side, so a button 10 high gets 5 even if cornerRadius is 7,
    // and the size is kept from going negative on an empty button.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f),
                            juce::jmin (h * 0.5f, w * 0.5f, cornerRadius), 1.0f);
}

//==============================================================================
QVXBS_TextOne::QVXBS_TextOne (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_100, C::MONO_300, C::PURPS_200, C::PURPS_100 };
    font = F::INTERTEXT_SM;
}

juce::Colour QVXBS_TextOne::_getTextColor (bool highlighted, bool) const
{
    return colours.getToggleColour (isOn(), highlighted);
}

void QVXBS_TextOne::paint (juce::Graphics& g, bool highlighted, bool down)
{
    // Restores the context on each return path; without it the rotation below would stay in force
    // for whatever is drawn next.
    const juce::Graphics::ScopedSaveState saved (g);
    const int w = getWidth(), h = getHeight();

    if (backplate)
    {
        // The alpha is replaced, not multiplied: a disabled plate gets 191 of 255, about 75
        // percent, whatever alpha backplateColour had.
        g.setColour (isDisabled() ? backplateColour.withAlpha (static_cast<juce::uint8> (191)) : backplateColour);
        g.fillRoundedRectangle (button->getLocalBounds().toFloat(), 4.0f);
    }

    g.setColour (_getTextColor (highlighted, down));
    g.setFont (font);
    const auto text = button->getButtonText();
    const juce::Justification just (justification);

    if (turnedText)
    {
        // A quarter turn anticlockwise: (x, y) goes to (y, -x), so the text reads upwards.
        g.addTransform (juce::AffineTransform (0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f));
        // The rectangle is given in turned coordinates. For a button 20 wide and 80 high it spans
        // x -80 to 0 and y 0 to 20, which lands on x 0 to 20 and y 80 to 0, exactly the button,
        // with the text starting at the bottom.
        g.drawText (text, juce::Rectangle<float> (static_cast<float> (-h), 0.0f, static_cast<float> (h), static_cast<float> (w)), just, true);
        return;
    }

    if (text.containsAnyOf ("\r\n"))
    {
        // Cutting at the line feed and then at the carriage return handles both line endings:
        // "A\r\nB" first gives "A\r", then "A", and the second line is "B".
        const auto firstLine = text.upToFirstOccurrenceOf ("\n", false, false).upToFirstOccurrenceOf ("\r", false, false);
        const auto secondLine = text.fromFirstOccurrenceOf ("\n", false, false).upToFirstOccurrenceOf ("\r", false, false);
        // Each line gets half the height, rounded down: at height 31 both are 15 high and the last
        // row stays empty. The text insets do not apply to two-line text.
        const int half = juce::jmax (0, h / 2);
        g.drawText (firstLine, 0, 0, w, half, just, true);
        g.drawText (secondLine, 0, half, w, half, just, true);
        return;
    }

    // The inset is taken off both sides: at width 100 an inset of 8 leaves 84. Insets larger than
    // the button give an empty rectangle instead of a negative size.
    g.drawText (text, textInsetX, textInsetY, juce::jmax (0, w - 2 * textInsetX), juce::jmax (0, h - 2 * textInsetY), just, true);
}

// Only stores the values; they show at the next paint, which the caller has to request if none is
// due.
void QVXBS_TextOneLabelled::setLabel (const juce::String& text, juce::Colour colour)
{
    labelText = text;
    labelColour = colour;
}

void QVXBS_TextOneLabelled::paint (juce::Graphics& g, bool highlighted, bool)
{
    // The attributed text is a member that append() adds to, so without this clear each repaint
    // would add the label and text again. Rebuilding it also picks up changes of text, font and
    // hover colour.
    attributedText.clear();
    attributedText.append (labelText, font, labelColour);
    attributedText.append ("  ");
    // Only the button's own text follows the toggle and hover state; the label keeps labelColour.
    // The backplate, turned text and insets of QVXBS_TextOne play no part here.
    attributedText.append (button->getButtonText(), font, _getTextColor (highlighted, highlighted));
    attributedText.setJustification (juce::Justification::centred);
    attributedText.draw (g, button->getLocalBounds().toFloat());
}

//==============================================================================
QVXBS_ActionableIssuePanelButton::QVXBS_ActionableIssuePanelButton (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours.off = C::MONO_900;
    colours.offHover = C::PURPS_200;
    // A click triggers the button without flipping its toggle state, which paint() does not read
    // either.
    button->setClickingTogglesState (false);
}

void QVXBS_ActionableIssuePanelButton::paint (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    juce::Path shape;
    // The top corners stay square; each bottom corner is rounded with radius 7 only if its flag is
    // set.
    shape.addRoundedRectangle (0.0f, 0.0f, w, h, 7.0f, 7.0f, false, false, roundedBottomLeft, roundedBottomRight);

    const juce::Graphics::ScopedSaveState saved (g);
    // Clipping to the shape is what gives fillAll() its rounded corners. The saved state above
    // removes the clip again when painting ends.
    g.reduceClipRegion (shape);
    // Hover and press look the same, so only the off and offHover colours are needed.
    const bool active = highlighted || down;
    g.setColour (active ? colours.offHover : colours.off);
    g.fillAll();
    g.setColour (active ? C::MONO_000 : C::MONO_100);
    g.setFont (F::INTERTEXT_LG);
    g.drawText (button->getButtonText(), juce::Rectangle<float> (w, h), juce::Justification::centred, true);
}
