/*
 * Draws raised buttons as a filled shape with a thin edge and a label or icon on top. Each look
 * gets its shape from buildOutline; the base's resized stores the result, and both the painting
 * and the shadow work from that stored path, so no body shows until a resize has run. When
 * painting, the on and hover states, and in one look the press, choose the fill and edge paints.
 * The order is fill, edge, then label or icon, since each covers what lies beneath, and the
 * outline helpers use whatever paint was last set on the Graphics.
 */
#include "framework/ui/controls/QVXNeumorphicButtonStyles.h"

#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"

namespace C = QVXInterfaceDefines::Colors;
namespace F = QVXInterfaceDefines::Fonts;

// The outline stays empty here, since buildOutline is pure virtual and can't be called from this
// constructor. Until resized fills it, strokeOutline and fillOutline draw nothing.
QVXNeumorphicButtonStyleBase::QVXNeumorphicButtonStyleBase (QVXButton* owner, int shadowMode)
    : QVXButtonStyleBase (owner)
{
    outline.setUsingNonZeroWinding (true);
    attachShadow (true, shadowMode);
}

void QVXNeumorphicButtonStyleBase::resized()
{
    // The shadow gets the same path as the painting, so both are renewed together; otherwise the
    // shadow would keep the old size.
    outline = buildOutline (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
    setShadowOutline (outline);
}

void QVXNeumorphicButtonStyleBase::strokeOutline (juce::Graphics& g) const
{
    if (! outline.isEmpty() && ! g.isClipEmpty())
        g.strokePath (outline, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void QVXNeumorphicButtonStyleBase::fillOutline (juce::Graphics& g) const
{
    if (! outline.isEmpty() && ! g.isClipEmpty())
        g.fillPath (outline);
}

juce::ColourGradient QVXNeumorphicButtonStyleBase::diagonal (juce::Colour c1, float x1, float y1, juce::Colour c2, float x2, float y2)
{
    // The last argument makes the gradient linear rather than radial.
    return juce::ColourGradient (c1, x1, y1, c2, x2, y2, false);
}

juce::ColourGradient QVXNeumorphicButtonStyleBase::vertical (juce::Colour top, juce::Colour bottom) const
{
    // Both end points share this x, so the colour changes with height only and the rounding of the
    // half width has no effect.
    const auto x = static_cast<float> (getWidth() / 2);
    return juce::ColourGradient (top, x, 0.0f, bottom, x, static_cast<float> (getHeight()), false);
}

// The half-pixel inset centres a 1 px stroke in the outermost pixel row, so the edge stays sharp
// and inside the button. The radius is half the inset height, which makes the ends semicircles: 80
// by 24 gives a 79 by 23 shape with radius 11.5. The jmax calls keep a zero-sized button from
// producing negative sizes.
juce::Path QVXNeumorphicButtonStyleBase::pill (float w, float h)
{
    juce::Path p;
    const auto radius = juce::jmax (0.0f, h - 1.0f) * 0.5f;
    p.addRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), radius);
    return p;
}

juce::Path QVXNeumorphicButtonStyleBase::insetPill (float w, float h)
{
    juce::Path p;
    // The radius is more than half of the inset height, but JUCE limits it to that half: at h = 24
    // the shape is 22 high and 12 becomes 11, so the ends are still round.
    p.addRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), h * 0.5f);
    return p;
}

//==============================================================================
QVXBS_NeumorphicText::QVXBS_NeumorphicText (QVXButton* owner) : QVXBS_NeumorphicText (owner, 10)
{
    font = F::INTERTEXT_SM;
}

QVXBS_NeumorphicText::QVXBS_NeumorphicText (QVXButton* owner, int shadowMode)
    : QVXNeumorphicButtonStyleBase (owner, shadowMode)
{
}

// Each branch fills the pill and then leaves the edge paint set on g for the single strokeOutline
// at the end, so a new branch must do both. A press that is read wins over the on state, and on
// wins over off.
void QVXBS_NeumorphicText::paintBody (juce::Graphics& g, bool highlighted, bool down, bool readsPress, bool solidOff) const
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto onFill = diagonal (C::BLUE_300, 2.0f, 2.0f, C::PURPS_200, w - 4.0f, h - 4.0f);

    if (readsPress && down)
    {
        // Pressed uses the on fill with its two colours swapped, so the light seems to come from
        // the other corner.
        g.setGradientFill (diagonal (C::PURPS_200, 2.0f, 2.0f, C::BLUE_300, w - 4.0f, h - 4.0f));
        fillOutline (g);
        g.setColour (C::PURPS_100);
    }
    else if (isOn())
    {
        g.setGradientFill (onFill);
        fillOutline (g);
        if (highlighted)
            g.setColour (C::MONO_000);
        else
            g.setGradientFill (diagonal (C::PURPS_200, 2.0f, 2.0f, C::PURPS_400, w - 4.0f, h - 4.0f));
    }
    else
    {
        // solidOff swaps the off gradient for one flat colour; the edge is the same either way.
        if (solidOff)
            g.setColour (C::MONO_600);
        else
            g.setGradientFill (vertical (C::MONO_600, C::MONO_700));
        fillOutline (g);
        if (highlighted)
            g.setColour (C::PURPS_200);
        else
            g.setGradientFill (vertical (C::MONO_400, C::MONO_600));
    }

    strokeOutline (g);
}

void QVXBS_NeumorphicText::paintLabel (juce::Graphics& g) const
{
    g.setColour (C::MONO_000);
    g.setFont (F::INTERTEXT_SM);
    g.drawText (button->getButtonText(), 0, 0, getWidth(), getHeight(), juce::Justification::centred, true);
}

void QVXBS_NeumorphicText::paint (juce::Graphics& g, bool highlighted, bool down)
{
    g.setColour (C::MONO_000);
    paintBody (g, highlighted, down, true, false);
    paintLabel (g);
}

QVXBS_NeumorphicTextRed::QVXBS_NeumorphicTextRed (QVXButton* owner) : QVXBS_NeumorphicText (owner, 10) {}

// The on state is painted here in full, so paintBody is called only while off and its own on
// branch is not reached from this look. The press is ignored.
void QVXBS_NeumorphicTextRed::paint (juce::Graphics& g, bool highlighted, bool)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    if (isOn())
    {
        g.setGradientFill (diagonal (C::RED_100, 2.0f, 2.0f, C::ORANGE_100, w - 4.0f, h - 4.0f));
        fillOutline (g);
        if (highlighted)
            g.setColour (C::MONO_000);
        else
            g.setGradientFill (diagonal (C::ORANGE_100, 2.0f, 2.0f, C::RED_100, w - 4.0f, h - 4.0f));
        strokeOutline (g);
    }
    else
    {
        paintBody (g, highlighted, false, false, false);
        if (highlighted)
        {
            // paintBody has just stroked the hover edge in purple; this strokes the same path
            // again in red to cover it.
            g.setColour (C::RED_100);
            strokeOutline (g);
        }
    }
    paintLabel (g);
}

QVXBS_NeumorphicTextAlt2::QVXBS_NeumorphicTextAlt2 (QVXButton* owner) : QVXBS_NeumorphicText (owner, 12) {}

void QVXBS_NeumorphicTextAlt2::paint (juce::Graphics& g, bool highlighted, bool)
{
    // The false for readsPress means a press changes nothing in this look.
    paintBody (g, highlighted, false, false, true);
    paintLabel (g);
}

//==============================================================================
QVXBS_NeumorphicTextAlt1::QVXBS_NeumorphicTextAlt1 (QVXButton* owner) : QVXNeumorphicButtonStyleBase (owner, 15) {}

// While on, the pill and the inner disc take opposite gradients, so the disc stands out as a lit
// centre. With onFillFirst the pill is blue and the disc purple; without it they swap. Under hover
// the pill turns plain MONO_000 and the disc is purple in both cases. While off there is no disc,
// and an edge appears only under hover.
void QVXBS_NeumorphicTextAlt1::paintBody (juce::Graphics& g, bool highlighted, bool onFillFirst) const
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    juce::Path disc;
    disc.addEllipse (2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f));
    const auto purple = diagonal (C::PURPS_200, 0.0f, 0.0f, C::PURPS_400, w, h);
    const auto blue = diagonal (C::BLUE_300, 0.0f, 0.0f, C::PURPS_200, w, h);

    if (isOn())
    {
        if (highlighted)
            g.setColour (C::MONO_000);
        else
            g.setGradientFill (onFillFirst ? blue : purple);
        fillOutline (g);
        g.setGradientFill (highlighted || onFillFirst ? purple : blue);
        if (! g.isClipEmpty())
            g.fillPath (disc);
        return;
    }

    g.setColour (C::MONO_600);
    fillOutline (g);
    if (highlighted)
    {
        g.setColour (C::PURPS_200);
        strokeOutline (g);
    }
}

void QVXBS_NeumorphicTextAlt1::paint (juce::Graphics& g, bool highlighted, bool)
{
    paintBody (g, highlighted, true);
    const auto area = button->getLocalBounds().toFloat();
    if (musicalNotes)
    {
        // Font and colour are passed into the text object, so this branch sets neither on g and
        // returns before the plain label is drawn.
        auto text = QVXGraphicHelpers::escapeMusicalNotes (button->getButtonText(), F::INTERTEXT_SM, C::MONO_000);
        text.setJustification (juce::Justification::centred);
        text.draw (g, area);
        return;
    }
    g.setColour (C::MONO_000);
    g.setFont (F::INTERTEXT_SM);
    g.drawText (button->getButtonText(), area, juce::Justification::centred, true);
}

void QVXBS_NeumorphicSVGAlt1::paint (juce::Graphics& g, bool highlighted, bool)
{
    paintBody (g, highlighted, false);
    if (isOn())
        primaryIcon.setColour (C::MONO_000);
    // Integer division puts the centre on a whole pixel: a width of 24 or 25 gives 12. The jmax
    // keeps the result at 1 for tiny sizes.
    drawIconCentred (g, primaryIcon, static_cast<float> (juce::jmax (0, getWidth() - 2) / 2 + 1),
                     static_cast<float> (juce::jmax (0, getHeight() - 2) / 2 + 1));
}

//==============================================================================
QVXBS_NeumorphicV2::QVXBS_NeumorphicV2 (QVXButton* owner) : QVXNeumorphicButtonStyleBase (owner, 20)
{
    cornerRadius = 4.0f;
    // Gives the four gradients their colours before the first paint; default-constructed ones have
    // none.
    setDarkVariation (false);
}

juce::Path QVXBS_NeumorphicV2::buildOutline (float w, float h) const
{
    const auto rw = juce::jmax (0.0f, w - 1.0f), rh = juce::jmax (0.0f, h - 1.0f);
    juce::Path p;
    // The corner radius is capped at half of each side, so a flat button keeps a valid shape: at h
    // = 7 the inset height is 6 and the radius drops from 4 to 3.
    p.addRoundedRectangle (0.5f, 0.5f, rw, rh, juce::jmin (cornerRadius, rw * 0.5f, rh * 0.5f));
    return p;
}

void QVXBS_NeumorphicV2::setDarkVariation (bool dark)
{
    const int w = getWidth(), h = getHeight();
    // The end sits one pixel inside the far side, 29 for a height of 30, and never falls before
    // the start at 1.
    const float hEnd = h > 2 ? static_cast<float> (h - 1) : 1.0f;
    const float wEnd = w >= 3 ? static_cast<float> (w - 1) : 1.0f;
    offFill = diagonal (dark ? C::MONO_800 : C::MONO_600, 1.0f, 1.0f, dark ? C::MONO_900 : C::MONO_700, 1.0f, hEnd);
    offOutline = diagonal (C::MONO_400, 1.0f, 1.0f, C::MONO_600, 1.0f, hEnd);
    onFill = diagonal (C::PURPS_200, 1.0f, 1.0f, C::PURPS_400, wEnd, hEnd);
    onOutline = diagonal (C::BLUE_300, 1.0f, 1.0f, C::PURPS_200, wEnd, hEnd);
}

void QVXBS_NeumorphicV2::resized()
{
    // The base call comes first because it rebuilds the outline and the shadow, which this
    // override would otherwise lose.
    QVXNeumorphicButtonStyleBase::resized();
    const juce::Point<float> start (1.0f, 1.0f), end (1.0f, static_cast<float> (juce::jmax (0, getHeight() - 2) + 1));
    // Only the end points move; the colours chosen by setDarkVariation stay. Both points have x =
    // 1, so the gradients run straight down.
    for (auto* gradient : { &offFill, &offOutline, &onFill, &onOutline })
    {
        gradient->point1 = start;
        gradient->point2 = end;
    }
}

void QVXBS_NeumorphicV2::paint (juce::Graphics& g, bool highlighted, bool)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    g.setGradientFill (isOn() ? onFill : offFill);
    fillOutline (g);
    // Hover borrows the on edge while off; while on, hover changes nothing.
    g.setGradientFill (isOn() || highlighted ? onOutline : offOutline);
    strokeOutline (g);

    g.setFont (F::INTERTEXT_BASE);
    g.setColour (C::MONO_100);
    const auto text = button->getButtonText();
    if (primaryIcon.getDrawable() == nullptr)
    {
        g.drawText (text, 0, 0, getWidth(), getHeight(), juce::Justification::centred, true);
        return;
    }
    if (text.isEmpty())
    {
        drawIconCentred (g, primaryIcon, w * 0.5f, h * 0.5f);
        return;
    }
    const float iw = getIconWidth (primaryIcon);
    const float tw = getTextWidth (F::INTERTEXT_BASE, text);
    // Centres icon, an 8 px gap and text as one group; the 4 is half the gap. With w = 100, iw =
    // 16 and tw = 40, xi is 26, so the icon covers 18 to 34, the text starts at 42 and ends at 82,
    // and 18 px remain on each side.
    const float xi = w * 0.5f - (iw + tw) * 0.5f + iw * 0.5f - 4.0f;
    drawIconCentred (g, primaryIcon, xi, h * 0.5f);
    const int xt = juce::roundToInt (xi + iw * 0.5f + 8.0f);
    g.drawText (text, xt, 0, getWidth(), getHeight(), juce::Justification::centredLeft, true);
}

//==============================================================================
QVXBS_NeumorphicSVG::QVXBS_NeumorphicSVG (QVXButton* owner) : QVXNeumorphicButtonStyleBase (owner, 10)
{
    // All four state colours start equal, so the icon looks the same in every state until they are
    // replaced.
    colours = { C::MONO_000, C::MONO_000, C::MONO_000, C::MONO_000 };
}

juce::Path QVXBS_NeumorphicSVG::buildOutline (float w, float h) const
{
    juce::Path p;
    p.addEllipse (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    return p;
}

void QVXBS_NeumorphicSVG::paint (juce::Graphics& g, bool highlighted, bool)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    if (isOn())
    {
        g.setGradientFill (diagonal (C::BLUE_300, 1.0f, 1.0f, C::PURPS_200, w - 2.0f, h - 2.0f));
        fillOutline (g);
        if (highlighted)
            g.setColour (C::MONO_100);
        else
            g.setGradientFill (diagonal (C::PURPS_200, 1.0f, 1.0f, C::PURPS_400, w - 2.0f, h - 2.0f));
    }
    else
    {
        g.setGradientFill (diagonal (C::MONO_700, 1.0f, 1.0f, C::MONO_800, w - 2.0f, h - 2.0f));
        fillOutline (g);
        g.setColour (highlighted ? C::PURPS_200 : C::MONO_900);
    }
    strokeOutline (g);

    // Set on every paint, because the icon keeps its last colour and the state may have changed
    // since.
    primaryIcon.setColour (colours.getToggleColour (isOn(), highlighted));
    drawIconCentred (g, primaryIcon, static_cast<float> (getWidth() / 2), static_cast<float> (getHeight() / 2));
}
