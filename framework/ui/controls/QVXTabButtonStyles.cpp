/*
 * Paints the tab, navigation and icon button looks of QVXButton. Every paint works out shape and
 * colours afresh from the button's size, its on state and the hover flag, then draws background,
 * icon and label in that order where they apply. The icon keeps the last colour it was given, so
 * it has to be recoloured before each draw. The helpers at the top build the outlines for tabs
 * that are rounded or curved on one side, which lets neighbouring tabs join into a single strip.
 */
#include "framework/ui/controls/QVXTabButtonStyles.h"

#include "framework/ui/controls/QVXButton.h"

namespace C = QVXInterfaceDefines::Colors;
namespace F = QVXInterfaceDefines::Fonts;

namespace
{
/** A rectangle with only the named corners rounded. */
juce::Path cornerBox (float x, float y, float w, float h, float radius, bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
{
    // Negative sizes become 0, which covers callers that take a margin off a very small button.
    juce::Path p;
    p.addRoundedRectangle (x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h), radius, radius, topLeft, topRight, bottomLeft, bottomRight);
    return p;
}

const juce::PathStrokeType stroke2 { 2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };

/** The curved tab: its outer side bends to the left (mirrored false) or to the right. */
juce::Path curvedTab (int w, int h, bool mirrored)
{
    // The outline stays 1 pixel inside the button so that the outer half of the 2 pixel stroke
    // still fits. A button of 102 by 32 gives t = 100 and b = 31, so the path spans x = 1 to 101
    // and y = 1 to 31.
    const float t = static_cast<float> (juce::jmax (0, w - 2));
    const float b = static_cast<float> (juce::jmax (0, h - 2) + 1);
    juce::Path p;
    if (! mirrored)
    {
        p.startNewSubPath (1.0f, b);
        // With t = 100 the side bends from the lower left corner by way of (16, -2) to (41, 1),
        // and the top is flat from there on.
        p.quadraticTo (0.15f * t + 1.0f, -2.0f, 0.4f * t + 1.0f, 1.0f);
        p.lineTo (t + 1.0f, 1.0f);
        p.lineTo (t + 1.0f, b);
    }
    else
    {
        p.startNewSubPath (t + 1.0f, b);
        // The fractions are those of the other side taken from 1, 0.85 for 0.15 and 0.6 for 0.4,
        // so both tabs are exact mirror images.
        p.quadraticTo (0.85f * t + 1.0f, -2.0f, 0.6f * t + 1.0f, 1.0f);
        p.lineTo (1.0f, 1.0f);
        p.lineTo (1.0f, b);
    }
    p.closeSubPath();
    return p;
}
} // namespace

QVXBSZorrel_MBWidgetTab::QVXBSZorrel_MBWidgetTab (QVXButton* owner) : QVXButtonStyleBase (owner) {}

void QVXBSZorrel_MBWidgetTab::paint (juce::Graphics& g, bool highlighted, bool)
{
    const int w = getWidth(), h = getHeight();
    const float fw = static_cast<float> (w), fh = static_cast<float> (h), r = tabCornerRadius;
    juce::Path shape;
    int inset = 0;
    bool showsText = true, showsIcon = false;
    // The rounded boxes are several times as tall as the button and overhang it on the square
    // side. JUCE limits a corner radius to half the box's height, so at a height of 20 a radius
    // above 10 would be cut, while a box of 80 allows up to 40. A position outside 0 to 6 has no
    // background and shows just its text.
    switch (tabPosition)
    {
        case 0: shape = cornerBox (0, 0, fw, 4 * fh, r, true, false, false, false); showsText = false; showsIcon = true; break;
        case 1:
        case 2: shape.addRectangle (0.0f, 0.0f, fw, fh); break;
        case 3: shape = cornerBox (0, 0, fw, 4 * fh, r, false, true, false, false); showsText = false; showsIcon = true; break;
        // The inset moves the label to the right to make room for the icon. At a width of 125, an
        // inset of 25 centres the text on x = 75; with fullWidthText it is centred on the whole
        // tab.
        case 4: shape = cornerBox (0, -4 * fh, fw, 5 * fh, r, false, false, true, false); inset = fullWidthText ? 0 : 25; showsIcon = true; break;
        case 5: shape = cornerBox (0, -4 * fh, fw, 5 * fh, r, false, false, false, true); inset = fullWidthText ? 0 : 10; showsIcon = true; break;
        case 6: shape.addRectangle (0.0f, 0.0f, fw, fh); inset = fullWidthText ? 0 : 10; showsIcon = true; break;
        default: break;
    }
    // Keeps the text width from going negative on a tab narrower than the inset.
    inset = juce::jmin (inset, w);

    juce::Colour label = C::MONO_100;
    // The background is filled only when the tab is on or hovered; otherwise whatever lies behind
    // the button stays visible.
    if (isOn())
    {
        g.setColour (highlighted ? C::PURPS_200.withAlpha (static_cast<juce::uint8> (0xbf)) : C::PURPS_200);
        g.fillPath (shape);
        label = C::MONO_000;
    }
    else if (highlighted)
    {
        g.setColour (C::MONO_800);
        g.fillPath (shape);
    }
    g.setColour (label);
    primaryIcon.setColour (label);

    if (! showsText)
    {
        drawIconCentred (g, primaryIcon, static_cast<float> (w / 2), static_cast<float> (h / 2 + 1));
        return;
    }
    const auto text = button->getButtonText();
    g.setFont (F::INTERTEXT_SM);
    g.drawText (text, inset, 0, w - inset, h, juce::Justification::centred, true);
    if (showsIcon && primaryIcon.getDrawable() != nullptr)
    {
        // The icon is placed from the measured text, so it follows the label. With width 110,
        // inset 10 and a text 40 wide, the centre is 60 and the text begins at 40; the icon starts
        // at 17 and ends at 37, a gap of 3 pixels. With fullWidthText the gap is 5.
        const float tw = getTextWidth (F::INTERTEXT_SM, text);
        const float c = static_cast<float> (inset + (w - inset) / 2);
        const float x0 = c - tw * 0.5f - (fullWidthText ? 25.0f : 23.0f);
        primaryIcon.paintSVG (g, { x0, 4.0f, 20.0f, juce::jmax (0.0f, fh - 8.0f) });
    }
}

QVXBSVantor_InstrumentTabButton::QVXBSVantor_InstrumentTabButton (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_300, C::MONO_100, C::MONO_100, C::MONO_300 };
    font = F::INTERTEXT_SM;
}

void QVXBSVantor_InstrumentTabButton::paint (juce::Graphics& g, bool highlighted, bool)
{
    const auto colour = colours.getToggleColour (isOn(), highlighted);
    g.setColour (colour);
    primaryIcon.setColour (colour);
    drawIconCentred (g, primaryIcon, 16.0f, 15.0f);
    g.setFont (font);
    // Icon and label use a fixed row of 31 pixels at the top, whatever the button's height, and
    // the label is centred on the full width without regard to the icon.
    g.drawText (button->getButtonText(), 0, 0, getWidth(), 31, juce::Justification::centred, true);
}

QVXBSVantor_LeftBarNavButton::QVXBSVantor_LeftBarNavButton (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_100, C::MONO_300, C::MONO_100, C::MONO_300 };
    font = F::INTERTEXT_SM;
    // Turns off JUCE's cached image for this button, so its repaints run paint directly.
    button->setBufferedToImage (false);
}

void QVXBSVantor_LeftBarNavButton::paint (juce::Graphics& g, bool highlighted, bool)
{
    const juce::Graphics::ScopedSaveState saved (g);
    const int w = getWidth(), h = getHeight();
    attachShadow (false, static_cast<int> (shadow->getShadowMode()));
    if (isOn())
    {
        g.setColour (C::PURPS_200);
        // The bar starts 5 pixels left of the button, so only its right half shows: a marker 5
        // pixels wide at the edge, rounded on the inner side alone.
        g.fillRoundedRectangle (-5.0f, 1.0f, 10.0f, static_cast<float> (juce::jmax (0, h - 2)), 5.0f);
    }
    const auto colour = colours.getToggleColour (isOn(), highlighted);
    g.setColour (colour);
    primaryIcon.setColour (colour);
    // Icon and label are placed around the middle as a pair. At a height of 60 the icon is centred
    // on y = 22 and the label takes y = 36 to 50.
    drawIconCentred (g, primaryIcon, static_cast<float> (w / 2), static_cast<float> (h / 2 - 8));
    g.setFont (font);
    g.drawText (button->getButtonText(), 0, h / 2 + 6, w, 14, juce::Justification::centred, true);
}

QVXBSVantor_InstrumentPowerButton::QVXBSVantor_InstrumentPowerButton (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_400, C::MONO_400, C::PURPS_200, C::PURPS_100 };
}

void QVXBSVantor_InstrumentPowerButton::paint (juce::Graphics& g, bool highlighted, bool)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    if (highlighted)
    {
        g.setGradientFill (juce::ColourGradient (C::MONO_700, w, h, C::MONO_800, 0.0f, 0.0f, false));
        // The hover background has square corners except for the top left one, which is rounded
        // when roundTopLeft is set, to fit a button in the corner of a rounded panel.
        g.fillPath (cornerBox (0, 0, w, h, 7.0f, roundTopLeft, false, false, false));
    }
    const auto colour = colours.getToggleColour (isOn(), highlighted);
    primaryIcon.setColour (colour);
    g.setColour (colour);
    g.setFont (F::INTERTEXT_SM);
    // The label box runs from y = 6 to 15, so its middle is 10.5, the same height as the icon's
    // centre below.
    g.drawText (button->getButtonText(), 22, 6, 60, 9, juce::Justification::centredLeft, true);
    drawIconCentred (g, primaryIcon, 11.0f, 10.5f);
}

QVXBSVantor_CurveCursorModeButton::QVXBSVantor_CurveCursorModeButton (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours.off = C::MONO_700;
    colours.offHover = C::PURPS_200;
    attachShadow (true, 19);
}

void QVXBSVantor_CurveCursorModeButton::paint (juce::Graphics& g, bool highlighted, bool)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    juce::Path body;
    // Moved in by half a pixel, the path lets the 1 pixel border cover whole pixels: at a width of
    // 30 it runs from 0.5 to 29.5 and the stroke from 0 to 30.
    body.addRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 5.0f);
    g.setColour (C::MONO_800);
    g.fillPath (body);
    // Hover and on state are shown apart: the border follows hover, the icon colour follows the on
    // state.
    g.setColour (highlighted ? colours.offHover : colours.off);
    g.strokePath (body, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    primaryIcon.setColour (isOn() ? C::PURPS_200 : C::MONO_100);
    drawIconCentred (g, primaryIcon, w * 0.5f, h * 0.5f);
}

void QVXBSVantor_MBWidgetTab::paint (juce::Graphics& g, bool highlighted, bool)
{
    const int w = getWidth(), h = getHeight();
    const float fw = static_cast<float> (w), fh = static_cast<float> (h);
    juce::Path shape;
    // The outer tabs leave 1 pixel free at their outer edge and round only that upper corner,
    // using the same overlong box as above. Other positions than 0 to 2 get no shape, so being on
    // fills nothing for them.
    if (tabPosition == 0)
        shape = cornerBox (1, 0, fw - 1, 4 * fh, 16.0f, true, false, false, false);
    else if (tabPosition == 2)
        shape = cornerBox (0, 0, fw - 1, 4 * fh, 16.0f, false, true, false, false);
    else if (tabPosition == 1)
        shape.addRectangle (0.0f, 0.0f, fw, fh);

    if (isOn())
    {
        g.setColour (C::PURPS_300);
        g.fillPath (shape);
    }
    // Hover changes just the label or icon colour here, since the background belongs to the on
    // state.
    const auto label = highlighted ? C::MONO_300 : C::MONO_100;
    g.setColour (label);
    primaryIcon.setColour (label);
    if (tabPosition == 0)
        drawIconCentred (g, primaryIcon, fw * 0.5f, fh * 0.5f - 1.0f);
    else
    {
        // The text area starts 2 pixels down, which lowers the centred text by 1. The limit keeps
        // its height from going below 0 on a tiny tab.
        const int top = juce::jmin (h, 2);
        g.setFont (F::INTERTEXT_SM);
        g.drawText (button->getButtonText(), 0, top, w, h - top, juce::Justification::centred, true);
    }

    // The separators come after the fill so that an active tab does not hide them. Their half
    // pixel offsets make each line cover one full row or column of pixels. Position 1 draws both
    // side lines, and its bottom line starts just right of the left one.
    g.setColour (C::MONO_600);
    if (tabPosition == 1 || tabPosition == 2)
        g.drawLine (0.5f, 0.0f, 0.5f, fh);
    if (tabPosition == 1)
        g.drawLine (fw - 0.5f, 0.0f, fw - 0.5f, fh);
    g.drawLine (tabPosition == 1 ? 1.0f : 0.0f, fh - 0.5f, fw, fh - 0.5f);
}

void QVXBSVantor_DistortionTabLeft::paint (juce::Graphics& g, bool highlighted, bool)
{
    const auto shape = curvedTab (getWidth(), getHeight(), false);
    // Hover changes the fill only while the tab is off.
    g.setColour (highlighted && ! isOn() ? C::MONO_400 : C::PURPS_200);
    g.fillPath (shape);
    // Stroking in the fill colour widens the shape by 1 pixel all round, up to the button's edges.
    g.strokePath (shape, stroke2);
    primaryIcon.setColour (C::MONO_000);
    const float t = static_cast<float> (juce::jmax (0, getWidth() - 2));
    // The icon sits off centre, away from the curved side, where the tab has its full height: at a
    // width of 102 it is at x = 61 instead of 51.
    drawIconCentred (g, primaryIcon, 0.6f * t + 1.0f, static_cast<float> (getHeight() / 2));
}

void QVXBSVantor_DistortionTabRight::paint (juce::Graphics& g, bool highlighted, bool)
{
    const auto shape = curvedTab (getWidth(), getHeight(), true);
    // The fill depends on the on state alone; hover shows in the icon colour.
    g.setColour (isOn() ? C::PURPS_200 : C::MONO_900);
    g.fillPath (shape);
    g.strokePath (shape, stroke2);
    primaryIcon.setColour (highlighted ? C::MONO_300 : C::MONO_100);
    const float t = static_cast<float> (juce::jmax (0, getWidth() - 2));
    // Mirrors the left tab's icon position, so the same width puts it at x = 41.
    drawIconCentred (g, primaryIcon, 0.4f * t + 1.0f, static_cast<float> (getHeight() / 2));
}
