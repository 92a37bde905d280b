#pragma once

#include "framework/ui/controls/QVXButtonStyleBase.h"

/** Popup, segmented and label looks, and three looks in the monospaced face. The product shows none
    of them. Message thread. */
class QVXBSVantor_TextAndSVGCentered : public QVXButtonStyleBase
{
public:
    explicit QVXBSVantor_TextAndSVGCentered (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;

    float iconTextGap = 7.0f;
    float horizontalOffset = 0.0f;
    /** The icon above the text instead of before it. */
    bool stacked = false;
};

/** A switch of two segments: off selects "Local", on selects "Cloud". */
class QVXBSVantor_OnlineOfflineButton : public QVXButtonStyleBase
{
public:
    explicit QVXBSVantor_OnlineOfflineButton (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;

    QVXSvg offlineIcon, onlineIcon, offlineTab, onlineTab;
};

class QVXBSVantor_ContentPopupRow : public QVXButtonStyleBase
{
public:
    explicit QVXBSVantor_ContentPopupRow (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};

class QVXBSVantor_TagChoicePresetPopup : public QVXButtonStyleBase
{
public:
    explicit QVXBSVantor_TagChoicePresetPopup (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
    /** The pill's own size; not applied to the button (no fixed size). */
    juce::Rectangle<int> getButtonSize() const override { return { 0, 0, 124, 30 }; }

    QVXSvg arrowIcon;
};

class QVXBS_BriselTab : public QVXButtonStyleBase
{
public:
    explicit QVXBS_BriselTab (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
    bool hasFixedSize() const override { return false; }
    juce::Rectangle<int> getButtonSize() const override { return {}; }
};

class QVXBS_BriselText : public QVXButtonStyleBase
{
public:
    explicit QVXBS_BriselText (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
    bool hasFixedSize() const override { return false; }
    juce::Rectangle<int> getButtonSize() const override { return {}; }
};

class QVXBS_BriselPrimary : public QVXButtonStyleBase
{
public:
    explicit QVXBS_BriselPrimary (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
    bool hasFixedSize() const override { return false; }
    juce::Rectangle<int> getButtonSize() const override { return {}; }
};
