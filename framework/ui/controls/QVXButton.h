#pragma once

#include "framework/ui/controls/QVXButtonStyleBase.h"
#include "framework/ui/controls/QVXParameterControlBase.h"
#include "framework/ui/controls/QVXValueTreeControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The looks of QVXButton, by value; each value names the style class the factory builds. */
enum class QVXButtonStyle : int
{
    NeumorphicText = 0,
    NeumorphicTextRed,
    NeumorphicTextAlt1,
    NeumorphicTextAlt2,
    NeumorphicV2,
    FlatSVG,
    FlatSVGAlt,
    FlatSVGFill,
    FlatSVGBackplate,
    FlatSVGPrimaryColor,
    FlatDualSVG,
    FlatSVGText,
    FlatStroke,
    NeumorphicSVG,
    NeumorphicSVGAlt1,
    TextOne,
    TextOneLabelled,
    TextTwo,
    MiniRadioWithText,
    ActionableIssuePanelButton,
    CheckBox,
    PresetBrowserTag,
    PresetBrowserRow,
    PackBrowserRow,
    EngineTabs,
    VerticalPill,
    ZorrelMBWidgetTab,
    VantorInstrumentTabButton,
    VantorLeftBarNavButton,
    VantorInstrumentPowerButton,
    VantorCurveCursorModeButton,
    VantorMBWidgetTab,
    VantorDistortionTabLeft,
    VantorDistortionTabRight,
    VantorTextAndSVGCentered,
    VantorOnlineOfflineButton,
    VantorContentPopupRow,
    VantorTagChoicePresetPopup,
    BriselTab,
    BriselText,
    BriselPrimary
};

inline constexpr int QVX_NUM_BUTTON_STYLES = 41;

/** The framework's button: a text button that toggles on press (the press, not the release, clicks
    it), bound to a parameter or to a tree property or to nothing, and drawn by a replaceable style.
    A click writes the new state (or its inverse) to the binding; the binding's changes show without
    notification. Message thread. */
class QVXButton : public juce::TextButton,
                  public QVXParameterControlBase,
                  public QVXValueTreeControlBase
{
public:
    explicit QVXButton (QVXProcessorInterface* processorInterfaceToUse);
    ~QVXButton() override;

    /** Replaces the style with a new one of that value, resizes and repaints; the present value does
        nothing at all. The flag is not read. */
    void setButtonStyle (QVXButtonStyle newStyle, bool unused = false);
    QVXButtonStyle getButtonStyle() const noexcept { return currentStyle; }
    /** Installs a look made by the owner (a subclass of the style base) in place of the present one,
        then resizes and repaints; null is ignored. The style value stays as it was. */
    void setCustomButtonStyle (std::unique_ptr<QVXButtonStyleBase> newStyle);
    /** Never null. */
    QVXButtonStyleBase* getStyle() const noexcept { return style.get(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void enablementChanged() override;
    void resized() override;
    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void buttonStateChanged() override;

    void connectedParameterChanged() override;
    void updateFromParameter (float normalisedValue, float mappedValue) override;
    void updateFromValueTree (const juce::Identifier& property) override;

    std::function<void (const juce::MouseEvent&)> onDoubleClick;
    /** Right clicks, and Ctrl+left clicks when no Command handler is set (the Linux click rule). */
    std::function<void (const juce::MouseEvent&)> onPopupClick;
    /** Ctrl+left clicks (Ctrl stands for Command on Linux). */
    std::function<void (const juce::MouseEvent&)> onCommandClick;
    /** Runs at the end of a click while the output is faded out (with fadeAroundClick). */
    std::function<void()> onFadedClick;
    /** Runs after the button took a new value from its binding. */
    std::function<void()> onAfterUpdate;

    /** Radians handed to the primary icon when the toggle state changes. */
    float iconRotationOn = 0.0f;
    float iconRotationOff = 0.0f;
    /** Wraps each click in a fade-out and fade-in of the output. */
    bool fadeAroundClick = false;
    /** The binding holds the opposite of the shown state. */
    bool inverted = false;
    /** Later presses of a multiple click do not run onClick. */
    bool ignoreRepeatedClicks = false;

private:
    void _runAfterUpdate();

    QVXButtonStyle currentStyle = QVXButtonStyle::NeumorphicText;
    std::unique_ptr<QVXButtonStyleBase> style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXButton)
};
