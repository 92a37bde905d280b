#pragma once

#include "framework/ui/controls/QVXFlatButtonStyles.h"

/** Browser and list looks: a second text look, a radio dot, a check box, a tag pill, two browser
    rows, an engine tab and an upright pill. The product shows none of them. Message thread. */
class QVXBS_TextTwo : public QVXBS_TextOne
{
public:
    explicit QVXBS_TextTwo (QVXButton* owner);
};

class QVXBS_MiniRadioWithText : public QVXButtonStyleBase
{
public:
    explicit QVXBS_MiniRadioWithText (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
    bool hasFixedSize() const override { return false; }
    juce::Rectangle<int> getButtonSize() const override { return {}; }
};

class QVXBS_CheckBox : public QVXButtonStyleBase
{
public:
    explicit QVXBS_CheckBox (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};

class QVXBS_PresetBrowserTag : public QVXButtonStyleBase
{
public:
    explicit QVXBS_PresetBrowserTag (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};

class QVXBS_PresetBrowserRow : public QVXButtonStyleBase
{
public:
    explicit QVXBS_PresetBrowserRow (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};

class QVXBS_PackBrowserRow : public QVXButtonStyleBase
{
public:
    explicit QVXBS_PackBrowserRow (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;
};

class QVXBS_EngineTabs : public QVXButtonStyleBase
{
public:
    explicit QVXBS_EngineTabs (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;

    juce::Path tabOutline;
};

class QVXBS_VerticalPill : public QVXButtonStyleBase
{
public:
    explicit QVXBS_VerticalPill (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};
