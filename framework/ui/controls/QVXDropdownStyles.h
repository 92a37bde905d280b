#pragma once

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/toolkit/QVXLookAndFeel.h"
#include "framework/ui/toolkit/QVXSvg.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QVXProcessorInterface;

/** The settings of a dropdown's look and the container it paints behind the combo box. Owners change
    the fields and then call QVXDropdown::updateFromDropdownStyle(). Message thread. */
class QVXDropdownStyleBase
{
public:
    /** The embedded arrow icons and the defaults above. */
    QVXDropdownStyleBase();
    virtual ~QVXDropdownStyleBase() = default;

    /** Paints the body behind the combo box; only the bounds' size is read. */
    virtual void paintContainer (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Path outline, bool mouseOver,
                                 juce::String text, QVXProcessorInterface* processor) = 0;

    QVXSvg icon;
    int arrowInset = 5;
    int arrowWidth = 15;
    bool showArrows = true;
    int popupOffsetX = 0;
    int popupOffsetY = 0;
    /** 1 opens the popup downwards, 0 upwards. */
    int popupDirection = 1;
    juce::Colour arrowColourOff = QVXInterfaceDefines::Colors::MONO_100;
    juce::Colour arrowColourOffHover = QVXInterfaceDefines::Colors::MONO_300;
    juce::Colour arrowColourOn = QVXInterfaceDefines::Colors::PURPS_200;
    juce::Colour arrowColourOnHover = QVXInterfaceDefines::Colors::PURPS_100;
    juce::Colour dividerColour = QVXInterfaceDefines::Colors::MONO_400;
    juce::String labelPrefix;
    juce::Colour labelPrefixColour;
    /** Extra horizontal inset of the combo box on each side. */
    int textInset = 0;
    juce::Font font = QVXInterfaceDefines::Fonts::INTERTEXT_SM;
    int textJustification = juce::Justification::centred;
    juce::Colour textColour = QVXInterfaceDefines::Colors::MONO_000;
    bool showDividers = true;
    bool showDownArrow = true;
    int downArrowWidth = 9;
    QVXButtonStyle arrowButtonStyle = QVXButtonStyle::FlatSVG;
    const char* previousArrowIcon;
    int previousArrowIconSize;
    const char* nextArrowIcon;
    int nextArrowIconSize;
    QVXSvg::RecolourTarget nextArrowRecolourTarget = QVXSvg::StrokeOnly;
    const char* downArrowIcon;
    int downArrowIconSize;
    bool drawShadow = true;
    int shadowMode = 10;

protected:
    /** The dividers beside the arrows and the down arrow, as their flags say. */
    void paintDividersAndDownArrow (juce::Graphics& g, int w, int h);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXDropdownStyleBase)
};

/** No body: dividers and the down arrow only. */
class QVXDD_FlatText : public QVXDropdownStyleBase
{
public:
    void paintContainer (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Path outline, bool mouseOver,
                         juce::String text, QVXProcessorInterface* processor) override;
};

/** A dark pill, the default of every dropdown. */
class QVXDD_DarkPrimary : public QVXDropdownStyleBase
{
public:
    void paintContainer (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Path outline, bool mouseOver,
                         juce::String text, QVXProcessorInterface* processor) override;
};

/** The combo box's look made from a dropdown style: the box draws nothing itself (the dropdown paints
    the container), its text is a QVXLabel, and its popup opens at the box's screen area moved by the
    style's offset, in the style's direction. Message thread. */
class QVXDD_LookAndFeel : public QVXLookAndFeel
{
public:
    QVXDD_LookAndFeel() = default;

    void drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) override {}
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;

    juce::String labelPrefix;
    juce::Colour labelPrefixColour;
    int popupOffsetX = 0;
    int popupOffsetY = 0;
    int popupDirection = 1;
    juce::Font font;
    int textJustification = juce::Justification::centred;
    juce::Colour textColour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXDD_LookAndFeel)
};
