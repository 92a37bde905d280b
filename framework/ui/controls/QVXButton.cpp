/*
 * Carries a press through to the bound parameter or property, and the binding's changes back to
 * the shown state. mouseDown() sorts the press; an ordinary one goes to JUCE, which flips the
 * toggle state and calls clicked(), and that writes the value out. In the other direction the two
 * update methods set the toggle state without notification, so nothing is written back, and finish
 * in _runAfterUpdate(). The style pointer is shared by painting, layout and icon rotation, which
 * use it unchecked, so it must never be null.
 */
#include "framework/ui/controls/QVXButton.h"

#include "framework/core/QVXProcessorInterface.h"
#include "framework/ui/controls/QVXBrowserButtonStyles.h"
#include "framework/ui/controls/QVXFlatButtonStyles.h"
#include "framework/ui/controls/QVXNeumorphicButtonStyles.h"
#include "framework/ui/controls/QVXPopupButtonStyles.h"
#include "framework/ui/controls/QVXTabButtonStyles.h"
#include "framework/ui/toolkit/QVXMouseClicks.h"

namespace
{
constexpr int disabledTransparency = 64;  // of 255, as every framework widget: alpha 191/255

// The style keeps owner as a plain pointer, so it must not outlive the button. A new enumerator
// needs a case here, or it falls through to the default look.
std::unique_ptr<QVXButtonStyleBase> makeStyle (QVXButtonStyle style, QVXButton* owner)
{
    using S = QVXButtonStyle;
    switch (style)
    {
        case S::NeumorphicText:               return std::make_unique<QVXBS_NeumorphicText> (owner);
        case S::NeumorphicTextRed:            return std::make_unique<QVXBS_NeumorphicTextRed> (owner);
        case S::NeumorphicTextAlt1:           return std::make_unique<QVXBS_NeumorphicTextAlt1> (owner);
        case S::NeumorphicTextAlt2:           return std::make_unique<QVXBS_NeumorphicTextAlt2> (owner);
        case S::NeumorphicV2:                 return std::make_unique<QVXBS_NeumorphicV2> (owner);
        case S::FlatSVG:                      return std::make_unique<QVXBS_FlatSVG> (owner);
        case S::FlatSVGAlt:                   return std::make_unique<QVXBS_FlatSVGAlt> (owner);
        case S::FlatSVGFill:                  return std::make_unique<QVXBS_FlatSVGFill> (owner);
        case S::FlatSVGBackplate:             return std::make_unique<QVXBS_FlatSVGBackplate> (owner);
        case S::FlatSVGPrimaryColor:          return std::make_unique<QVXBS_FlatSVGPrimaryColor> (owner);
        case S::FlatDualSVG:                  return std::make_unique<QVXBS_FlatDualSVG> (owner);
        case S::FlatSVGText:                  return std::make_unique<QVXBS_FlatSVGText> (owner);
        case S::FlatStroke:                   return std::make_unique<QVXBS_FlatStroke> (owner);
        case S::NeumorphicSVG:                return std::make_unique<QVXBS_NeumorphicSVG> (owner);
        case S::NeumorphicSVGAlt1:            return std::make_unique<QVXBS_NeumorphicSVGAlt1> (owner);
        case S::TextOne:                      return std::make_unique<QVXBS_TextOne> (owner);
        case S::TextOneLabelled:              return std::make_unique<QVXBS_TextOneLabelled> (owner);
        case S::TextTwo:                      return std::make_unique<QVXBS_TextTwo> (owner);
        case S::MiniRadioWithText:            return std::make_unique<QVXBS_MiniRadioWithText> (owner);
        case S::ActionableIssuePanelButton:   return std::make_unique<QVXBS_ActionableIssuePanelButton> (owner);
        case S::CheckBox:                     return std::make_unique<QVXBS_CheckBox> (owner);
        case S::PresetBrowserTag:             return std::make_unique<QVXBS_PresetBrowserTag> (owner);
        case S::PresetBrowserRow:             return std::make_unique<QVXBS_PresetBrowserRow> (owner);
        case S::PackBrowserRow:               return std::make_unique<QVXBS_PackBrowserRow> (owner);
        case S::EngineTabs:                   return std::make_unique<QVXBS_EngineTabs> (owner);
        case S::VerticalPill:                 return std::make_unique<QVXBS_VerticalPill> (owner);
        case S::ZorrelMBWidgetTab:            return std::make_unique<QVXBSZorrel_MBWidgetTab> (owner);
        case S::VantorInstrumentTabButton:    return std::make_unique<QVXBSVantor_InstrumentTabButton> (owner);
        case S::VantorLeftBarNavButton:       return std::make_unique<QVXBSVantor_LeftBarNavButton> (owner);
        case S::VantorInstrumentPowerButton:  return std::make_unique<QVXBSVantor_InstrumentPowerButton> (owner);
        case S::VantorCurveCursorModeButton:  return std::make_unique<QVXBSVantor_CurveCursorModeButton> (owner);
        case S::VantorMBWidgetTab:            return std::make_unique<QVXBSVantor_MBWidgetTab> (owner);
        case S::VantorDistortionTabLeft:      return std::make_unique<QVXBSVantor_DistortionTabLeft> (owner);
        case S::VantorDistortionTabRight:     return std::make_unique<QVXBSVantor_DistortionTabRight> (owner);
        case S::VantorTextAndSVGCentered:     return std::make_unique<QVXBSVantor_TextAndSVGCentered> (owner);
        case S::VantorOnlineOfflineButton:    return std::make_unique<QVXBSVantor_OnlineOfflineButton> (owner);
        case S::VantorContentPopupRow:        return std::make_unique<QVXBSVantor_ContentPopupRow> (owner);
        case S::VantorTagChoicePresetPopup:   return std::make_unique<QVXBSVantor_TagChoicePresetPopup> (owner);
        case S::BriselTab:                    return std::make_unique<QVXBS_BriselTab> (owner);
        case S::BriselText:                   return std::make_unique<QVXBS_BriselText> (owner);
        case S::BriselPrimary:                return std::make_unique<QVXBS_BriselPrimary> (owner);
    }
    // A value outside the enumeration (a cast from a stored int) gets the default look.
    return std::make_unique<QVXBS_NeumorphicText> (owner);
}
} // namespace

QVXButton::QVXButton (QVXProcessorInterface* processorInterfaceToUse)
    : juce::TextButton (juce::String()),
      QVXParameterControlBase (processorInterfaceToUse),
      QVXValueTreeControlBase (processorInterfaceToUse)
{
    // JUCE flips the toggle state before it calls clicked(), which therefore reads the new state.
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    // Has to exist before resized() uses it. It is assigned directly because currentStyle already
    // holds NeumorphicText, so setButtonStyle() would return without making anything.
    style = std::make_unique<QVXBS_NeumorphicText> (this);
    resized();
    repaint();
    // Painting goes through a cached image, so a change made directly to the style's fields needs
    // a repaint() to show.
    setBufferedToImage (true);
}

QVXButton::~QVXButton()
{
    // The style points back at this button and its shadow may be attached to it, so it goes while
    // the button is still whole.
    style.reset();
}

void QVXButton::setButtonStyle (QVXButtonStyle newStyle, bool)
{
    // Compares values, not objects: a look installed through setCustomButtonStyle() stays in place
    // when the present value is set again.
    if (newStyle == currentStyle)
        return;

    currentStyle = newStyle;
    setCustomButtonStyle (makeStyle (newStyle, this));
}

void QVXButton::setCustomButtonStyle (std::unique_ptr<QVXButtonStyleBase> newStyle)
{
    // Ignoring null keeps getStyle() valid for its callers.
    if (newStyle == nullptr)
        return;

    std::swap (style, newStyle);   // the new look exists before the old one goes
    // The old look ends here, so pointers taken earlier from getStyle() are no longer valid.
    newStyle.reset();
    // The new look has seen neither the toggle state nor the size. This call turns its icon, and
    // resized() lets it build its outlines before it is painted.
    buttonStateChanged();
    resized();
    repaint();
}

void QVXButton::mouseDown (const juce::MouseEvent& e)
{
    // On Linux Ctrl stands for Command: a Ctrl+left click is a Command click when a Command handler
    // is set, else a popup click.
    const auto kind = QVXMouseClicks::classify (e.mods, onCommandClick != nullptr);

    // Returning before TextButton::mouseDown() leaves the toggle state and the binding alone.
    // Without a handler, a popup click goes on as an ordinary press.
    if (kind == QVXMouseClicks::Kind::popupMenu && onPopupClick != nullptr)
    {
        onPopupClick (e);
        return;
    }

    if (kind == QVXMouseClicks::Kind::command && onCommandClick != nullptr)
    {
        onCommandClick (e);
        return;
    }

    if (ignoreRepeatedClicks && e.getNumberOfClicks() > 1)
    {
        // The repeated press still toggles the button and writes the binding; only onClick is held
        // back. This works because the click happens inside mouseDown(), on the press. The
        // explicit nullptr is needed since a moved-from std::function may still hold a target.
        auto kept = std::move (onClick);
        onClick = nullptr;
        juce::TextButton::mouseDown (e);
        onClick = std::move (kept);
        return;
    }

    juce::TextButton::mouseDown (e);
}

void QVXButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Both presses have already been through mouseDown() when JUCE calls this, so it adds to their
    // effect and does not replace it.
    if (onDoubleClick != nullptr)
        onDoubleClick (e);
}

void QVXButton::enablementChanged()
{
    // isEnabled() is false when this button or any ancestor is disabled.
    const int wanted = isEnabled() ? 0 : disabledTransparency;
    // Turns the alpha back into the 0 to 255 scale: 191/255 gives 64. An equal value skips
    // setAlpha(); any other alpha, including one set by an owner, is overwritten at the next
    // enablement change.
    const int present = 255 - juce::roundToInt (getAlpha() * 255.0f);

    if (wanted != present)
        setAlpha (static_cast<float> (255 - wanted) / 255.0f);
}

void QVXButton::resized()
{
    if (style->hasFixedSize())
    {
        const auto size = style->getButtonSize();
        // Taken before the size changes, so the button shrinks or grows about its middle: 40 x 40
        // at (10, 10) with a 24 x 24 style has its centre at (30, 30) and ends at (18, 18).
        const juce::Point<int> centre (getX() + getWidth() / 2, getY() + getHeight() / 2);
        if (size.getWidth() != getWidth() || size.getHeight() != getHeight())
        {
            setBounds (getX(), getY(), size.getWidth(), size.getHeight());   // comes back here once
            setCentrePosition (centre);
            // The nested call made by setBounds() has already run style->resized(), and the move
            // to the centre does not change the size.
            return;
        }
    }

    style->resized();
}

void QVXButton::clicked()
{
    // Turns the icon first, before the fade and the handlers.
    buttonStateChanged();
    if (fadeAroundClick)
        mProcessorInterface->waitForFadeout();

    // With inverted set, a button that has just gone on gives true != true, so false is written.
    const bool value = getToggleState() != inverted;

    // A connected parameter takes precedence over a property. With neither, the click changes just
    // the button itself.
    if (auto* bound = isConnected() ? getParameter() : nullptr)
    {
        const float normalised = value ? 1.0f : 0.0f;
        // The gesture brackets the write so that a host sees one complete edit. setValue() alone
        // tells no listener, hence the separate message.
        bound->beginChangeGesture();
        bound->setValue (normalised);
        bound->sendValueChangedMessageToListeners (normalised);
        bound->endChangeGesture();
    }
    else if (! getPropertyID().isNull())
    {
        // Inside the click's own fade the binding's fade would fade in before the faded-click handler
        // runs: the outer fade alone covers the write.
        if (fadeAroundClick)
            writePropertyValueWithoutFade (juce::var (value));
        else
            setCurrentPropertyValue (juce::var (value));
    }

    if (fadeAroundClick)
    {
        // Runs after the write and before the fade-in. JUCE calls onClick after clicked() returns,
        // so work that needs the faded output belongs in this handler.
        if (onFadedClick != nullptr)
            onFadedClick();
        mProcessorInterface->fadeIn();
    }
}

void QVXButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    style->paint (g, highlighted, down);
}

void QVXButton::buttonStateChanged()
{
    // Sets an absolute angle, so repeated calls, such as those JUCE makes on hover and press, do
    // not add up.
    style->primaryIcon.setRotation (getToggleState() ? iconRotationOn : iconRotationOff);
}

void QVXButton::connectedParameterChanged()
{
    // The label follows the name of the connected parameter; with none connected the present text
    // stays.
    if (auto* bound = getParameter())
    {
        const auto name = bound->getName (1024);
        if (name != getButtonText())
        {
            setButtonText (name);
            repaint();
        }
    }
}

// Works on the mapped value: 0 with inverted set gives false != true, so the button shows as on.
void QVXButton::updateFromParameter (float, float mappedValue)
{
    // A NaN is not 0, so it shows as on.
    setToggleState ((mappedValue != 0.0f) != inverted, juce::dontSendNotification);
    _runAfterUpdate();
}

void QVXButton::updateFromValueTree (const juce::Identifier&)
{
    // The value is read afresh whichever property is reported. Just 1 counts as on, which is what
    // the bool written by clicked() converts to; 2 counts as off, unlike in updateFromParameter().
    const int value = static_cast<int> (getCurrentPropertyValue());
    setToggleState ((value == 1) != inverted, juce::dontSendNotification);
    _runAfterUpdate();
}

void QVXButton::_runAfterUpdate()
{
    // Called directly so that the icon and onAfterUpdate follow each update, even one that leaves
    // the toggle state as it was.
    buttonStateChanged();
    if (onAfterUpdate != nullptr)
        onAfterUpdate();
}
