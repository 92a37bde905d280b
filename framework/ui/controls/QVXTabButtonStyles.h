#pragma once

#include "framework/ui/controls/QVXButtonStyleBase.h"

/** Tab and navigation looks: multiband tab strips, instrument tabs, a left-bar entry, a power
    switch, a cursor-mode switch and a pair of curved tabs. The product shows none of them; none reads
    the press. Message thread. */
class QVXBSZorrel_MBWidgetTab : public QVXButtonStyleBase
{
public:
    explicit QVXBSZorrel_MBWidgetTab (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;

    /** Set by the owner before painting; 0 until then. */
    int tabPosition = 0;
    bool fullWidthText = false;
    float tabCornerRadius = 24.0f;
};

class QVXBSVantor_InstrumentTabButton : public QVXButtonStyleBase
{
public:
    explicit QVXBSVantor_InstrumentTabButton (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
    bool hasFixedSize() const override { return false; }
};

class QVXBSVantor_LeftBarNavButton : public QVXButtonStyleBase
{
public:
    explicit QVXBSVantor_LeftBarNavButton (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
    bool hasFixedSize() const override { return false; }
    juce::Rectangle<int> getButtonSize() const override { return {}; }
};

class QVXBSVantor_InstrumentPowerButton : public QVXButtonStyleBase
{
public:
    explicit QVXBSVantor_InstrumentPowerButton (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;

    bool roundTopLeft = true;
};

class QVXBSVantor_CurveCursorModeButton : public QVXButtonStyleBase
{
public:
    explicit QVXBSVantor_CurveCursorModeButton (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};

class QVXBSVantor_MBWidgetTab : public QVXButtonStyleBase
{
public:
    explicit QVXBSVantor_MBWidgetTab (QVXButton* owner) : QVXButtonStyleBase (owner) {}
    void paint (juce::Graphics& g, bool highlighted, bool down) override;

    /** Set by the owner before painting; 0 until then. */
    int tabPosition = 0;
};

class QVXBSVantor_DistortionTabLeft : public QVXButtonStyleBase
{
public:
    explicit QVXBSVantor_DistortionTabLeft (QVXButton* owner) : QVXButtonStyleBase (owner) {}
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};

class QVXBSVantor_DistortionTabRight : public QVXButtonStyleBase
{
public:
    explicit QVXBSVantor_DistortionTabRight (QVXButton* owner) : QVXButtonStyleBase (owner) {}
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};
