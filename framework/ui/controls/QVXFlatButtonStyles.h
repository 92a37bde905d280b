#pragma once

#include "framework/ui/controls/QVXButtonStyleBase.h"

/** The flat looks: icons without a body (optionally on an ellipse, a backplate or inside an outline),
    an icon with a label, plain text buttons and the notice card's button. None draws a shadow.
    Message thread. */
class QVXBS_FlatSVG : public QVXButtonStyleBase
{
public:
    explicit QVXBS_FlatSVG (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};

class QVXBS_FlatSVGAlt : public QVXButtonStyleBase
{
public:
    explicit QVXBS_FlatSVGAlt (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};

class QVXBS_FlatSVGFill : public QVXButtonStyleBase
{
public:
    explicit QVXBS_FlatSVGFill (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;

    juce::Colour fillColourOff = QVXInterfaceDefines::Colors::MONO_800;
    juce::Colour fillColourOn = QVXInterfaceDefines::Colors::MONO_900;
};

class QVXBS_FlatSVGBackplate : public QVXButtonStyleBase
{
public:
    explicit QVXBS_FlatSVGBackplate (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};

class QVXBS_FlatSVGPrimaryColor : public QVXButtonStyleBase
{
public:
    explicit QVXBS_FlatSVGPrimaryColor (QVXButton* owner) : QVXButtonStyleBase (owner) {}
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};

class QVXBS_FlatDualSVG : public QVXButtonStyleBase
{
public:
    explicit QVXBS_FlatDualSVG (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};

/** An icon and the button text placed as one group by the group justification. */
class QVXBS_FlatSVGText : public QVXButtonStyleBase
{
public:
    explicit QVXBS_FlatSVGText (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;

    int groupJustification = juce::Justification::centred;
    int gap = 6;
    int horizontalOffset = 0;
    /** -1 measures the primary icon. */
    int iconWidth = -1;
    juce::Font labelFont = QVXInterfaceDefines::Fonts::INTERTEXT_BASE;
};

class QVXBS_FlatStroke : public QVXButtonStyleBase
{
public:
    explicit QVXBS_FlatStroke (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;

    juce::Colour contentColourOff = QVXInterfaceDefines::Colors::MONO_100;
    float iconOffsetX = 0.0f;
    float iconOffsetY = 0.0f;
};

/** Text in the state colours, with an optional backplate, two lines on a line break, or turned a
    quarter anticlockwise. */
class QVXBS_TextOne : public QVXButtonStyleBase
{
public:
    explicit QVXBS_TextOne (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
    bool hasFixedSize() const override { return false; }
    juce::Rectangle<int> getButtonSize() const override { return {}; }

    bool backplate = false;
    juce::Colour backplateColour;
    bool turnedText = false;
    int textInsetX = 0;
    int textInsetY = 0;

protected:
    /** The colour-set entry for the toggle state and the hovered flag; the press is not read. */
    juce::Colour _getTextColor (bool highlighted, bool down) const;
};

/** The text of QVXBS_TextOne after a coloured label. */
class QVXBS_TextOneLabelled : public QVXBS_TextOne
{
public:
    explicit QVXBS_TextOneLabelled (QVXButton* owner) : QVXBS_TextOne (owner) {}
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
    /** No repaint: the owner repaints. */
    void setLabel (const juce::String& text, juce::Colour colour) override;

    juce::AttributedString attributedText;
    juce::String labelText;
    juce::Colour labelColour = QVXInterfaceDefines::Colors::MONO_100;
};

/** The notice card's button: filled edge to edge, optional rounded bottom corners. Turns the
    button momentary. */
class QVXBS_ActionableIssuePanelButton : public QVXButtonStyleBase
{
public:
    explicit QVXBS_ActionableIssuePanelButton (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;

    bool roundedBottomLeft = false;
    bool roundedBottomRight = false;
};
