/*
 * Shows a value as drawn text and lets the user drag it, type it, reset it or lock it. An inner
 * slider holds the value: drags and typed numbers change it, and sliderValueChanged passes the
 * change on to the bound property or else to the parameter. Updates from the binding set the
 * slider without notification, so they are not written back. The look-and-feel draws the text and
 * holds the conversions between text and value, which a connected parameter replaces with its own.
 * Slider and label fill the same bounds and take turns, the label being shown only during editing.
 */
#include "framework/ui/controls/QVXValueReadoutSlider.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXSafeNumber.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/ui/controls/QVXModulationContainer.h"
#include "framework/ui/controls/QVXXYPadHelpers.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"
#include "framework/ui/toolkit/QVXLabel.h"
#include "framework/ui/toolkit/QVXMouseClicks.h"
#include "framework/ui/controls/QVXParameterOptionsPopupMenu.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

//==============================================================================
QVXValueReadoutSlider::QVXLookAndFeel::QVXLookAndFeel (QVXValueReadoutSlider& ownerToUse)
    : font (QVXInterfaceDefines::Fonts::INTERTEXT_SM),
      textColour (QVXInterfaceDefines::Colors::MONO_100),
      baseTextColour (QVXInterfaceDefines::Colors::MONO_100),
      owner (ownerToUse),
      valueToText (&QVXValueReadoutSlider::defaultValueToText),
      textToValue (&QVXValueReadoutSlider::defaultTextToValue)
{
}

QVXValueReadoutSlider::QVXLookAndFeel::Texts QVXValueReadoutSlider::QVXLookAndFeel::getTexts (float value) const
{
    jassert (valueToText != nullptr);
    Texts texts { valueToText != nullptr ? valueToText (value, true) : juce::String(), suffix };

    // The brackets go round the suffix when there is one, otherwise round the value: a locked 6
    // with the suffix dB is drawn as 6 and [dB], without a suffix as [6].
    if (checkLocks && owner.isBoundValueLocked())
    {
        if (texts.suffix.isNotEmpty())
            texts.suffix = "[" + texts.suffix + "]";
        else
            texts.value = "[" + texts.value + "]";
    }
    return texts;
}

void QVXValueReadoutSlider::QVXLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                                              juce::Slider& rotary)
{
    const auto texts = getTexts (static_cast<float> (rotary.getValue()));
    // A suffix in the base colour follows the text colour and so darkens with it under the mouse;
    // a suffix with a colour of its own keeps it.
    const auto suffixColourToUse = suffixColour == baseTextColour ? textColour : suffixColour;

    // Builds the whole text for a given font, because fitting measures the same text again in
    // other fonts.
    const auto textIn = [&] (const juce::Font& textFont)
    {
        juce::AttributedString text;
        if (texts.suffix.isEmpty())
        {
            text.append (QVXGraphicHelpers::escapeMusicalNotes (texts.value, textFont, textColour));
        }
        else
        {
            const auto valuePart = QVXGraphicHelpers::escapeMusicalNotes (texts.value, textFont, textColour);
            const auto suffixPart = QVXGraphicHelpers::escapeMusicalNotes (texts.suffix, textFont, suffixColourToUse);
            text.append (valueFirst ? valuePart : suffixPart);
            text.append (separator);
            text.append (valueFirst ? suffixPart : valuePart);
        }
        text.setJustification (justification);
        return text;
    };
    const auto lineWidthIn = [&textIn] (const juce::Font& textFont)
    {
        auto line = textIn (textFont);
        // Without wrapping and with a practically endless width, the layout reports the natural
        // length of the single line instead of a width already folded to fit.
        line.setWordWrap (juce::AttributedString::none);
        juce::TextLayout layout;
        layout.createLayout (line, 1.0e6f);
        return layout.getWidth();
    };

    // A readout wider than its place (a locked two-digit value in brackets) is narrowed and made
    // smaller to fit on its line, and moved up or down as far as the ink of its brackets, which
    // reach further from the baseline than the digits, needs: never cut off at the edges.
    const auto bounds = rotary.getLocalBounds().toFloat();
    auto area = bounds;
    auto text = textIn (font);
    if (lineWidthIn (font) > area.getWidth())
    {
        // The margin is capped at half the width, so a very narrow readout ends with an area of
        // zero width, not a negative one.
        area = area.reduced (juce::jmin (QVXLabel::textMargin, area.getWidth() / 2.0f), 0.0f);
        text = textIn (QVXGraphicHelpers::fitFontToWidth (font, area.getWidth(), lineWidthIn));
        text.setWordWrap (juce::AttributedString::none);

        const auto ink = QVXGraphicHelpers::getInkBounds (text, area);
        // At most one of the two shifts is non-zero, since the ink is known to be no taller than
        // the bounds. With bounds from 0 to 20 and ink from -2 to 17, the text moves down by 2 and
        // its ink then spans 0 to 19. Taller ink is left where it is, as no shift could fit it.
        if (! ink.isEmpty() && ink.getHeight() <= bounds.getHeight())
            area = area.translated (0.0f, juce::jmax (0.0f, bounds.getY() - ink.getY()) - juce::jmax (0.0f, ink.getBottom() - bounds.getBottom()));
    }
    text.draw (g, area);
}

//==============================================================================
QVXValueReadoutSlider::QVXValueReadoutSlider (QVXProcessorInterface* processorInterfaceToUse)
    : QVXComponent (processorInterfaceToUse),
      QVXParameterControlBase (processorInterfaceToUse),
      QVXValueTreeControlBase (processorInterfaceToUse),
      label (std::make_unique<QVXLabel> (processorInterfaceToUse)),
      look (std::make_unique<QVXLookAndFeel> (*this)),
      modulationContainer (std::make_unique<QVXModulationContainer> (processorInterfaceToUse))
{
    // A rotary style makes the slider draw through drawRotarySlider, which the look overrides to
    // draw text.
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The slider's own double-click reset stays off because mouseUp handles the double click for
    // both kinds of binding.
    slider.setDoubleClickReturnValue (false, 0.0);
    // Dragging is position-based by default; holding shift swaps it to velocity mode.
    slider.setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    slider.setLookAndFeel (look.get());
    slider.addListener (this);
    addAndMakeVisible (slider);

    label->setJustificationType (juce::Justification::centred);
    label->setFont (QVXInterfaceDefines::Fonts::INTERTEXT_SM);
    label->addListener (this);
    // Added without being shown; mouseUp makes it visible when editing starts.
    addChildComponent (*label);

    modulationContainer->openMatrixOnDrop = true;

    // The slider and the label cover the whole area and receive the mouse events themselves.
    // Listening to nested children is what brings those events to the mouse handlers of this
    // class.
    addMouseListener (this, true);

    lockable = true;
    propertyLockable = true;

    setBufferedToImage (true);
}

QVXValueReadoutSlider::~QVXValueReadoutSlider()
{
    // The look is declared after the slider and is therefore destroyed before it, so the slider
    // must let go of it here.
    slider.setLookAndFeel (nullptr);
    slider.removeListener (this);
    label->removeListener (this);
    modulationContainer.reset();
}

juce::String QVXValueReadoutSlider::defaultValueToText (float value, bool)
{
    std::ostringstream stream;
    // The classic locale keeps the decimal separator a point whatever the global locale is. Six
    // digits also hide float rounding: 0.1f is slightly more than 0.1 as a double but prints as
    // 0.1.
    stream.imbue (std::locale::classic());
    stream << std::setprecision (6) << static_cast<double> (value);
    return juce::String (stream.str());
}

float QVXValueReadoutSlider::defaultTextToValue (const juce::String& text)
{
    return QVXSafeNumber::readLeadingFloat (text);
}

bool QVXValueReadoutSlider::isBoundValueLocked() const
{
    auto* session = QVXComponent::mProcessorInterface != nullptr ? QVXComponent::mProcessorInterface->getSessionInfo() : nullptr;
    // Without a processor or a session the value counts as unlocked.
    if (session == nullptr)
        return false;
    // A bound property decides alone; the lock of a parameter connected at the same time is not
    // consulted.
    if (_isPropertyBound())
        return session->isPropertyLocked (getNodeID(), getPropertyID());
    return isConnected() && session->isParameterLocked (getParameterIdString());
}

bool QVXValueReadoutSlider::_isEnabledWithParents() const
{
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return false;
    return true;
}

juce::NormalisableRange<double> QVXValueReadoutSlider::_getRange() const
{
    if (isConnected() && getParameter() != nullptr)
        return getParameter()->getCurrentMapping().range;
    // Without a parameter the slider's own limits, step and skew serve, so a reset follows the
    // same range as a drag.
    return { slider.getMinimum(), slider.getMaximum(), slider.getInterval(), slider.getSkewFactor() };
}

//==============================================================================
void QVXValueReadoutSlider::mouseEnter (const juce::MouseEvent&)
{
    if (_isEnabledWithParents())
    {
        // Derived from the base colour each time, so repeated enter events do not darken the text
        // further and further.
        look->textColour = look->baseTextColour.darker (0.4f);
        slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    }
    else
    {
        slider.setMouseCursor (juce::MouseCursor::NormalCursor);
    }
    repaint();
}

void QVXValueReadoutSlider::mouseExit (const juce::MouseEvent&)
{
    look->textColour = look->baseTextColour;
    repaint();
}

void QVXValueReadoutSlider::mouseDown (const juce::MouseEvent& event)
{
    if (! _isEnabledWithParents())
        return;

    look->textColour = look->baseTextColour;

    // mouseUp computes the same flag, so both ends of a click are classified under the same rule.
    const auto commandHasAction = isConnected() && getParameter() != nullptr && getParameter()->description.isModulatable;
    if (QVXMouseClicks::classify (event.mods, commandHasAction) == QVXMouseClicks::Kind::popupMenu)
    {
        if (_isPropertyBound())
            _showPropertyMenu (event);
        else if (isConnected())
            QVXParameterOptionsPopupMenu (this, false).showAt (static_cast<QVXComponent*> (this), event);
    }
    repaint();
}

void QVXValueReadoutSlider::mouseUp (const juce::MouseEvent& event)
{
    // The end of a drag must not count as a click, or each drag would open the editor.
    if (! _isEnabledWithParents() || event.mouseWasDraggedSinceMouseDown())
        return;

    const auto commandHasAction = isConnected() && getParameter() != nullptr && getParameter()->description.isModulatable;
    if (QVXMouseClicks::classify (event.mods, commandHasAction) != QVXMouseClicks::Kind::plain)
        return;

    if (event.getNumberOfClicks() == 1)
    {
        if (! label->isVisible())
        {
            slider.setVisible (false);
            // The label has to be visible before it can take the keyboard focus, so this comes
            // ahead of the two calls below.
            label->setVisible (true);
            label->grabKeyboardFocus();
            label->showEditor();
        }
    }
    else if (event.getNumberOfClicks() == 2)
    {
        // The first click of a double click has already opened the editor, so it is closed again
        // before the value is reset.
        if (label->isVisible())
        {
            slider.setVisible (true);
            label->setVisible (false);
            label->giveAwayKeyboardFocus();
            label->hideEditor (true);
        }

        if (_isPropertyBound())
        {
            if (resettable)
                resetProperty();
        }
        else if (isConnected() && getParameter() != nullptr)
        {
            auto* bound = getParameter();
            // The parameter's default is already normalised and needs no range conversion. The
            // defaultValue member plays no part here; it serves the property reset.
            const auto value = bound->getDefaultValue();
            bound->setValue (value);
            bound->sendValueChangedMessageToListeners (value);
        }
    }
}

juce::PopupMenu QVXValueReadoutSlider::createPropertyMenu()
{
    juce::PopupMenu menu;
    if (resettable)
        menu.addItem (resetItem, "Reset");
    if (isPropertyLockable())
        menu.addItem (lockItem, isBoundValueLocked() ? "Unlock" : "Lock");
    return menu;
}

void QVXValueReadoutSlider::handlePropertyMenuChoice (int itemId)
{
    if (itemId == resetItem)
    {
        resetProperty();
    }
    else if (itemId == lockItem)
    {
        // The lock is read again at the time of the choice, because it may have changed while the
        // menu was open.
        if (auto* session = QVXComponent::mProcessorInterface->getSessionInfo())
            session->setPropertyLocked (getNodeID(), getPropertyID(), ! session->isPropertyLocked (getNodeID(), getPropertyID()));
        repaint();
    }
}

void QVXValueReadoutSlider::_showPropertyMenu (const juce::MouseEvent& event)
{
    // The event may come from a child, so its position is converted to this component's
    // coordinates first.
    const auto click = event.getEventRelativeTo (this).getPosition();
    // An invisible component of zero size at the click gives the menu its place. The callback
    // shares ownership of it, which keeps it alive until the menu has closed, even if the readout
    // is deleted meanwhile.
    auto menuAnchor = std::make_shared<juce::Component>();
    menuAnchor->setBounds (click.x, click.y, 0, 0);
    menuAnchor->setInterceptsMouseClicks (false, false);
    addChildComponent (*menuAnchor);

    // The menu is asynchronous and can outlast the readout; the safe pointer then turns null and
    // the choice is dropped.
    juce::Component::SafePointer<QVXValueReadoutSlider> safeThis (this);
    createPropertyMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (menuAnchor.get()),
                                        [safeThis, menuAnchor] (int chosenId) mutable
                                        {
                                            if (safeThis != nullptr)
                                            {
                                                safeThis->handlePropertyMenuChoice (chosenId);
                                                safeThis->removeChildComponent (menuAnchor.get());
                                            }
                                            menuAnchor.reset();
                                        });
}

void QVXValueReadoutSlider::resetProperty()
{
    setCurrentPropertyValue (QVXXYPadHelpers::snapToRange (_getRange(), static_cast<double> (defaultValue)));
    // The binding updates the slider without notification, so the owner's hook has to be called by
    // hand.
    if (slider.onValueChange)
        slider.onValueChange();
}

//==============================================================================
void QVXValueReadoutSlider::paint (juce::Graphics& g)
{
    if (! drawBackground)
        return;
    const auto colour = QVXInterfaceDefines::Colors::MONO_800;
    // 0xbf is 191 of 255, about three quarters opaque. The cast selects the eight-bit overload of
    // withAlpha rather than the one taking a float.
    g.setColour (_isEnabledWithParents() ? colour : colour.withAlpha (static_cast<juce::uint8> (0xbf)));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void QVXValueReadoutSlider::resized()
{
    slider.setBounds (getLocalBounds());
    label->setBounds (getLocalBounds());
    modulationContainer->setBounds (getLocalBounds());
}

//==============================================================================
void QVXValueReadoutSlider::sliderValueChanged (juce::Slider*)
{
    if (_isPropertyBound())
    {
        setCurrentPropertyValue (slider.getValue());
    }
    else if (isConnected() && getParameter() != nullptr)
    {
        auto* bound = getParameter();
        // The slider carries the parameter's mapped range, so its value is normalised before
        // sending: 5 in a linear range of 0 to 10 becomes 0.5.
        const auto normalised = static_cast<float> (bound->getCurrentMapping().range.convertTo0to1 (slider.getValue()));
        bound->setValue (normalised);
        bound->sendValueChangedMessageToListeners (normalised);
    }
}

void QVXValueReadoutSlider::sliderDragStarted (juce::Slider*)
{
    // The same condition guards the end of the drag, so begin and end stay paired while the
    // binding is unchanged. Property bindings have no gestures.
    if (! _isPropertyBound() && isConnected() && getParameter() != nullptr)
        getParameter()->beginChangeGesture();
}

void QVXValueReadoutSlider::sliderDragEnded (juce::Slider*)
{
    if (! _isPropertyBound() && isConnected() && getParameter() != nullptr)
        getParameter()->endChangeGesture();
}

void QVXValueReadoutSlider::connectedParameterChanged()
{
    updateParameterMapping();
}

void QVXValueReadoutSlider::updateParameterMapping()
{
    auto* bound = getParameter();
    // With no parameter, the slider's range and the text conversions stay as they were.
    if (bound == nullptr)
        return;

    const auto& mapping = bound->getCurrentMapping();
    setName (bound->getName (256));
    slider.setNormalisableRange (mapping.range);
    // Replaces the default conversions, so drawing, the editor's starting text and the reading of
    // typed text all follow the parameter.
    look->valueToText = mapping.valueToText;
    look->textToValue = mapping.textToValue;

    if (bound->description.isModulatable)
    {
        modulationContainer->setParameter (bound);
        addAndMakeVisible (*modulationContainer);
    }
    else
    {
        modulationContainer->setParameter (nullptr);
        removeChildComponent (modulationContainer.get());
    }
}

void QVXValueReadoutSlider::updateFromParameter (float, float mappedValue)
{
    slider.setValue (mappedValue, juce::dontSendNotification);
    repaint();
}

void QVXValueReadoutSlider::updateFromValueTree (const juce::Identifier&)
{
    // An absent property reads as 0, which the slider limits to its range: with 1 to 10 it shows
    // 1.
    slider.setValue (static_cast<double> (getCurrentPropertyValue()), juce::dontSendNotification);
    repaint();
}

//==============================================================================
void QVXValueReadoutSlider::labelTextChanged (juce::Label*)
{
    const auto typed = static_cast<double> (look->textToValue (label->getText()));
    // Typed "nan" is no value: the slider keeps its own, as a parameter does for a host's text.
    if (std::isnan (typed))
        return;
    // Typed values outside the range go to the nearest end: 120 in a range of 0 to 100 becomes
    // 100. The slider takes the value at once, but its listeners hear of it in a later message.
    slider.setValue (juce::jlimit (slider.getMinimum(), slider.getMaximum(), typed), juce::sendNotificationAsync);
}

void QVXValueReadoutSlider::editorShown (juce::Label*, juce::TextEditor& editor)
{
    editor.setJustification (juce::Justification::centred);
    // The text comes straight from the conversion, not from getTexts, so neither the suffix nor
    // the lock brackets end up in the text to be edited.
    editor.setText (QVXGraphicHelpers::getEscapedMusicNoteString (look->valueToText (static_cast<float> (slider.getValue()), true)), false);
    editor.selectAll();
}

void QVXValueReadoutSlider::editorHidden (juce::Label*, juce::TextEditor&)
{
    // Puts the slider back in the label's place however the editor was closed.
    label->giveAwayKeyboardFocus();
    label->setVisible (false);
    slider.setVisible (true);
}
