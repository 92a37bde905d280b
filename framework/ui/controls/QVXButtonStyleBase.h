#pragma once

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/ui/toolkit/QVXComponentShadow.h"
#include "framework/ui/toolkit/QVXSvg.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QVXButton;

/** One look of QVXButton: keeps the look's colours, icons, font, justification, corner radius and
    shadow, paints the owning button and answers its size questions. Owners reach the fields directly
    through the button's style. Message thread. */
class QVXButtonStyleBase
{
public:
    /** The four state colours and the rule that picks one. */
    struct QVXButtonColors
    {
        juce::Colour off = QVXInterfaceDefines::Colors::MONO_100;
        juce::Colour offHover = QVXInterfaceDefines::Colors::MONO_300;
        juce::Colour on = QVXInterfaceDefines::Colors::PURPS_200;
        juce::Colour onHover = QVXInterfaceDefines::Colors::PURPS_100;

        /** The press-aware colour: while down, the hovered colour of the state the press heads for;
            while hovered, on for a button whose clicks do not toggle, else the state's hovered colour;
            otherwise the state's colour. */
        juce::Colour getColour (const QVXButton* button, bool highlighted, bool down) const;
        /** The entry chosen by the toggle state and the hovered flag alone. */
        juce::Colour getToggleColour (bool isOn, bool highlighted) const noexcept
        {
            return isOn ? (highlighted ? onHover : on) : (highlighted ? offHover : off);
        }
    };

    /** The shadow is made with the owner's processor interface and attached to nothing. */
    explicit QVXButtonStyleBase (QVXButton* owner);
    virtual ~QVXButtonStyleBase();

    /** highlighted: the mouse is over the button; down: it is pressed. */
    virtual void paint (juce::Graphics& g, bool highlighted, bool down) = 0;
    /** After every bounds change of the button. */
    virtual void resized() {}
    virtual bool hasFixedSize() const { return false; }
    /** Only width and height are used, and only when hasFixedSize() is true. */
    virtual juce::Rectangle<int> getButtonSize() const { return {}; }
    virtual void setLabel (const juce::String& text, juce::Colour colour) { juce::ignoreUnused (text, colour); }

    QVXButtonColors colours;
    QVXSvg primaryIcon;
    QVXSvg secondIcon;
    QVXButton* const button;
    juce::Font font { 14.0f, juce::Font::plain };
    int justification = juce::Justification::centred;
    std::unique_ptr<QVXComponentShadow> shadow;
    bool musicalNotes = false;
    float cornerRadius = 0.0f;

protected:
    int getWidth() const;
    int getHeight() const;
    bool isOn() const;
    /** The button or an ancestor is disabled. */
    bool isDisabled() const;

    /** Attaches the shadow to the button, switches it on or off (hidden while disabled) with mode. */
    void attachShadow (bool drawn, int mode);
    /** Hands a changed outline to the shadow; an equal one leaves its cached render alone. */
    void setShadowOutline (const juce::Path& outline);

    /** Draws the icon at its own size with its centre at (x, y), turned by its rotation; nothing
        without data. */
    static void drawIconCentred (juce::Graphics& g, const QVXSvg& icon, float x, float y);
    /** Width of the icon's drawing, 0 without data. */
    static float getIconWidth (const QVXSvg& icon);
    /** Width of the text laid out on one line in the font (JUCE 7 has no getStringBounds). */
    static float getTextWidth (const juce::Font& font, const juce::String& text);

private:
    juce::Path shadowOutline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXButtonStyleBase)
};
