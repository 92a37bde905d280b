/*
 * Paints the looks of several buttons, one class per look. Each constructor sets up the font and,
 * where needed, colours, icons and an attached shadow; each paint derives its colours from the
 * toggle state and the pointer flags, then draws the background, text and icons. Icons with
 * changing colours are recoloured during painting, so they follow the state without separate
 * bookkeeping. Some looks adapt to the button's size, while others place their parts at fixed
 * coordinates.
 */
#include "framework/ui/controls/QVXPopupButtonStyles.h"

#include "framework/ui/controls/QVXButton.h"

#include <BinaryData.h>

namespace C = QVXInterfaceDefines::Colors;
namespace F = QVXInterfaceDefines::Fonts;

namespace
{
const juce::Font& monoFont() { return QVXInterfaceDefines::Brisel::A2RGMono12pt; }

/** The body of the monospaced looks: corner radius limited to half the smaller side. */
juce::Path briselBody (int w, int h, float radius)
{
    // The half-pixel inset lets a 1 pixel stroke, centred on the path, cover whole pixels. A 100
    // by 24 button gets a body from 0.5 to 99.5 across and 0.5 to 23.5 down. With a height of 8, a
    // requested radius of 5 becomes 4. The limits at 0 keep an empty button from giving a negative
    // size.
    juce::Path p;
    p.addRoundedRectangle (0.5f, 0.5f, static_cast<float> (juce::jmax (0, w - 1)), static_cast<float> (juce::jmax (0, h - 1)),
                           juce::jmin (static_cast<float> (h) * 0.5f, static_cast<float> (w) * 0.5f, radius));
    return p;
}

/** A shown but undrawn shadow: the looks of this family keep it attached for owners to switch on. */
void keepQuietShadow (QVXComponentShadow& shadow, juce::Component* owner)
{
    shadow.attachToComponent (owner);
    shadow.setDrawShadow (false, true);
}
} // namespace

QVXBSVantor_TextAndSVGCentered::QVXBSVantor_TextAndSVGCentered (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    font = F::INTERTEXT_SM;
    keepQuietShadow (*shadow, owner);
}

void QVXBSVantor_TextAndSVGCentered::paint (juce::Graphics& g, bool highlighted, bool)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto colour = colours.getToggleColour (isOn(), highlighted);
    g.setFont (font);
    g.setColour (colour);
    primaryIcon.setColour (colour);
    const auto text = button->getButtonText();
    // Rounded up, since a text box even a fraction too narrow would make drawText shorten the text
    // with an ellipsis.
    const float tw = std::ceil (getTextWidth (font, text));
    const float iw = getIconWidth (primaryIcon);

    if (! stacked)
    {
        // Margin on either side of icon, gap and text taken as one block. For w = 100, tw = 40, iw
        // = 16 and a gap of 4 it is 20: the icon spans 20 to 36 and the text 40 to 80. Content
        // wider than the button makes it negative and spills over equally on both sides.
        // horizontalOffset then shifts both parts together.
        const float m = (w - (tw + iw + iconTextGap)) * 0.5f;
        const auto x = static_cast<int> (iw + m + iconTextGap + horizontalOffset);
        g.drawText (text, juce::Rectangle<float> (static_cast<float> (x), 0.0f, tw, h), juce::Justification::centredLeft, true);
        drawIconCentred (g, primaryIcon, iw * 0.5f + m + horizontalOffset, h * 0.5f);
        return;
    }
    // The icon is centred in the upper half and the text fills the lower. Integer division drops
    // odd pixels: a height of 41 gives a half of 20, with text from 20 to 40 and the icon centred
    // at 10.
    const int half = juce::jmax (0, getHeight() / 2);
    g.drawText (text, 0, half, getWidth(), half, juce::Justification (justification), true);
    drawIconCentred (g, primaryIcon, w * 0.5f + horizontalOffset, static_cast<float> (half / 2));
}

QVXBSVantor_OnlineOfflineButton::QVXBSVantor_OnlineOfflineButton (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    font = F::INTERTEXT_SM;
    keepQuietShadow (*shadow, owner);
    offlineIcon.setData (BinaryData::Offline_Button_Icon_svg, BinaryData::Offline_Button_Icon_svgSize);
    onlineIcon.setData (BinaryData::Online_Button_Icon_svg, BinaryData::Online_Button_Icon_svgSize);
    offlineTab.setData (BinaryData::Offline_Button_Tab_svg, BinaryData::Offline_Button_Tab_svgSize);
    onlineTab.setData (BinaryData::Online_Button_Tab_svg, BinaryData::Online_Button_Tab_svgSize);
    // The icons keep this colour in both states; only the tabs behind them are recoloured while
    // painting.
    offlineIcon.setColour (C::MONO_100);
    onlineIcon.setColour (C::MONO_100);
}

void QVXBSVantor_OnlineOfflineButton::paint (juce::Graphics& g, bool highlighted, bool)
{
    g.setFont (font);
    const auto greyFill = highlighted ? C::MONO_700.darker() : C::MONO_700;
    const auto greyEdge = highlighted ? C::MONO_600.darker() : C::MONO_600;

    // Each segment twice: the body in fill-and-stroke mode, then its edge in stroke-only mode.
    const auto drawSegment = [&g] (QVXSvg& tab, juce::Rectangle<float> area, bool selected, juce::Colour fill, juce::Colour edge)
    {
        tab.setRecolourTarget (QVXSvg::FillAndStroke);
        tab.setRecolourPending();
        tab.setColour (selected ? C::PURPS_200 : fill);
        tab.paintSVG (g, area);
        // The edge pass comes second because the first pass also paints the strokes, in the body's
        // colour.
        tab.setRecolourTarget (QVXSvg::StrokeOnly);
        tab.setRecolourPending();
        tab.setColour (selected ? C::PURPS_300 : edge);
        tab.paintSVG (g, area);
    };
    // The two segments take opposite values of isOn, so exactly one is selected. They span 0 to
    // 107 and 105 to 212; the online one is drawn later and covers the 2 pixel overlap.
    drawSegment (offlineTab, { 0.0f, 0.0f, 107.0f, 22.0f }, ! isOn(), greyFill, greyEdge);
    drawSegment (onlineTab, { 105.0f, 0.0f, 107.0f, 22.0f }, isOn(), greyFill, greyEdge);

    drawIconCentred (g, offlineIcon, 31.5f, 10.75f);
    drawIconCentred (g, onlineIcon, 139.1f, 11.0f);
    g.setColour (C::MONO_100);
    // The text boxes start to the right of their segments' left edges, which moves the words off
    // centre and leaves room for the icons.
    g.drawText ("Local", 10, 0, 97, 22, juce::Justification::centred, true);
    g.drawText ("Cloud", 125, 0, 87, 22, juce::Justification::centred, true);
}

QVXBSVantor_ContentPopupRow::QVXBSVantor_ContentPopupRow (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_700.withAlpha (0.0f), C::MONO_800, C::MONO_700, C::MONO_700 };
    font = F::INTERTEXT_SM;
    keepQuietShadow (*shadow, owner);
}

// The toggle state is tested before the pointer, so a selected row keeps its bright label and only
// its fill reacts to hovering.
void QVXBSVantor_ContentPopupRow::paint (juce::Graphics& g, bool highlighted, bool)
{
    const int w = getWidth(), h = getHeight();
    g.setFont (font);
    juce::Colour label = C::MONO_300;
    if (isOn())
    {
        g.fillAll (highlighted ? colours.onHover : colours.on);
        label = C::MONO_100;
    }
    else if (highlighted)
    {
        g.fillAll (colours.offHover);
        // The outline of a hovered row uses the colour that fills it once it is selected.
        g.setColour (colours.on);
        g.drawRect (0, 0, w, h, 1);
    }
    else
        g.fillAll (colours.off);

    primaryIcon.setColour (label);
    g.setColour (label);
    if (primaryIcon.getDrawable() != nullptr)
    {
        // The icon is centred at 12.5, in the 25 pixels before the text. In a row 200 wide the
        // text gets 155 pixels and ends at 180; without an icon it starts at 7, gets 174 and ends
        // at 181. The limit at 0 covers rows narrower than these margins.
        drawIconCentred (g, primaryIcon, 12.5f, static_cast<float> (h) * 0.5f);
        g.drawText (button->getButtonText(), 25, 0, juce::jmax (0, w - 45), h, juce::Justification::centredLeft, true);
    }
    else
        g.drawText (button->getButtonText(), 7, 0, juce::jmax (0, w - 26), h, juce::Justification::centredLeft, true);
}

QVXBSVantor_TagChoicePresetPopup::QVXBSVantor_TagChoicePresetPopup (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    colours = { C::MONO_300, C::MONO_100, C::MONO_100, C::MONO_300 };
    font = F::INTERTEXT_SM;
    keepQuietShadow (*shadow, owner);
    arrowIcon.setData (BinaryData::Arrow_Down_svg, BinaryData::Arrow_Down_svgSize);
}

void QVXBSVantor_TagChoicePresetPopup::paint (juce::Graphics& g, bool highlighted, bool down)
{
    g.setColour (C::MONO_900);
    g.fillRoundedRectangle (getButtonSize().toFloat(), 15.0f);
    // A press is coloured like hovering.
    const auto colour = colours.getToggleColour (isOn(), highlighted || down);
    g.setFont (font);
    g.setColour (colour);
    g.drawText (button->getButtonText(), 11, 8, 91, 14, juce::Justification::centredLeft, true);
    arrowIcon.setColour (colour);
    // The arrow begins at 102, exactly where the text box ends (11 + 91), so long text is
    // shortened before it can reach the arrow.
    arrowIcon.paintSVG (g, { 102.0f, 12.0f, 12.0f, 7.0f });
}

QVXBS_BriselTab::QVXBS_BriselTab (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    font = monoFont();
    cornerRadius = 5.0f;
}

void QVXBS_BriselTab::paint (juce::Graphics& g, bool highlighted, bool down)
{
    // Holding the button down previews the selected look before the toggle state changes.
    const bool lit = isOn() || down;
    // The colours are ARGB. An unlit tab at rest has alpha 0, so only its text shows; hovering
    // raises the alpha to 0x4c, about 30 percent.
    const juce::Colour fill (lit ? (highlighted ? 0xff646464u : 0xff272727u) : (highlighted ? 0x4c272727u : 0x00272727u));
    const auto body = briselBody (getWidth(), getHeight(), cornerRadius);
    g.setColour (fill);
    g.fillPath (body);
    // Drawn in the fill colour, which extends the inset body to the button's outer pixels.
    g.strokePath (body, juce::PathStrokeType (1.0f));
    g.setFont (font);
    g.setColour (juce::Colour (lit ? 0xffd9d9d9u : 0x4cd9d9d9u));
    g.drawText (button->getButtonText().toUpperCase(), 9, 0, juce::jmax (0, getWidth() - 18), getHeight(), juce::Justification::left, true);
}

QVXBS_BriselText::QVXBS_BriselText (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    font = monoFont();
}

void QVXBS_BriselText::paint (juce::Graphics& g, bool highlighted, bool down)
{
    const bool lit = isOn() || down;
    // The cast selects the withAlpha overload that takes 0 to 255, as a plain int would be
    // ambiguous with the float one. 0x80 is about 50 percent and 0x4c about 30.
    const auto colour = lit ? (highlighted ? C::MONO_000.darker() : C::MONO_000)
                            : C::MONO_000.withAlpha (static_cast<juce::uint8> (highlighted ? 0x80 : 0x4c));
    g.setFont (font);
    g.setColour (colour);
    g.drawText (button->getButtonText().toUpperCase(), 9, 0, juce::jmax (0, getWidth() - 18), getHeight(), juce::Justification::left, true);
}

QVXBS_BriselPrimary::QVXBS_BriselPrimary (QVXButton* owner) : QVXButtonStyleBase (owner)
{
    font = monoFont();
    cornerRadius = 5.0f;
}

void QVXBS_BriselPrimary::paint (juce::Graphics& g, bool highlighted, bool)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto body = briselBody (getWidth(), getHeight(), cornerRadius);
    // Hovering fades the body and its edge to about 30 percent opacity, while the text and icon
    // keep their full strength.
    g.setColour (juce::Colour (highlighted ? 0x4c494949u : 0xff494949u));
    g.fillPath (body);
    g.setColour (juce::Colour (highlighted ? 0x4cacacacu : 0xffacacacu));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    const juce::Colour ink (0xffd9d9d9u);
    g.setFont (font);
    g.setColour (ink);
    const auto text = button->getButtonText();
    // Text made only of spaces counts as none, so the icon moves to the middle.
    const bool hasText = text.trim().isNotEmpty();
    if (primaryIcon.getDrawable() != nullptr)
    {
        primaryIcon.setColour (ink);
        // Beside text the icon sits at the left: with a height of 24 its centre is at 14. Alone on
        // a button 100 wide it is centred at 50. The text is centred on the whole button and makes
        // no allowance for the icon.
        drawIconCentred (g, primaryIcon, hasText ? 2.0f + h * 0.5f : w * 0.5f, h * 0.5f);
    }
    if (hasText)
        g.drawText (text.toUpperCase(), juce::Rectangle<float> (w, h), juce::Justification::centred, true);
}
