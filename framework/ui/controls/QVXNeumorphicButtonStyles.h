#pragma once

#include "framework/ui/controls/QVXButtonStyleBase.h"

/** The raised looks: pills and discs with gradient fills, a thin outline and a soft shadow behind
    the button that hides while the button is disabled. Message thread. */
class QVXNeumorphicButtonStyleBase : public QVXButtonStyleBase
{
public:
    QVXNeumorphicButtonStyleBase (QVXButton* owner, int shadowMode);

    /** Rebuilds the outline from the button's size and hands it to the shadow. */
    void resized() override;

    /** Filled, stroked and handed to the shadow. */
    juce::Path outline;

protected:
    virtual juce::Path buildOutline (float w, float h) const = 0;

    /** The outline stroked 1 px, mitred, butt ends; nothing for an empty outline. */
    void strokeOutline (juce::Graphics& g) const;
    void fillOutline (juce::Graphics& g) const;
    /** Diagonal gradient from (x1, y1) to (x2, y2). */
    static juce::ColourGradient diagonal (juce::Colour c1, float x1, float y1, juce::Colour c2, float x2, float y2);
    /** Vertical gradient from (w/2, 0) to (w/2, h). */
    juce::ColourGradient vertical (juce::Colour top, juce::Colour bottom) const;
    static juce::Path pill (float w, float h);
    /** The inset outline of the lit-disc looks. */
    static juce::Path insetPill (float w, float h);
};

class QVXBS_NeumorphicText : public QVXNeumorphicButtonStyleBase
{
public:
    explicit QVXBS_NeumorphicText (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
    bool hasFixedSize() const override { return false; }
    juce::Rectangle<int> getButtonSize() const override { return {}; }

protected:
    QVXBS_NeumorphicText (QVXButton* owner, int shadowMode);
    juce::Path buildOutline (float w, float h) const override { return pill (w, h); }
    /** Fill and stroke of the pill per state; pressed only when readsPress. */
    void paintBody (juce::Graphics& g, bool highlighted, bool down, bool readsPress, bool solidOff) const;
    void paintLabel (juce::Graphics& g) const;
};

class QVXBS_NeumorphicTextRed : public QVXBS_NeumorphicText
{
public:
    explicit QVXBS_NeumorphicTextRed (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};

class QVXBS_NeumorphicTextAlt2 : public QVXBS_NeumorphicText
{
public:
    explicit QVXBS_NeumorphicTextAlt2 (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};

/** Inset pill with an inner disc that lights when on, and a centred label. */
class QVXBS_NeumorphicTextAlt1 : public QVXNeumorphicButtonStyleBase
{
public:
    explicit QVXBS_NeumorphicTextAlt1 (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;

protected:
    juce::Path buildOutline (float w, float h) const override { return insetPill (w, h); }
    void paintBody (juce::Graphics& g, bool highlighted, bool onFillFirst) const;
};

class QVXBS_NeumorphicSVGAlt1 : public QVXBS_NeumorphicTextAlt1
{
public:
    explicit QVXBS_NeumorphicSVGAlt1 (QVXButton* owner) : QVXBS_NeumorphicTextAlt1 (owner) {}
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
};

/** Rounded rectangle with vertical gradients, an optional icon before the label, light or dark. */
class QVXBS_NeumorphicV2 : public QVXNeumorphicButtonStyleBase
{
public:
    explicit QVXBS_NeumorphicV2 (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;
    bool hasFixedSize() const override { return false; }
    /** Rebuilds the gradients; dark changes only the off fill. */
    void setDarkVariation (bool dark);

    juce::ColourGradient offFill, offOutline, onFill, onOutline;

protected:
    juce::Path buildOutline (float w, float h) const override;
};

/** Disc with an icon at its centre, coloured by state. */
class QVXBS_NeumorphicSVG : public QVXNeumorphicButtonStyleBase
{
public:
    explicit QVXBS_NeumorphicSVG (QVXButton* owner);
    void paint (juce::Graphics& g, bool highlighted, bool down) override;
    bool hasFixedSize() const override { return false; }
    juce::Rectangle<int> getButtonSize() const override { return { 24, 24 }; }

protected:
    juce::Path buildOutline (float w, float h) const override;
};
