/*
 * Paints the dropdown's container and supplies the combo box with its text label, font and popup
 * placement. A style paints its body first and the dividers and down arrow last, so these lie on
 * top. The look-and-feel reads its own copies of the settings, not the style, so a changed style
 * field affects the label or popup only once it has been copied across.
 */
#include "framework/ui/controls/QVXDropdownStyles.h"

#include "framework/ui/controls/QVXButtonStyleBase.h"
#include "framework/ui/controls/QVXDropdownBase.h"
#include "framework/ui/toolkit/QVXLabel.h"

#include <BinaryData.h>

namespace C = QVXInterfaceDefines::Colors;

// The icons are plain pointers into data built into the binary, each with a byte count. To replace
// one, set pointer and size together and keep the data alive as long as the style uses it.
QVXDropdownStyleBase::QVXDropdownStyleBase()
    : previousArrowIcon (BinaryData::Arrow_Icon_Left_svg),
      previousArrowIconSize (BinaryData::Arrow_Icon_Left_svgSize),
      nextArrowIcon (BinaryData::Arrow_Icon_Right_svg),
      nextArrowIconSize (BinaryData::Arrow_Icon_Right_svgSize),
      downArrowIcon (BinaryData::Arrow_Down_svg),
      downArrowIconSize (BinaryData::Arrow_Down_svgSize)
{
}

void QVXDropdownStyleBase::paintDividersAndDownArrow (juce::Graphics& g, int w, int h)
{
    if (showDividers)
    {
        // Leaves the inset on both sides of the arrow: with the defaults 2 * 5 + 15 = 25, so in a
        // box 200 wide the dividers stand at 25 and 175.
        const float left = static_cast<float> (2 * arrowInset + arrowWidth);
        const float right = static_cast<float> (w - (2 * arrowInset + arrowWidth));
        g.setColour (dividerColour);
        g.drawLine (left, 0.2f * static_cast<float> (h), left, 0.8f * static_cast<float> (h), 1.0f);
        g.drawLine (right, 0.2f * static_cast<float> (h), right, 0.8f * static_cast<float> (h), 1.0f);
    }

    if (showDownArrow)
    {
        icon.setData (downArrowIcon, static_cast<size_t> (downArrowIconSize));
        icon.setColour (arrowColourOff);
        // The icon's centre: at width 200 with the defaults, 200 - 1 - (9 + 30) + 4 = 164, left of
        // the divider at 175. arrowInset is not part of this sum, so changing it moves the divider
        // but not the arrow.
        const int x = w - 1 - (downArrowWidth + 2 * arrowWidth) + downArrowWidth / 2;
        QVXButtonStyleBase::drawIconCentred (g, icon, static_cast<float> (x), static_cast<float> (h / 2));
    }
}

void QVXDD_FlatText::paintContainer (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Path, bool, juce::String,
                                     QVXProcessorInterface*)
{
    paintDividersAndDownArrow (g, bounds.getWidth(), bounds.getHeight());
}

void QVXDD_DarkPrimary::paintContainer (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Path outline, bool,
                                        juce::String, QVXProcessorInterface*)
{
    const int w = bounds.getWidth(), h = bounds.getHeight();
    const auto x = static_cast<float> (w / 2);
    // Both gradient points share one x, so the colour changes from top to bottom only. The stroke
    // follows the fill so that the border stays visible over the body's edge.
    g.setGradientFill (juce::ColourGradient (C::MONO_600, x, 0.0f, C::MONO_700, x, static_cast<float> (h), false));
    g.fillPath (outline);
    g.setGradientFill (juce::ColourGradient (C::MONO_400, x, 0.0f, C::MONO_600, x, static_cast<float> (h), false));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
    paintDividersAndDownArrow (g, w, h);
}

//==============================================================================
juce::Font QVXDD_LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return font;
}

// The combo box takes ownership of the returned label. Colours, prefix and strip words are read
// once, here, so later changes to them need a new label.
juce::Label* QVXDD_LookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    auto* label = new QVXLabel (getProcessorInterface());
    // A plain juce::ComboBox is accepted too: its label darkens on hover and strips no words.
    auto* dropdown = dynamic_cast<QVXDropdownBase*> (&box);
    label->textColour = textColour;
    label->darkenOnHover = dropdown != nullptr ? dropdown->dimLabelOnHover : true;
    label->setRepaintsOnMouseActivity (true);
    if (dropdown != nullptr)
        label->stripStrings = dropdown->labelStripWords;
    label->setFont (font);
    label->prefixText = labelPrefix;
    label->prefixColour = labelPrefixColour;
    label->upperCase = false;
    return label;
}

// Runs whenever the box is laid out, so a font or justification changed after the label was made
// is picked up here. The label covers the whole box, the down arrow's area included.
void QVXDD_LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    const auto wantedFont = getComboBoxFont (box);
    if (label.getFont() != wantedFont)
        label.setFont (wantedFont);
    if (label.getJustificationType().getFlags() != textJustification)
        label.setJustificationType (juce::Justification (textJustification));
}

// Any direction other than 0 opens downwards. The offset moves the target area, not the box: with
// an offset of 4 down, a box spanning y 100 to 130 gives an area from 104 to 134.
juce::PopupMenu::Options QVXDD_LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // getScreenBounds carries the box through every parent and transform up to the desktop.
    return QVXLookAndFeel::getOptionsForComboBoxPopupMenu (box, label)
        .withPreferredPopupDirection (popupDirection == 0 ? juce::PopupMenu::Options::PopupDirection::upwards
                                                          : juce::PopupMenu::Options::PopupDirection::downwards)
        .withTargetScreenArea (box.getScreenBounds().translated (popupOffsetX, popupOffsetY));
}
