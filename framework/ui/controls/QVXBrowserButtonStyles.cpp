/*
 * Paints a family of QVXButton looks. A constructor sets whichever palette, font or icon its look
 * needs; paint() then reads the toggle state, label and size from the owning button on each call,
 * so a look keeps no copy of them. Two looks also build an outline in resized(): the pack row
 * hands it to its shadow, the engine tab keeps it for paint(). QVXButton runs resized() when it
 * installs a look and again on size changes, so the outline is there before the first paint.
 */
#include "framework/ui/controls/QVXBrowserButtonStyles.h"

#include "framework/ui/controls/QVXButton.h"

#include <BinaryData.h>

namespace C = QVXInterfaceDefines::Colors;
namespace F = QVXInterfaceDefines::Fonts;

namespace
{
// Negative sides become 0, so callers can subtract a stroke inset unchecked: a button 0 wide
// passes -1 and gets a box of width 0.
juce::Path roundedBox (float x, float y, float w, float h, float radius)
{
    juce::Path p;
    p.addRoundedRectangle (x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h), radius);
    return p;
}

/** Each word capitalised, and a leading "mp - " in any case shown as "MP - ". */
juce::String packLabel (const juce::String& text)
{
    // Lower-casing comes first, so "MP - BASS one" turns into "Mp - Bass One" in the loop, and the
    // final replace then restores the "MP - " prefix.
    juce::StringArray words;
    words.addTokens (text.toLowerCase(), " ", {});
    for (auto& word : words)
        word = word.substring (0, 1).toUpperCase() + word.substring (1);
    return words.joinIntoString (" ").replace ("Mp - ", "MP - ");
}
} // namespace

QVXBS_TextTwo::QVXBS_TextTwo (QVXButton* owner) : QVXBS_TextOne (owner)
{
    // The base constructor has already run, so this replaces its palette. The order is off,
    // offHover, on, onHover.
    colours = { C::MONO_300, C::MONO_500, C::MONO_100, C::MONO_300 };
}

QVXBS_MiniRadioWithText::QVXBS_MiniRadioWithText (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_000, C::MONO_200, C::PURPS_200, C::PURPS_100 };
    font = F::INTERTEXT_SM;
}

void QVXBS_MiniRadioWithText::paint (juce::Graphics& g, bool highlighted, bool)
{
    const auto colour = colours.getToggleColour (isOn(), highlighted);
    // Integer halving keeps the dot on whole pixels: heights 24 and 25 both give y = 12 - 3 = 9.
    const juce::Rectangle<float> dot (1.0f, static_cast<float> (getHeight() / 2 - 3), 6.0f, 6.0f);
    g.setColour (colour);
    if (isOn())
        g.fillEllipse (dot);
    // The ring is drawn in both states. Its 1 px line reaches half a pixel outside the dot, and
    // the dot's x of 1 keeps that inside the button.
    g.drawEllipse (dot, 1.0f);
    g.setFont (font);
    g.drawText (button->getButtonText(), 12, 0, juce::jmax (0, getWidth() - 12), getHeight(), juce::Justification::centredLeft, true);
}

QVXBS_CheckBox::QVXBS_CheckBox (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    font = F::INTERTEXT_SM;
    primaryIcon.setData (BinaryData::Checkbox_Check_svg, BinaryData::Checkbox_Check_svgSize);
}

void QVXBS_CheckBox::paint (juce::Graphics& g, bool highlighted, bool down)
{
    // A press counts as hovering here; the toggle state alone decides between the on and off
    // colours.
    const bool lit = highlighted || down;
    g.setColour (isOn() ? (lit ? colours.onHover : colours.on) : (lit ? colours.offHover : colours.off));
    g.fillPath (roundedBox (0.0f, 4.0f, 16.0f, 16.0f, 4.0f));
    // The box spans y 4 to 20 whatever the button's height, while the label is centred on that
    // height, so the two line up at a height of 24. The check sits one pixel below the box's
    // centre.
    if (isOn())
        drawIconCentred (g, primaryIcon, 8.0f, 13.0f);
    g.setColour (C::MONO_000);
    g.setFont (font);
    g.drawText (button->getButtonText(), 24, 0, juce::jmax (0, getWidth() - 24), getHeight(), juce::Justification::centredLeft, true);
}

QVXBS_PresetBrowserTag::QVXBS_PresetBrowserTag (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_200, C::MONO_400, C::BLUE_300, C::PURPS_200 };
    font = F::INTERTEXT_SM;
}

void QVXBS_PresetBrowserTag::paint (juce::Graphics& g, bool highlighted, bool down)
{
    const bool lit = highlighted || down;
    const bool showsOn = isOn() != down;   // a press previews the state it leads to
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // With the toggle state off and the button down, showsOn and lit are both true, so the fill is
    // onHover (PURPS_200) and the text MONO_100.
    g.setColour (colours.getToggleColour (showsOn, lit));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h * 0.5f);
    g.setColour (showsOn ? C::MONO_100 : (lit ? C::MONO_200 : C::MONO_600));
    g.setFont (font);
    g.drawText (button->getButtonText(), juce::Rectangle<float> (w, h), juce::Justification::centred, true);
}

QVXBS_PresetBrowserRow::QVXBS_PresetBrowserRow (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    font = F::INTERTEXT_BASE;
}

void QVXBS_PresetBrowserRow::paint (juce::Graphics& g, bool highlighted, bool)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // A row that is neither on nor hovered gets no background, just its text.
    if (isOn() || highlighted)
    {
        // The half-pixel inset puts the 1 px stroke on whole pixels: a width of 200 gives edges at
        // 0.5 and 199.5. JUCE limits the corner radius to half the body's height, so the ends stay
        // round.
        const auto body = roundedBox (0.5f, 0.5f, w - 1.0f, h - 1.0f, h * 0.5f);
        if (isOn())
            g.setGradientFill (juce::ColourGradient (C::PURPS_200, 0.0f, 0.0f, C::BLUE_300, 0.0f, h, false));
        else
            g.setColour (C::MONO_800);
        g.fillPath (body);
        // The fill's colour or gradient is still current in g, so the stroke has to set its own.
        if (isOn())
            g.setColour (C::PURPS_200);
        else
            g.setGradientFill (juce::ColourGradient (C::MONO_400, 0.0f, 0.0f, C::MONO_600, 0.0f, h, false));
        g.strokePath (body, juce::PathStrokeType (1.0f));
    }
    g.setColour (C::MONO_100);
    g.setFont (font);
    g.drawText (button->getButtonText(), 14, 7, 200, 14, juce::Justification::centredLeft, true);
}

QVXBS_PackBrowserRow::QVXBS_PackBrowserRow (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_400, C::MONO_200, C::BLUE_300, C::PURPS_200 };
    font = F::INTERTEXT_BASE;
    // The shadow has no outline yet at this point; resized() supplies it.
    attachShadow (true, 19);
}

void QVXBS_PackBrowserRow::resized()
{
    setShadowOutline (roundedBox (0.0f, 0.0f, static_cast<float> (getWidth()), static_cast<float> (getHeight()), 12.0f));
}

void QVXBS_PackBrowserRow::paint (juce::Graphics& g, bool highlighted, bool)
{
    const float s = isOn() ? 2.0f : 1.0f;
    // Inset and radius both follow the stroke, so its outer edge matches the shadow outline in
    // either state: at s = 2 the body starts at 1 with radius 11, and the stroke's outer half
    // reaches 0 and radius 12.
    const auto body = roundedBox (s * 0.5f, s * 0.5f, static_cast<float> (getWidth()) - s, static_cast<float> (getHeight()) - s, 12.0f - s * 0.5f);
    g.setColour (C::MONO_900);
    g.fillPath (body);
    g.setColour (isOn() ? C::MONO_100 : (highlighted ? C::PURPS_200 : C::MONO_600));
    g.strokePath (body, juce::PathStrokeType (s));
    g.setColour (isOn() || highlighted ? C::MONO_100 : C::MONO_300);
    g.setFont (F::INTERTEXT_LG);
    g.drawText (packLabel (button->getButtonText()), 50, 13, 150, 16, juce::Justification::centredLeft, true);
    // y = 21 is also the middle of the label's box, which runs from 13 to 29.
    drawIconCentred (g, primaryIcon, 26.0f, 21.0f);
}

QVXBS_EngineTabs::QVXBS_EngineTabs (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    font = F::INTERTEXT_BASE;
    tabOutline.setUsingNonZeroWinding (true);
}

void QVXBS_EngineTabs::resized()
{
    tabOutline = roundedBox (0.5f, 0.5f, static_cast<float> (getWidth()) - 1.0f, static_cast<float> (getHeight()) - 1.0f, 8.0f);
}

void QVXBS_EngineTabs::paint (juce::Graphics& g, bool highlighted, bool)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // Both gradient points share one x, so the colour changes from top to bottom only.
    const auto gradient = [w, h] (juce::Colour top, juce::Colour bottom)
    {
        return juce::ColourGradient (top, w * 0.5f, 0.0f, bottom, w * 0.5f, h, false);
    };
    juce::Colour label = C::MONO_100;
    if (isOn())
    {
        g.setGradientFill (gradient (C::MONO_500, C::MONO_700));
        g.fillPath (tabOutline);
    }
    // Hovering an unselected tab gives it the selected tab's border and label colour but not its
    // fill.
    if (isOn() || highlighted)
        g.setGradientFill (gradient (C::MONO_400, C::MONO_600));
    else
    {
        g.setColour (C::MONO_600);
        label = C::MONO_300;
    }
    g.strokePath (tabOutline, juce::PathStrokeType (1.0f));

    g.setColour (label);
    // The icon has to take the label's colour on each paint, before it is drawn, or it would keep
    // the shade of an earlier state.
    primaryIcon.setColour (label);
    g.setFont (font);
    const auto text = button->getButtonText();
    if (primaryIcon.getDrawable() == nullptr)
    {
        g.drawText (text, juce::Rectangle<float> (w, h), juce::Justification::centred, true);
        return;
    }
    const float tw = getTextWidth (font, text);
    // Starting a third of the text width left of the middle, instead of half, shifts the label
    // right to make room for the icon. With w = 120 and tw = 60 the text starts at 40, not 30, and
    // the icon is centred at 25.
    const float x = juce::jmin (w, static_cast<float> (getWidth() / 2) - tw / 3.0f);
    drawIconCentred (g, primaryIcon, x - 15.0f, static_cast<float> (getHeight() / 2));
    g.drawText (text, juce::Rectangle<float> (x, 0.0f, w - x, h), juce::Justification::centredLeft, true);
}

QVXBS_VerticalPill::QVXBS_VerticalPill (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_500, C::MONO_700, C::PURPS_200, C::PURPS_100 };
}

void QVXBS_VerticalPill::paint (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    g.setColour (colours.getColour (button, highlighted, down));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 9.0f, 1.0f);

    // Limits the rotation to the label; g gets its former transform back at the end of the scope.
    const juce::Graphics::ScopedSaveState saved (g);
    const auto turn = juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi,
                                                       static_cast<float> (getWidth() / 2), static_cast<float> (getHeight() / 2));
    g.addTransform (turn);
    g.setColour (C::MONO_100);
    g.setFont (F::INTERTEXT_SM);
    // The box is turned as well, so that the transform in g brings it back onto the button. For 20
    // x 100 the pivot is (10, 50) and the box becomes x -40 to 60, y 40 to 60: 100 wide for the
    // text, which then reads upwards.
    g.drawText (button->getButtonText(), button->getLocalBounds().toFloat().transformedBy (turn).getSmallestIntegerContainer(),
                juce::Justification::centred, true);
}
