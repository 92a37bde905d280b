/*
 * Turns a requested kind of display into the label's text and turns typed text into a parameter
 * change. Every refresh goes through update, which remembers the kind so that later parameter,
 * mapping and lock changes can redraw it. While the editor is open no text is set; closing it, by
 * applying or by cancelling, triggers the refresh that was held back.
 */
#include "framework/ui/controls/QVXParameterLabel.h"

#include "framework/core/QVXProcessorInterface.h"
#include "framework/parameters/QVXModulationManager.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/ui/controls/QVXKnobLayerGroupBase.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"

#include <cmath>

QVXParameterLabel::QVXParameterLabel (QVXProcessorInterface* processorInterface)
    : QVXLabel (processorInterface), QVXParameterControlBase (processorInterface)
{
}

QVXParameterLabel::~QVXParameterLabel() = default;

// The override wins even while no parameter is bound; with neither, the text is empty.
juce::String QVXParameterLabel::_nameText() const
{
    if (nameOverride.isNotEmpty())
        return nameOverride;
    auto* parameter = getParameter();
    return isConnected() && parameter != nullptr ? parameter->description.name : juce::String();
}

// Without session information the parameter counts as unlocked.
bool QVXParameterLabel::_isLocked() const
{
    auto* session = getParameterProcessorInterface() != nullptr ? getParameterProcessorInterface()->getSessionInfo() : nullptr;
    return session != nullptr && session->isParameterLocked (getParameterIdString());
}

void QVXParameterLabel::update (DisplayValueType display, int modulatorIndex, float factor)
{
    if (forceDisplay)
        display = forcedDisplay;
    // Remembers the display after forcing, so refreshes keep showing the forced kind even once
    // forceDisplay is cleared, until another display is asked for.
    lastDisplay = display;

    // Typing is never dropped by a refresh: the editor's label shows the display once it closes.
    if (isBeingEdited())
        return;

    auto* parameter = isConnected() ? getParameter() : nullptr;
    juce::String text;
    auto bracketable = false;

    if (display == RandomAmount)
    {
        // Without a source the label keeps its present text.
        if (! randomSource)
            return;
        // Rounds to the nearest whole percent: 0.126 gives 12.6, plus 0.5 is 13.1, and the floor
        // is 13.
        const auto percent = (int) std::floor ((double) randomSource() * 100.0 + 1.5e-8 + 0.5);
        text = juce::String (percent) + "% Random";
    }
    else if (display == ParameterValue && parameter != nullptr)
    {
        text = parameter->getText (parameter->getValue(), 1);
        bracketable = true;
    }
    else if ((display == ModulatedValue || display == ScaledModulatedValue) && parameter != nullptr && modulatorIndex >= 0
             && getParameterProcessorInterface()->getModulationManager() != nullptr)
    {
        auto* modulation = getParameterProcessorInterface()->getModulationManager();
        const auto index = parameter->index;
        // When the depth is itself modulated, the depth's modulation range stands in for the plain
        // amount.
        const auto amount = QVXKnobModulation::isDepthModulated (getParameterProcessorInterface(), *parameter, modulatorIndex)
                                ? modulation->getDepthModulationRange (index, modulatorIndex)
                                : modulation->getModulationAmount (index, modulatorIndex);
        // With a value of 0.5, an amount of 0.3 and a factor of 0.5, ModulatedValue shows 0.8 and
        // ScaledModulatedValue 0.65. A sum such as 0.9 + 0.3 is limited to 1 before it becomes
        // text.
        const auto shown = parameter->getValue() + (display == ModulatedValue ? amount : amount * factor);
        text = parameter->getText (juce::jlimit (0.0f, 1.0f, shown), 1);
    }
    else
    {
        // Also reached when the requested display cannot be formed, for instance a value without a
        // parameter or a modulated value with index -1.
        text = _nameText();
        bracketable = true;
    }

    if (bracketable && _isLocked())
        text = "[" + text + "]";

    setText (text.trim(), juce::dontSendNotification);
}

// Passes no modulator, so a label that last showed a modulated value falls back to the name here.
void QVXParameterLabel::updateFromParameter (float, float)
{
    update (lastDisplay, -1, 1.0f);
}

void QVXParameterLabel::updateParameterMapping()
{
    update (lastDisplay, -1, 1.0f);
}

void QVXParameterLabel::updateLockedParameterDisplay()
{
    update (lastDisplay, -1, 1.0f);
}

void QVXParameterLabel::editorShown (juce::TextEditor* editor)
{
    editor->setJustification (juce::Justification::centred);
    editor->setFont (getFont());
    editor->applyFontToAllText (getFont());
    // The editor is fully prepared before the base call, which tells the label's listeners about
    // it.
    editor->setText (QVXGraphicHelpers::getEscapedMusicNoteString (editor->getText()), false);
    juce::Label::editorShown (editor);
}

void QVXParameterLabel::editorAboutToBeHidden (juce::TextEditor* editor)
{
    juce::Label::editorAboutToBeHidden (editor);
    // textWasChanged closes the editor itself and refreshes afterwards, so this path stays out of
    // its way.
    if (applyingTypedText)
        return;
    // Closed without applying (Escape): refreshes held back while typing show now, as the name. The
    // editor is already detached here, so the text is set at once.
    update (ParameterName, -1, 1.0f);
}

void QVXParameterLabel::textEditorReturnKeyPressed (juce::TextEditor&)
{
    textWasChanged();
}

void QVXParameterLabel::textWasChanged()
{
    auto* editor = getCurrentTextEditor();
    // JUCE also calls this method from setText, when no editor is open. Returning here keeps
    // update, which calls setText, from looping back into itself.
    if (editor == nullptr)
        return;

    // Copied before hideEditor, which destroys the editor.
    const auto text = editor->getText();
    if (auto* parameter = isConnected() ? getParameter() : nullptr)
    {
        const auto value = parameter->getValueForText (text);
        parameter->beginChangeGesture();
        parameter->setValue (value);
        parameter->sendValueChangedMessageToListeners (value);
        parameter->endChangeGesture();
    }

    applyingTypedText = true;
    // Discards the editor's content: the parameter already holds the value, and the label shows
    // the parameter's own wording of it rather than the raw typing.
    hideEditor (true);
    applyingTypedText = false;
    // Has to follow hideEditor, since update sets no text while the label is being edited.
    update (isMouseOver (false) ? ParameterValue : ParameterName, -1, 1.0f);
}
