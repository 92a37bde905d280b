/*
 * Keeps an editable label and one tree property in step: tree changes set the text, and a
 * committed edit is case-converted, shown and then written back.
 */
#include "framework/ui/controls/QVXPropertyLabel.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"

QVXPropertyLabel::QVXPropertyLabel (QVXProcessorInterface* processorInterface)
    : QVXLabel (processorInterface), QVXValueTreeControlBase (processorInterface)
{
}

QVXPropertyLabel::~QVXPropertyLabel() = default;

void QVXPropertyLabel::updateFromValueTree (const juce::Identifier&)
{
    // Sent without notification, so the label's listeners don't take a tree update for an edit by
    // the user.
    setText (QVXStringHelpers::convertCase (getCurrentPropertyValue().toString(), textCase), juce::dontSendNotification);
}

void QVXPropertyLabel::editorShown (juce::TextEditor* editor)
{
    editor->setJustification (getJustificationType());
    editor->applyFontToAllText (QVXInterfaceDefines::Fonts::INTERTEXT_SM);
    editor->setText (QVXGraphicHelpers::getEscapedMusicNoteString (editor->getText()), false);
    juce::Label::editorShown (editor);
}

void QVXPropertyLabel::textEditorReturnKeyPressed (juce::TextEditor&)
{
    textWasChanged();
}

void QVXPropertyLabel::textWasChanged()
{
    auto* editor = getCurrentTextEditor();
    if (editor == nullptr)
        return;
    // The label is set first because the property is then filled from getText(), so the tree
    // stores the converted text, not the typed one.
    setText (QVXStringHelpers::convertCase (editor->getText(), textCase), juce::dontSendNotification);
    setCurrentPropertyValue (juce::var (getText()));
}
